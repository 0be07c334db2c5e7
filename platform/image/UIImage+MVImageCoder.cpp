/*
 * Gives a system image a decoded copy, a decoded mark, file data and a way into the photo album.
 * The mark is an associated value on the image object and keeps MV_imageByDecoded from decoding
 * the same image twice. The public data call and the album save both go through
 * _MV_dataRepresentationForSystem, which prefers an animated image's own file data and otherwise
 * encodes the upright bitmap.
 */
#include "os/device/PhotoAlbum.h"
#include "os/dispatch/Queue.h"
#include "os/runtime/Associated.h"
#include "platform/image/MVImage.h"
#include "platform/image/MVImageCoderUtilities.h"
#include "platform/image/MVSpriteSheetImage.h"
#include "platform/image/UIImage+MVImageCoder.h"

using namespace os::graphics;

namespace {
// The key is the getter's selector, as the mark is stored.
constexpr const char* kDecodedForDisplayKey = "MV_isDecodedForDisplay";
}  // namespace

ImagePtr MV_imageByDecoded(const ImagePtr& image) {
  if (!image) return nullptr;
  if (MV_isDecodedForDisplay(*image)) return image;
  BitmapPtr bitmap = image->CGImage();
  if (!bitmap) return image;
  BitmapPtr decoded = MVDecodedCGImageCopy(bitmap, true);
  // A failed decode leaves the receiver unmarked, so a later call tries again. Only a failed wrap,
  // below, marks the receiver itself.
  if (!decoded) return image;
  ImagePtr result = Image::imageWithCGImage(decoded, image->scale(), image->imageOrientation());
  if (!result) {
    setMV_isDecodedForDisplay(*image, true);
    return image;
  }
  setMV_isDecodedForDisplay(*result, true);
  return result;
}

bool MV_isDecodedForDisplay(const Image& image) {
  // These images count as decoded whatever mark is stored, so setting the mark to false does not
  // change the answer for them.
  if (image.images().size() >= 2) return true;
  if (dynamic_cast<const MVSpriteSheetImage*>(&image)) return true;
  return os::runtime::associatedValue(image, kDecodedForDisplayKey).boolValue();
}

void setMV_isDecodedForDisplay(const Image& image, bool decoded) {
  os::runtime::setAssociatedValue(image, kDecodedForDisplayKey, os::Value(decoded));
}

os::Data MV_imageDataRepresentation(const ImagePtr& image) {
  return _MV_dataRepresentationForSystem(image, false);
}

os::Data _MV_dataRepresentationForSystem(const ImagePtr& image, bool forSystem) {
  if (!image) return {};
  os::Data data;
  if (auto mv = std::dynamic_pointer_cast<MVImage>(image)) {
    os::Data animated = mv->animatedImageData();
    if (!animated.empty()) {
      MVImageFormat type = mv->animatedImageType();
      // Answers empty data instead of encoding a still frame, and the album save passes that on to
      // the writer.
      if (forSystem && type != MVImageFormatGIF && type != MVImageFormatPNG) return {};
      return animated;
    }
  }
  if (BitmapPtr bitmap = image->CGImage()) {
    // The turn is drawn into the pixels because the bitmap is wrapped as Up below. If the copy
    // fails, bitmap is null and the PNG fallback at the end takes over.
    if (image->imageOrientation() != ImageOrientation::Up) {
      bitmap = MVCGImageCopyWithOrientation(bitmap, image->imageOrientation(),
                                            bitmap->bitmapInfo() | bitmap->alphaInfo());
    }
    if (bitmap) {
      ImagePtr upright = Image::imageWithCGImage(bitmap, image->scale(), ImageOrientation::Up);
      data = MVBitmapInfoHasAlpha(bitmap->bitmapInfo()) ? PNGRepresentation(*upright)
                                                        : JPEGRepresentation(*upright, 0.9);
    }
  }
  if (data.empty()) data = PNGRepresentation(*image);
  return data;
}

void MV_saveToAlbumWithCompletionBlock(const ImagePtr& image, MVSaveToAlbumCompletion completion) {
  // image and completion are captured by value, so both live until the queued block has run.
  os::dispatch::globalQueue(os::dispatch::Priority::Default)->async([image, completion] {
    os::Data data = _MV_dataRepresentationForSystem(image, true);
    os::device::PhotoAlbum::writeImageDataToSavedPhotosAlbum(
        data, [completion](std::shared_ptr<const os::URL> url, os::ErrorPtr error) {
          if (completion) completion(std::move(url), std::move(error));
        });
  });
}
