/*
 * Computes filtered, recoloured, mirrored, rotated and warped copies of four-byte pixels straight
 * on memory that the caller describes with a Buffer. A kernel checks its arguments first and
 * returns an error code before it writes a pixel, then walks the rows through rowOf, so padding at
 * the end of a row is skipped and left as it was. The box convolution keeps running sums and turns
 * them into averages with BoxDivider, while the warp and the orientation remap go the other way
 * round and look up a source position for each destination pixel. bitmapWithOrientation wraps the
 * remap for Bitmap objects, converting the pixel format first. No state outlives a call.
 */
#include "os/graphics/PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace os::graphics::kernels {

namespace {

bool valid(const Buffer& b) {
  // Rows may be longer than width * 4 bytes but not shorter. A zero width or height is refused, so
  // the kernels can use width - 1 and height - 1 without wrapping below zero.
  return b.data != nullptr && b.width > 0 && b.height > 0 && b.rowBytes >= b.width * 4;
}

std::uint8_t* rowOf(const Buffer& b, std::size_t y) {
  return static_cast<std::uint8_t*>(b.data) + y * b.rowBytes;
}

// Null data is tested before valid(), which would otherwise report it as kInvalidParameter.
// kNoError is zero, so callers can write `if (Error e = checkPair(...)) return e;`.
Error checkPair(const Buffer& src, const Buffer& dst) {
  if (!src.data || !dst.data) return kNullPointerArgument;
  if (!valid(src) || !valid(dst)) return kInvalidParameter;
  if (src.width != dst.width || src.height != dst.height) return kBufferSizeMismatch;
  return kNoError;
}

}  // namespace

namespace {

// Rounded box averages: (sum + area / 2) / area for every sum of a box.
// Where every sum stays below 2^31 (boxes up to about 2,900 pixels square),
// the division is a multiply by a 32-bit reciprocal and a shift, exact for
// those sums: with m = ceil(2^k / area), k = 31 + ceil(log2 area), the
// error m·area - 2^k is below area, so x·m / 2^k stays below the next
// integer above x / area for every x < 2^31.
struct BoxDivider {
  // The number of pixels in the box. The slow path divides by it directly; multiplier and shift
  // stay zero there and must not be used.
  std::uint64_t area;
  std::uint32_t multiplier = 0;
  unsigned shift = 0;

  explicit BoxDivider(std::uint64_t a) : area(a) {
    if (!fast()) return;
    unsigned log = 0;
    while ((std::uint64_t{1} << log) < area) ++log;
    // For a 3 × 3 box, area is 9, log is 4, shift is 35 and multiplier is 3817748708. A rounded
    // sum of 26 then gives 26 · multiplier >> 35 = 2, the same as 26 / 9. Because 2^log is less
    // than twice the area, the multiplier fits 32 bits, and its product with a sum below 2^31 fits
    // 64.
    shift = 31 + log;
    multiplier = static_cast<std::uint32_t>(((std::uint64_t{1} << shift) + area - 1) / area);
  }
  // Whether every rounded sum of 8-bit values fits the reciprocal.
  bool fast() const { return area * 255 + area / 2 < (std::uint64_t{1} << 31); }
};

// One row of box sums across `colSum` (the sums of the kernel's column at
// each pixel, four channels), edges extended: rowSum[x] = Σ colSum[x + dx]
// for |dx| <= rx, the index clamped to the row.
template <typename Sum>
void boxRowSums(const std::uint32_t* colSum, Sum* rowSum, long w, long rx) {
  // Running box sum of each channel. It is built in full for x = 0 and afterwards changes by one
  // column entering and one leaving, so the cost per pixel does not grow with rx.
  Sum acc[4];
  for (int k = 0; k < 4; ++k) {
    // The left edge counts rx + 1 times, the right edge for the part of the
    // box past it.
    acc[k] = static_cast<Sum>(rx + 1) * colSum[k];
    // The box may be wider than the row. With w = 3 and rx = 5 the left column counts 6 times,
    // columns 1 and 2 once each and the right column 3 times more, which makes the full 11
    // columns.
    const long inside = std::min(rx, w - 1);
    for (long i = 1; i <= inside; ++i) acc[k] += colSum[i * 4 + k];
    acc[k] += static_cast<Sum>(rx - inside) * colSum[(w - 1) * 4 + k];
    rowSum[k] = acc[k];
  }
  // The four channels move together (copied through small arrays, the
  // compiler keeps them in one vector register).
  auto step = [&](long x, long add, long sub) {
    std::uint32_t in[4], out[4];
    std::memcpy(in, colSum + add * 4, sizeof in);
    std::memcpy(out, colSum + sub * 4, sizeof out);
    for (int k = 0; k < 4; ++k) acc[k] = acc[k] + in[k] - out[k];
    std::memcpy(rowSum + x * 4, acc, sizeof acc);
  };
  // At x the box gains column x + rx and loses column x - rx - 1. Clamping both makes the edge
  // columns stand in for those outside the row.
  auto clampedStep = [&](long x) { step(x, std::min(x + rx, w - 1), std::max(x - rx - 1, 0L)); };
  // Clamped where the box leaves the row on either side, plain between.
  const long leftEnd = std::min(rx + 1, w), interiorEnd = w - rx;
  // With w = 5 and rx = 1, x = 1 is clamped, 2 and 3 are plain and 4 is clamped. When rx >= w the
  // first loop covers the whole row and the other two do nothing.
  long x = 1;
  for (; x < leftEnd; ++x) clampedStep(x);
  for (; x < interiorEnd; ++x) step(x, x + rx, x - rx - 1);
  for (; x < w; ++x) clampedStep(x);
}

}  // namespace

