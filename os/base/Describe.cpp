/*
 * Turns values into text in two ways: describe() gives the "%@" form of a value, and formatv()
 * expands printf-style format strings over a list of values. Containers are written recursively
 * into one buffer, with a per-thread depth limit and an optional global hook that can take over
 * arrays and dictionaries. formatv() parses each directive into a Directive, then rebuilds a clean
 * one for snprintf or pads the text itself, so the caller's format string never reaches snprintf.
 */
#include "os/base/Describe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "os/base/Error.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"

namespace os {

namespace {

// A function-local static is created on first use, so this also works when called from another
// file's static initializers.
std::mutex& hookMutex() {
  static NoDestructor<std::mutex> m;
  return *m;
}
// Read or replace the slot only while holding hookMutex().
std::shared_ptr<const CollectionDescriptionHook>& hookSlot() {
  static NoDestructor<std::shared_ptr<const CollectionDescriptionHook>> h;
  return *h;
}
// Returns a shared copy, so the lock is released before the hook runs. The hook can then describe
// nested values without deadlock, and it stays alive if another thread replaces it meanwhile.
std::shared_ptr<const CollectionDescriptionHook> currentHook() {
  std::lock_guard<std::mutex> lock(hookMutex());
  return hookSlot();
}

// The shortest digits that read back as d, laid out like "%.17g" would lay
// them out (fixed notation for exponents from -4 to 16, else scientific with
// at least two exponent digits).
std::string describeDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // Without a precision argument, to_chars writes the shortest digits that read back as the same
  // double.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci: [-]D[.DDD]e[+-]XX
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  std::size_t e = sci.find('e');
  std::string mantissa = sci.substr(0, e);
  // Skips the "e"; atoi reads the sign and leading zeros, so "e-05" gives -5.
  int exponent = std::atoi(sci.c_str() + e + 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  // 1e17 has the single digit "1" and exponent 17, so it prints as "1e+17", while 1e16 is written
  // out in full.
  if (exponent < -4 || exponent >= 17) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char ex[16];
    std::snprintf(ex, sizeof ex, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += ex;
  } else if (exponent < 0) {
    // 0.00012 has digits "12" and exponent -4, so three zeros follow the point.
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    // 1234.5 has digits "12345" and exponent 3, so the point goes after four digits. 100 has only
    // the digit "1" left and gets two zeros back.
    std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out = digits + std::string(intDigits - digits.size(), '0');
    } else {
      out = digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  return sign + out;
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  // Moves day 0 to March 1 of year 0, so that a leap day is the last day of its counted year. For
  // 1970-01-01, z is 719468, which gives era 4, doe 135080, yoe 369, doy 306 and mp 10: day 1,
  // month 1 and year 369 + 1600 + 1 = 1970.
  z += 719468;
  // Division truncates toward zero, so negative values are shifted first to round down: -1 belongs
  // to era -1, as its last day.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days counted so far, so that dividing by 365 gives the year within the
  // 400-year era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

std::string describeDate(Date date) {
  // Drops the fraction by rounding down, so -0.5 becomes -1 and prints as 1969-12-31 23:59:59.
  double t = std::floor(date.timeIntervalSince1970);
  // Bounds the value before the integer cast; infinities, NaN and huge times print as plain
  // numbers.
  if (!std::isfinite(t) || std::fabs(t) > 1e15) return describeDouble(date.timeIntervalSince1970);
  std::int64_t secs = static_cast<std::int64_t>(t);
  // Also rounds down: -1 second gives day -1, which leaves rem at 86399 instead of a negative time
  // of day.
  std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  std::int64_t rem = secs - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, &y, &m, &d);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d +0000", static_cast<long long>(y),
                m, d, static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60),
                static_cast<int>(rem % 60));
  return buf;
}

std::string describeData(const Data& data) {
  static const char* hex = "0123456789abcdef";
  std::string out = "<";
  for (std::size_t i = 0; i < data.size(); ++i) {
    // A space goes before each group of four bytes except the first: de ad be ef 01 prints as
    // "<deadbeef 01>", and no bytes print as "<>".
    if (i > 0 && i % 4 == 0) out.push_back(' ');
    out.push_back(hex[data[i] >> 4]);
    out.push_back(hex[data[i] & 15]);
  }
  out.push_back('>');
  return out;
}

// Strings inside containers: bare when made of ASCII letters, digits and "_"
// only, else quoted with \" \\ \n \t \r escaped and text beyond ASCII as
// "\Uxxxx" per UTF-16 unit.
std::string quoteIfNeeded(const std::string& s) {
  // An empty string is quoted, since it would otherwise leave nothing visible in the output.
  bool bare = !s.empty();
  for (char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    if (!((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_')) {
      bare = false;
      break;
    }
  }
  if (bare) return s;
  // Every UTF-16 unit beyond ASCII as "\Uxxxx", as the platform prints it.
  std::string out = "\"";
  // Characters outside the 16-bit range arrive as two surrogates and give two escapes: U+1F600
  // becomes "\Ud83d\Ude00".
  for (char16_t u : toUTF16(s)) {
    switch (u) {
      case u'"':
        out += "\\\"";
        break;
      case u'\\':
        out += "\\\\";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\t':
        out += "\\t";
        break;
      case u'\r':
        out += "\\r";
        break;
      default:
        if (u < 0x80) {
          out.push_back(static_cast<char>(u));
        } else {
          // Holds "\U", four hex digits and the terminator, seven bytes in all.
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\U%04x", static_cast<unsigned>(u));
          out += buf;
        }
    }
  }
  out.push_back('"');
  return out;
}

// The level must not be negative, because it is converted to an unsigned size.
std::string indent(int level) { return std::string(static_cast<std::size_t>(level) * 4, ' '); }

// Container descriptions in progress on this thread, however they nest
// (through an installed hook, an object's or an error's description too).
thread_local std::size_t tlDescriptionDepth = 0;

// Counts one container for as long as the object lives. The destructor undoes the count on every
// way out, including early returns and exceptions. The count includes the current container, so
// kDescriptionMaxDepth nested containers are printed and the next one becomes the marker.
class DescriptionDepth {
 public:
  DescriptionDepth() { ++tlDescriptionDepth; }
  ~DescriptionDepth() { --tlDescriptionDepth; }
  DescriptionDepth(const DescriptionDepth&) = delete;
  DescriptionDepth& operator=(const DescriptionDepth&) = delete;
  bool tooDeep() const { return tlDescriptionDepth > kDescriptionMaxDepth; }
};

void appendCollection(std::string& out, const Value& v, int level, bool platformOnly);

// The description of an element at a nesting level: containers describe
// themselves (beginning with their own indentation), data is its "%@" text,
// anything else is its "%@" text quoted when needed.
void appendElement(std::string& out, const Value& v, int level, bool platformOnly) {
  if (v.isArray() || v.isDict() || v.isSet()) {
    appendCollection(out, v, level, platformOnly);
  } else if (v.isString()) {
    out += quoteIfNeeded(v.str());
  } else if (v.isData()) {
    // Data contains "<" and perhaps spaces, so the general branch below would put it in quotes.
    out += describe(v);
  } else {
    // Other elements are quoted by the same rule as strings ("-1", "2.5",
    // "<null>", dates, URLs), as the platform's log form shows them.
    out += quoteIfNeeded(describe(v));
  }
}

// Appends the description to `out` (one buffer for the whole tree, so deep
// values are not copied once per level).
void appendCollection(std::string& out, const Value& v, int level, bool platformOnly) {
  // Must come before the hook call, so that recursion through the hook counts toward the limit
  // too.
  DescriptionDepth depth;
  if (depth.tooDeep()) {
    out += indent(level);
    out += kDescriptionTooDeepMarker;
    return;
  }
  // Sets do not go to the hook themselves, though arrays and dictionaries inside them do. With
  // platformOnly the hook is skipped for the nested containers as well, so a hook can ask for the
  // built-in form of its own argument without calling itself again.
  if (!platformOnly && (v.isArray() || v.isDict())) {
    auto hook = currentHook();
    if (hook && *hook) {
      out += (*hook)(v, level);
      return;
    }
  }
  out += indent(level);
  if (v.isDict()) {
    out += "{\n";
    v.forEach([&](const std::string& k, const Value& e) {
      out += indent(level + 1);
      out += quoteIfNeeded(k);
      out += " = ";
      appendElement(out, e, level + 1, platformOnly);
      out += ";\n";
      return true;
    });
    out += indent(level) + "}";
    return;
  }
  std::vector<Value> items = v.items();
  out += v.isSet() ? "{(\n" : "(\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A nested container adds its own indentation after this one: at level 1 its opening bracket
    // follows eight spaces and its closing bracket four.
    out += indent(level + 1);
    appendElement(out, items[i], level + 1, platformOnly);
    // Commas only separate elements, while each dictionary entry above ends with a semicolon.
    if (i + 1 < items.size()) out += ",";
    out += "\n";
  }
  out += indent(level) + (v.isSet() ? ")}" : ")");
}

std::string describeCollection(const Value& v, int level, bool platformOnly) {
  std::string out;
  appendCollection(out, v, level, platformOnly);
  return out;
}

}  // namespace

// An empty hook stores a null pointer, which brings back the built-in form. Descriptions already
// running keep the hook they copied.
void setCollectionDescriptionHook(CollectionDescriptionHook hook) {
  std::shared_ptr<const CollectionDescriptionHook> h;
  if (hook) h = std::make_shared<const CollectionDescriptionHook>(std::move(hook));
  std::lock_guard<std::mutex> lock(hookMutex());
  hookSlot() = std::move(h);
}

std::string platformCollectionDescription(const Value& container, int level) {
  if (!(container.isArray() || container.isDict() || container.isSet())) return describe(container);
  return describeCollection(container, level, true);
}

// Top-level strings are returned unchanged; the quoting rules apply only inside containers.
std::string describe(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Nil:
      return "(null)";
    case Value::Kind::Null:
      return "<null>";
    case Value::Kind::Bool:
      return v.asBool() ? "1" : "0";
    case Value::Kind::Int:
      return std::to_string(v.asInt());
    case Value::Kind::UInt:
      return std::to_string(v.asUInt());
    case Value::Kind::Double:
      // Decimal numbers supply their own text, since a trip through double could change their
      // digits.
      return v.isDecimalNumber() ? v.decimalString() : describeDouble(v.asDouble());
    case Value::Kind::String:
      return v.str();
    case Value::Kind::Data:
      return describeData(v.data());
    case Value::Kind::Date:
      return describeDate(v.date());
    case Value::Kind::URL:
      return v.url()->absoluteString();
    case Value::Kind::Error:
      return v.error()->description();
    case Value::Kind::Object:
      return v.object()->description();
    case Value::Kind::Array:
    case Value::Kind::Dict:
    case Value::Kind::Set:
      return describeCollection(v, 0, false);
  }
  return "";
}

