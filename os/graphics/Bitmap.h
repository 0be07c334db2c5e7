// Bitmap: an immutable picture in memory (the platform's CGImage), with its
// pixel layout described the platform's way: bits per component and per
// pixel, bytes per row, a colour space and a bitmap info (alpha info in the
// low five bits, byte order in bits 12..14).
//
// Layouts held: 8-bit RGB with alpha first or last, premultiplied or
// straight, or no alpha (skip first/last, or 24-bit packed), in the default
// (big-endian), 32-bit big or 32-bit little byte order; 8-bit grey and grey
// with alpha; alpha only; 16-bit RGB(A) and grey(+alpha) in big or little
// 16-bit order; 8-bit CMYK. Any layout converts to any other (convertedTo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace os::graphics {

using BitmapInfo = std::uint32_t;

// Alpha info (bitmap info & kBitmapAlphaInfoMask).
inline constexpr BitmapInfo kImageAlphaNone = 0;
inline constexpr BitmapInfo kImageAlphaPremultipliedLast = 1;
inline constexpr BitmapInfo kImageAlphaPremultipliedFirst = 2;
inline constexpr BitmapInfo kImageAlphaLast = 3;
inline constexpr BitmapInfo kImageAlphaFirst = 4;
inline constexpr BitmapInfo kImageAlphaNoneSkipLast = 5;
inline constexpr BitmapInfo kImageAlphaNoneSkipFirst = 6;
inline constexpr BitmapInfo kImageAlphaOnly = 7;
inline constexpr BitmapInfo kBitmapAlphaInfoMask = 0x1F;
// Byte order (bitmap info & kBitmapByteOrderMask).
inline constexpr BitmapInfo kBitmapByteOrderDefault = 0;
inline constexpr BitmapInfo kBitmapByteOrder16Little = 1 << 12;
inline constexpr BitmapInfo kBitmapByteOrder32Little = 2 << 12;
inline constexpr BitmapInfo kBitmapByteOrder16Big = 3 << 12;
inline constexpr BitmapInfo kBitmapByteOrder32Big = 4 << 12;
inline constexpr BitmapInfo kBitmapByteOrderMask = 0x7000;

enum class ColorSpace { DeviceRGB, DeviceGray, DeviceCMYK, None /* alpha only */ };
std::size_t componentCount(ColorSpace space);  // 3, 1, 4, 0

struct PixelFormat {
  std::size_t bitsPerComponent = 8;
  std::size_t bitsPerPixel = 32;
  ColorSpace colorSpace = ColorSpace::DeviceRGB;
  BitmapInfo bitmapInfo = kImageAlphaPremultipliedFirst | kBitmapByteOrder32Little;

  BitmapInfo alphaInfo() const { return bitmapInfo & kBitmapAlphaInfoMask; }
  BitmapInfo byteOrder() const { return bitmapInfo & kBitmapByteOrderMask; }
  // Alpha info premultiplied/straight first/last or alpha only.
  bool hasAlpha() const;
  bool isPremultiplied() const;
  // A layout this module can read and write.
  bool isValid() const;
  friend bool operator==(const PixelFormat&, const PixelFormat&) = default;

  // 8-bit, 32-bit little-endian, premultiplied alpha first (0x2002): the
  // layout drawing works in (BGRA in memory).
  static PixelFormat premultipliedBGRA() { return {}; }
  // 8-bit, 32-bit little-endian, no alpha, skip first (0x2006).
  static PixelFormat opaqueBGRX() {
    return {8, 32, ColorSpace::DeviceRGB, kImageAlphaNoneSkipFirst | kBitmapByteOrder32Little};
  }
  // 8-bit RGBA, straight alpha last (3), bytes R G B A.
  static PixelFormat straightRGBA() { return {8, 32, ColorSpace::DeviceRGB, kImageAlphaLast}; }
  // 8-bit RGBA, premultiplied alpha last (1), bytes R G B A.
  static PixelFormat premultipliedRGBA() {
    return {8, 32, ColorSpace::DeviceRGB, kImageAlphaPremultipliedLast};
  }
  // 8-bit RGBX (5), bytes R G B and a skipped byte.
  static PixelFormat opaqueRGBX() {
    return {8, 32, ColorSpace::DeviceRGB, kImageAlphaNoneSkipLast};
  }
  static PixelFormat rgb24() { return {8, 24, ColorSpace::DeviceRGB, kImageAlphaNone}; }
  static PixelFormat gray8() { return {8, 8, ColorSpace::DeviceGray, kImageAlphaNone}; }
  static PixelFormat grayAlpha8() { return {8, 16, ColorSpace::DeviceGray, kImageAlphaLast}; }
};