// Blurs in two running passes: colSum holds the vertical sum of each column and slides down one
// row at a time, and boxRowSums slides across it to give the full box sums. The work per pixel is
// therefore independent of the kernel's size.
Error boxConvolveARGB8888(const Buffer& src, const Buffer& dst, void* temp,
                          std::uint32_t kernelHeight, std::uint32_t kernelWidth, Flags flags) {
  // An odd size gives the box a centre pixel, with kernelWidth / 2 columns and kernelHeight / 2
  // rows on either side.
  if (kernelHeight == 0 || kernelWidth == 0 || kernelHeight % 2 == 0 || kernelWidth % 2 == 0) {
    return kInvalidKernelSize;
  }
  if (!(flags & kEdgeExtend)) return kInvalidEdgeStyle;
  const BoxDivider divider(static_cast<std::uint64_t>(kernelWidth) * kernelHeight);
  // Column sums, then one row of box sums (32 or 64 bits wide).
  const std::size_t values = src.width * 4;
  // A width of 100 gives 400 values, so 1600 bytes of column sums and 1600 of row sums, or 3200
  // for the latter when the sums need 64 bits.
  const std::size_t tempSize =
      values * sizeof(std::uint32_t) +
      values * (divider.fast() ? sizeof(std::uint32_t) : sizeof(std::uint64_t));
  // Answered before the buffers are checked, so a size query needs only src.width, the kernel size
  // and the edge flag; the data pointers may still be null.
  if (flags & kGetTempBufferSize) return static_cast<Error>(tempSize);
  if (Error e = checkPair(src, dst)) return e;
  // Rows leaving the box are read again after output rows above the current one were written, so
  // working in place would subtract blurred values from sums of original ones.
  if (src.data == dst.data) return kInvalidParameter;

  std::unique_ptr<std::uint8_t[]> owned;
  auto* work = static_cast<std::uint8_t*>(temp);
  if (!work) {
    owned.reset(new (std::nothrow) std::uint8_t[tempSize]);
    if (!owned) return kMemoryAllocationError;
    work = owned.get();
  }
  auto* colSum = reinterpret_cast<std::uint32_t*>(work);
  // The row sums follow the column sums. The offset is width * 16 bytes, so this part is as well
  // aligned for 64-bit sums as the start of the work area.
  void* rowSum = work + values * sizeof(std::uint32_t);
  const long w = static_cast<long>(src.width), h = static_cast<long>(src.height);
  const long rx = kernelWidth / 2, ry = kernelHeight / 2;
  const long n = w * 4;

  // Column sums for output row 0: rows -ry..ry, the first row counted
  // ry + 1 times and the last for the part of the box below the picture.
  {
    const std::uint8_t* first = rowOf(src, 0);
    const std::uint8_t* last = rowOf(src, static_cast<std::size_t>(h - 1));
    // When the box reaches below the picture, the last row takes the missing counts. For h = 1
    // both pointers name row 0, which then counts (ry + 1) + ry times, the full kernel height.
    const long inside = std::min(ry, h - 1);
    const auto firstCount = static_cast<std::uint32_t>(ry + 1);
    const auto lastCount = static_cast<std::uint32_t>(ry - inside);
    for (long i = 0; i < n; ++i) colSum[i] = firstCount * first[i] + lastCount * last[i];
    for (long dy = 1; dy <= inside; ++dy) {
      const std::uint8_t* s = rowOf(src, static_cast<std::size_t>(dy));
      for (long i = 0; i < n; ++i) colSum[i] += s[i];
    }
  }
  for (long y = 0; y < h; ++y) {
    // Row 0 already has its sums. Each later row adds the one entering at the bottom and drops the
    // one leaving at the top, both clamped to the picture.
    if (y > 0) {
      const long addRow = std::min(y + ry, h - 1), subRow = std::max(y - ry - 1, 0L);
      if (addRow != subRow) {
        const std::uint8_t* add = rowOf(src, static_cast<std::size_t>(addRow));
        const std::uint8_t* sub = rowOf(src, static_cast<std::size_t>(subRow));
        // The difference may wrap below zero in unsigned arithmetic, but the addition wraps back:
        // 600 plus (10 - 200) still ends at 410.
        for (long i = 0; i < n; ++i) colSum[i] += static_cast<std::uint32_t>(add[i]) - sub[i];
      }
    }
    std::uint8_t* d = rowOf(dst, static_cast<std::size_t>(y));
    if (divider.fast()) {
      auto* sums = static_cast<std::uint32_t*>(rowSum);
      boxRowSums(colSum, sums, w, rx);
      const std::uint32_t half = static_cast<std::uint32_t>(divider.area / 2);
      const std::uint64_t m = divider.multiplier;
      const unsigned shift = divider.shift;
      for (long i = 0; i < n; ++i) {
        // Adding half the area first rounds to nearest. A 3 × 3 box of 255s sums to 2295, and
        // (2295 + 4) / 9 is 255, so the cast cannot overflow.
        d[i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(sums[i] + half) * m) >> shift);
      }
    } else {
      auto* sums = static_cast<std::uint64_t*>(rowSum);
      boxRowSums(colSum, sums, w, rx);
      for (long i = 0; i < n; ++i) {
        d[i] = static_cast<std::uint8_t>((sums[i] + divider.area / 2) / divider.area);
      }
    }
  }
  return kNoError;
}

