// _MVImageCacheData: the encoded bytes of one image as an object, so the
// disk layer can attach the image's scale to them as extended data (plain
// data values carry none). The image cache's archive blocks pass the bytes
// through unchanged.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "os/base/Data.h"
#include "os/base/Value.h"

class _MVImageCacheData : public os::Object {
 public:
  explicit _MVImageCacheData(os::Data data) : data_(std::move(data)) {}
  const os::Data& data() const { return data_; }
  std::string className() const override { return "_MVImageCacheData"; }

  // The bytes of a value: the data of a data value or of this wrapper.
  static os::Data bytesOf(const os::Value& value) {
    if (value.isData()) return value.data();
    if (auto wrapper = value.objectAs<_MVImageCacheData>()) return wrapper->data();
    return {};
  }

 private:
  const os::Data data_;
};
