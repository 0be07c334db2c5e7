#include "os/foundation/PropertyListSerialization.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Strings.h"

namespace os::foundation {
namespace {

constexpr int kMaxPlistDepth = 512;

struct PlistHolder {
  plist_t node = nullptr;
  ~PlistHolder() {
    if (node) plist_free(node);
  }
};

void setError(ErrorPtr* error, std::int64_t code, std::string description) {
  if (error) *error = Error::withDescription(kCocoaErrorDomain, code, std::move(description));
}

// libplist keeps one integer kind; an unsigned value above INT64_MAX and a
// negative value share their 64 bits and differ only in a flag that its
// XML writer honours. Asking that writer tells them apart.
bool integerNodeIsNegative(plist_t node) {
  plist_t copy = plist_copy(node);
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(copy, &xml, &length);
  bool negative = xml && std::strstr(xml, "<integer>-") != nullptr;
  if (xml) plist_to_xml_free(xml);
  plist_free(copy);
  return negative;
}

// libplist hands a date out as whole seconds from the reference date in a
// signed 32-bit integer and the microseconds without their sign: a date
// before 1932-12-13 or after 2069-01-19 (the distant past and future, far
// expiries) comes out as garbage, and one in the second before 2001 as its
// mirror after. Its binary writer stores the date as it holds it (a
// big-endian double after the marker 0x33), so the date is read from there.
// nullopt when it is not a finite number.
std::optional<double> dateNodeSeconds(plist_t node) {
  PlistHolder copy;
  copy.node = plist_copy(node);
  char* bin = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(copy.node, &bin, &length);
  if (!bin) return std::nullopt;
  // "bplist00", then the one object: the marker and eight bytes.
  std::optional<double> seconds;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(bin);
  if (length >= 17 && bytes[8] == 0x33) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | bytes[9 + i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) seconds = value;
  }
  plist_to_bin_free(bin);
  return seconds;
}

plist_t newUnsignedNode(std::uint64_t value) {
  if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return plist_new_uint(value);
  }
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><integer>" +
                    std::to_string(value) + "</integer></plist>";
  plist_t node = nullptr;
  plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &node);
  return node ? node : plist_new_uint(value);
}

Value fromNode(plist_t node, PropertyListMutability mutability, int depth, bool& ok) {
  if (!ok) return Value();
  if (depth > kMaxPlistDepth) {
    ok = false;
    return Value();
  }
  bool mutableContainers = mutability != PropertyListMutability::Immutable;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      std::uint64_t u = 0;
      plist_get_uint_val(node, &u);
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
          integerNodeIsNegative(node)) {
        return Value(static_cast<std::int64_t>(u));
      }
      return Value(u);
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      return Value(s ? std::string(s, static_cast<std::size_t>(length)) : std::string());
    }
    case PLIST_KEY: {
      char* s = nullptr;
      plist_get_key_val(node, &s);
      Value v(std::string(s ? s : ""));
      std::free(s);
      return v;
    }
    case PLIST_DATA: {
      char* bytes = nullptr;
      std::uint64_t length = 0;
      plist_get_data_val(node, &bytes, &length);
      Data d;
      if (bytes)
        d.assign(reinterpret_cast<std::uint8_t*>(bytes),
                 reinterpret_cast<std::uint8_t*>(bytes) + length);
      std::free(bytes);
      return Value(std::move(d));
    }
    case PLIST_DATE: {
      std::optional<double> seconds = dateNodeSeconds(node);
      if (!seconds) {
        ok = false;
        return Value();
      }
      return Value(os::Date::fromReferenceDate(*seconds));
    }
    case PLIST_UID: {
      std::uint64_t uid = 0;
      plist_get_uid_val(node, &uid);
      return Value(makeDictStorage({{"CF$UID", Value(uid)}}, mutableContainers));
    }
    case PLIST_ARRAY: {
      std::uint32_t n = plist_array_get_size(node);
      std::vector<Value> items;
      items.reserve(n);
      for (std::uint32_t i = 0; i < n && ok; ++i) {
        items.push_back(fromNode(plist_array_get_item(node, i), mutability, depth + 1, ok));
      }
      return Value(makeArrayStorage(std::move(items), mutableContainers));
    }
    case PLIST_DICT: {
      std::vector<std::pair<std::string, Value>> entries;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      while (ok) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, it, &key, &item);
        if (!item) {
          std::free(key);
          break;
        }
        std::string k(key ? key : "");
        std::free(key);
        entries.emplace_back(std::move(k), fromNode(item, mutability, depth + 1, ok));
      }
      std::free(it);
      return Value(makeDictStorage(std::move(entries), mutableContainers));
    }
    default:
      ok = false;
      return Value();
  }
}

