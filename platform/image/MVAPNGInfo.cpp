/*
 * Builds the chunk table of a PNG in two passes over its chunks. The first pass walks the bytes,
 * checks bounds and records each chunk, while checking the animation's counts and sequence
 * numbers. After the header fields are read and orderIsValid has passed, the second pass groups
 * the data chunks into frames and lists the shared ones. Structural damage gives a null result,
 * whereas broken animation data gives a table without frames, because the animation fields are
 * stored only at the very end.
 */
#include "platform/image/MVAPNGInfo.h"

#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

// Reads byte by byte, so neither alignment nor the host's byte order matters: 00 00 01 02 gives
// 258.
std::uint32_t be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// The order rules of an animated PNG (see the header); sets the
// default-image flag and the insert index on success.
bool orderIsValid(const std::vector<MVAPNGChunk>& chunks, bool* defaultImage,
                  std::uint32_t* insertIndex) {
  bool sawIHDR = false, sawacTL = false, sawfcTL = false, sawIDAT = false;
  std::uint32_t prev = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::uint32_t type = chunks[i].fourcc;
    if (type == kMVAPNGChunkIHDR) {
      // IHDR must be the first chunk, which also refuses a second one.
      if (i != 0) return false;
      sawIHDR = true;
    } else if (type == kMVAPNGChunkacTL) {
      // Once the image data has begun the file is a still picture.
      if (sawacTL || sawIDAT) return false;
      sawacTL = true;
    } else if (type == kMVAPNGChunkfcTL) {
      // An fcTL at the end of the table has no data after it. The check also keeps chunks[i + 1]
      // within range.
      if (i + 1 >= chunks.size()) return false;
      const std::uint32_t next = chunks[i + 1].fourcc;
      if (next != kMVAPNGChunkfdAT && next != kMVAPNGChunkIDAT) return false;
      // Only the first fcTL can make the default image a frame.
      if (!sawfcTL && next == kMVAPNGChunkIDAT) *defaultImage = true;
      sawfcTL = true;
    } else if (type == kMVAPNGChunkfdAT) {
      if (prev != kMVAPNGChunkfcTL && prev != kMVAPNGChunkfdAT) return false;
    } else if (type == kMVAPNGChunkIDAT) {
      if (sawIDAT && prev != kMVAPNGChunkIDAT) return false;  // a second run
      if (!sawIDAT) *insertIndex = static_cast<std::uint32_t>(i);
      sawIDAT = true;
    }
    // Other chunk types count as well, so fdAT, tEXt, fdAT is refused: the run of frame data was
    // broken.
    prev = type;
  }
  return sawIHDR && sawacTL && sawfcTL && sawIDAT;
}