// Limits for pictures made from untrusted input (and for any bitmap made).
inline constexpr std::size_t kMaxBitmapSide = 32767;
inline constexpr std::size_t kMaxBitmapPixels = 100'000'000;

class Bitmap;
using BitmapPtr = std::shared_ptr<const Bitmap>;

class Bitmap : public std::enable_shared_from_this<Bitmap> {
 public:
  // A zero-filled bitmap (transparent black). bytesPerRow 0 picks the
  // tightest row; a given value must hold a row. nullptr for an invalid
  // layout, a zero size or a size past the limits.
  static std::shared_ptr<Bitmap> create(std::size_t width, std::size_t height,
                                        const PixelFormat& format, std::size_t bytesPerRow = 0);
  // A bitmap of tight rows whose bytes are left as the allocator gives
  // them, for code (a decoder, a converter) that writes every byte before
  // the bitmap is read or shared; the same limits as create.
  static std::shared_ptr<Bitmap> createForOverwrite(std::size_t width, std::size_t height,
                                                    const PixelFormat& format);
  // A bitmap over the given bytes (CGImageCreate with a data provider);
  // nullptr when the bytes are too short for the rows.
  static std::shared_ptr<Bitmap> wrap(std::size_t width, std::size_t height,
                                      const PixelFormat& format, std::size_t bytesPerRow,
                                      std::vector<std::uint8_t> bytes);

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t bytesPerRow() const { return bytesPerRow_; }
  std::size_t bitsPerComponent() const { return format_.bitsPerComponent; }
  std::size_t bitsPerPixel() const { return format_.bitsPerPixel; }
  ColorSpace colorSpace() const { return format_.colorSpace; }
  BitmapInfo bitmapInfo() const { return format_.bitmapInfo; }
  BitmapInfo alphaInfo() const { return format_.alphaInfo(); }
  BitmapInfo byteOrder() const { return format_.byteOrder(); }
  const PixelFormat& format() const { return format_; }

  const std::uint8_t* data() const { return data_; }
  // Writable pixels, for the code that fills a new bitmap before sharing it.
  std::uint8_t* mutableData() {
    invalidateCache();
    return data_;
  }
  // A copy of the pixel bytes (CGDataProviderCopyData).
  std::vector<std::uint8_t> bytes() const {
    return std::vector<std::uint8_t>(data_, data_ + size_);
  }
  const std::uint8_t* row(std::size_t y) const { return data_ + y * bytesPerRow_; }
  std::uint8_t* mutableRow(std::size_t y) {
    invalidateCache();
    return data_ + y * bytesPerRow_;
  }

  // The same picture in another layout (tight rows unless bytesPerRow is
  // given); nullptr for an invalid layout.
  std::shared_ptr<Bitmap> convertedTo(const PixelFormat& format, std::size_t bytesPerRow = 0) const;
  // The part inside a pixel rectangle (CGImageCreateWithImageInRect); the
  // rectangle is clipped to the bitmap; nullptr when nothing is left.
  std::shared_ptr<Bitmap> cropped(long x, long y, long width, long height) const;
  std::shared_ptr<Bitmap> copy() const;

  // Reads one pixel as straight (not premultiplied) RGBA in 0..255.
  void pixelRGBA(std::size_t x, std::size_t y, std::uint8_t rgba[4]) const;

  // The picture as premultiplied 32-bit pixels in the drawing layout
  // (0x2002), made once and kept. Internal to drawing.
  std::shared_ptr<const Bitmap> drawingCopy() const;

 private:
  Bitmap() = default;
  void invalidateCache();

  std::size_t width_ = 0, height_ = 0, bytesPerRow_ = 0;
  PixelFormat format_;
  // The pixels live in bytes_ (made zeroed, or wrapped) or, for
  // createForOverwrite, in raw_ (a vector cannot be sized without being
  // filled); data_ and size_ point at whichever holds them.
  std::vector<std::uint8_t> bytes_;
  std::unique_ptr<std::uint8_t[]> raw_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  mutable std::mutex cacheMutex_;
  mutable std::shared_ptr<const Bitmap> drawingCopy_;
};

// Converts rows of pixels between layouts (the generic converter behind
// Bitmap::convertedTo). False for an invalid layout.
bool convertPixels(const std::uint8_t* src, std::size_t srcBytesPerRow,
                   const PixelFormat& srcFormat, std::uint8_t* dst, std::size_t dstBytesPerRow,
                   const PixelFormat& dstFormat, std::size_t width, std::size_t height);

}  // namespace os::graphics