// libplist parses nested containers recursively, so a deeply nested (or, in
// the binary form, cyclic) input would overflow the stack; and it cannot
// hand out a string holding a NUL character, which only the binary form can
// carry. These checks run first, without recursion, and refuse such input.
bool xmlNestingWithinLimit(const char* bytes, std::size_t length) {
  int depth = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] != '<') continue;
    bool closing = i + 1 < length && bytes[i + 1] == '/';
    std::size_t nameStart = i + (closing ? 2 : 1);
    auto startsWith = [&](const char* word) {
      std::size_t n = std::strlen(word);
      if (nameStart + n > length || std::memcmp(bytes + nameStart, word, n) != 0) return false;
      char after = nameStart + n < length ? bytes[nameStart + n] : '>';
      return after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\r' ||
             after == '\n';
    };
    if (!startsWith("array") && !startsWith("dict")) continue;
    std::size_t end = i;
    while (end < length && bytes[end] != '>') ++end;
    bool selfClosing = end < length && end > i && bytes[end - 1] == '/';
    if (closing) {
      --depth;
    } else if (!selfClosing && ++depth > kMaxPlistDepth) {
      return false;
    }
    i = end;
  }
  return true;
}

bool binaryStructureReadable(const std::uint8_t* bytes, std::size_t length) {
  if (length < 8 + 32) return true;  // too short to hold containers; libplist refuses it
  const std::uint8_t* trailer = bytes + length - 32;
  auto readUInt = [&](std::size_t offset, std::size_t size, std::uint64_t& out) {
    if (size == 0 || size > 8 || offset > length || size > length - offset) return false;
    out = 0;
    for (std::size_t i = 0; i < size; ++i) out = (out << 8) | bytes[offset + i];
    return true;
  };
  std::size_t offsetSize = trailer[6];
  std::size_t refSize = trailer[7];
  std::uint64_t count = 0, top = 0, tableOffset = 0;
  for (int i = 0; i < 8; ++i) {
    count = (count << 8) | trailer[8 + i];
    top = (top << 8) | trailer[16 + i];
    tableOffset = (tableOffset << 8) | trailer[24 + i];
  }
  if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || count == 0 ||
      top >= count || count > length || tableOffset > length ||
      count * offsetSize > length - tableOffset) {
    return false;
  }
  auto objectOffset = [&](std::uint64_t index, std::uint64_t& out) {
    return readUInt(static_cast<std::size_t>(tableOffset + index * offsetSize), offsetSize, out);
  };
  // The object's marker type and count (elements, bytes or UTF-16 units)
  // and where its contents start; false when it cannot be read.
  auto header = [&](std::uint64_t index, std::uint8_t& type, std::uint64_t& n, std::size_t& pos) {
    std::uint64_t offset = 0;
    if (!objectOffset(index, offset) || offset >= length) return false;
    std::uint8_t marker = bytes[offset];
    type = marker >> 4;
    n = marker & 0x0F;
    pos = static_cast<std::size_t>(offset) + 1;
    if (n == 0x0F && (type == 0x4 || type == 0x5 || type == 0x6 || type == 0x7 || type == 0xA ||
                      type == 0xC || type == 0xD)) {
      if (pos >= length || (bytes[pos] >> 4) != 0x1) return false;
      std::size_t size = std::size_t{1} << (bytes[pos] & 0x0F);
      if (!readUInt(pos + 1, size, n)) return false;
      pos += 1 + size;
    }
    return true;
  };
  // The references held by object `index` (none for scalars); false when
  // the object cannot be read, or is a string holding a NUL character
  // (libplist keeps strings NUL-terminated, and asked for such a string it
  // stops the process on an assertion).
  auto children = [&](std::uint64_t index, std::vector<std::uint64_t>& refs) {
    refs.clear();
    std::uint8_t type = 0;
    std::uint64_t n = 0;
    std::size_t pos = 0;
    if (!header(index, type, n, pos)) return false;
    if (type == 0x5 || type == 0x6 || type == 0x7) {
      std::uint64_t unit = type == 0x6 ? 2 : 1;
      if (n > length || n * unit > length - std::min(length, pos)) return false;
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint8_t* c = bytes + pos + i * unit;
        if (c[0] == 0 && (unit == 1 || c[1] == 0)) return false;
      }
      return true;
    }
    if (type != 0xA && type != 0xC && type != 0xD) return true;
    std::uint64_t refCount = type == 0xD ? n * 2 : n;
    if (n > length || refCount * refSize > length - std::min(length, pos)) return false;
    for (std::uint64_t r = 0; r < refCount; ++r) {
      std::uint64_t ref = 0;
      if (!readUInt(pos + static_cast<std::size_t>(r * refSize), refSize, ref) || ref >= count)
        return false;
      refs.push_back(ref);
    }
    return true;
  };
  // Longest container path from the top object, iteratively, with memo;
  // a cycle counts as too deep.
  std::vector<std::uint8_t> state(static_cast<std::size_t>(count), 0);  // 0 new, 1 open, 2 done
  std::vector<int> depthOf(static_cast<std::size_t>(count), 0);
  struct Frame {
    std::uint64_t index;
    std::vector<std::uint64_t> refs;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::vector<std::uint64_t> refs;
  if (!children(top, refs)) return false;
  stack.push_back(Frame{top, refs});
  state[top] = 1;
  while (!stack.empty()) {
    if (static_cast<int>(stack.size()) > kMaxPlistDepth) return false;
    Frame& frame = stack.back();
    if (frame.next < frame.refs.size()) {
      std::uint64_t child = frame.refs[frame.next++];
      if (state[child] == 1) return false;  // a cycle
      if (state[child] == 2) {
        depthOf[frame.index] = std::max(depthOf[frame.index], depthOf[child] + 1);
        continue;
      }
      if (!children(child, refs)) return false;
      state[child] = 1;
      stack.push_back(Frame{child, refs});
      continue;
    }
    std::uint64_t done = frame.index;
    state[done] = 2;
    stack.pop_back();
    if (!stack.empty()) {
      depthOf[stack.back().index] = std::max(depthOf[stack.back().index], depthOf[done] + 1);
    }
    if (depthOf[done] > kMaxPlistDepth) return false;
  }
  return true;
}

