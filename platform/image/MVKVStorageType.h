// MVKVStorageType: where MVKVStorage keeps values.
#pragma once

enum MVKVStorageType : unsigned long {
  // Every value in a data file; the manifest row keeps the attributes.
  MVKVStorageTypeFile = 0,
  // Every value inside the manifest; no data files.
  MVKVStorageTypeSQLite = 1,
  // A value saved with a file name goes to a data file, one saved without
  // goes into the manifest.
  MVKVStorageTypeMixed = 2,
};