// ---------------------------------------------------------------------------
// Format strings

namespace {

// A width or precision of -1 means not given, which differs from a precision of 0.
struct Directive {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;
  char conv = 0;
};

// Pads text to the width (counted in characters), on the left unless "-".
std::string pad(std::string text, const Directive& dir) {
  if (dir.width < 0) return text;
  std::size_t chars = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte "é" is one character and
  // gets two spaces at width 3.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  if (chars >= static_cast<std::size_t>(dir.width)) return text;
  std::string fill(static_cast<std::size_t>(dir.width) - chars, ' ');
  return dir.flags.find('-') != std::string::npos ? text + fill : fill + text;
}

// The printf directive rebuilt from validated parts, with the given length modifier.
std::string cDirective(const Directive& dir, const char* length) {
  // The length modifier must match the C type that is passed to cFormat: "ll" for long long, empty
  // for double. For example "%-5d" becomes "%-5lld".
  std::string s = "%" + dir.flags;
  if (dir.width >= 0) s += std::to_string(dir.width);
  if (dir.precision >= 0) {
    s += '.';
    s += std::to_string(dir.precision);
  }
  s += length;
  s.push_back(dir.conv);
  return s;
}

template <typename T>
std::string cFormat(const std::string& dir, T value) {
  char small[128];
  // snprintf returns the full length even when the text is cut, so longer results are formatted a
  // second time into a buffer of the right size.
  int n = std::snprintf(small, sizeof small, dir.c_str(), value);
  if (n < 0) return "";
  if (static_cast<std::size_t>(n) < sizeof small)
    return std::string(small, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), dir.c_str(), value);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

bool longLength(const std::string& length) {
  return length == "l" || length == "ll" || length == "q" || length == "z" || length == "t" ||
         length == "j";
}

// Integer bits of an argument: numbers convert, strings are read (intValue,
// or longLongValue with a long length), objects give their address for %p.
std::int64_t integerArg(const Value& v, const Directive& dir) {
  // Keeps the 64-bit pattern of large unsigned values; formatUnsigned casts it back, so "%llu"
  // still prints them in full.
  if (v.isUInt()) return static_cast<std::int64_t>(v.asUInt());
  if (v.isString()) return longLength(dir.length) ? v.integerValue() : v.intValue();
  if (v.isObject())
    return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(v.object().get()));
  return v.integerValue();
}

