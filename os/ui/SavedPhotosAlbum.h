// os::ui::ImageWriteToSavedPhotosAlbum: UIKit's way of saving an image to the
// saved-photos album (UIImageWriteToSavedPhotosAlbum with a target and the
// selector image:didFinishSavingWithError:contextInfo:), over
// os::device::PhotoAlbum. The image is saved as PNG; the completion runs
// once, on the main queue and never synchronously, with the image and nil,
// or with the image and the album's error. A nil image, or one that gives no
// PNG data, is not saved: the completion gets
// kALAssetsLibraryWriteDataEncodingError.
#pragma once

#include <functional>

#include "os/base/Error.h"
#include "os/graphics/Image.h"

namespace os::ui {

using ImageSavedCompletion =
    std::function<void(const os::graphics::ImagePtr& image, const os::ErrorPtr& error)>;

// An empty completion saves all the same.
void ImageWriteToSavedPhotosAlbum(const os::graphics::ImagePtr& image,
                                  ImageSavedCompletion completion);

}  // namespace os::ui