// libplist takes a date as whole seconds from the reference date in a signed
// 32-bit integer, plus microseconds.
constexpr double kMaxDateSeconds = static_cast<double>(std::numeric_limits<std::int32_t>::max());
constexpr double kMinDateSeconds = static_cast<double>(std::numeric_limits<std::int32_t>::min());

bool dateInRange(double secondsSinceReferenceDate) {
  return secondsSinceReferenceDate >= kMinDateSeconds &&
         secondsSinceReferenceDate <= kMaxDateSeconds;  // false for NaN
}

// libplist keeps strings NUL-terminated and converts them as UTF-8: a string
// with a NUL character or invalid UTF-8 would be cut or garbled, so it is
// refused instead.
bool writableString(const std::string& s) {
  return s.find('\0') == std::string::npos && os::isValidUTF8(s);
}

// Builds a libplist tree; nullptr (and *why) for a kind a property list
// cannot hold.
plist_t toNode(const Value& v, int depth, std::string& why) {
  if (depth > kMaxPlistDepth) {
    why = "nesting too deep";
    return nullptr;
  }
  switch (v.kind()) {
    case Value::Kind::Bool:
      return plist_new_bool(v.asBool() ? 1 : 0);
    case Value::Kind::Int:
      return plist_new_uint(static_cast<std::uint64_t>(v.asInt()));
    case Value::Kind::UInt:
      return newUnsignedNode(v.asUInt());
    case Value::Kind::Double:
      return plist_new_real(v.asDouble());
    case Value::Kind::String:
      if (!writableString(v.str())) {
        why = "a string with a NUL character or invalid UTF-8 cannot be written";
        return nullptr;
      }
      return plist_new_string(v.str().c_str());
    case Value::Kind::Data:
      return plist_new_data(reinterpret_cast<const char*>(v.data().data()), v.data().size());
    case Value::Kind::Date: {
      double t = v.date().timeIntervalSinceReferenceDate();
      if (!dateInRange(t)) {
        why = "date out of the range a property list holds";
        return nullptr;
      }
      double whole = std::trunc(t);
      auto usec = static_cast<std::int32_t>(std::lround((t - whole) * 1e6));
      return plist_new_date(static_cast<std::int32_t>(whole), usec);
    }
    case Value::Kind::Array: {
      plist_t array = plist_new_array();
      for (const Value& item : v.items()) {
        plist_t child = toNode(item, depth + 1, why);
        if (!child) {
          plist_free(array);
          return nullptr;
        }
        plist_array_append_item(array, child);
      }
      return array;
    }
    case Value::Kind::Dict: {
      plist_t dict = plist_new_dict();
      bool failed = false;
      v.forEach([&](const std::string& key, const Value& item) {
        if (!writableString(key)) {
          why = "a key with a NUL character or invalid UTF-8 cannot be written";
          failed = true;
          return false;
        }
        plist_t child = toNode(item, depth + 1, why);
        if (!child) {
          failed = true;
          return false;
        }
        plist_dict_set_item(dict, key.c_str(), child);
        return true;
      });
      if (failed) {
        plist_free(dict);
        return nullptr;
      }
      return dict;
    }
    default:
      why = std::string("a ") + Value::kindName(v.kind()) +
            " value cannot be written in a property list";
      return nullptr;
  }
}