std::string formatSigned(const Value& v, const Directive& dir) {
  std::int64_t n = integerArg(v, dir);
  // Narrows as C does: 300 with "%hhd" prints 44.
  if (dir.length == "hh") n = static_cast<signed char>(n);
  if (dir.length == "h") n = static_cast<short>(n);
  // Values beyond 32 bits print in full even without a length modifier.
  Directive s = dir;
  s.conv = 'd';
  // C does not define "#" for decimal conversions, so it is removed before snprintf sees it.
  if (auto hash = s.flags.find('#'); hash != std::string::npos) s.flags.erase(hash, 1);
  return cFormat(cDirective(s, "ll"), static_cast<long long>(n));
}

std::string formatUnsigned(const Value& v, const Directive& dir) {
  std::int64_t n = integerArg(v, dir);
  // The length decides how a negative number looks: -1 prints as ffffffff with "%x" and as
  // ffffffffffffffff with "%lx".
  std::uint64_t u = static_cast<std::uint64_t>(n);
  if (dir.length == "hh") {
    u = static_cast<unsigned char>(n);
  } else if (dir.length == "h") {
    u = static_cast<unsigned short>(n);
  } else if (!longLength(dir.length) && n < 0 && n >= std::numeric_limits<std::int32_t>::min()) {
    // A negative int read as unsigned int: its 32-bit pattern.
    u = static_cast<std::uint32_t>(n);
  }
  return cFormat(cDirective(dir, "ll"), static_cast<unsigned long long>(u));
}