// Treats a pixel as a row vector multiplied by the 4 × 4 matrix: matrix row i holds what input
// channel i contributes to each output. Alpha is handled like the other channels.
Error matrixMultiplyARGB8888(const Buffer& src, const Buffer& dst, const std::int16_t matrix[16],
                             std::int32_t divisor, const std::int16_t* preBias,
                             const std::int32_t* postBias, Flags) {
  if (!matrix) return kNullPointerArgument;
  if (divisor == 0) return kInvalidParameter;
  if (Error e = checkPair(src, dst)) return e;
  for (std::size_t y = 0; y < src.height; ++y) {
    const std::uint8_t* s = rowOf(src, y);
    std::uint8_t* d = rowOf(dst, y);
    for (std::size_t x = 0; x < src.width; ++x, s += 4, d += 4) {
      // The whole pixel is read before any channel is written, which is what lets dst be the same
      // buffer as src.
      std::int64_t in[4];
      for (int i = 0; i < 4; ++i) in[i] = s[i] + (preBias ? preBias[i] : 0);
      for (int c = 0; c < 4; ++c) {
        // The post-bias joins the sum before the division, so it is in units of 1 / divisor: with
        // a divisor of 256, a bias of 2560 raises the result by 10.
        std::int64_t sum = postBias ? postBias[c] : 0;
        for (int i = 0; i < 4; ++i) sum += in[i] * matrix[i * 4 + c];
        std::int64_t q;
        // Integer division truncates towards zero, so half the divisor is applied away from zero,
        // according to the sign of the quotient. For a divisor of 2, a sum of 5 gives 3 and a sum
        // of -5 gives -3.
        if ((sum >= 0) == (divisor > 0)) {
          q = (sum + divisor / 2) / divisor;
        } else {
          q = (sum - divisor / 2) / divisor;
        }
        d[c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(q, 0, 255));
      }
    }
  }
  return kNoError;
}