bool isValid(const Value& v, int depth) {
  if (depth > kMaxPlistDepth) return false;
  switch (v.kind()) {
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
    case Value::Kind::Data:
      return true;
    case Value::Kind::String:
      return writableString(v.str());
    case Value::Kind::Date:
      return dateInRange(v.date().timeIntervalSinceReferenceDate());
    case Value::Kind::Array: {
      for (const Value& item : v.items()) {
        if (!isValid(item, depth + 1)) return false;
      }
      return true;
    }
    case Value::Kind::Dict: {
      bool ok = true;
      v.forEach([&](const std::string& key, const Value& item) {
        ok = writableString(key) && isValid(item, depth + 1);
        return ok;
      });
      return ok;
    }
    default:
      return false;
  }
}

}  // namespace

Value PropertyListSerialization::propertyListWithData(const Data& data,
                                                      PropertyListMutability options,
                                                      PropertyListFormat* format, ErrorPtr* error) {
  if (data.empty() || data.size() > std::numeric_limits<std::uint32_t>::max()) {
    setError(error, kPropertyListReadCorruptError,
             "The data couldn’t be read because it isn’t in the correct format.");
    return Value();
  }
  const char* bytes = reinterpret_cast<const char*>(data.data());
  auto length = static_cast<std::uint32_t>(data.size());
  bool binary = plist_is_binary(bytes, length) != 0;
  PlistHolder root;
  if (binary) {
    if (binaryStructureReadable(data.data(), data.size()))
      plist_from_bin(bytes, length, &root.node);
  } else {
    // Only XML beyond the binary form: skip a byte-order mark and white space
    // and insist on markup, so arbitrary text is refused rather than guessed.
    std::size_t i = 0;
    if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) i = 3;
    while (i < length && std::strchr(" \t\r\n", bytes[i])) ++i;
    if (i < length && bytes[i] == '<' && xmlNestingWithinLimit(bytes, length)) {
      plist_from_xml(bytes, length, &root.node);
    }
  }
  if (!root.node) {
    setError(error, kPropertyListReadCorruptError,
             "The data couldn’t be read because it isn’t in the correct format.");
    return Value();
  }
  bool ok = true;
  Value v = fromNode(root.node, options, 0, ok);
  if (!ok) {
    setError(error, kPropertyListReadCorruptError,
             "The data couldn’t be read because it isn’t in the correct format.");
    return Value();
  }
  if (format) *format = binary ? PropertyListFormat::Binary : PropertyListFormat::XML;
  return v;
}

std::optional<Data> PropertyListSerialization::dataWithPropertyList(const Value& plist,
                                                                    PropertyListFormat format,
                                                                    ErrorPtr* error) {
  if (format != PropertyListFormat::XML && format != PropertyListFormat::Binary) {
    setError(error, kPropertyListWriteInvalidError,
             "Property lists cannot be written in the OpenStep form.");
    return std::nullopt;
  }
  std::string why;
  PlistHolder root;
  root.node = toNode(plist, 0, why);
  if (!root.node) {
    setError(error, kPropertyListWriteInvalidError, "Property list invalid for format: " + why);
    return std::nullopt;
  }
  char* out = nullptr;
  std::uint32_t length = 0;
  if (format == PropertyListFormat::XML) {
    plist_to_xml(root.node, &out, &length);
  } else {
    plist_to_bin(root.node, &out, &length);
  }
  if (!out) {
    setError(error, kPropertyListWriteInvalidError, "The property list could not be written.");
    return std::nullopt;
  }
  Data result(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
  if (format == PropertyListFormat::XML) {
    plist_to_xml_free(out);
  } else {
    plist_to_bin_free(out);
  }
  return result;
}

bool PropertyListSerialization::propertyList_isValidForFormat(const Value& plist,
                                                              PropertyListFormat format) {
  if (format != PropertyListFormat::XML && format != PropertyListFormat::Binary) return false;
  return isValid(plist, 0);
}

os::Date PropertyListSerialization::nearestWritableDate(os::Date date) {
  double t = date.timeIntervalSinceReferenceDate();
  if (t > kMaxDateSeconds) return os::Date::fromReferenceDate(kMaxDateSeconds);
  if (t < kMinDateSeconds) return os::Date::fromReferenceDate(kMinDateSeconds);
  return date;
}

}  // namespace os::foundation
