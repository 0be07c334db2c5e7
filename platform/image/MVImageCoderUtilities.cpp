/*
 * Recognises image formats from their first bytes and converts bitmaps: into the display layout,
 * into another orientation, into raw 32-bit buffers and into encoded file data. The orientation
 * function only chooses a transform and a target size; the affine function does the drawing, and
 * uses the buffer conversion before the warp and, for other layouts, after it. Process-wide pixel
 * limits are checked before the large buffers for warping and conversion are allocated. Failures
 * come back as null, false or empty data.
 */
#include "platform/image/MVImageCoderUtilities.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "os/base/Value.h"
#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageProperties.h"

using namespace os::graphics;

namespace {

// Both limits start at the built-in maxima. They are atomic because they are read without a lock
// while another thread may set them.
std::atomic<std::size_t> gMaxPixels{kMaxBitmapPixels};
std::atomic<std::size_t> gMaxSide{kMaxBitmapSide};

// Reads as many bytes as sig holds without checking a length. The 16-byte minimum in
// MVImageFormatFromData covers the furthest read made through it, 4 bytes from offset 8.
bool startsWith(const std::uint8_t* b, std::initializer_list<std::uint8_t> sig) {
  return std::equal(sig.begin(), sig.end(), b);
}

// The layout of a 32-bit RGB buffer with the given bitmap info.
PixelFormat argbFormat(BitmapInfo info) { return PixelFormat{8, 32, ColorSpace::DeviceRGB, info}; }

// Row bytes of the warp layout: width × 4 + 31 rounded down to 32.
std::size_t paddedRowBytes(std::size_t width) { return (width * 4 + 31) & ~std::size_t{31}; }

}  // namespace

MVImageFormat MVImageFormatFromData(const os::Data& data) {
  return MVImageFormatFromData(data.data(), data.size());
}

// Looks only at the leading bytes, so a match does not mean the rest of the file can be decoded.
// Fewer than 16 bytes are undefined even if they begin with a known signature.
MVImageFormat MVImageFormatFromData(const std::uint8_t* b, std::size_t length) {
  if (!b || length < 16) return MVImageFormatUndefined;
  bool signatures = true;  // steps 1..7; RIFF or a broken PNG skip them
  if (startsWith(b, {0x00, 0x00, 0x01, 0x00}) || startsWith(b, {0x00, 0x00, 0x02, 0x00})) {
    return MVImageFormatICO;
  }
  if (startsWith(b, {0x49, 0x49, 0x2A, 0x00}) || startsWith(b, {0x4D, 0x4D, 0x00, 0x2A})) {
    return MVImageFormatTIFF;
  }
  if (startsWith(b, {'G', 'I', 'F', '8'})) return MVImageFormatGIF;
  if (startsWith(b, {'R', 'I', 'F', 'F'})) {
    if (startsWith(b + 8, {'W', 'E', 'B', 'P'})) return MVImageFormatWebP;
    signatures = false;
  } else if (startsWith(b, {0x89, 0x50, 0x4E, 0x47})) {
    if (startsWith(b + 4, {0x0D, 0x0A, 0x1A, 0x0A})) return MVImageFormatPNG;
    signatures = false;
  }
  if (signatures) {
    if (startsWith(b, {'i', 'c', 'n', 's'})) return MVImageFormatICNS;
    static constexpr std::uint8_t kBMP[][2] = {{0x42, 0x41}, {0x49, 0x43}, {0x43, 0x49},
                                               {0x50, 0x49}, {0x42, 0x4D}, {0x43, 0x50}};
    for (const auto& sig : kBMP) {
      if (b[0] == sig[0] && b[1] == sig[1]) return MVImageFormatBMP;
    }
    // JPEG 2000 is recognised in two ways: by these first two bytes, or by the mark at offset 4
    // tested last.
    if (b[0] == 0xFF && b[1] == 0x4F) return MVImageFormatJPEG2000;
  }
  if (startsWith(b, {0xFF, 0xD8, 0xFF})) return MVImageFormatJPEG;
  if (startsWith(b + 4, {0x6A, 0x50, 0x20, 0x20}) && b[8] == 0x0D) return MVImageFormatJPEG2000;
  return MVImageFormatUndefined;
}

// Null for WebP and for an undefined format; MVCGImageToData relies on this to refuse formats it
// has no type for.
const char* MVImageFormatToUTType(MVImageFormat format) {
  switch (format) {
    case MVImageFormatJPEG:
      return kUTTypeJPEG;
    case MVImageFormatJPEG2000:
      return kUTTypeJPEG2000;
    case MVImageFormatTIFF:
      return kUTTypeTIFF;
    case MVImageFormatBMP:
      return kUTTypeBMP;
    case MVImageFormatICO:
      return kUTTypeICO;
    case MVImageFormatICNS:
      return kUTTypeAppleICNS;
    case MVImageFormatGIF:
      return kUTTypeGIF;
    case MVImageFormatPNG:
      return kUTTypePNG;
    default:
      return nullptr;
  }
}

bool MVWebPAvailable() { return false; }

