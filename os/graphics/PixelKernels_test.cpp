/*
 * Checks the pixel kernels on pictures small enough to work out by hand, and the box filter also
 * against a slow reference sum. Pixels owns the bytes and lends them to a kernel as a Buffer; the
 * kernel writes into a second picture or back into the same one, and the test compares the result.
 * Kernels report through their return value, so success is asserted before the output is looked
 * at, and refusals are matched by error code.
 */
#include "os/graphics/PixelKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace os::graphics::kernels {
namespace {

// Rows follow one another without padding, so in a 3-wide picture pixel (2, 1) starts at byte (1 *
// 3 + 2) * 4 = 20.
struct Pixels {
  std::size_t w, h;
  std::vector<std::uint8_t> bytes;
  Pixels(std::size_t w_, std::size_t h_) : w(w_), h(h_), bytes(w_ * h_ * 4, 0) {}
  // Height comes before width in Buffer, and the last field is the row length in bytes. The Buffer
  // borrows the vector's storage, so the Pixels must outlive it.
  Buffer buffer() { return Buffer{bytes.data(), h, w, w * 4}; }
  std::uint8_t* at(std::size_t x, std::size_t y) { return bytes.data() + (y * w + x) * 4; }
};

// Straightforward box average with clamped edges.
std::vector<std::uint8_t> naiveBox(Pixels& src, int kw, int kh) {
  std::vector<std::uint8_t> out(src.bytes.size());
  long W = static_cast<long>(src.w), H = static_cast<long>(src.h);
  for (long y = 0; y < H; ++y) {
    for (long x = 0; x < W; ++x) {
      for (int c = 0; c < 4; ++c) {
        long sum = 0;
        // Integer division gives -3 / 2 = -1, so a height of 3 covers -1, 0 and 1. This needs odd
        // sizes: a height of 4 would cover five rows, while the area below counts four.
        for (long dy = -kh / 2; dy <= kh / 2; ++dy) {
          for (long dx = -kw / 2; dx <= kw / 2; ++dx) {
            // A sample beyond an edge takes the nearest pixel inside, so the divisor stays kw * kh
            // at the borders too.
            long sx = std::clamp(x + dx, 0L, W - 1), sy = std::clamp(y + dy, 0L, H - 1);
            sum += src.at(sx, sy)[c];
          }
        }
        long area = kw * kh;
        // Adding half the area rounds to nearest: with area 9, a sum of 13 gives 17 / 9 = 1 and 14
        // gives 18 / 9 = 2.
        out[(y * W + x) * 4 + c] = static_cast<std::uint8_t>((sum + area / 2) / area);
      }
    }
  }
  return out;
}

TEST(PixelKernels, BoxConvolveMatchesTheDirectSumWithEdgeExtend) {
  std::mt19937 rng(7);
  // Boxes inside the picture, wider or taller than it, and a saturated
  // picture (the largest sums).
  for (auto [w, h, kw, kh, saturated] :
       std::vector<std::tuple<int, int, int, int, bool>>{{13, 9, 3, 3, false},
                                                         {5, 7, 9, 5, false},
                                                         {1, 1, 3, 3, false},
                                                         {20, 3, 1, 7, false},
                                                         {70, 12, 5, 3, false},
                                                         {45, 40, 37, 37, false},
                                                         {6, 4, 113, 9, false},
                                                         {9, 30, 3, 61, false},
                                                         {12, 10, 37, 37, true}}) {
    Pixels src(w, h), dst(w, h);
    for (auto& b : src.bytes) b = saturated ? 255 : static_cast<std::uint8_t>(rng());
    Buffer s = src.buffer(), d = dst.buffer();
    // With kGetTempBufferSize the return value is a byte count instead of an error code; it sizes
    // the scratch buffer for the real call. Kernel height goes before width.
    long tempSize = boxConvolveARGB8888(s, d, nullptr, kh, kw, kEdgeExtend | kGetTempBufferSize);
    ASSERT_GT(tempSize, 0);
    std::vector<std::uint8_t> temp(static_cast<std::size_t>(tempSize));
    ASSERT_EQ(boxConvolveARGB8888(s, d, temp.data(), kh, kw, kEdgeExtend), kNoError);
    EXPECT_EQ(dst.bytes, naiveBox(src, kw, kh)) << w << "x" << h << " kernel " << kw << "x" << kh;
  }
}

TEST(PixelKernels, BoxConvolveAveragesBoxesWhoseSumsPass32Bits) {
  // A 2 × 2 picture under a 5,001-pixel square box (255 times its area is
  // past 2^32): each output pixel counts the source pixel on its own side
  // r + 1 times and the other r times in each direction.
  const std::uint32_t k = 5001;
  // Widening k first keeps the arithmetic in 64 bits: the area is 25,010,001, and 255 times that
  // is 6,377,550,255, above the 32-bit limit of 4,294,967,295.
  const std::uint64_t r = k / 2, area = std::uint64_t{k} * k;
  Pixels src(2, 2), dst(2, 2);
  const std::uint8_t values[4][4] = {
      {255, 254, 0, 1}, {254, 255, 255, 0}, {255, 255, 255, 255}, {250, 1, 128, 255}};
  for (int i = 0; i < 4; ++i) std::copy(values[i], values[i] + 4, src.at(i % 2, i / 2));
  ASSERT_EQ(boxConvolveARGB8888(src.buffer(), dst.buffer(), nullptr, k, k, kEdgeExtend), kNoError);
  auto count = [r](int out, int in) { return out == in ? r + 1 : r; };
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) {
      std::uint64_t sum = 0;
      // A source pixel weighs its horizontal count times its vertical one, each 2501 or 2500. For
      // pixel 0, channel 0, the values 255, 254, 255 and 250 average about 253.5005, which rounds
      // to 254.
      for (int j = 0; j < 4; ++j) sum += count(i % 2, j % 2) * count(i / 2, j / 2) * values[j][c];
      EXPECT_EQ(dst.at(i % 2, i / 2)[c], (sum + area / 2) / area)
          << "pixel " << i << " channel " << c;
    }
  }
}

