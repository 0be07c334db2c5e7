#include "os/foundation/JSONSerialization.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/foundation/StringEncoding.h"

namespace os::foundation {
namespace {

constexpr int kMaxDepth = 512;

void setReadError(ErrorPtr* error, const std::string& debug, std::size_t index) {
  if (!error) return;
  *error = Error::make(
      kCocoaErrorDomain, kJSONReadCorruptError,
      Value::dict({{kLocalizedDescriptionKey,
                    Value("The data couldn’t be read because it isn’t in the correct format.")},
                   {"NSDebugDescription", Value(debug)},
                   {"NSJSONSerializationErrorIndex", Value(static_cast<std::uint64_t>(index))}}));
}

void setWriteError(ErrorPtr* error, const std::string& debug) {
  if (!error) return;
  *error = Error::make(
      kCocoaErrorDomain, kJSONWriteInvalidError,
      Value::dict({{kLocalizedDescriptionKey, Value("The data couldn’t be written: " + debug)},
                   {"NSDebugDescription", Value(debug)}}));
}

// Builds Values straight from RapidJSON's SAX events (no recursion, so depth
// is bounded only by kMaxDepth).
class Builder {
 public:
  explicit Builder(bool mutableContainers) : mutable_(mutableContainers) {}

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
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    return add(Value(std::string(s, length)));
  }
  bool StartObject() { return open(true); }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    stack_.back().key.assign(s, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(false); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool tooDeep() const { return tooDeep_; }
  Value result() const { return result_; }

 private:
  struct Frame {
    bool isObject;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> entries;
    std::string key;
  };

  bool open(bool isObject) {
    if (stack_.size() >= kMaxDepth) {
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
  std::vector<Frame> stack_;
  Value result_;
};

// --- Writing -----------------------------------------------------------------

class Writer {
 public:
  explicit Writer(std::uint32_t options) : options_(options) {}

  bool write(const Value& v, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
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
        if (!std::isfinite(d)) return fail("Invalid number value (infinite or NaN) in JSON write");
        out_ += os::describe(v);
        return true;
      }
      case Value::Kind::String:
        return writeString(v.str());
      case Value::Kind::Array: {
        auto items = v.items();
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

  bool writeString(const std::string& s) {
    if (!os::isValidUTF8(s)) return fail("Invalid string (not UTF-8) in JSON write");
    static const char* kHex = "0123456789abcdef";
    out_ += '"';
    for (unsigned char c : s) {
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '/':
          out_ += (options_ & kJSONWritingWithoutEscapingSlashes) ? "/" : "\\/";
          break;
        default:
          if (c < 0x20) {
            out_ += "\\u00";
            out_ += kHex[c >> 4];
            out_ += kHex[c & 0xF];
          } else {
            out_ += static_cast<char>(c);
          }
      }
    }
    out_ += '"';
    return true;
  }

  const std::string& text() const { return out_; }
  const std::string& why() const { return why_; }

 private:
  bool pretty() const { return options_ & kJSONWritingPrettyPrinted; }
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

bool validForJSON(const Value& v, int depth) {
  if (depth > kMaxDepth) return false;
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
  Builder builder(options & kJSONReadingMutableContainers);
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text.c_str());
  // The stream stops at a NUL byte; text after one is garbage, which the
  // length check below reports.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag |
                              rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseFullPrecisionFlag;
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (!result) {
    std::string why = builder.tooDeep() ? std::string("Too many nested arrays or dictionaries")
                                        : std::string(rapidjson::GetParseError_En(result.Code()));
    setReadError(error, why + " around character " + std::to_string(result.Offset()) + ".",
                 result.Offset());
    return Value();
  }
  if (stream.Tell() < text.size()) {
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

std::optional<Data> JSONSerialization::dataWithJSONObject(const Value& object,
                                                          std::uint32_t options, ErrorPtr* error) {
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