namespace {

// Shared by the four public variants: alphaIndex says which byte is alpha, which is copied
// unchanged, and un selects division instead of multiplication.
Error premultiply(const Buffer& src, const Buffer& dst, int alphaIndex, bool un) {
  if (Error e = checkPair(src, dst)) return e;
  for (std::size_t y = 0; y < src.height; ++y) {
    const std::uint8_t* s = rowOf(src, y);
    std::uint8_t* d = rowOf(dst, y);
    for (std::size_t x = 0; x < src.width; ++x, s += 4, d += 4) {
      unsigned a = s[alphaIndex];
      std::uint8_t out[4];
      for (int k = 0; k < 4; ++k) {
        if (k == alphaIndex) {
          out[k] = static_cast<std::uint8_t>(a);
        } else if (un) {
          // Zero alpha gives zero colour rather than a division by zero. A colour larger than its
          // alpha is capped: 200 at alpha 100 would come to 510 and becomes 255.
          out[k] =
              a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (s[k] * 255u + a / 2) / a));
        } else {
          // Rounds to nearest. The way back is not exact: 200 at alpha 128 becomes 100, and
          // unpremultiplying that gives 199.
          out[k] = static_cast<std::uint8_t>((s[k] * a + 127) / 255);
        }
      }
      std::memcpy(d, out, 4);
    }
  }
  return kNoError;
}

}  // namespace

Error premultiplyDataRGBA8888(const Buffer& s, const Buffer& d, Flags) {
  return premultiply(s, d, 3, false);
}
Error premultiplyDataARGB8888(const Buffer& s, const Buffer& d, Flags) {
  return premultiply(s, d, 0, false);
}
Error unpremultiplyDataRGBA8888(const Buffer& s, const Buffer& d, Flags) {
  return premultiply(s, d, 3, true);
}
Error unpremultiplyDataARGB8888(const Buffer& s, const Buffer& d, Flags) {
  return premultiply(s, d, 0, true);
}

Error horizontalReflectARGB8888(const Buffer& src, const Buffer& dst, Flags) {
  if (Error e = checkPair(src, dst)) return e;
  std::size_t w = src.width;
  for (std::size_t y = 0; y < src.height; ++y) {
    std::uint8_t* s = rowOf(src, y);
    std::uint8_t* d = rowOf(dst, y);
    // Swaps pixels from both ends towards the middle, reading both before writing either so that
    // it works in place. Rounding up includes the middle column of an odd width, which a separate
    // dst still needs copied.
    for (std::size_t x = 0; x < (w + 1) / 2; ++x) {
      std::uint8_t left[4], right[4];
      std::memcpy(left, s + x * 4, 4);
      std::memcpy(right, s + (w - 1 - x) * 4, 4);
      std::memcpy(d + x * 4, right, 4);
      std::memcpy(d + (w - 1 - x) * 4, left, 4);
    }
  }
  return kNoError;
}

Error verticalReflectARGB8888(const Buffer& src, const Buffer& dst, Flags) {
  if (Error e = checkPair(src, dst)) return e;
  std::size_t h = src.height, n = src.width * 4;
  // Keeps the top row while its place is overwritten, as happens when dst is src. It holds only
  // the pixels of a row, not the padding.
  std::vector<std::uint8_t> tmp(n);
  for (std::size_t y = 0; y < (h + 1) / 2; ++y) {
    std::uint8_t* top = rowOf(src, y);
    std::uint8_t* bottom = rowOf(src, h - 1 - y);
    std::memcpy(tmp.data(), top, n);
    // In place, the middle row of an odd height is copied onto itself, which memmove allows and
    // memcpy does not.
    std::memmove(rowOf(dst, y), bottom, n);
    std::memcpy(rowOf(dst, h - 1 - y), tmp.data(), n);
  }
  return kNoError;
}

