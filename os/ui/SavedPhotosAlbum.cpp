#include "os/ui/SavedPhotosAlbum.h"

#include "os/device/PhotoAlbum.h"

namespace os::ui {

void ImageWriteToSavedPhotosAlbum(const os::graphics::ImagePtr& image,
                                  ImageSavedCompletion completion) {
  // An image that gives no data reaches the album as empty data, which the
  // album refuses with its encoding error on the main queue.
  const os::Data data = image ? os::graphics::PNGRepresentation(*image) : os::Data();
  os::device::PhotoAlbum::writeImageDataToSavedPhotosAlbum(
      data, [image, completion = std::move(completion)](std::shared_ptr<const os::URL>,
                                                        os::ErrorPtr error) {
        if (completion) completion(image, error);
      });
}

}  // namespace os::ui