TEST(PixelKernels, BoxConvolveRefusesEvenKernelsAndMissingEdgeMode) {
  Pixels src(4, 4), dst(4, 4);
  EXPECT_EQ(boxConvolveARGB8888(src.buffer(), dst.buffer(), nullptr, 4, 3, kEdgeExtend),
            kInvalidKernelSize);
  EXPECT_EQ(boxConvolveARGB8888(src.buffer(), dst.buffer(), nullptr, 3, 3, kNoFlags),
            kInvalidEdgeStyle);
  Pixels small(3, 3);
  EXPECT_EQ(boxConvolveARGB8888(src.buffer(), small.buffer(), nullptr, 3, 3, kEdgeExtend),
            kBufferSizeMismatch);
}

TEST(PixelKernels, MatrixMultiplySaturatesAndRounds) {
  Pixels p(2, 1);
  std::uint8_t px[8] = {10, 20, 30, 255, 200, 100, 50, 255};
  std::copy(px, px + 8, p.bytes.begin());
  // Identity at divisor 256.
  std::int16_t identity[16] = {256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256, 0, 0, 0, 0, 256};
  Pixels out(2, 1);
  ASSERT_EQ(matrixMultiplyARGB8888(p.buffer(), out.buffer(), identity, 256, nullptr, nullptr, 0),
            kNoError);
  EXPECT_EQ(out.bytes, p.bytes);
  // Doubling channel 0 saturates at 255; channel 1 takes a third of channel 2.
  std::int16_t m[16] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1};
  // Matrix rows stand for source channels and columns for output channels: column 1 of m has its 1
  // in row 2, so output channel 1 copies channel 2. In the second pixel channel 0 becomes 200 * 2
  // = 400, clamped to 255.
  ASSERT_EQ(matrixMultiplyARGB8888(p.buffer(), out.buffer(), m, 1, nullptr, nullptr, 0), kNoError);
  EXPECT_EQ(out.bytes[0], 20);
  EXPECT_EQ(out.bytes[1], 30);
  EXPECT_EQ(out.bytes[4], 255);
  std::int16_t third[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 1, 3, 0, 0, 0, 0, 3};
  ASSERT_EQ(matrixMultiplyARGB8888(p.buffer(), out.buffer(), third, 3, nullptr, nullptr, 0),
            kNoError);
  EXPECT_EQ(out.bytes[1], 30);  // 20 + round(30 / 3)
  EXPECT_EQ(matrixMultiplyARGB8888(p.buffer(), out.buffer(), m, 0, nullptr, nullptr, 0),
            kInvalidParameter);
}