Error remapOrientationARGB8888(const Buffer& src, const Buffer& dst, ImageOrientation o) {
  if (!src.data || !dst.data) return kNullPointerArgument;
  if (!valid(src) || !valid(dst)) return kInvalidParameter;
  const std::size_t W = src.width, H = src.height;
  bool swap = swapsDimensions(o);
  // The switch below relies on this test for its ranges: in the swapped cases yd runs over the
  // source's width and xd over its height, so W - 1 - yd and H - 1 - xd cannot wrap.
  if ((swap ? (dst.width != H || dst.height != W) : (dst.width != W || dst.height != H))) {
    return kBufferSizeMismatch;
  }
  for (std::size_t yd = 0; yd < dst.height; ++yd) {
    std::uint8_t* d = rowOf(dst, yd);
    for (std::size_t xd = 0; xd < dst.width; ++xd) {
      std::size_t xs = xd, ys = yd;
      switch (o) {
        case ImageOrientation::Up:
          break;
        case ImageOrientation::Down:
          xs = W - 1 - xd;
          ys = H - 1 - yd;
          break;
        case ImageOrientation::UpMirrored:
          xs = W - 1 - xd;
          break;
        case ImageOrientation::DownMirrored:
          ys = H - 1 - yd;
          break;
        // A quarter turn clockwise: the top-left destination pixel comes from the source's
        // bottom-left corner, xs = 0 and ys = H - 1.
        case ImageOrientation::Right:
          xs = yd;
          ys = H - 1 - xd;
          break;
        // A quarter turn counter-clockwise: the top-left destination pixel comes from the source's
        // top-right corner.
        case ImageOrientation::Left:
          xs = W - 1 - yd;
          ys = xd;
          break;
        // Rows and columns change places, so the top-left corner stays where it is. RightMirrored
        // does the same across the other diagonal and starts from the bottom-right corner.
        case ImageOrientation::LeftMirrored:
          xs = yd;
          ys = xd;
          break;
        case ImageOrientation::RightMirrored:
          xs = W - 1 - yd;
          ys = H - 1 - xd;
          break;
      }
      std::memcpy(d + xd * 4, rowOf(src, ys) + xs * 4, 4);
    }
  }
  return kNoError;
}