ColorSpace MVDeviceRGBColorSpace() { return ColorSpace::DeviceRGB; }

// The limits can be lowered and raised again, but never above the built-in maxima, on which the
// overflow argument in MVImageCoderPixelsAllowed rests. A limit of 0 refuses every bitmap.
void MVImageCoderSetPixelLimits(std::size_t maxPixels, std::size_t maxSide) {
  gMaxPixels = std::min(maxPixels, kMaxBitmapPixels);
  gMaxSide = std::min(maxSide, kMaxBitmapSide);
}

std::size_t MVImageCoderMaxPixels() { return gMaxPixels; }
std::size_t MVImageCoderMaxSide() { return gMaxSide; }

// Both limits must hold. With 100 pixels and a side of 50 allowed, 50 × 2 passes, 50 × 3 fails on
// its 150 pixels, and 51 × 1 fails on its side alone.
bool MVImageCoderPixelsAllowed(std::uint64_t width, std::uint64_t height) {
  const std::uint64_t side = gMaxSide, pixels = gMaxPixels;
  if (width == 0 || height == 0 || width > side || height > side) return false;
  // Both sides are at most 32767 here, so the product cannot overflow.
  return width * height <= pixels;
}

// A range test, so it depends on the layouts with alpha being numbered in a row between these two
// constants. The mask first drops the byte order and other bits.
bool MVBitmapInfoHasAlpha(BitmapInfo info) {
  BitmapInfo a = info & kBitmapAlphaInfoMask;
  return a >= kImageAlphaPremultipliedLast && a <= kImageAlphaFirst;
}

// For display, an image already in the wanted layout is returned itself, not copied, so a caller
// must not count on a new bitmap. Without decodeForDisplay the layout is kept and a copy is made.
BitmapPtr MVDecodedCGImageCopy(const BitmapPtr& image, bool decodeForDisplay) {
  if (!image || image->width() == 0 || image->height() == 0) return nullptr;
  if (decodeForDisplay) {
    // Drawing the whole picture into a context of its size in the display
    // layout is a conversion into that layout.
    BitmapInfo info = MVBitmapInfoHasAlpha(image->bitmapInfo()) ? kMVDisplayBitmapInfoAlpha
                                                                : kMVDisplayBitmapInfoOpaque;
    if (image->format() == argbFormat(info)) return image;
    return image->convertedTo(argbFormat(info));
  }
  if (image->bytesPerRow() == 0) return nullptr;
  return image->copy();
}

// Values outside 1 to 7 return the image unchanged. The rotations turn about the origin and would
// carry the picture out of the target area, so most cases add a translation that brings it back.
BitmapPtr MVCGImageCopyWithOrientation(const BitmapPtr& image, ImageOrientation orientation,
                                       BitmapInfo bitmapInfo) {
  if (!image) return nullptr;
  const int o = static_cast<int>(orientation);
  if (o < 1 || o > 7) return image;
  const double w = static_cast<double>(image->width());
  const double h = static_cast<double>(image->height());
  const double pi = std::numbers::pi;
  AffineTransform t = identity();
  bool swap = false;
  switch (orientation) {
    case ImageOrientation::Down:
      t = translate(makeRotation(pi), -w, -h);
      break;
    // A 40 × 30 image becomes 30 × 40: shifting y by -30 and then turning a quarter sends corner
    // (0, 0) to (30, 0) and (40, 30) to (0, 40), both on the edge of the new area.
    case ImageOrientation::Left:
      t = translate(makeRotation(pi / 2), 0, -h);
      swap = true;
      break;
    case ImageOrientation::Right:
      t = translate(makeRotation(-pi / 2), -w, 0);
      swap = true;
      break;
    case ImageOrientation::UpMirrored:
      t = scale(translate(identity(), w, 0), -1, 1);
      break;
    case ImageOrientation::DownMirrored:
      t = scale(translate(identity(), 0, h), 1, -1);
      break;
    case ImageOrientation::LeftMirrored:
      t = translate(scale(makeRotation(-pi / 2), 1, -1), -w, -h);
      swap = true;
      break;
    case ImageOrientation::RightMirrored:
      // No translation is needed here: flip and quarter turn together just exchange x and y, which
      // keeps the picture in the positive area.
      t = scale(makeRotation(pi / 2), 1, -1);
      swap = true;
      break;
    case ImageOrientation::Up:
      break;
  }
  if (isIdentity(t)) return image;
  return MVAffineTransformedCGImageCopy(image, t, swap ? h : w, swap ? w : h, bitmapInfo);
}

