// os::device::PhotoAlbum: the saved-photos album. Saving keeps the image data
// as a file in the device folder (<device>/PhotoAlbum/<number>-<UUID>.<ext>) and
// answers an asset URL ("assets-library://asset/asset.JPG?id=<UUID>&ext=JPG").
// Tests can make saves fail with an error of their choice.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/URL.h"

namespace os::device {

// Domain and code of a failed save when nothing else is set.
inline constexpr const char* kALAssetsLibraryErrorDomain = "ALAssetsLibraryErrorDomain";
inline constexpr std::int64_t kALAssetsLibraryWriteFailedError = -3300;
inline constexpr std::int64_t kALAssetsLibraryWriteDataEncodingError = -3302;

class PhotoAlbum {
 public:
  using Completion = std::function<void(std::shared_ptr<const os::URL> assetURL, ErrorPtr error)>;

  // Saves the image data (PNG, JPEG, GIF or anything else, kept as given)
  // and calls the completion on the main queue with the asset URL, or with
  // nil and the error: the one set by failSaves, or
  // kALAssetsLibraryWriteDataEncodingError for empty data,
  // kALAssetsLibraryWriteFailedError when the file cannot be written.
  static void writeImageDataToSavedPhotosAlbum(const os::Data& imageData, Completion completion);

  // Every later save fails with the error (null: saves succeed again).
  static void failSaves(ErrorPtr error);
  // Paths of the saved images, oldest first.
  static std::vector<std::string> savedImagePaths();
};

}  // namespace os::device
