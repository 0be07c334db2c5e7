/*
 * Writes log lines to standard error and, while captures are alive, appends them to each capture's
 * list. logLine first passes the line through maskedURLsInText, then takes one mutex and serves
 * captures before standard error, so both get the same masked text. Dictionaries take another
 * path: the caller runs maskedForLog on a value before formatting it. Both paths decide by
 * isSecretLogKey and shorten by maskedSecret, so a change to either function affects both. The
 * mutex guards the list of captures and the lines inside each one.
 */
#include "os/base/Log.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "os/base/Ascii.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"

namespace os {

namespace {
// One registered receiver of lines. lines grows in logging order and is touched only with
// logMutex() held.
struct Sink {
  bool quiet;
  std::vector<std::string> lines;
};

// Not recursive: code that holds it must not log, or the thread would wait for itself.
std::mutex& logMutex() {
  static NoDestructor<std::mutex> m;
  return *m;
}
std::vector<Sink*>& captures() {
  static NoDestructor<std::vector<Sink*>> v;
  return *v;
}

// The key's words, lower-cased: split at every character that is not an
// ASCII letter or digit, and before an upper-case letter that follows a
// lower-case letter or a digit ("paySign" gives "pay", "sign").
std::vector<std::string> keyWords(std::string_view key) {
  // "userID2Name" gives "user", "id2", "name". "APIKey" has no lower-to-upper change, so it stays
  // one word, "apikey".
  std::vector<std::string> words;
  std::string word;
  char previous = 0;
  for (char c : key) {
    const bool letterOrDigit = ascii::isLower(c) || ascii::isUpper(c) || ascii::isDigit(c);
    if (!letterOrDigit ||
        (ascii::isUpper(c) && (ascii::isLower(previous) || ascii::isDigit(previous)))) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word
      // starts.
      word.clear();
    }
    if (letterOrDigit) word += ascii::isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
    previous = c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The byte offset just after the first n code points of a UTF-8 text.
std::size_t byteOffsetOfCodePoint(std::string_view text, std::size_t n) {
  std::size_t offset = 0;
  for (std::size_t count = 0; offset < text.size() && count < n; ++count) {
    ++offset;  // past the lead byte, then past its continuation bytes
    // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. For "令牌" and
    // n = 1 the offset goes 1, 2, 3 and stops at the next lead byte. A text with fewer than n code
    // points gives its full size.
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) {
      ++offset;
    }
  }
  return offset;
}

std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool isSchemeCharacter(char c) {
  return ascii::isLetter(c) || ascii::isDigit(c) || c == '+' || c == '-' || c == '.';
}
// Whether a character can be part of a URL written in a log line: anything
// printable but white space, quotes and <>\^`{|}.
bool isURLCharacter(char c) {
  // Through unsigned char, bytes from 0x80 up compare as large values and count as URL characters.
  // A signed char would make them negative and end the URL at the first non-ASCII letter.
  const auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u == 0x7F) return false;
  switch (c) {
    case '"':
    case '\'':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return false;
    default:
      return true;
  }
}

// A query item's name as the server reads it: "+" is a space, "%XX" a byte.
std::string queryNameOf(std::string_view raw) {
  std::string name;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '+') {
      name.push_back(' ');
    } else if (raw[i] == '%' && i + 2 < raw.size() && ascii::hexValue(raw[i + 1]) >= 0 &&
               ascii::hexValue(raw[i + 2]) >= 0) {
      // "s%69d" gives 6 * 16 + 9 = 105, the letter "i", so the name reads "sid". A "%" without two
      // hex digits after it is kept as a plain character.
      name.push_back(
          static_cast<char>(ascii::hexValue(raw[i + 1]) * 16 + ascii::hexValue(raw[i + 2])));
      i += 2;
    } else {
      name.push_back(raw[i]);
    }
  }
  return name;
}

}  // namespace

bool isSecretLogKey(std::string_view key) {
  static const std::array<std::string_view, 4> kAnywhere = {"token", "password", "passwd",
                                                            "secret"};
  static const std::array<std::string_view, 7> kWords = {"sign", "signature", "pwd",   "sid",
                                                         "key",  "appkey",    "apikey"};
  const std::string lowered = lowercaseASCII(key);
  for (std::string_view part : kAnywhere) {
    if (lowered.find(part) != std::string::npos) return true;
  }
  // The words come from the original key, not from lowered: "paysign" would be a single word and
  // match nothing in kWords.
  for (const std::string& word : keyWords(key)) {
    if (std::find(kWords.begin(), kWords.end(), word) != kWords.end()) return true;
  }
  return false;
}

std::string maskedSecret(std::string_view text) {
  constexpr std::size_t kShown = 4;
  constexpr std::size_t kShortestWithPrefix = 8;
  if (text.empty()) return std::string();
  // Counted in code points, not bytes: three Chinese characters take nine bytes but are still a
  // short text.
  if (codePointCount(text) < kShortestWithPrefix) return "…";
  return std::string(text.substr(0, byteOffsetOfCodePoint(text, kShown))) + "…";
}

