// NSObject(MVCoding): archiving a model's properties by name with
// os/foundation's keyed archiver. A model class that implements
// os::foundation::Coding calls these from encodeWithCoder / initWithCoder.
//
// Properties outside the class's allowed coding names (class hook
// "mk_allowedCodingPropertyNames" or NSObject_MVClass's setup) or among its
// ignored coding names are left out. Encoding writes each property that has
// a value under its name; decoding reads each under its name, else under "_"
// followed by the name, and leaves the property when neither is there. A
// decoded value the property refuses is skipped and recorded as the class's
// last error (NSObject_MVKeyValue::mk_error).
#pragma once

#include "os/base/Value.h"
#include "os/foundation/KeyedArchiver.h"

struct NSObject_MVCoding {
  static void mk_encode(const os::Object& object, os::foundation::KeyedArchiver& coder);
  static void mk_decode(os::Object& object, os::foundation::KeyedUnarchiver& coder);
};