MVAPNGInfo* parse(const std::uint8_t* data, std::size_t length) {
  // Offsets are stored in 32 bits, hence the upper limit. The lower one guarantees the eight
  // signature bytes compared next.
  if (!data || length < 32 || length > UINT32_MAX) return nullptr;
  if (std::memcmp(data, kMVAPNGSignature, 8) != 0) return nullptr;

  auto info = new (std::nothrow) MVAPNGInfo();
  if (!info) return nullptr;
  // Frees the table on each early null return and when a vector throws; the other exits hand it
  // over with release().
  MVAPNGInfoPtr owner(info);
  std::vector<MVAPNGChunk>& chunks = info->chunks;
  chunks.reserve(16);

  // A flag rather than a return: the walk goes on, so the file can still be shown as a still
  // picture.
  bool animationInvalid = false;
  std::uint32_t acTLFrames = 0, acTLPlays = 0;
  std::uint32_t frameControls = 0;  // fcTL chunks of the right length
  // fcTL and fdAT share one numbering from 0: fcTL 0, IDAT, fcTL 1, fdAT 2 passes, while a gap or
  // a repeat does not.
  std::uint32_t expectedSequence = 0;

  const std::uint64_t end = length;
  std::uint64_t offset = 8;
  // Twelve bytes are the length, type and CRC of an empty chunk; a shorter tail ends the walk
  // without an error.
  while (offset + 12 <= end) {
    const std::uint8_t* p = data + offset;
    const std::uint32_t len = be32(p);
    if (len > kMaxChunkLength) return nullptr;
    // An IHDR at offset 8 with 13 data bytes puts the next chunk at 8 + 13 + 12 = 33.
    const std::uint64_t next = offset + len + 12;
    if (next > end) return nullptr;
    MVAPNGChunk chunk;
    chunk.offset = static_cast<std::uint32_t>(offset);
    chunk.fourcc = be32(p + 4);
    chunk.length = len;
    chunk.crc = be32(p + 8 + len);
    // The table grows geometrically: growing it by a fixed step would copy
    // it again every few chunks, the square of their number in all (a file
    // of many small chunks would take minutes).
    chunks.push_back(chunk);
    offset = next;

    const std::uint8_t* body = p + 8;
    // Bytes after IEND are not read. A file without IEND leaves the loop normally and is treated
    // as still further down.
    if (chunk.fourcc == kMVAPNGChunkIEND) break;
    if (chunk.fourcc == kMVAPNGChunkacTL) {
      if (len == 8) {
        acTLFrames = be32(body);
        acTLPlays = be32(body + 4);
      } else {
        animationInvalid = true;
      }
    } else if (chunk.fourcc == kMVAPNGChunkfcTL || chunk.fourcc == kMVAPNGChunkfdAT) {
      if (chunk.fourcc == kMVAPNGChunkfcTL) {
        if (len != 26) {
          animationInvalid = true;
        } else {
          ++frameControls;
        }
      }
      // Four bytes of sequence number and at least one more; this also guards the be32 read below.
      if (len < 5) {
        animationInvalid = true;
      } else if (be32(body) != expectedSequence) {
        animationInvalid = true;
      } else {
        ++expectedSequence;
      }
    }
  }

  // The length of 13 must hold before the fixed positions up to ihdr[12] are read.
  if (chunks.size() < 3 || chunks[0].fourcc != kMVAPNGChunkIHDR || chunks[0].length != 13)
    return nullptr;
  const std::uint8_t* ihdr = data + chunks[0].offset + 8;
  info->width = be32(ihdr);
  info->height = be32(ihdr + 4);
  info->bitDepth = ihdr[8];
  info->colorType = ihdr[9];
  info->compressionMethod = ihdr[10];
  info->filterMethod = ihdr[11];
  info->interlaceMethod = ihdr[12];

  // From here every failure leaves a table without frames: a still PNG.
  if (animationInvalid || acTLFrames != frameControls ||
      static_cast<std::int32_t>(acTLFrames) < 1 || chunks.back().fourcc != kMVAPNGChunkIEND) {
    // A plain PNG leaves here too, as its frame count stayed 0. The signed cast also refuses
    // counts above 2^31 − 1, which turn negative.
    return owner.release();
  }
  bool defaultImage = false;
  std::uint32_t insertIndex = 0;
  if (!orderIsValid(chunks, &defaultImage, &insertIndex)) return owner.release();

  // Gathered in locals, so a failure halfway through leaves info->frames empty.
  std::vector<MVAPNGFrame> frames;
  std::vector<std::uint32_t> shared;
  std::uint64_t sharedSize = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const MVAPNGChunk& c = chunks[i];
    const std::uint64_t size = static_cast<std::uint64_t>(c.length) + 12;
    if (c.fourcc == kMVAPNGChunkacTL) continue;
    if (c.fourcc == kMVAPNGChunkfcTL) {
      const std::uint8_t* b = data + c.offset + 8;
      MVAPNGFrame f;
      // This index exists: orderIsValid refused an fcTL without a chunk after it.
      f.chunkIndex = static_cast<std::uint32_t>(i + 1);
      f.sequence = be32(b);
      f.width = be32(b + 4);
      f.height = be32(b + 8);
      f.xOffset = be32(b + 12);
      f.yOffset = be32(b + 16);
      f.delayNum = be16(b + 20);
      f.delayDen = be16(b + 22);
      f.disposeOp = b[24];
      f.blendOp = b[25];
      // A frame of no size or outside the canvas: the animation is broken.
      if (f.width == 0 || f.height == 0 ||
          static_cast<std::uint64_t>(f.xOffset) + f.width > info->width ||
          static_cast<std::uint64_t>(f.yOffset) + f.height > info->height) {
        // On a canvas 100 wide, an offset of 60 with a width of 41 reaches 101 and is refused; a
        // width of 40 just fits.
        return owner.release();
      }
      frames.push_back(f);
    } else if (c.fourcc == kMVAPNGChunkfdAT) {
      if (frames.empty()) return owner.release();  // excluded by the order check
      frames.back().chunkCount++;
      frames.back().chunkSize += size;
    } else if (c.fourcc == kMVAPNGChunkIDAT) {
      // With the default image in the animation, the IDAT run directly follows the first fcTL, so
      // back() is frame 0. Otherwise these chunks belong neither to a frame nor to the shared
      // list.
      if (defaultImage && !frames.empty()) {
        frames.back().chunkCount++;
        frames.back().chunkSize += size;
      }
    } else {
      // IHDR and IEND land here as well; an IEND without data adds 12 to the size.
      shared.push_back(static_cast<std::uint32_t>(i));
      sharedSize += size;
    }
  }
  info->frames = std::move(frames);
  info->playCount = acTLPlays;
  info->sharedChunkIndexes = std::move(shared);
  info->sharedChunkSize = sharedSize;
  info->insertIndex = insertIndex;
  info->firstFrameIsDefaultImage = defaultImage;
  return owner.release();
}

}  // namespace

// Running out of memory while the vectors grow gives the same null as unusable data, so no
// bad_alloc reaches the caller.
MVAPNGInfo* MVAPNGParse(const std::uint8_t* data, std::size_t length) {
  try {
    return parse(data, length);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void MVAPNGInfoRelease(MVAPNGInfo* info) { delete info; }