Value maskedForLog(const Value& value) {
  if (value.isDict()) {
    std::vector<std::pair<std::string, Value>> entries;
    entries.reserve(value.count());
    value.forEach([&](const std::string& key, const Value& entry) {
      if (isSecretLogKey(key) && !entry.isNilOrNull()) {
        // A number or container is turned into text first, so 12345678 becomes the string "1234…"
        // and the value's type changes to string.
        entries.emplace_back(key, maskedSecret(entry.isString() ? entry.str() : describe(entry)));
      } else {
        entries.emplace_back(key, maskedForLog(entry));
      }
      return true;
    });
    return Value::dict(std::move(entries));
  }
  if (value.isArray()) {
    std::vector<Value> items = value.items();
    for (Value& item : items) item = maskedForLog(item);
    return Value::array(std::move(items));
  }
  // A plain string has no key to judge it by and is returned as it is; a URL inside it is masked
  // later, in logLine.
  return value;
}

std::string maskedURLsInText(std::string_view text) {
  std::string out;
  std::size_t copied = 0;  // text before this offset is in out
  std::size_t searchFrom = 0;
  while (true) {
    const std::size_t mark = text.find("://", searchFrom);
    if (mark == std::string_view::npos) break;
    searchFrom = mark + 3;
    // Walks back over the scheme. The bound copied starts at 0 and moves only forward, so the
    // index start - 1 stays in range and text already written to out is not read again.
    std::size_t start = mark;
    while (start > copied && isSchemeCharacter(text[start - 1])) --start;
    if (start == mark || !ascii::isLetter(text[start])) continue;
    std::size_t end = mark + 3;
    while (end < text.size() && isURLCharacter(text[end])) ++end;
    searchFrom = end;
    std::size_t items = text.find_first_of("?#", mark + 3);
    if (items == std::string_view::npos || items >= end) continue;
    // Each item runs from after a separator to the next one (or the URL's end).
    while (items < end) {
      const std::size_t itemStart = items + 1;
      std::size_t itemEnd = text.find_first_of("&?#", itemStart);
      // The search runs over the whole text, so a separator beyond this URL must not stretch its
      // last item.
      if (itemEnd == std::string_view::npos || itemEnd > end) itemEnd = end;
      const std::string_view item = text.substr(itemStart, itemEnd - itemStart);
      const std::size_t eq = item.find('=');
      // Only the first "=" divides name from value, so a value may hold more of them. An empty
      // value has nothing to mask.
      if (eq != std::string_view::npos && eq + 1 < item.size() &&
          isSecretLogKey(queryNameOf(item.substr(0, eq)))) {
        const std::size_t valueStart = itemStart + eq + 1;
        out.append(text.substr(copied, valueStart - copied));
        out += maskedSecret(text.substr(valueStart, itemEnd - valueStart));
        copied = itemEnd;
      }
      items = itemEnd;
    }
  }
  // A masked item ends past offset 0, so 0 here means that nothing was replaced.
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

void logLine(std::string_view rawLine) {
  // Masking needs no shared state, so it is done before the lock is taken.
  const std::string line = maskedURLsInText(rawLine);
  std::lock_guard<std::mutex> lock(logMutex());
  bool quiet = false;
  for (auto* c : captures()) {
    c->lines.emplace_back(line);
    // One quiet capture is enough to keep the line off standard error, even when an outer capture
    // is not quiet.
    quiet = quiet || c->quiet;
  }
  if (quiet) return;
  std::string out(line);
  out.push_back('\n');
  // One write per line, so lines from several threads do not interleave.
  const char* p = out.data();
  std::size_t left = out.size();
  // write may take only part of the line; p and left then move on to the rest. The lock is still
  // held, so no other logLine call can get in between. A result of zero or less ends the loop.
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

namespace testing {

// Deriving from Sink lets captures() hold the pointer while the header only declares State.
struct LogCapture::State : Sink {};

LogCapture::LogCapture(bool quiet) : state_(new State{{quiet, {}}}) {
  std::lock_guard<std::mutex> lock(logMutex());
  captures().push_back(state_);
}

LogCapture::~LogCapture() {
  {
    // The sink leaves the list under the lock and is deleted afterwards, so a concurrent logLine
    // either finishes with it first or no longer sees it.
    std::lock_guard<std::mutex> lock(logMutex());
    auto& v = captures();
    v.erase(std::remove(v.begin(), v.end(), static_cast<Sink*>(state_)), v.end());
  }
  delete state_;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(logMutex());
  // Returns a copy made under the lock, as other threads may still be appending.
  return state_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
  std::lock_guard<std::mutex> lock(logMutex());
  for (const auto& l : state_->lines) {
    if (l.find(fragment) != std::string::npos) return true;
  }
  return false;
}

}  // namespace testing
}  // namespace os
