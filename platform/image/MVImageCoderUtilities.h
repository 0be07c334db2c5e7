// The ground floor of the image codec: the image type code MVImageFormat and
// its detection from a file's first bytes, the type identifiers, the device
// RGB colour space, decoded and re-oriented copies of bitmaps, affine warps,
// conversion into 32-bit pixel buffers and the encoding of one bitmap into
// file data.
//
// Mapping to os/graphics: a CGImage is a BitmapPtr (immutable, shared: the
// create rule becomes shared ownership), CFData is os::Data (empty data is
// the platform's NULL), a vImage buffer is kernels::Buffer. Bitmap info
// values are the platform's: the display layout is 0x2002 (32-bit little,
// premultiplied alpha first) for a picture with alpha and 0x2006 (skip
// first) for one without; the canvas layout is always 0x2002; the warp
// layout is kImageAlphaFirst (4) with rows padded to 32 bytes.
//
// The pixel ceiling: every picture the codec makes from a file is checked
// against MVImageCoderMaxPixels / MVImageCoderMaxSide before pixel memory
// is taken (os/graphics's limits by default; fuzz targets set them lower).
//
// Every function is reentrant and never throws; failures answer nullptr,
// empty data or false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/base/Data.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/ImageOrientation.h"
#include "os/graphics/PixelKernels.h"

// Image type code.
enum MVImageFormat : unsigned {
  MVImageFormatUndefined = 0,
  MVImageFormatJPEG = 1,
  MVImageFormatJPEG2000 = 2,
  MVImageFormatTIFF = 3,
  MVImageFormatBMP = 4,
  MVImageFormatICO = 5,
  MVImageFormatICNS = 6,
  MVImageFormatGIF = 7,
  MVImageFormatPNG = 8,  // plain or animated
  MVImageFormatWebP = 9,
  MVImageFormatOther = 10,  // never detected; callers reject it
};

// Display layouts (bitmap info).
inline constexpr os::graphics::BitmapInfo kMVDisplayBitmapInfoAlpha =
    os::graphics::kBitmapByteOrder32Little | os::graphics::kImageAlphaPremultipliedFirst;
inline constexpr os::graphics::BitmapInfo kMVDisplayBitmapInfoOpaque =
    os::graphics::kBitmapByteOrder32Little | os::graphics::kImageAlphaNoneSkipFirst;

// The type of a file from its first bytes; MVImageFormatUndefined for data
// shorter than 16 bytes.
MVImageFormat MVImageFormatFromData(const os::Data& data);
MVImageFormat MVImageFormatFromData(const std::uint8_t* bytes, std::size_t length);
// The uniform type identifier of a format, nullptr for 0, 9, 10 and others.
const char* MVImageFormatToUTType(MVImageFormat format);
// Always false: the system carries no WebP codec.
bool MVWebPAvailable();
// The shared device RGB colour space.
os::graphics::ColorSpace MVDeviceRGBColorSpace();

// The pixel ceiling for pictures made from files. Settable lower (never
// above os/graphics's limits); thread-safe.
void MVImageCoderSetPixelLimits(std::size_t maxPixels, std::size_t maxSide);
std::size_t MVImageCoderMaxPixels();
std::size_t MVImageCoderMaxSide();
// True when a picture of width × height is within the ceiling (the product
// is computed without overflow); false for a zero side.
bool MVImageCoderPixelsAllowed(std::uint64_t width, std::uint64_t height);

// A bitmap with alpha in the sense of the display layout: alpha info 1..4.
bool MVBitmapInfoHasAlpha(os::graphics::BitmapInfo info);

// A copy ready to draw: decodeForDisplay gives the display layout (0x2002
// or 0x2006), otherwise the same layout. A bitmap already in its display
// layout is shared rather than copied (bitmaps never change). nullptr for a
// null or empty bitmap.
os::graphics::BitmapPtr MVDecodedCGImageCopy(const os::graphics::BitmapPtr& image,
                                             bool decodeForDisplay);
// The picture with the orientation baked in (Up, or a value outside 1..7:
// the same bitmap), in the given bitmap info.
os::graphics::BitmapPtr MVCGImageCopyWithOrientation(const os::graphics::BitmapPtr& image,
                                                     os::graphics::ImageOrientation orientation,
                                                     os::graphics::BitmapInfo bitmapInfo);
// The picture drawn through an affine transform (y-up pixel space) into a
// destination of the rounded size, uncovered pixels transparent.
os::graphics::BitmapPtr MVAffineTransformedCGImageCopy(const os::graphics::BitmapPtr& image,
                                                       const os::graphics::AffineTransform& t,
                                                       double destWidth, double destHeight,
                                                       os::graphics::BitmapInfo bitmapInfo);
// Fills dest with a malloc'd 32-bit copy of the picture in the requested
// layout (alpha info 1..6, default, 32-bit big or 32-bit little order); the
// caller frees dest->data with free(). False leaves dest->data null.
bool MVCGImageToARGBBuffer(const os::graphics::BitmapPtr& image,
                           os::graphics::kernels::Buffer* dest,
                           os::graphics::BitmapInfo bitmapInfo);
// The picture encoded as a file of the format (quality clamped to 0..1);
// empty for a null picture, WebP, a format without type identifier or a
// failed encoding.
os::Data MVCGImageToData(const os::graphics::BitmapPtr& image, MVImageFormat format,
                         double quality);