std::string formatFloat(const Value& v, const Directive& dir) {
  // The parsed length is dropped because the value is a double; with "L" snprintf would read a
  // long double.
  return cFormat(cDirective(dir, ""), v.doubleValue());
}

std::string utf8Of(char32_t cp) {
  std::u16string u(1, static_cast<char16_t>(cp));
  return fromUTF16(u);
}

std::string formatText(const Value& v, const Directive& dir) {
  // Precision below counts bytes, while pad counts characters. "%.2s" of "aé" would split the
  // two-byte "é", so only "a" remains.
  std::string text = v.isString() ? v.str() : describe(v);
  if (dir.precision >= 0 && text.size() > static_cast<std::size_t>(dir.precision)) {
    // Cut at a character boundary.
    std::size_t cut = static_cast<std::size_t>(dir.precision);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return pad(std::move(text), dir);
}

}  // namespace

std::string formatv(std::string_view fmt, const std::vector<Value>& args) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  std::size_t next = 0;  // next sequential argument
  auto argAt = [&](std::size_t i, bool* present) -> const Value& {
    // Stands in for missing arguments; it is static because the lambda returns a reference.
    static const NoDestructor<Value> nil;
    *present = i < args.size();
    return *present ? args[i] : *nil;
  };

  for (std::size_t i = 0; i < fmt.size();) {
    char c = fmt[i];
    if (c != '%') {
      std::size_t j = fmt.find('%', i);
      if (j == std::string_view::npos) j = fmt.size();
      out.append(fmt.substr(i, j - i));
      i = j;
      continue;
    }
    // Remembers the "%" so that an incomplete or unknown directive can be copied out as written.
    std::size_t start = i++;
    if (i >= fmt.size()) {
      out.push_back('%');
      break;
    }
    Directive dir;
    // Positional argument "%2$@".
    std::size_t positional = 0;
    {
      // Looks ahead without moving i, because digits not followed by "$" are flags or a width:
      // "%05d" is read again below as flag 0 and width 5. Positions start at 1, so "%0$@" is not
      // positional.
      std::size_t j = i;
      std::size_t n = 0;
      while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') n = n * 10 + (fmt[j++] - '0');
      if (j < fmt.size() && fmt[j] == '$' && j > i && n > 0) {
        positional = n;
        i = j + 1;
      }
    }
    while (i < fmt.size() && std::strchr("-+ #0'", fmt[i])) {
      // Keeps each flag once and drops the apostrophe, so cDirective never passes it on.
      if (fmt[i] != '\'' && dir.flags.find(fmt[i]) == std::string::npos)
        dir.flags.push_back(fmt[i]);
      ++i;
    }
    bool present = true;
    if (i < fmt.size() && fmt[i] == '*') {
      ++i;
      // The star takes its argument before the value does: "%*d" with 5 and 42 gives 42 after
      // three spaces.
      const Value& w = argAt(next++, &present);
      int width = w.intValue();
      if (width < 0) {
        dir.flags += '-';
        width = -width;
      }
      dir.width = std::min(width, 4096);
    } else {
      int width = -1;
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        // Limiting at each digit keeps long digit runs from overflowing int and bounds the
        // padding.
        width = std::min((width < 0 ? 0 : width) * 10 + (fmt[i++] - '0'), 4096);
      }
      dir.width = width;
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      if (i < fmt.size() && fmt[i] == '*') {
        ++i;
        const Value& p = argAt(next++, &present);
        // A negative precision counts as not given, as in C.
        dir.precision = p.intValue() < 0 ? -1 : std::min(p.intValue(), 4096);
      } else {
        // A point without digits means precision 0, so "%.f" prints no decimals.
        int precision = 0;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
          precision = std::min(precision * 10 + (fmt[i++] - '0'), 4096);
        }
        dir.precision = precision;
      }
    }
    while (i < fmt.size() && std::strchr("hlqLztj", fmt[i])) dir.length.push_back(fmt[i++]);
    // The format ended inside a directive, as in "50%l", so that tail is printed unchanged.
    if (i >= fmt.size()) {
      out.append(fmt.substr(start));
      break;
    }
    dir.conv = fmt[i++];
    // Takes no value argument, even when a width came before the second "%".
    if (dir.conv == '%') {
      out.push_back('%');
      continue;
    }
    if (!std::strchr("diouxXcCsS@pfFeEgGaAn", dir.conv)) {
      // Not a conversion: printed as written.
      out.append(fmt.substr(start, i - start));
      continue;
    }
    // A positional argument does not advance the sequence: "%2$@ %@" with a and b gives "b a".
    const Value& arg = argAt(positional ? positional - 1 : next++, &present);
    if (!present) continue;  // a missing argument prints nothing
    switch (dir.conv) {
      case 'd':
      case 'i':
        out += formatSigned(arg, dir);
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        out += formatUnsigned(arg, dir);
        break;
      case 'c': {
        char ch = static_cast<char>(integerArg(arg, dir));
        out += pad(std::string(1, ch), dir);
        break;
      }
      case 'C':
        out += pad(utf8Of(static_cast<char32_t>(integerArg(arg, dir) & 0xFFFF)), dir);
        break;
      case 's':
      case 'S':
        out += formatText(arg, dir);
        break;
      case '@':
        out += formatText(arg, dir);
        break;
      case 'p': {
        std::uint64_t p = static_cast<std::uint64_t>(integerArg(arg, dir));
        char buf[32];
        // Written by hand because the C library's own "%p" output differs between platforms.
        std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(p));
        out += pad(buf, dir);
        break;
      }
      // The argument has already been taken, so the directives after it stay in step.
      case 'n':
        break;  // never writes through an argument
      // Only the floating-point letters f, e, g and a, in either case, get here, since the check
      // above lets no other unhandled letter through.
      default:
        out += formatFloat(arg, dir);
        break;
    }
  }
  return out;
}

}  // namespace os