BitmapPtr MVAffineTransformedCGImageCopy(const BitmapPtr& image, const AffineTransform& t,
                                         double destWidth, double destHeight,
                                         BitmapInfo bitmapInfo) {
  // Checked before rounding and casting, since converting an infinity or NaN to an integer is
  // undefined. After rounding, a side of 0.5 counts as 1 and one of 0.4 as 0, which is refused.
  if (!std::isfinite(destWidth) || !std::isfinite(destHeight)) return nullptr;
  const double rw = std::round(destWidth), rh = std::round(destHeight);
  if (!image || image->width() == 0 || image->height() == 0 || !(rw >= 1) || !(rh >= 1)) {
    return nullptr;
  }
  // Capping at 1e9 keeps the conversion to an integer defined for huge sizes, and is still far
  // above any side the limit accepts.
  if (!MVImageCoderPixelsAllowed(static_cast<std::uint64_t>(std::min(rw, 1e9)),
                                 static_cast<std::uint64_t>(std::min(rh, 1e9)))) {
    return nullptr;
  }
  const std::size_t w = static_cast<std::size_t>(rw), h = static_cast<std::size_t>(rh);
  kernels::Buffer src;
  if (!MVCGImageToARGBBuffer(image, &src, kImageAlphaFirst)) return nullptr;
  // A width of 10 needs 40 bytes but gets a row of 64; a width of 8 fits its 32 exactly.
  const std::size_t rowBytes = paddedRowBytes(w);
  std::vector<std::uint8_t> pixels(rowBytes * h);
  kernels::Buffer dst{pixels.data(), h, w, rowBytes};
  const std::uint8_t background[4] = {0, 0, 0, 0};
  kernels::Error e = kernels::affineWarpCG_ARGB8888(src, dst, nullptr, t, background,
                                                    kernels::kBackgroundColorFill);
  // The source buffer came from malloc and belongs to this function. It is freed before the error
  // test so that a failed warp releases it too.
  std::free(src.data);
  if (e != kernels::kNoError) return nullptr;
  std::shared_ptr<Bitmap> warped =
      Bitmap::wrap(w, h, argbFormat(kImageAlphaFirst), rowBytes, std::move(pixels));
  if (!warped) return nullptr;
  // The warp works in kImageAlphaFirst, so a caller that asks for that layout is spared a second
  // conversion.
  if (bitmapInfo == kImageAlphaFirst) return warped;
  kernels::Buffer converted;
  if (!MVCGImageToARGBBuffer(warped, &converted, bitmapInfo)) return nullptr;
  std::vector<std::uint8_t> out(rowBytes * h);
  for (std::size_t y = 0; y < h; ++y) {
    // Copied row by row because the strides differ: for a width of 10 the converted rows are 40
    // bytes apart and the output rows 64. The padding stays zero.
    std::memcpy(out.data() + y * rowBytes,
                static_cast<std::uint8_t*>(converted.data) + y * converted.rowBytes, w * 4);
  }
  std::free(converted.data);
  return Bitmap::wrap(w, h, argbFormat(bitmapInfo), rowBytes, std::move(out));
}

// On success the caller owns dest->data and must release it with std::free. On failure dest->data
// is null, because it is cleared first and dest is filled only once the conversion has worked.
bool MVCGImageToARGBBuffer(const BitmapPtr& image, kernels::Buffer* dest, BitmapInfo bitmapInfo) {
  if (dest) dest->data = nullptr;
  if (!image || !dest || image->width() == 0 || image->height() == 0) return false;
  const BitmapInfo alpha = bitmapInfo & kBitmapAlphaInfoMask;
  const BitmapInfo order = bitmapInfo & kBitmapByteOrderMask;
  if (alpha < kImageAlphaPremultipliedLast || alpha > kImageAlphaNoneSkipFirst) return false;
  if (order != kBitmapByteOrderDefault && order != kBitmapByteOrder32Big &&
      order != kBitmapByteOrder32Little) {
    return false;
  }
  // Any bit beyond alpha and byte order would describe something other than the plain 8-bit
  // components that argbFormat declares, so it is refused.
  if ((bitmapInfo & ~(kBitmapAlphaInfoMask | kBitmapByteOrderMask)) != 0) return false;
  if (!MVImageCoderPixelsAllowed(image->width(), image->height())) return false;
  const std::size_t w = image->width(), h = image->height();
  const std::size_t rowBytes = w * 4;
  void* pixels = std::malloc(rowBytes * h);
  if (!pixels) return false;
  if (!convertPixels(image->data(), image->bytesPerRow(), image->format(),
                     static_cast<std::uint8_t*>(pixels), rowBytes, argbFormat(bitmapInfo), w, h)) {
    std::free(pixels);
    return false;
  }
  *dest = kernels::Buffer{pixels, h, w, rowBytes};
  return true;
}

os::Data MVCGImageToData(const BitmapPtr& image, MVImageFormat format, double quality) {
  // NaN needs its own test because clamp would pass it through. Other values are cut to the range:
  // 1.7 becomes 1 and -0.2 becomes 0.
  quality = std::isnan(quality) ? 0.0 : std::clamp(quality, 0.0, 1.0);
  const char* type = MVImageFormatToUTType(format);
  if (!image || format == MVImageFormatWebP || !type) return {};
  auto dest = ImageDestination::createWithData(type, 1);
  if (!dest) return {};
  dest->addImage(image,
                 os::Value::dict({{kImageDestinationLossyCompressionQuality, os::Value(quality)}}));
  // The data is read only after finalize has succeeded, and an empty result counts as a failure.
  if (!dest->finalize() || dest->data().empty()) return {};
  return dest->data();
}
