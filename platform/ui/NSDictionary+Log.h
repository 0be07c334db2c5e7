// NSDictionary(Log) and NSArray(Log): a log form of dictionaries and arrays
// with every entry on a line of its own and the entries' own descriptions as
// they are (Chinese text stays readable):
//   {\n\tkey : value,\n\tother : value\n}     [\n\t1,\n\ttwo\n]
// The comma after the last entry is removed (the last "," of the text). A
// nested container prints in the same form, without extra indentation.
//
// The channel layer keeps its own collection descriptions installed (one hook
// per process); this kit's form takes over only through install().
#pragma once

#include <string>

#include "os/base/Value.h"

struct NSDictionary_Log {
  // descriptionWithLocale: (the locale is not used).
  static std::string descriptionWithLocale(const os::Value& dictionary);
  // Installs both forms as the process-wide collection description hook
  // (sets keep the platform's form).
  static void install();
};

struct NSArray_Log {
  static std::string descriptionWithLocale(const os::Value& array);
};
