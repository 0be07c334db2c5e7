/*
 * Loads an image by its path inside the SDK's resource bundle.
 */
#include "os/base/Describe.h"
#include "paysdk/h5/UIImage+APEX.h"

os::graphics::ImagePtr UIImageAPEX::apex_imageFromBundleWithName(std::string_view name) {
  return os::graphics::Image::imageNamed(os::format("%@/%@", kBundleName, name));
}
