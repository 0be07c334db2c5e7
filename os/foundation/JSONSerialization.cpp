/*
 * Turns JSON text into values and values into JSON text. Reading asks the quick reader first and
 * passes what it declines to the full reader, which alone reports errors. Writing checks the
 * top-level kind, then one Writer per call walks the value tree, appending to a single buffer
 * until it is done or a value is refused; the reason for a refusal becomes the caller's error. The
 * validity check walks the same kind of tree without producing text, so its rules and the Writer's
 * have to be changed together.
 */
#include "os/foundation/JSONSerialization.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/foundation/JSONFastReader.h"
#include "os/foundation/JSONFullReader.h"

namespace os::foundation {
namespace {

// The root is at depth 0 and each container adds one, so a value at depth 512 is still written and
// one at 513 is refused. The limit bounds the recursion, and with it the stack used.
constexpr int kMaxJSONDepth = 512;  // for writing, as for reading

// A caller that passes no error pointer still learns of the failure from the empty result. The
// bare reason goes into NSDebugDescription and, with a sentence before it, into the readable
// description.
void setWriteError(ErrorPtr* error, const std::string& debug) {
  if (!error) return;
  *error = Error::make(
      kCocoaErrorDomain, kJSONWriteInvalidError,
      Value::dict({{kLocalizedDescriptionKey, Value("The data couldn’t be written: " + debug)},
                   {"NSDebugDescription", Value(debug)}}));
}

// --- Writing -----------------------------------------------------------------

class Writer {
 public:
  explicit Writer(std::uint32_t options) : options_(options) {}

  // Returns false as soon as a nested value is refused, with the reason in why_. out_ then holds a
  // broken piece of text: for an array of 1 and NaN it ends as "[1,". Use text() only after true.
  bool write(const Value& v, int depth) {
    if (depth > kMaxJSONDepth) return fail("nesting too deep");
    switch (v.kind()) {
      case Value::Kind::Null:
        out_ += "null";
        return true;
      case Value::Kind::Bool:
        out_ += v.asBool() ? "true" : "false";
        return true;
      case Value::Kind::Int:
        out_ += std::to_string(v.asInt());
        return true;
      case Value::Kind::UInt:
        out_ += std::to_string(v.asUInt());
        return true;
      case Value::Kind::Double: {
        double d = v.asDouble();
        // JSON has no number for infinity or NaN, so they are stopped before describe can turn
        // them into text.
        if (!std::isfinite(d)) return fail("Invalid number value (infinite or NaN) in JSON write");
        // A text with a point or an exponent reads back as a Double and needs no change. The upper
        // bound of 2^63 keeps the cast to a signed 64-bit integer in range.
        std::string text = os::describe(v);
        // From 2^53 on, the shortest text of a double can be an integer other
        // than its value ("-93488172036885150" for -93488172036885152), which
        // a reader takes as that other integer: write the value itself.
        if (std::fabs(d) >= 0x1p53 && std::fabs(d) < 0x1p63 &&
            text.find_first_of(".eE") == std::string::npos)
          text = std::to_string(static_cast<std::int64_t>(d));
        out_ += text;
        return true;
      }
      case Value::Kind::String:
        return writeString(v.str());
      case Value::Kind::Array: {
        auto items = v.items();
        // Leaving early keeps an empty array as "[]" in pretty printing too, where the path below
        // would break the line between the brackets.
        if (items.empty()) {
          out_ += "[]";
          return true;
        }
        out_ += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (i > 0) out_ += ',';
          newline(depth + 1);
          if (!write(items[i], depth + 1)) return false;
        }
        // The closing bracket goes back to the container's own depth, one step left of its
        // elements.
        newline(depth);
        out_ += ']';
        return true;
      }
      case Value::Kind::Dict: {
        auto entries = v.entries();
        if (entries.empty()) {
          out_ += "{}";
          return true;
        }
        // Nested dictionaries come through here as well, so keys are sorted at each level. Without
        // the option they keep the order that entries() gives.
        if (options_ & kJSONWritingSortedKeys) {
          std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return os::compare(a.first, b.first) < 0;
          });
        }
        out_ += '{';
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (i > 0) out_ += ',';
          newline(depth + 1);
          if (!writeString(entries[i].first)) return false;
          out_ += pretty() ? " : " : ":";
          if (!write(entries[i].second, depth + 1)) return false;
        }
        newline(depth);
        out_ += '}';
        return true;
      }
      default:
        return fail(std::string("Invalid type in JSON write (") + Value::kindName(v.kind()) + ")");
    }
  }

  // Serves keys as well as string values. The whole text is checked as UTF-8 before anything is
  // appended, which is why bytes from 0x80 up can be copied through unescaped.
  bool writeString(const std::string& s) {
    if (!os::isValidUTF8(s)) return fail("Invalid string (not UTF-8) in JSON write");
    static const char* kHex = "0123456789abcdef";
    const bool escapeSlashes = !(options_ & kJSONWritingWithoutEscapingSlashes);
    out_ += '"';
    // Runs of characters written as they are go in whole: a megabyte text
    // costs a few copies, not a megabyte of single appends.
    std::size_t run = 0;
    // For a"b the quote at index 1 flushes "a", sets run to 2 and adds \", and the append after
    // the loop writes the remaining "b".
    for (std::size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      const char* escape = nullptr;
      switch (c) {
        case '"':
          escape = "\\\"";
          break;
        case '\\':
          escape = "\\\\";
          break;
        case '\n':
          escape = "\\n";
          break;
        case '\r':
          escape = "\\r";
          break;
        case '\t':
          escape = "\\t";
          break;
        case '\b':
          escape = "\\b";
          break;
        case '\f':
          escape = "\\f";
          break;
        case '/':
          if (escapeSlashes) escape = "\\/";
          break;
        default:
          break;
      }
      // Ordinary bytes stay in the current run, as does "/" when slashes are not escaped. JSON
      // requires control characters below 0x20 to be escaped, so those go on.
      if (!escape && c >= 0x20) continue;
      out_.append(s, run, i - run);
      run = i + 1;
      if (escape) {
        out_ += escape;
      } else {
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
      }
    }
    out_.append(s, run, s.size() - run);
    out_ += '"';
    return true;
  }

  const std::string& text() const { return out_; }
  const std::string& why() const { return why_; }

 private:
  bool pretty() const { return options_ & kJSONWritingPrettyPrinted; }
  // Compact output gets nothing. Pretty output gets two spaces a level, so an element of a nested
  // array at depth 2 is indented by four.
  void newline(int depth) {
    if (!pretty()) return;
    out_ += '\n';
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
  }
  bool fail(std::string why) {
    why_ = std::move(why);
    return false;
  }

  std::uint32_t options_;
  std::string out_;
  std::string why_;
};

