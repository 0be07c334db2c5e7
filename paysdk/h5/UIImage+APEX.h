// UIImage(APEX): images of the payment SDK's resource bundle folder.
#pragma once

#include <string_view>

#include "os/graphics/Image.h"

struct UIImageAPEX {
  static constexpr const char* kBundleName = "VedizeSDK.bundle";
  // apex_imageFromBundleWithName: the named image "VedizeSDK.bundle/<name>"
  // of the main bundle, or nullptr.
  static os::graphics::ImagePtr apex_imageFromBundleWithName(std::string_view name);
};
