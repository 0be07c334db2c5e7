// os::Date: an absolute point in time, and the single "now" seam.
#pragma once

namespace os {

// Seconds between 1970-01-01 and 2001-01-01 (the platform's reference date).
inline constexpr double kTimeIntervalSince1970To2001 = 978307200.0;

struct Date {
  double timeIntervalSince1970 = 0;

  static Date fromReferenceDate(double secondsSince2001) {
    return Date{secondsSince2001 + kTimeIntervalSince1970To2001};
  }
  double timeIntervalSinceReferenceDate() const {
    return timeIntervalSince1970 - kTimeIntervalSince1970To2001;
  }
  double timeIntervalSince(Date other) const {
    return timeIntervalSince1970 - other.timeIntervalSince1970;
  }
  Date addingTimeInterval(double seconds) const { return Date{timeIntervalSince1970 + seconds}; }
  // The current time, read from the clock (see setNowProvider).
  static Date now();

  friend bool operator==(Date a, Date b) {
    return a.timeIntervalSince1970 == b.timeIntervalSince1970;
  }
  friend bool operator<(Date a, Date b) {
    return a.timeIntervalSince1970 < b.timeIntervalSince1970;
  }
};

// Seconds since 1970 from the current clock. The default reads the system's
// real-time clock; os/dispatch installs its clock here (real or manual).
double now();
using NowProvider = double (*)();
// Installs the provider of "now"; nullptr restores the system clock.
void setNowProvider(NowProvider provider);

}  // namespace os
