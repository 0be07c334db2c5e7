/*
 * Converts between instants, held as seconds since 1970, and calendar fields by way of ICU's
 * Gregorian calendar. The public conversions each build a fresh ICU calendar from this object's
 * zone and week settings, load it with a time or with fields, and read the result back. ICU takes
 * whole milliseconds here, so the finer part of a second is split off beforehand and added back
 * where the result needs it.
 */
#include "os/base/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace os {

namespace {

// UDate milliseconds of a date, and the fraction of a millisecond left over.
double wholeMillis(Date d, double* fraction) {
  // Floor, not truncation, keeps the fraction non-negative before 1970 too: -0.0005 s gives -1 ms
  // and a fraction of 0.0005 s.
  double ms = std::floor(d.timeIntervalSince1970 * 1000.0);
  *fraction = d.timeIntervalSince1970 - ms / 1000.0;
  return ms;
}

}  // namespace

// With no zone set, the system zone is looked up on each call.
TimeZonePtr Calendar::timeZone() const { return zone_ ? zone_ : TimeZone::systemTimeZone(); }

namespace {
std::unique_ptr<icu::GregorianCalendar> makeCalendar(const Calendar& c) {
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone* zone =
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(c.timeZone()->identifier()));
  // The ICU calendar adopts the zone, so it must not be deleted here.
  auto cal = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return nullptr;
  // A first weekday outside 1 to 7 falls back to 1, ICU's Sunday.
  cal->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(
      c.firstWeekday() >= 1 && c.firstWeekday() <= 7 ? c.firstWeekday() : 1));
  cal->setMinimalDaysInFirstWeek(
      static_cast<uint8_t>(c.minimumDaysInFirstWeek() >= 1 && c.minimumDaysInFirstWeek() <= 7
                               ? c.minimumDaysInFirstWeek()
                               : 1));
  cal->setLenient(true);
  return cal;
}
}  // namespace

DateComponents Calendar::components(Date date) const {
  DateComponents c;
  auto cal = makeCalendar(*this);
  if (!cal) return c;
  double fraction;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(wholeMillis(date, &fraction), status);
  auto get = [&](UCalendarDateFields f) { return cal->get(f, status); };
  c.era = get(UCAL_ERA);
  c.year = get(UCAL_YEAR);
  // ICU counts months from 0.
  c.month = get(UCAL_MONTH) + 1;
  c.day = get(UCAL_DATE);
  c.hour = get(UCAL_HOUR_OF_DAY);
  c.minute = get(UCAL_MINUTE);
  c.second = get(UCAL_SECOND);
  // For 1.2345678 s, ICU supplies 234 ms and the fraction 567800 ns, giving 234567800.
  c.nanosecond = static_cast<int>(std::lround(get(UCAL_MILLISECOND) * 1e6 + fraction * 1e9));
  c.weekday = get(UCAL_DAY_OF_WEEK);
  c.weekOfYear = get(UCAL_WEEK_OF_YEAR);
  c.yearForWeekOfYear = get(UCAL_YEAR_WOY);
  return c;
}

std::optional<Date> Calendar::dateFromComponents(const DateComponents& c) const {
  auto cal = makeCalendar(*this);
  if (!cal) return std::nullopt;
  auto inRange = [](const std::optional<int>& v, int lo, int hi) {
    return !v || (*v >= lo && *v <= hi);
  };
  // These bounds ignore month length: February 31 passes, and the lenient calendar rolls it into
  // March.
  if (!inRange(c.month, 1, 12) || !inRange(c.day, 1, 31) || !inRange(c.hour, 0, 23) ||
      !inRange(c.minute, 0, 59) || !inRange(c.second, 0, 60) ||
      !inRange(c.nanosecond, 0, 999999999)) {
    return std::nullopt;
  }
  // A new ICU calendar holds the current time, which would otherwise leak into the result.
  cal->clear();
  cal->set(UCAL_ERA, c.era.value_or(1));
  cal->set(UCAL_YEAR, c.year.value_or(1));
  cal->set(UCAL_MONTH, c.month.value_or(1) - 1);
  cal->set(UCAL_DATE, c.day.value_or(1));
  cal->set(UCAL_HOUR_OF_DAY, c.hour.value_or(0));
  cal->set(UCAL_MINUTE, c.minute.value_or(0));
  cal->set(UCAL_SECOND, c.second.value_or(0));
  int ns = c.nanosecond.value_or(0);
  cal->set(UCAL_MILLISECOND, ns / 1000000);
  UErrorCode status = U_ZERO_ERROR;
  double ms = cal->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return Date{ms / 1000.0 + (ns % 1000000) / 1e9};
}

Date Calendar::dateByAddingComponents(const DateComponents& c, Date date) const {
  auto cal = makeCalendar(*this);
  if (!cal) return date;
  double fraction;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(wholeMillis(date, &fraction), status);
  auto add = [&](UCalendarDateFields f, const std::optional<int>& v) {
    if (v && *v != 0) cal->add(f, *v, status);
  };
  // Larger units go first because ICU pins the day after a month step: January 30, 2023 plus one
  // month and one day goes through February 28 to March 1.
  add(UCAL_ERA, c.era);
  add(UCAL_YEAR, c.year);
  add(UCAL_MONTH, c.month);
  add(UCAL_WEEK_OF_YEAR, c.weekOfYear);
  add(UCAL_DATE, c.day);
  add(UCAL_HOUR_OF_DAY, c.hour);
  add(UCAL_MINUTE, c.minute);
  add(UCAL_SECOND, c.second);
  double ms = cal->getTime(status);
  // ICU calls do nothing once status holds a failure, so one check covers all the steps.
  if (U_FAILURE(status)) return date;
  return Date{ms / 1000.0 + fraction + c.nanosecond.value_or(0) / 1e9};
}

Date Calendar::startOfDayForDate(Date date) const {
  auto cal = makeCalendar(*this);
  if (!cal) return date;
  double fraction;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(wholeMillis(date, &fraction), status);
  cal->set(UCAL_HOUR_OF_DAY, 0);
  cal->set(UCAL_MINUTE, 0);
  cal->set(UCAL_SECOND, 0);
  cal->set(UCAL_MILLISECOND, 0);
  double ms = cal->getTime(status);
  // The sub-millisecond fraction is left out, since midnight has none.
  return U_FAILURE(status) ? date : Date{ms / 1000.0};
}

bool Calendar::isDate(Date a, Date inSameDayAs) const {
  DateComponents x = components(a), y = components(inSameDayAs);
  return x.era == y.era && x.year == y.year && x.month == y.month && x.day == y.day;
}

}  // namespace os
