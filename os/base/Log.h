// os::log: one line to standard error; tests can capture lines.
//
// Secrets never reach a log line whole: code that logs a form, a reply or
// any other dictionary of outside values logs maskedForLog(value) instead,
// which keeps the first four characters of every secret ("abcd…") so lines
// can still be matched against each other. URLs are masked on the way out:
// every line logged (captured lines too) has the values of secret query
// items masked in each URL it holds (see maskedURLsInText).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Value.h"

namespace os {

// Writes one already-formatted line (a trailing newline is added), its URLs
// masked as maskedURLsInText does.
void logLine(std::string_view line);
template <typename... Args>
void log(std::string_view fmt, const Args&... args) {
  logLine(format(fmt, args...));
}

// --- secrets in log lines ---------------------------------------------------------

// True for a key that names a secret, in any letter case: a key holding
// "token", "password", "passwd" or "secret" anywhere ("access_token",
// "userPassword"), or with a word "sign", "signature", "pwd", "sid" (a
// session id), "key", "appkey" or "apikey" (words split at "_", "-", "." and
// lower-to-upper case changes: "sign", "pay_sign", "paySign", "public_key";
// not "design", "side" or "keyword").
bool isSecretLogKey(std::string_view key);
// The masked form of a secret: its first four characters and "…" for a text
// of eight characters or more; "…" alone for a shorter one (four characters
// would give most of it away); "" stays "". Characters are code points, so a
// character outside the basic plane is never cut in half.
std::string maskedSecret(std::string_view text);
// A copy of a dictionary or array in which every value under a secret key
// (a container too) is replaced by maskedSecret of its "%@" text, at every
// level of nesting. Nil and the null object under a secret key stay as they
// are; everything else is copied unchanged, in the same key order, so the
// log line reads like the original. Other values answer themselves.
Value maskedForLog(const Value& value);
// The text with the value of every secret query item (isSecretLogKey of its
// percent-decoded name) replaced by its maskedSecret, in every URL the text
// holds: a URL starts at "scheme://" and ends before white space, a control
// character, a quote or one of <>\^`{|}; its items are the "name=value"
// pieces after the first "?" or "#", split at "&", "?" and "#" (so a query
// inside a fragment counts too). Everything else is left as it is.
std::string maskedURLsInText(std::string_view text);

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
