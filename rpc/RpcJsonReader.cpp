/*
 * Parses JSON bytes in one forward pass by recursive descent, building values as it goes. The
 * entry point runs a BodyReader over the data: document() checks the outer shape, value() picks a
 * parser from the first byte, and the container parsers call back into value(). All of them share
 * one cursor, which a successful parser leaves just past what it read. A failure returns false
 * straight up the chain without rewinding, and the partial result is discarded.
 */
#include "rpc/RpcJsonReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/base/Number.h"

namespace {

constexpr std::size_t kInitialRoom = 8;  // members or elements of a container

// Points into the caller's bytes without owning them, so they must outlive the reader. The cursor
// is never rewound, so one reader serves one document.
class BodyReader {
 public:
  BodyReader(const std::uint8_t* begin, const std::uint8_t* end) : p_(begin), end_(end) {}

  bool document(os::Value& out) {
    skipSpace();
    if (p_ == end_ || (*p_ != '{' && *p_ != '[')) return false;
    if (!value(out, 0)) return false;
    skipSpace();
    // Anything left after the closing bracket and its white space fails the whole read, as in "{}
    // x".
    return p_ == end_;
  }

 private:
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Expects white space to be skipped already. The depth counts the containers open around this
  // value; scalars add nothing, so a number inside 64 nested arrays is still read.
  bool value(os::Value& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = os::Value(std::move(text));
        return true;
      }
      case 't':
        return literal("true", os::Value(true), out);
      case 'f':
        return literal("false", os::Value(false), out);
      case 'n':
        return literal("null", os::Value::null(), out);
      default:
        return number(out);
    }
  }

  // The length is compared first so that the view never reaches past the end. What follows the
  // word is left to the enclosing container: in "[truex]" the "x" is neither a comma nor a
  // bracket, so the array fails.
  bool literal(std::string_view word, os::Value v, os::Value& out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) {
      return false;
    }
    p_ += word.size();
    out = std::move(v);
    return true;
  }

  bool object(os::Value& out, int depth) {
    // Bounds the recursion, and so the stack used by hostile or broken nesting. The outermost
    // container has depth 1; depth 64 passes and 65 is refused.
    if (depth > RpcJsonReader::kMaxDepth) return false;
    ++p_;  // '{'
    std::vector<std::pair<std::string, os::Value>> entries;
    skipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
    } else {
      // Room for a typical reply's members at once rather than growing
      // through 1, 2, 4 and 8.
      entries.reserve(kInitialRoom);
      for (;;) {
        skipSpace();
        // Reached again after each comma, so a trailing comma as in {"a":1,} fails here. The empty
        // object is handled before the loop for that reason.
        if (p_ == end_ || *p_ != '"') return false;
        std::string key;
        if (!string(key)) return false;
        skipSpace();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        skipSpace();
        os::Value member;
        if (!value(member, depth)) return false;
        entries.emplace_back(std::move(key), std::move(member));
        skipSpace();
        if (p_ == end_) return false;
        if (*p_ == '}') {
          ++p_;
          break;
        }
        if (*p_ != ',') return false;
        ++p_;
      }
    }
    // The storage keeps a repeated key where it first came, with its last
    // value, as the platform reader does.
    out = os::Value(os::makeDictStorage(std::move(entries), true));
    return true;
  }

  bool array(os::Value& out, int depth) {
    if (depth > RpcJsonReader::kMaxDepth) return false;
    ++p_;  // '['
    std::vector<os::Value> items;
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
    } else {
      items.reserve(kInitialRoom);
      for (;;) {
        skipSpace();
        os::Value item;
        // After a trailing comma, value() meets the closing bracket, takes it for a number and
        // fails, which is how "[1,]" is refused.
        if (!value(item, depth)) return false;
        items.push_back(std::move(item));
        skipSpace();
        if (p_ == end_) return false;
        if (*p_ == ']') {
          ++p_;
          break;
        }
        if (*p_ != ',') return false;
        ++p_;
      }
    }
    out = os::Value(os::makeArrayStorage(std::move(items), true));
    return true;
  }

  static int hexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hexadecimal digits after "\u"; -1 when they are not.
  int unit() {
    if (end_ - p_ < 4) return -1;
    int u = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hexDigit(p_[i]);
      if (d < 0) return -1;
      // Each digit shifts the earlier ones up by four bits: "00e9" gives 0, 0, 14, then 14 * 16 +
      // 9 = 233.
      u = u * 16 + d;
    }
    p_ += 4;
    return u;
  }

  // Writes one to four bytes by the size of the code point: 0xE9 takes two, 0xC3 and 0xA9.
  // Surrogates are not checked here; the caller has already refused or combined them.
  static void appendUTF8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A text from its opening quote on. Raw bytes outside printable ASCII are
  // left to the platform reader (it checks their UTF-8).
  bool string(std::string& out) {
    ++p_;  // '"'
    const std::uint8_t* start = p_;
    while (p_ != end_ && *p_ != '"' && *p_ != '\\' && *p_ >= 0x20 && *p_ < 0x80) ++p_;
    // Copies the leading plain run in one go, so a text without escapes never enters the
    // byte-by-byte path below. The assignment also clears whatever the string held before.
    out.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
    for (;;) {
      if (p_ == end_) return false;
      std::uint8_t c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20 || c >= 0x80) return false;
      ++p_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          int u = unit();
          if (u < 0) return false;
          std::uint32_t cp = static_cast<std::uint32_t>(u);
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a lone low surrogate
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            int low = unit();
            // This range test also catches the -1 that unit() returns for bad digits.
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
          }
          appendUTF8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  // Answers false when no digit was there, which is what refuses "1." and "1e".
  bool digits() {
    const std::uint8_t* start = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != start;
  }

  // A JSON number, read as the platform reader reads it: an integer that
  // fits 64 bits (signed, else unsigned) as an integer, anything else as a
  // double.
  bool number(os::Value& out) {
    const std::uint8_t* start = p_;
    bool negative = p_ != end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      // Nothing more is taken after a leading zero, so in "[01]" the "1" is left over and the
      // array refuses it.
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      digits();
    } else {
      return false;
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      integral = false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return false;
      integral = false;
    }
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(p_);
    if (integral) {
      if (negative) {
        std::int64_t i = 0;
        // An integer out of range makes from_chars report an error, and control falls through to
        // the double reading below. A plain "-0" fits and becomes the integer 0.
        if (std::from_chars(first, last, i).ec == std::errc()) {
          out = os::Value(i);
          return true;
        }
      } else {
        std::uint64_t u = 0;
        if (std::from_chars(first, last, u).ec == std::errc()) {
          // Signed is preferred whenever it fits: 9223372036854775807 stays signed,
          // 9223372036854775808 becomes unsigned, and 18446744073709551616 overflows both and ends
          // as a double.
          if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
            out = os::Value(static_cast<std::int64_t>(u));
          } else {
            out = os::Value(u);
          }
          return true;
        }
      }
    }
    double d = os::doubleValueOf(std::string_view(first, static_cast<std::size_t>(last - first)));
    if (std::isinf(d)) return false;  // the platform reader's error
    out = os::Value(d);
    return true;
  }

  // The next unread byte. It may equal end_, so it is compared with end_ before each read.
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

}  // namespace

// Empty data fails in document() at its first test, so it gives nullopt like any other refused
// body.
std::optional<os::Value> RpcJsonReader::read(const os::Data& data) {
  os::Value out;
  BodyReader reader(data.data(), data.data() + data.size());
  if (!reader.document(out)) return std::nullopt;
  return out;
}
