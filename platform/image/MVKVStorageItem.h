// MVKVStorageItem: one item of MVKVStorage (a manifest row and, for a file
// item, its data file). Empty texts and bytes stand for "none".
//
// Sizes and times are 64-bit (a 32-bit time wraps in 2038, a 32-bit size
// above 2 GiB); the manifest's integer columns hold them unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "os/base/Data.h"

struct MVKVStorageItem {
  std::string key;
  os::Data value;
  std::string filename;         // the data file's name; empty when stored in the manifest
  std::int64_t size = 0;        // the value's length in bytes
  std::int64_t modTime = 0;     // saved, seconds since 1970 (os::dispatch::now)
  std::int64_t accessTime = 0;  // saved or last read, same unit
  os::Data extendedData;        // the caller's bytes kept beside the value
};
