/*
 * Turns a value tree into JSON text by appending to one string, JSONRepresentation_, which the
 * encoding methods share. encodeObject picks the list, map or model writer by the value's kind;
 * these pass their members to appendElement, which writes simple values itself and goes back to
 * encodeObject for nested ones. A comma follows each member as it is written, so a writer calls
 * removeFinalComma just before its closing bracket. That order matters: once the bracket is in
 * place, the leftover comma is no longer the last character.
 */
#include "rpc/ZRJsonEncoder.h"

#include <charconv>
#include <cmath>

#include "os/base/Describe.h"
#include "os/runtime/Property.h"
#include "rpc/ZRNumber.h"

namespace {

// The escape set: U+0000..U+001F, the double quote and the backslash.
inline bool needsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Copies stretches of ordinary characters in one piece and breaks off only at a character to
// escape. The closing quote comes with its own comma, so callers must not add another.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!needsEscape(c)) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(u, 6);
      }
    }
  }
  // Flushes what follows the last escape. If the text ended with an escaped character, run equals
  // the size and nothing is added.
  out.append(text.data() + run, text.size() - run);
  out += "\",";
}

void appendNumber(std::string& out, const os::Value& n) {
  // A 64-bit integer needs at most 20 characters, sign included, so to_chars has room. It writes
  // no terminator, which is why the length is taken from r.ptr.
  char buf[32];
  switch (n.kind()) {
    case os::Value::Kind::Bool:
      out += n.asBool() ? '1' : '0';
      return;
    case os::Value::Kind::Int: {
      auto r = std::to_chars(buf, buf + sizeof buf, n.asInt());
      out.append(buf, r.ptr);
      return;
    }
    case os::Value::Kind::UInt: {
      auto r = std::to_chars(buf, buf + sizeof buf, n.asUInt());
      out.append(buf, r.ptr);
      return;
    }
    default:
      // JSON has no spelling for infinity or NaN.
      if (!std::isfinite(n.asDouble())) {
        out += "null";
      } else {
        out += os::describe(n);
      }
  }
}

void appendDate(std::string& out, const os::Value& date) {
  double ms = date.date().timeIntervalSince1970 * 1000.0;
  // Whole milliseconds go through an integer so that they print as plain digits. The 9e15 bound
  // lies just under 2^53, where a double still holds each whole number exactly, and keeps the cast
  // in range. NaN fails the first comparison, infinity the second; both then end as null.
  appendNumber(out, std::trunc(ms) == ms && std::fabs(ms) < 9e15
                        ? os::Value(static_cast<std::int64_t>(ms))
                        : os::Value(ms));
}

}  // namespace

// The answer refers to the encoder's own string, so it changes with later calls and must not
// outlive the encoder.
const std::string& ZRJsonEncoder::encodeObject(const os::Value& object) {
  switch (object.kind()) {
    case os::Value::Kind::Nil:
    case os::Value::Kind::Date:
      break;
    case os::Value::Kind::Array:
      encodeArray(object);
      break;
    case os::Value::Kind::Dict:
      encodeDictionary(object);
      break;
    default:
      if (const auto* cls = os::runtime::Class::of(object)) encodeObject(object, *cls, false);
  }
  return JSONRepresentation_;
}

void ZRJsonEncoder::appendElement(const os::Value& value) {
  std::string& out = JSONRepresentation_;
  if (value.isString()) {
    appendQuoted(out, value.str());
    // Returns early because appendQuoted has already written the comma.
    return;
  }
  if (value.isNumber()) {
    appendNumber(out, value);
  } else if (value.isDate()) {
    appendDate(out, value);
  } else if (value.isNull()) {
    out += "null";
  } else if (auto number = value.isObject() ? value.objectAs<ZRNumber>() : nullptr) {
    // Caught before encodeObject, which would treat the ZRNumber as a model object with braces.
    out += number->stringValue();
  } else {
    encodeObject(value);
  }
  out += ',';
}

void ZRJsonEncoder::encodeArray(const os::Value& array) {
  JSONRepresentation_ += '[';
  if (auto storage = array.arrayStorage()) {
    for (std::size_t i = 0, n = storage->count(); i < n; ++i) appendElement(storage->at(i));
  }
  // In an empty list the last character is the opening bracket, so nothing is removed.
  removeFinalComma();
  JSONRepresentation_ += ']';
}

void ZRJsonEncoder::encodeDictionary(const os::Value& dictionary) {
  JSONRepresentation_ += '{';
  if (auto storage = dictionary.dictStorage()) {
    storage->forEach([this](const std::string& key, const os::Value& value) {
      JSONRepresentation_ += '"';
      JSONRepresentation_ += key;
      JSONRepresentation_ += "\":";
      appendElement(value);
      return true;
    });
  }
  removeFinalComma();
  JSONRepresentation_ += '}';
}

// Climbs to the topmost superclass below NSObject or NSDate first, then writes each level's
// properties on the way back.
void ZRJsonEncoder::encodeObject(const os::Value& object, const os::runtime::Class& cls,
                                 bool recursive) {
  if (!recursive) JSONRepresentation_ += '{';
  const os::runtime::Class* super = cls.superclass();
  if (super && super->name() != "NSObject" && super->name() != "NSDate") {
    encodeObject(object, *super, true);
  }
  auto target = object.isObject() ? object.object() : nullptr;
  if (target) {
    for (const os::runtime::Property* property : cls.declaredProperties()) {
      if (!property->isKeyValueCodable()) continue;
      os::ErrorPtr error;
      os::Value value = property->get(*target, &error);
      // Tested before the name is written, so a property that can't be read or has no value leaves
      // no dangling key.
      if (error || value.isNilOrNull()) continue;
      JSONRepresentation_ += '"';
      JSONRepresentation_ += property->name();
      JSONRepresentation_ += "\":";
      appendElement(value);
    }
  }
  // Inner levels keep their trailing comma because it separates inherited members from those that
  // follow.
  if (!recursive) {
    removeFinalComma();
    JSONRepresentation_ += '}';
  }
}

void ZRJsonEncoder::removeFinalComma() {
  if (!JSONRepresentation_.empty() && JSONRepresentation_.back() == ',') {
    JSONRepresentation_.pop_back();
  }
}

std::string ZRJsonEncoder::jsonValueFrom(std::string_view text) {
  std::string out;
  // Two quotes and the comma make the 3; escapes may still make the string grow.
  out.reserve(text.size() + 3);
  appendQuoted(out, text);
  return out;
}

std::string ZRJsonEncoder::normalizePropertyName(std::string_view name) {
  // The size test comes first so that name[2] exists.
  if (name.size() > 2 && name.substr(0, 2) == "is" && name[2] >= 'A' && name[2] <= 'Z') {
    std::string out(1, static_cast<char>(name[2] - 'A' + 'a'));
    out.append(name.substr(3));
    return out;
  }
  return std::string(name);
}
