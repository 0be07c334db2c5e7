/*
 * Turns a validated response body into an image, by default redrawn into a bitmap so that decoding
 * is done before the image is first shown. The serializer validates first, then takes either the
 * decompressing path or the plain scaled one. Decompression builds the scaled image as well,
 * because it supplies the orientation and is the result whenever redrawing is skipped or fails.
 * The scale and the decompression switch are also written to and read from the archive.
 */
#include "platform/net/SDPImageResponseSerializer.h"

#include "os/device/DeviceProfile.h"
#include "os/graphics/ImageSource.h"
#include "platform/net/UIImage+SDPNetworkingSafeImageLoading.h"

namespace {

// 1,048,576 pixels, or 4 MiB at four 8-bit components each. The test is "greater than", so an
// image of exactly 1024 × 1024 is still redrawn.
constexpr std::size_t kMaxDecompressedPixels = 1024 * 1024;

os::graphics::BitmapPtr directBitmap(const std::string& mimeType, const os::Data& data) {
  if (mimeType != "image/png" && mimeType != "image/jpeg") return nullptr;
  auto source = os::graphics::ImageSource::createWithData(data);
  if (!source || source->count() == 0) return nullptr;
  os::graphics::BitmapPtr bitmap = source->createImageAtIndex(0);
  // Returning null for CMYK sends the caller to the bitmap of the generally decoded image instead.
  if (bitmap && mimeType == "image/jpeg" &&
      bitmap->colorSpace() == os::graphics::ColorSpace::DeviceCMYK)
    return nullptr;
  return bitmap;
}

}  // namespace

os::graphics::ImagePtr SDPScaledImageFromData(const os::Data& data, double scale) {
  os::graphics::ImagePtr image = SDP_safeImageWithData(data);
  // An image with frames is returned as it is, since rebuilding it from its single CGImage would
  // lose the animation.
  if (!image || !image->images().empty()) return image;
  return os::graphics::Image::imageWithCGImage(image->CGImage(), scale, image->imageOrientation());
}

os::graphics::ImagePtr SDPDecompressedImage(const os::net::URLResponsePtr& response,
                                            const std::optional<os::Data>& data, double scale) {
  using namespace os::graphics;
  if (!data || data->empty()) return nullptr;
  BitmapPtr bitmap = directBitmap(response ? response->MIMEType() : std::string(), *data);
  ImagePtr image = SDPScaledImageFromData(*data, scale);
  // No direct bitmap: another type, a CMYK JPEG or a failed decode. Animated images leave here
  // untouched, and the rest lend their own bitmap for redrawing.
  if (!bitmap) {
    if (!image || !image->images().empty()) return image;
    bitmap = image->CGImage();
    if (!bitmap) return nullptr;
  }
  if (bitmap->width() * bitmap->height() > kMaxDecompressedPixels || bitmap->bitsPerComponent() > 8)
    return image;
  BitmapInfo info = bitmap->bitmapInfo();
  BitmapInfo alpha = info & kBitmapAlphaInfoMask;
  // The target has four components per pixel, so an opaque image gets an ignored first one.
  // Skipped-alpha layouts stay as they are, and other alpha kinds become premultiplied first.
  if (alpha == kImageAlphaNone) {
    alpha = kImageAlphaNoneSkipFirst;
  } else if (alpha != kImageAlphaNoneSkipLast && alpha != kImageAlphaNoneSkipFirst) {
    alpha = kImageAlphaPremultipliedFirst;
  }
  // At 8 bits per component this gives 32 bits per pixel. Only the alpha bits are replaced; the
  // other bitmap flags carry over from the source.
  PixelFormat format{bitmap->bitsPerComponent(), 4 * bitmap->bitsPerComponent(),
                     ColorSpace::DeviceRGB, (info & ~kBitmapAlphaInfoMask) | alpha};
  BitmapPtr drawn = format.isValid() ? bitmap->convertedTo(format) : nullptr;
  if (!drawn) return image;
  return Image::imageWithCGImage(drawn, scale,
                                 image ? image->imageOrientation() : ImageOrientation::Up);
}

SDPImageResponseSerializer::SDPImageResponseSerializer()
    : imageScale(os::device::DeviceProfile::current().scale) {
  // Replaces the inherited set of types, so validation here accepts image types only.
  acceptableContentTypes = std::set<std::string>{
      "image/tiff",   "image/jpeg", "image/gif",   "image/png",       "image/ico",
      "image/x-icon", "image/bmp",  "image/x-bmp", "image/x-xbitmap", "image/x-win-bitmap"};
}

os::Value SDPImageResponseSerializer::responseObjectForResponse(
    const os::net::URLResponsePtr& response, const std::optional<os::Data>& data,
    os::ErrorPtr* error) const {
  bool valid = validateResponse(response, data, error);
  if (shouldStopAfterValidation(valid, error)) return os::Value();
  os::graphics::ImagePtr image;
  if (automaticallyInflatesResponseImage) {
    image = SDPDecompressedImage(response, data, imageScale);
  } else if (data) {
    image = SDPScaledImageFromData(*data, imageScale);
  }
  return image ? os::Value(image) : os::Value();
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPImageResponseSerializer::copy() const {
  auto copy = std::make_shared<SDPImageResponseSerializer>();
  copy->imageScale = imageScale;
  copy->automaticallyInflatesResponseImage = automaticallyInflatesResponseImage;
  return copy;
}

// Adds to the base class's dictionary. The two keys must match those in readArchive, which passes
// over a key it can't find.
os::Value SDPImageResponseSerializer::archiveValue() const {
  os::MutableDict archive = os::MutableDict::from(SDPHTTPResponseSerializer::archiveValue());
  archive.set("imageScale", os::Value(imageScale));
  archive.set("automaticallyInflatesResponseImage", os::Value(automaticallyInflatesResponseImage));
  return archive.value();
}

void SDPImageResponseSerializer::readArchive(const os::Value& archive) {
  SDPHTTPResponseSerializer::readArchive(archive);
  // A missing or wrongly typed value leaves the field as the constructor set it.
  if (archive["imageScale"].isNumber()) imageScale = archive["imageScale"].doubleValue();
  if (archive["automaticallyInflatesResponseImage"].isBool())
    automaticallyInflatesResponseImage = archive["automaticallyInflatesResponseImage"].asBool();
}