TEST(PixelKernels, PremultiplyBothChannelOrders) {
  Pixels p(1, 1);
  std::uint8_t rgba[4] = {200, 100, 0, 128};
  std::copy(rgba, rgba + 4, p.bytes.begin());
  // Source and destination are the same buffer, so the kernels must work in place. Alpha is byte 3
  // here: 200 * 128 / 255 = 100.4 becomes 100.
  ASSERT_EQ(premultiplyDataRGBA8888(p.buffer(), p.buffer(), 0), kNoError);
  EXPECT_EQ(p.bytes, (std::vector<std::uint8_t>{100, 50, 0, 128}));
  // The way back rounds to nearest and is not exact: 100 * 255 / 128 = 199.2 gives 199, not the
  // 200 it started from, while 50 gives 99.6 and so 100.
  ASSERT_EQ(unpremultiplyDataRGBA8888(p.buffer(), p.buffer(), 0), kNoError);
  EXPECT_EQ(p.bytes, (std::vector<std::uint8_t>{199, 100, 0, 128}));
  std::uint8_t argb[4] = {64, 64, 32, 255};
  std::copy(argb, argb + 4, p.bytes.begin());
  ASSERT_EQ(premultiplyDataARGB8888(p.buffer(), p.buffer(), 0), kNoError);
  EXPECT_EQ(p.bytes, (std::vector<std::uint8_t>{64, 16, 8, 64}));
  ASSERT_EQ(unpremultiplyDataARGB8888(p.buffer(), p.buffer(), 0), kNoError);
  EXPECT_EQ(p.bytes, (std::vector<std::uint8_t>{64, 64, 32, 255}));
  std::uint8_t zero[4] = {0, 9, 9, 9};
  std::copy(zero, zero + 4, p.bytes.begin());
  // Alpha 0 leaves nothing to divide by, so the colour bytes are expected to be cleared.
  ASSERT_EQ(unpremultiplyDataARGB8888(p.buffer(), p.buffer(), 0), kNoError);
  EXPECT_EQ(p.bytes, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// A 3 × 2 picture whose pixel (x, y) holds its index in byte 0.
Pixels numbered(std::size_t w, std::size_t h) {
  Pixels p(w, h);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) p.at(x, y)[0] = static_cast<std::uint8_t>(y * w + x);
  }
  return p;
}

TEST(PixelKernels, ReflectionsInPlace) {
  Pixels p = numbered(3, 2);
  // The rows 0 1 2 / 3 4 5 become 2 1 0 / 5 4 3, and the vertical flip below turns those into 5 4
  // 3 / 2 1 0.
  ASSERT_EQ(horizontalReflectARGB8888(p.buffer(), p.buffer(), 0), kNoError);
  EXPECT_EQ(p.at(0, 0)[0], 2);
  EXPECT_EQ(p.at(2, 1)[0], 3);
  ASSERT_EQ(verticalReflectARGB8888(p.buffer(), p.buffer(), 0), kNoError);
  EXPECT_EQ(p.at(0, 0)[0], 5);
  EXPECT_EQ(p.at(1, 1)[0], 1);
}