Error affineWarpCG_ARGB8888(const Buffer& src, const Buffer& dst, void* /*temp*/,
                            const AffineTransform& transform, const std::uint8_t backColor[4],
                            Flags flags) {
  if (!src.data || !dst.data) return kNullPointerArgument;
  if (!valid(src) || !valid(dst)) return kInvalidParameter;
  const bool fill = (flags & kBackgroundColorFill) != 0;
  const bool extend = (flags & kEdgeExtend) != 0;
  // Equal values mean that both edge styles were given or neither, and both are refused.
  if (fill == extend) return kInvalidEdgeStyle;
  if (fill && !backColor) return kNullPointerArgument;
  const double det = transform.a * transform.d - transform.b * transform.c;
  if (!std::isfinite(det) || det == 0) return kInvalidParameter;
  // The transform maps source to destination, but the loop asks where each destination pixel came
  // from, hence the inverse. The determinant test above guards this step.
  const AffineTransform inv = invert(transform);
  const long sw = static_cast<long>(src.width), sh = static_cast<long>(src.height);
  const double dh = static_cast<double>(dst.height);
  const double shd = static_cast<double>(src.height);
  const std::uint8_t* srcBase = static_cast<const std::uint8_t*>(src.data);
  // One source pixel (column x, row y counted from the top), or the
  // background / the nearest edge outside the picture.
  auto at = [&](long x, long y) -> const std::uint8_t* {
    if (x < 0 || y < 0 || x >= sw || y >= sh) {
      if (fill) return backColor;
      x = std::clamp(x, 0L, sw - 1);
      y = std::clamp(y, 0L, sh - 1);
    }
    return srcBase + static_cast<std::size_t>(y) * src.rowBytes + static_cast<std::size_t>(x) * 4;
  };
  for (std::size_t yd = 0; yd < dst.height; ++yd) {
    std::uint8_t* out = rowOf(dst, yd);
    // Centre of the destination pixel in y-up coordinates.
    const double cy = dh - (static_cast<double>(yd) + 0.5);
    for (std::size_t xd = 0; xd < dst.width; ++xd, out += 4) {
      const double cx = static_cast<double>(xd) + 0.5;
      // Source point, y-up; then in pixel-centre units, rows from the top.
      const double sx = inv.a * cx + inv.c * cy + inv.tx - 0.5;
      const double syUp = inv.b * cx + inv.d * cy + inv.ty;
      // Flips back to rows from the top. With the identity, a source 4 rows high and a destination
      // of 6, row yd = 2 has cy = 3.5 and sy = 0: the pictures line up at their bottom edges.
      const double sy = (shd - syUp) - 0.5;
      // Past these margins all four neighbours lie outside the source, so blending could add
      // nothing. Leaving here also keeps huge or non-finite values away from the conversions to
      // long below.
      if (!std::isfinite(sx) || !std::isfinite(sy) || sx < -2.0 || sy < -2.0 ||
          sx > static_cast<double>(sw) + 1.0 || sy > static_cast<double>(sh) + 1.0) {
        // Far outside (or not a number): no interpolation needed.
        const long ex = std::isfinite(sx) ? std::lround(std::clamp(sx, 0.0, sw - 1.0)) : 0;
        const long ey = std::isfinite(sy) ? std::lround(std::clamp(sy, 0.0, sh - 1.0)) : 0;
        std::memcpy(out, fill ? backColor : at(ex, ey), 4);
        continue;
      }
      // floor, not truncation, keeps the weights within 0 to 1 left of and above the picture. At
      // sx = -0.25, x0 is -1 and wx is 0.75, so a background fill mixes a quarter of backColor
      // into the border pixel.
      const double fx = std::floor(sx), fy = std::floor(sy);
      const long x0 = static_cast<long>(fx), y0 = static_cast<long>(fy);
      const double wx = sx - fx, wy = sy - fy;
      const std::uint8_t* p00 = at(x0, y0);
      const std::uint8_t* p10 = at(x0 + 1, y0);
      const std::uint8_t* p01 = at(x0, y0 + 1);
      const std::uint8_t* p11 = at(x0 + 1, y0 + 1);
      for (int c = 0; c < 4; ++c) {
        const double top = p00[c] + (p10[c] - p00[c]) * wx;
        const double bottom = p01[c] + (p11[c] - p01[c]) * wx;
        const double v = top + (bottom - top) * wy;
        out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  return kNoError;
}

// Returns null for a null bitmap or when a conversion, allocation or remap fails. For Up, a bitmap
// already in the premultiplied BGRA format comes back itself, not as a copy, so writing to the
// result would change the input.
BitmapPtr bitmapWithOrientation(const BitmapPtr& bitmap, ImageOrientation o) {
  if (!bitmap) return nullptr;
  BitmapPtr upright = bitmap->format() == PixelFormat::premultipliedBGRA()
                          ? bitmap
                          : BitmapPtr(bitmap->convertedTo(PixelFormat::premultipliedBGRA()));
  if (!upright || o == ImageOrientation::Up) return upright;
  bool swap = swapsDimensions(o);
  auto out =
      Bitmap::create(swap ? upright->height() : upright->width(),
                     swap ? upright->width() : upright->height(), PixelFormat::premultipliedBGRA());
  if (!out) return nullptr;
  // Buffer's fields go height before width. The const_cast is needed because Buffer has a single
  // pointer type for sources and destinations; the remap only reads from this one.
  Buffer s{const_cast<std::uint8_t*>(upright->data()), upright->height(), upright->width(),
           upright->bytesPerRow()};
  Buffer d{out->mutableData(), out->height(), out->width(), out->bytesPerRow()};
  if (remapOrientationARGB8888(s, d, o) != kNoError) return nullptr;
  return out;
}

}  // namespace os::graphics::kernels
