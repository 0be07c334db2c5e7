// os::log: one line to standard error; tests can capture lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Describe.h"

namespace os {

// Writes one already-formatted line (a trailing newline is added).
void logLine(std::string_view line);
template <typename... Args>
void log(std::string_view fmt, const Args&... args) {
  logLine(format(fmt, args...));
}

namespace testing {
// While alive, captures every logged line (and still writes it to stderr
// unless quiet is true).
class LogCapture {
 public:
  explicit LogCapture(bool quiet = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines() const;
  bool contains(std::string_view fragment) const;

 private:
  struct State;
  State* state_;
};
}  // namespace testing

}  // namespace os