// Mirrors Writer::write: the same kinds, depth limit, finite numbers and UTF-8 rule for strings
// and keys. A kind added to one must be added to the other, or isValidJSONObject and
// dataWithJSONObject disagree.
bool validForJSON(const Value& v, int depth) {
  if (depth > kMaxJSONDepth) return false;
  switch (v.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
      return true;
    case Value::Kind::Double:
      return std::isfinite(v.asDouble());
    case Value::Kind::String:
      return os::isValidUTF8(v.str());
    case Value::Kind::Array: {
      for (const Value& item : v.items()) {
        if (!validForJSON(item, depth + 1)) return false;
      }
      return true;
    }
    case Value::Kind::Dict: {
      bool ok = true;
      v.forEach([&](const std::string& key, const Value& item) {
        // The result is also the callback's answer, so the walk ends at the first bad entry and a
        // later good one cannot overwrite ok.
        ok = os::isValidUTF8(key) && validForJSON(item, depth + 1);
        return ok;
      });
      return ok;
    }
    default:
      return false;
  }
}

}  // namespace

Value JSONSerialization::JSONObjectWithData(const Data& data, std::uint32_t options,
                                            ErrorPtr* error) {
  // The usual text is read straight into values; whatever the quick reader
  // leaves (other encodings, deep nesting, huge numbers, every malformed
  // text) the full reader answers, with the same value for what both read.
  if (std::optional<Value> quick = JSONFastReader::read(data.data(), data.size(), options)) {
    return *std::move(quick);
  }
  return JSONFullReader::read(data, options, error);
}

Value JSONSerialization::JSONObjectWithBytes(const std::uint8_t* bytes, std::size_t size,
                                             std::uint32_t options, ErrorPtr* error) {
  // Only text that the quick reader declines is copied into a Data, which the full reader takes.
  if (std::optional<Value> quick = JSONFastReader::read(bytes, size, options)) {
    return *std::move(quick);
  }
  return JSONFullReader::read(Data(bytes, bytes + size), options, error);
}

std::optional<Data> JSONSerialization::dataWithJSONObject(const Value& object,
                                                          std::uint32_t options, ErrorPtr* error) {
  // Only the root is tested here; a string or number inside a container needs no option.
  if (!(options & kJSONWritingFragmentsAllowed) && !object.isArray() && !object.isDict()) {
    setWriteError(error, "Invalid top-level type in JSON write");
    return std::nullopt;
  }
  Writer writer(options);
  if (!writer.write(object, 0)) {
    setWriteError(error, writer.why());
    return std::nullopt;
  }
  return Data(writer.text().begin(), writer.text().end());
}

bool JSONSerialization::isValidJSONObject(const Value& object) {
  return (object.isArray() || object.isDict()) && validForJSON(object, 0);
}

}  // namespace os::foundation
