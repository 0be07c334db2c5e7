// Pixel kernels on 32-bit, four-channel buffers (the platform's vImage
// operations the image effects use): box convolution, integer colour matrix,
// premultiply / unpremultiply, reflections and the eight orientation remaps.
//
// A buffer describes pixels the caller owns. "ARGB8888" names any layout of
// four 8-bit channels where the operation does not care which is which;
// where it does, the name gives the memory order (RGBA8888: alpha is byte 3;
// ARGB8888: alpha is byte 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/graphics/Bitmap.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/ImageOrientation.h"

namespace os::graphics::kernels {

struct Buffer {
  void* data = nullptr;
  std::size_t height = 0;
  std::size_t width = 0;
  std::size_t rowBytes = 0;
};

using Error = long;
inline constexpr Error kNoError = 0;
inline constexpr Error kRoiLargerThanInputBuffer = -21766;
inline constexpr Error kInvalidKernelSize = -21767;
inline constexpr Error kInvalidEdgeStyle = -21768;
inline constexpr Error kMemoryAllocationError = -21771;
inline constexpr Error kNullPointerArgument = -21772;
inline constexpr Error kInvalidParameter = -21773;
inline constexpr Error kBufferSizeMismatch = -21774;

using Flags = std::uint32_t;
inline constexpr Flags kNoFlags = 0;
inline constexpr Flags kBackgroundColorFill = 4;
inline constexpr Flags kEdgeExtend = 8;
inline constexpr Flags kGetTempBufferSize = 128;

// Box convolution of an odd kernel (width × height), edge pixels extended,
// in O(1) per pixel (running sums). src and dst must have the same size and
// must not overlap. temp may be null (the kernel allocates its own) or
// hold at least the size answered with kGetTempBufferSize, in which case
// the return value is that size (> 0) and nothing is computed.
Error boxConvolveARGB8888(const Buffer& src, const Buffer& dst, void* temp,
                          std::uint32_t kernelHeight, std::uint32_t kernelWidth, Flags flags);

// out[c] = clamp((Σ_i in[i] · matrix[i·4 + c] + postBias[c]) / divisor,
// 0, 255), channels in memory order, with optional pre-bias added to each
// input channel. Division rounds to nearest. src and dst may be the same.
Error matrixMultiplyARGB8888(const Buffer& src, const Buffer& dst, const std::int16_t matrix[16],
                             std::int32_t divisor, const std::int16_t* preBias,
                             const std::int32_t* postBias, Flags flags);

// Premultiply / unpremultiply in place or into dst (same size).
Error premultiplyDataRGBA8888(const Buffer& src, const Buffer& dst, Flags flags);
Error premultiplyDataARGB8888(const Buffer& src, const Buffer& dst, Flags flags);
Error unpremultiplyDataRGBA8888(const Buffer& src, const Buffer& dst, Flags flags);
Error unpremultiplyDataARGB8888(const Buffer& src, const Buffer& dst, Flags flags);

// Mirror left-right / top-bottom; src and dst may be the same buffer.
Error horizontalReflectARGB8888(const Buffer& src, const Buffer& dst, Flags flags);
Error verticalReflectARGB8888(const Buffer& src, const Buffer& dst, Flags flags);

// Redraws pixels stored with an orientation upright: dst is width × height
// of the upright picture (src's dimensions swapped for the Left/Right
// variants). src and dst must not overlap.
Error remapOrientationARGB8888(const Buffer& src, const Buffer& dst, ImageOrientation o);

// Affine warp (vImageAffineWarpCG_ARGB8888): every destination pixel takes
// the source picture at the inverse transform of its centre, sampled
// bilinearly. Coordinates are in pixels with the origin at the bottom-left
// corner of a buffer and y growing upwards (the buffer's first row is its
// top), so a transform that maps the source onto the destination the
// drawing way (CoreGraphics) gives the same picture. Where the sample falls
// outside the source, kBackgroundColorFill paints backColor (four bytes in
// memory order), kEdgeExtend repeats the nearest edge pixel; exactly one of
// them must be given. src and dst must not overlap; temp is not needed
// (may be null). A singular transform answers kInvalidParameter.
Error affineWarpCG_ARGB8888(const Buffer& src, const Buffer& dst, void* temp,
                            const AffineTransform& transform, const std::uint8_t backColor[4],
                            Flags flags);

// The bitmap's picture upright (premultiplied 32-bit layout 0x2002).
BitmapPtr bitmapWithOrientation(const BitmapPtr& bitmap, ImageOrientation o);

}  // namespace os::graphics::kernels
