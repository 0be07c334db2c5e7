// Property lists (XML and binary) to and from os::Value, over libplist.
//
// Kinds: dictionaries (string keys, order kept), arrays, strings, data,
// dates, Booleans, integers (signed and unsigned 64-bit), reals. Dates in
// the XML form keep whole seconds (that form has no fractions); the binary
// form keeps them to the microsecond. Dates of any year read; a date that is
// not a number, and (binary form) a string holding a NUL character, make the
// list unreadable. A keyed-archive UID reads as {"CF$UID": n}.
// Values of any other kind (nil inside a container, the null object, URLs,
// sets, errors, objects), strings with a NUL character or invalid UTF-8,
// and dates beyond the range a property list holds (whole seconds from
// 2001-01-01 in 32 bits: 1932-12-13 to 2069-01-19) cannot be written: the
// write fails with an error rather than storing something else. A caller
// for whom a nearby date will do moves it in range with nearestWritableDate.
#pragma once

#include <optional>

#include "os/base/Data.h"
#include "os/base/Date.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

namespace os::foundation {

enum class PropertyListFormat { OpenStep = 1, XML = 100, Binary = 200 };

enum class PropertyListMutability {
  Immutable = 0,
  MutableContainers = 1,
  MutableContainersAndLeaves = 2
};

// Error codes (domain NSCocoaErrorDomain).
inline constexpr std::int64_t kPropertyListReadCorruptError = 3840;
inline constexpr std::int64_t kPropertyListWriteInvalidError = 3851;

class PropertyListSerialization {
 public:
  // Reads XML or binary; nil (with *error set when given) on anything that is
  // not a well-formed property list. *format tells which form was read.
  static Value propertyListWithData(
      const Data& data, PropertyListMutability options = PropertyListMutability::Immutable,
      PropertyListFormat* format = nullptr, ErrorPtr* error = nullptr);
  // Writes XML or binary; nullopt (with *error) when the value holds a kind a
  // property list cannot hold, or for the OpenStep form (not writable).
  static std::optional<Data> dataWithPropertyList(const Value& plist, PropertyListFormat format,
                                                  ErrorPtr* error = nullptr);
  // Whether dataWithPropertyList would succeed.
  static bool propertyList_isValidForFormat(const Value& plist, PropertyListFormat format);
  // The date nearest to `date` that a property list holds: `date` itself when
  // in range, else the first or last second of the range (infinities
  // included). A NaN date has no nearest date and comes back unchanged (and
  // stays unwritable).
  static os::Date nearestWritableDate(os::Date date);
};

}  // namespace os::foundation