TEST(PixelKernels, OrientationRemapsAllEight) {
  // Source 3 wide, 2 high:  0 1 2 / 3 4 5. Expected upright rows.
  struct Case {
    ImageOrientation o;
    std::size_t w, h;
    std::vector<int> upright;
  };
  std::vector<Case> cases = {
      {ImageOrientation::Up, 3, 2, {0, 1, 2, 3, 4, 5}},
      {ImageOrientation::Down, 3, 2, {5, 4, 3, 2, 1, 0}},
      {ImageOrientation::UpMirrored, 3, 2, {2, 1, 0, 5, 4, 3}},
      {ImageOrientation::DownMirrored, 3, 2, {3, 4, 5, 0, 1, 2}},
      {ImageOrientation::Right, 2, 3, {3, 0, 4, 1, 5, 2}},  // turned clockwise
      {ImageOrientation::Left, 2, 3, {2, 5, 1, 4, 0, 3}},   // counter-clockwise
      {ImageOrientation::LeftMirrored, 2, 3, {0, 3, 1, 4, 2, 5}},
      {ImageOrientation::RightMirrored, 2, 3, {5, 2, 4, 1, 3, 0}},
  };
  for (const Case& c : cases) {
    // Quarter turns swap width and height, so the case gives the destination size. For Right,
    // output (x, y) comes from source (y, 1 - x): (0, 0) reads (0, 1), which is 3.
    Pixels src = numbered(3, 2), dst(c.w, c.h);
    ASSERT_EQ(remapOrientationARGB8888(src.buffer(), dst.buffer(), c.o), kNoError);
    std::vector<int> got;
    for (std::size_t i = 0; i < c.w * c.h; ++i) got.push_back(dst.bytes[i * 4]);
    EXPECT_EQ(got, c.upright) << "orientation " << static_cast<int>(c.o);
    // The EXIF numbering round-trips.
    EXPECT_EQ(orientationFromEXIF(exifFromOrientation(c.o)), c.o);
  }
  // Left needs a 2 × 3 destination; this 3 × 2 one has as many bytes but the wrong shape.
  Pixels src = numbered(3, 2), wrong(3, 2);
  EXPECT_EQ(remapOrientationARGB8888(src.buffer(), wrong.buffer(), ImageOrientation::Left),
            kBufferSizeMismatch);
}

}  // namespace
}  // namespace os::graphics::kernels

namespace os::graphics::kernels {
namespace {

TEST(PixelKernels, AffineWarpInTheDrawingConvention) {
  // 2 × 1 source: A B. A half-turn about the centre gives B A; a shift
  // right by one pixel into a 3-wide destination gives background, A, B.
  std::uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Buffer s{src, 1, 2, 8};
  std::uint8_t dst[12] = {};
  Buffer d2{dst, 1, 2, 8};
  const std::uint8_t bg[4] = {9, 9, 9, 9};
  // The shift by (-2, -1) acts before the rotation, so (x, y) goes to (2 - x, 1 - y) and the
  // centre (1, 0.5) stays in place.
  AffineTransform half = translate(makeRotation(3.141592653589793), -2, -1);
  ASSERT_EQ(affineWarpCG_ARGB8888(s, d2, nullptr, half, bg, kBackgroundColorFill), kNoError);
  EXPECT_EQ(std::vector<int>(dst, dst + 8), (std::vector<int>{5, 6, 7, 8, 1, 2, 3, 4}));
  Buffer d3{dst, 1, 3, 12};
  // The transform maps source to destination, so destination pixel 0 looks up source x = -1, which
  // lies outside and takes the background.
  ASSERT_EQ(affineWarpCG_ARGB8888(s, d3, nullptr, makeTranslation(1, 0), bg, kBackgroundColorFill),
            kNoError);
  EXPECT_EQ(std::vector<int>(dst, dst + 12),
            (std::vector<int>{9, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Edge extension repeats the nearest pixel instead.
  ASSERT_EQ(affineWarpCG_ARGB8888(s, d3, nullptr, makeTranslation(1, 0), nullptr, kEdgeExtend),
            kNoError);
  EXPECT_EQ(dst[0], 1);
  // A singular transform, no edge style, or both.
  EXPECT_EQ(affineWarpCG_ARGB8888(s, d3, nullptr, makeScale(0, 1), bg, kBackgroundColorFill),
            kInvalidParameter);
  EXPECT_EQ(affineWarpCG_ARGB8888(s, d3, nullptr, identity(), bg, kNoFlags), kInvalidEdgeStyle);
  EXPECT_EQ(
      affineWarpCG_ARGB8888(s, d3, nullptr, identity(), bg, kBackgroundColorFill | kEdgeExtend),
      kInvalidEdgeStyle);
  EXPECT_EQ(affineWarpCG_ARGB8888(Buffer{}, d3, nullptr, identity(), bg, kBackgroundColorFill),
            kNullPointerArgument);
}

}  // namespace
}  // namespace os::graphics::kernels
