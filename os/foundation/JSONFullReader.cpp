#include "os/foundation/JSONFullReader.h"

// reader.h first: the fuzz build's sanitizer ignore list names RapidJSON's
// internal/stack.h by the path it is first included under.
#include <rapidjson/reader.h>
// (the error texts after it)
#include <rapidjson/error/en.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/base/Number.h"
#include "os/base/Strings.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/StringEncoding.h"

namespace os::foundation {
namespace {

void setReadError(ErrorPtr* error, const std::string& debug, std::size_t index) {
  if (!error) return;
  *error = Error::make(
      kCocoaErrorDomain, kJSONReadCorruptError,
      Value::dict({{kLocalizedDescriptionKey,
                    Value("The data couldn’t be read because it isn’t in the correct format.")},
                   {"NSDebugDescription", Value(debug)},
                   {"NSJSONSerializationErrorIndex", Value(static_cast<std::uint64_t>(index))}}));
}

// Builds Values straight from RapidJSON's SAX events (no recursion, so depth
// is bounded only by JSONFullReader::kMaxDepth).
class EventBuilder {
 public:
  explicit EventBuilder(bool mutableContainers) : mutable_(mutableContainers) {}

  bool Null() { return add(Value::null()); }
  bool Bool(bool b) { return add(Value(b)); }
  bool Int(int i) { return add(Value(static_cast<std::int64_t>(i))); }
  bool Uint(unsigned u) { return add(Value(static_cast<std::int64_t>(u))); }
  bool Int64(std::int64_t i) { return add(Value(i)); }
  bool Uint64(std::uint64_t u) {
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return add(Value(static_cast<std::int64_t>(u)));
    return add(Value(u));
  }
  bool Double(double d) { return add(Value(d)); }
  // Numbers arrive as their text (kParseNumbersAsStringsFlag), already checked
  // against the JSON grammar, and are converted here: RapidJSON 1.1's own
  // full-precision conversion gives a wrong value for a zero with a large
  // exponent ("0e100" read as -2e146).
  bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
    std::string_view text(s, length);
    if (text.find_first_of(".eE") == std::string_view::npos) {
      if (text[0] == '-') {
        std::int64_t i = 0;
        if (std::from_chars(s, s + length, i).ec == std::errc()) return add(Value(i));
      } else {
        std::uint64_t u = 0;
        if (std::from_chars(s, s + length, u).ec == std::errc()) return Uint64(u);
      }
    }
    double d = os::doubleValueOf(text);  // too small reads as zero
    if (std::isinf(d)) {
      numberTooBig_ = true;
      return false;
    }
    return add(Value(d));
  }
  // RapidJSON checks the bytes of the text but lets a "\u" escape of a lone
  // low surrogate ("\udc00") through as bytes that are not UTF-8.
  bool String(const char* s, rapidjson::SizeType length, bool) {
    std::string text(s, length);
    if (!os::isValidUTF8(text)) return loneSurrogate();
    return add(Value(std::move(text)));
  }
  bool StartObject() { return open(true); }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    stack_.back().key.assign(s, length);
    return os::isValidUTF8(stack_.back().key) || loneSurrogate();
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(false); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool tooDeep() const { return tooDeep_; }
  bool numberTooBig() const { return numberTooBig_; }
  bool badEscape() const { return badEscape_; }
  Value result() const { return result_; }

 private:
  struct Frame {
    bool isObject;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> entries;
    std::string key;
  };

  bool loneSurrogate() {
    badEscape_ = true;
    return false;
  }

  bool open(bool isObject) {
    if (stack_.size() >= JSONFullReader::kMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    stack_.push_back(Frame{isObject, {}, {}, {}});
    return true;
  }

  bool close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    Value v = frame.isObject ? Value(makeDictStorage(std::move(frame.entries), mutable_))
                             : Value(makeArrayStorage(std::move(frame.items), mutable_));
    return add(std::move(v));
  }

  bool add(Value v) {
    if (stack_.empty()) {
      result_ = std::move(v);
      return true;
    }
    Frame& top = stack_.back();
    if (!top.isObject) {
      top.items.push_back(std::move(v));
      return true;
    }
    auto existing = std::find_if(top.entries.begin(), top.entries.end(),
                                 [&](const auto& e) { return e.first == top.key; });
    if (existing != top.entries.end()) {
      existing->second = std::move(v);
    } else {
      top.entries.emplace_back(std::move(top.key), std::move(v));
    }
    top.key.clear();
    return true;
  }

  bool mutable_;
  bool tooDeep_ = false;
  bool numberTooBig_ = false;
  bool badEscape_ = false;
  std::vector<Frame> stack_;
  Value result_;
};

}  // namespace

Value JSONFullReader::read(const Data& data, std::uint32_t options, ErrorPtr* error) {
  if (data.empty()) {
    setReadError(error, "Unable to parse empty data.", 0);
    return Value();
  }
  std::string text;
  if (data.size() >= 2 &&
      ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    auto decoded = decodeString(
        Data(data.begin() + 2, data.end()),
        data[0] == 0xFF ? StringEncoding::UTF16LittleEndian : StringEncoding::UTF16BigEndian);
    if (!decoded) {
      setReadError(error, "Unable to convert data to a string using the detected encoding.", 0);
      return Value();
    }
    text = std::move(*decoded);
  } else {
    std::size_t start =
        data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    text.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  }
  // RapidJSON 1.1 checks a UTF-8 sequence by taking all of its bytes before
  // it looks at them: a text that ends inside one ("\"\xF1") would be read
  // up to three bytes past its end. Three NULs more stop that in the text.
  const std::size_t length = text.size();
  text.append(3, '\0');
  EventBuilder builder(options & kJSONReadingMutableContainers);
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text.c_str());
  // The stream stops at a NUL byte; text after one is garbage, which the
  // length check below reports.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag |
                              rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (!result) {
    std::string why =
        builder.tooDeep()        ? std::string("Too many nested arrays or dictionaries")
        : builder.numberTooBig() ? std::string("Number too big to be stored in double")
        : builder.badEscape()    ? std::string("Unpaired low surrogate in a \\u escape")
                                 : std::string(rapidjson::GetParseError_En(result.Code()));
    setReadError(error, why + " around character " + std::to_string(result.Offset()) + ".",
                 result.Offset());
    return Value();
  }
  if (stream.Tell() < length) {
    setReadError(error, "Garbage at end around character " + std::to_string(stream.Tell()) + ".",
                 stream.Tell());
    return Value();
  }
  Value v = builder.result();
  if (!(options & kJSONReadingFragmentsAllowed) && !v.isArray() && !v.isDict()) {
    setReadError(
        error,
        "JSON text did not start with array or object and option to allow fragments not set.", 0);
    return Value();
  }
  return v;
}

}  // namespace os::foundation
