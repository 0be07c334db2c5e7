/*
 * Builds PNG and animated PNG files in memory, parses them and compares the resulting table of
 * chunks and frames with values worked out by hand. The tests assemble chunks with the shared
 * fixtures, pass the bytes through parse() and read the table while those bytes are still in
 * scope. Three outcomes are told apart: no table when the basic PNG structure is broken, a table
 * without frames when the animation is absent or malformed, and a table with frames.
 */
#include "platform/image/MVAPNGInfo.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/image/MVImageFixtures_test.h"

using namespace mvfixtures;

namespace {

// Size and offset go in unchecked, so a row can ask for a frame of zero width or one that lies off
// the canvas.
Frame frame(std::uint32_t w, std::uint32_t h, std::uint32_t x = 0, std::uint32_t y = 0) {
  Frame f;
  f.w = w;
  f.h = h;
  f.x = x;
  f.y = y;
  f.pixels = solid(w, h, {255, 0, 0, 255});
  return f;
}

// A file from a list of chunks.
os::Data file(const std::vector<os::Data>& chunks) {
  os::Data out = signature();
  for (const os::Data& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// Body of an fdAT chunk: the sequence number, then the data. The default four bytes are no
// compressed picture, yet rows built with them expect a frame, so the table must come from the
// chunk layout without inflating image data.
os::Data seqBody(std::uint32_t seq, const os::Data& rest = {1, 2, 3, 4}) {
  os::Data b;
  be32(b, seq);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// The returned pointer owns the table and is empty when the parser gives null, so callers test it
// before reading a field.
MVAPNGInfoPtr parse(const os::Data& d) { return MVAPNGInfoPtr(MVAPNGParse(d.data(), d.size())); }

TEST(MVAPNGInfo, AnimatedFileTable) {
  os::Data d = apng(4, 4, {frame(4, 4), frame(2, 2, 1, 1), frame(1, 1, 3, 3)}, 7);
  auto info = parse(d);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 4u);
  EXPECT_EQ(info->bitDepth, 8);
  EXPECT_EQ(info->colorType, 6);
  ASSERT_EQ(info->frames.size(), 3u);
  EXPECT_EQ(info->playCount, 7u);
  EXPECT_TRUE(info->firstFrameIsDefaultImage);
  // IHDR acTL fcTL IDAT fcTL fdAT fcTL fdAT IEND
  ASSERT_EQ(info->chunks.size(), 9u);
  // Position of the first IDAT. An fcTL stands before it here; in StillPictureOutsideTheAnimation
  // none does, and the value is 2.
  EXPECT_EQ(info->insertIndex, 3u);
  EXPECT_EQ(info->sharedChunkIndexes, (std::vector<std::uint32_t>{0, 8}));
  // A chunk takes 12 bytes beyond its data, for length, type and CRC: IHDR gives 13 + 12 = 25, and
  // the empty IEND gives 0 + 12.
  EXPECT_EQ(info->sharedChunkSize, 25u + 12u);
  EXPECT_EQ(info->frames[0].chunkIndex, 3u);
  EXPECT_EQ(info->frames[0].chunkCount, 1u);
  EXPECT_EQ(info->frames[0].chunkSize, info->chunks[3].length + 12u);
  EXPECT_EQ(info->frames[1].chunkIndex, 5u);
  EXPECT_EQ(info->frames[1].xOffset, 1u);
  EXPECT_EQ(info->frames[1].delayDen, 10);
  // fcTL and fdAT share one running number while IDAT carries none: fcTL 0, fcTL 1, fdAT 2, fcTL
  // 3.
  EXPECT_EQ(info->frames[2].sequence, 3u);
  // Records point into the bytes: the first chunk's CRC is read as stored.
  EXPECT_EQ(info->chunks[0].offset, 8u);
  EXPECT_EQ(info->chunks[0].fourcc, MVAPNGFourCC("IHDR"));
  MVAPNGInfoRelease(nullptr);
}

// Each row: a file and what its table must be (NULL, no frames, frames).
TEST(MVAPNGInfo, EdgeCases) {
  const os::Data ihdr = chunk("IHDR", ihdrBody(4, 4));
  const os::Data idat = chunk("IDAT", idatBody(4, 4, solid(4, 4, {0, 0, 0, 255})));
  const os::Data iend = chunk("IEND", {});
  auto fc = [](std::uint32_t seq, Frame f) { return chunk("fcTL", fcTLBody(seq, f)); };
  auto fd = [](std::uint32_t seq) { return chunk("fdAT", seqBody(seq)); };
  auto ac = [](std::uint32_t n) { return chunk("acTL", acTLBody(n, 0)); };
  const Frame full = frame(4, 4);
  constexpr int kNull = -1;
  struct Row {
    const char* name;
    os::Data data;
    // 0 means that a table comes back but holds no animation frames.
    int frames;  // kNull: no table
    // Compared only for rows that expect at least one frame.
    bool defaultImage = false;
  };
  os::Data afterIEND = file({ihdr, ac(1), idat, fc(0, full), fd(1), iend});
  afterIEND.insert(afterIEND.end(), 40, 0xEE);
  os::Data truncatedChunk = file({ihdr, idat});
  // Cuts into the CRC of the IDAT, so the chunk's stated length runs past the end of the data.
  truncatedChunk.resize(truncatedChunk.size() - 3);
  // The IDAT begins at byte 33, after 8 bytes of signature and 25 of IHDR. In 32 bits, 33 + 12 +
  // 0xFFFFFFF0 wraps to 29, an end that would seem to lie inside the file.
  os::Data hugeLength = file({ihdr, idat, iend});
  hugeLength[33] = 0xFF;  // IDAT length 0xFFFFFFF0
  hugeLength[34] = 0xFF;
  hugeLength[35] = 0xFF;
  hugeLength[36] = 0xF0;
  // 25 bytes, one short of a complete fcTL body.
  os::Data shortFcTL = fcTLBody(0, full);
  shortFcTL.pop_back();
  os::Data badSignature = file({ihdr, idat, iend});
  badSignature[1] = 'Q';
  // Two rows differ in how they leave the 4-pixel canvas: 2 + 3 = 5 is plainly too wide, while
  // 0xFFFFFFFF + 2 wraps to 1 in 32 bits and would pass a sum taken at that width.
  const Row rows[] = {
      {"plain PNG", file({ihdr, idat, iend}), 0},
      {"shorter than 32 bytes", os::Data(signature()), kNull},
      {"bad signature", badSignature, kNull},
      {"first chunk not IHDR", file({idat, ihdr, iend}), kNull},
      {"IHDR of 12 bytes", file({chunk("IHDR", os::Data(12, 1)), idat, iend}), kNull},
      {"two chunks", file({ihdr, iend}), kNull},
      {"chunk past the end, no IEND", truncatedChunk, kNull},
      {"chunk length 0xFFFFFFF0", hugeLength, kNull},
      {"sequence 0, 1, 3", file({ihdr, ac(2), fc(0, full), idat, fc(1, full), fd(3), iend}), 0},
      {"acTL 3 frames, 2 fcTL", file({ihdr, ac(3), fc(0, full), idat, fc(1, full), fd(2), iend}),
       0},
      {"acTL 0 frames", file({ihdr, ac(0), idat, iend}), 0},
      {"acTL of 4 bytes", file({ihdr, chunk("acTL", {0, 0, 0, 1}), fc(0, full), idat, iend}), 0},
      {"fcTL of 25 bytes", file({ihdr, ac(1), chunk("fcTL", shortFcTL), idat, iend}), 0},
      {"fdAT of 4 bytes", file({ihdr, ac(1), idat, fc(0, full), chunk("fdAT", {0, 0, 0, 1}), iend}),
       0},
      {"last chunk not IEND", file({ihdr, ac(1), fc(0, full), idat, chunk("tEXt", {'a'})}), 0},
      {"bytes after IEND unread", afterIEND, 1},
      {"IDAT then fdAT without fcTL", file({ihdr, ac(1), idat, fd(0), fc(1, full), fd(2), iend}),
       0},
      {"fcTL followed by tEXt",
       file({ihdr, ac(1), idat, fc(0, full), chunk("tEXt", {'a'}), fd(1), iend}), 0},
      {"two IDAT runs", file({ihdr, ac(2), fc(0, full), idat, fc(1, full), fd(2), idat, iend}), 0},
      {"second IHDR", file({ihdr, ac(1), fc(0, full), idat, ihdr, iend}), 0},
      {"two acTL", file({ihdr, ac(1), ac(1), fc(0, full), idat, iend}), 0},
      {"acTL after the first IDAT", file({ihdr, idat, ac(1), fc(0, full), fd(1), iend}), 0},
      {"acTL after IDAT, default image", file({ihdr, fc(0, full), idat, ac(1), iend}), 0},
      {"IDAT before fcTL: frame 0 is fdAT", file({ihdr, ac(1), idat, fc(0, full), fd(1), iend}), 1,
       false},
      {"single default-image frame", file({ihdr, ac(1), fc(0, full), idat, iend}), 1, true},
      {"frame of zero width", file({ihdr, ac(1), idat, fc(0, frame(0, 4)), fd(1), iend}), 0},
      {"frame outside the canvas", file({ihdr, ac(1), idat, fc(0, frame(3, 3, 2, 0)), fd(1), iend}),
       0},
      {"frame offset wrapping 32 bits",
       file({ihdr, ac(1), idat, fc(0, frame(2, 2, 0xFFFFFFFF, 0)), fd(1), iend}), 0},
  };
  for (const Row& row : rows) {
    auto info = parse(row.data);
    if (row.frames == kNull) {
      EXPECT_FALSE(info) << row.name;
      continue;
    }
    // A failure here ends the whole test, since the lines below read the table; a failed EXPECT
    // lets the remaining rows run.
    ASSERT_TRUE(info) << row.name;
    EXPECT_EQ(info->frames.size(), static_cast<std::size_t>(row.frames)) << row.name;
    if (row.frames > 0) {
      EXPECT_EQ(info->firstFrameIsDefaultImage, row.defaultImage) << row.name;
    }
  }
}

TEST(MVAPNGInfo, StillPictureOutsideTheAnimation) {
  os::Data d = apng(4, 4, {frame(4, 4), frame(2, 2)}, 0, false);
  auto info = parse(d);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->frames.size(), 2u);
  EXPECT_FALSE(info->firstFrameIsDefaultImage);
  // IHDR acTL IDAT fcTL fdAT fcTL fdAT IEND: frame 0 is the first fdAT.
  EXPECT_EQ(info->insertIndex, 2u);
  EXPECT_EQ(info->frames[0].chunkIndex, 4u);
  EXPECT_EQ(info->frames[0].chunkCount, 1u);
  EXPECT_EQ(info->chunks[4].fourcc, MVAPNGFourCC("fdAT"));
}

// The stored CRC of the IHDR is replaced by an arbitrary value; parsing must still succeed and
// report that value unchanged.
TEST(MVAPNGInfo, CRCsAreNotVerified) {
  os::Data d =
      file({chunk("IHDR", ihdrBody(2, 2), 0x12345678),
            chunk("IDAT", idatBody(2, 2, solid(2, 2, {1, 1, 1, 255}))), chunk("IEND", {})});
  auto info = parse(d);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->chunks[0].crc, 0x12345678u);
}

}  // namespace
