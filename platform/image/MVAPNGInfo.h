// The chunk table of a PNG file held in memory, with the animation of an
// animated PNG (chunks acTL, fcTL, fdAT): MVAPNGParse and MVAPNGInfoRelease.
//
// The table copies nothing: every record points into the caller's bytes by
// offset, so the bytes must outlive the table. CRCs are read and kept but
// never verified. NULL means the data is not a usable PNG; a table without
// frames is a still PNG, or an animated one whose animation data is broken
// (callers then show it as one still picture).
//
// Untrusted input: offsets and sizes are computed in 64 bits; a chunk
// length above 2^31 − 1 or a chunk running past the data fails the parse; a
// frame of zero size or not inside the canvas makes the animation invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A chunk type as stored (the four type bytes read big-endian).
constexpr std::uint32_t MVAPNGFourCC(const char (&name)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

// The chunk types the readers and the writer of PNG files look for, and the
// eight bytes every PNG file starts with.
inline constexpr std::uint32_t kMVAPNGChunkIHDR = MVAPNGFourCC("IHDR");
inline constexpr std::uint32_t kMVAPNGChunkacTL = MVAPNGFourCC("acTL");
inline constexpr std::uint32_t kMVAPNGChunkfcTL = MVAPNGFourCC("fcTL");
inline constexpr std::uint32_t kMVAPNGChunkfdAT = MVAPNGFourCC("fdAT");
inline constexpr std::uint32_t kMVAPNGChunkIDAT = MVAPNGFourCC("IDAT");
inline constexpr std::uint32_t kMVAPNGChunkIEND = MVAPNGFourCC("IEND");
inline constexpr std::uint8_t kMVAPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47,
                                                     0x0D, 0x0A, 0x1A, 0x0A};

// Dispose and blend operations of an fcTL chunk, as stored.
inline constexpr std::uint8_t kMVAPNGDisposeOpNone = 0;
inline constexpr std::uint8_t kMVAPNGDisposeOpBackground = 1;
inline constexpr std::uint8_t kMVAPNGDisposeOpPrevious = 2;
inline constexpr std::uint8_t kMVAPNGBlendOpSource = 0;
inline constexpr std::uint8_t kMVAPNGBlendOpOver = 1;

// One chunk, in file order.
struct MVAPNGChunk {
  std::uint32_t offset = 0;  // of the chunk's length field from the file's start
  std::uint32_t fourcc = 0;  // type bytes as stored
  std::uint32_t length = 0;  // data length
  std::uint32_t crc = 0;     // as stored, not verified
};

// One frame, per fcTL chunk.
struct MVAPNGFrame {
  std::uint32_t chunkIndex = 0;  // index of the chunk right after the fcTL
  std::uint32_t chunkCount = 0;  // data chunks (fdAT, or IDAT for the default image)
  std::uint64_t chunkSize = 0;   // their bytes, each length + 12
  std::uint32_t sequence = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t xOffset = 0;
  std::uint32_t yOffset = 0;
  std::uint16_t delayNum = 0;
  std::uint16_t delayDen = 0;
  std::uint8_t disposeOp = 0;
  std::uint8_t blendOp = 0;
};

struct MVAPNGInfo {
  // IHDR.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bitDepth = 0;
  std::uint8_t colorType = 0;
  std::uint8_t compressionMethod = 0;
  std::uint8_t filterMethod = 0;
  std::uint8_t interlaceMethod = 0;

  std::vector<MVAPNGChunk> chunks;  // chunkNum = chunks.size()
  std::vector<MVAPNGFrame> frames;  // apngFrameNum = frames.size(); empty: not animated
  std::uint32_t playCount = 0;      // acTL num_plays, 0 = forever

  // Chunks that are neither acTL, fcTL, fdAT nor IDAT, in file order.
  std::vector<std::uint32_t> sharedChunkIndexes;
  std::uint64_t sharedChunkSize = 0;  // each length + 12

  // Index of the first IDAT chunk: a frame's data chunks go in front of the
  // first shared chunk at or after it.
  std::uint32_t insertIndex = 0;
  // The first fcTL is followed directly by IDAT: the default image is frame
  // 0. Otherwise the IDAT chunks are a still picture outside the animation.
  bool firstFrameIsDefaultImage = false;
};

// The table of a PNG file, or NULL (not a usable PNG). Owned by the caller.
MVAPNGInfo* MVAPNGParse(const std::uint8_t* data, std::size_t length);
// Frees a table; NULL is ignored.
void MVAPNGInfoRelease(MVAPNGInfo* info);

struct MVAPNGInfoDeleter {
  void operator()(MVAPNGInfo* info) const { MVAPNGInfoRelease(info); }
};
using MVAPNGInfoPtr = std::unique_ptr<MVAPNGInfo, MVAPNGInfoDeleter>;
