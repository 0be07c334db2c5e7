// Small image files that declare far more than they hold, for tests of the
// decoders' bounds. Header only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "os/base/Data.h"

namespace os::testing {

// A BMP file of a 54-byte header (info header, 32 bits, uncompressed) that
// declares width × height pixels and carries none of them.
inline os::Data bmpHeaderOnly(std::uint32_t width, std::uint32_t height) {
  os::Data d(54, 0);
  auto le32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  d[0] = 'B';
  d[1] = 'M';
  le32(2, 54);   // file size
  le32(10, 54);  // pixel data offset
  le32(14, 40);  // info header size
  le32(18, width);
  le32(22, height);
  d[26] = 1;   // planes
  d[28] = 32;  // bits per pixel
  return d;
}

// A PNG file declaring width × height RGBA pixels whose image data is an
// empty zlib stream.
inline os::Data pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  os::Data d = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto be32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto chunk = [&](const char* type, const os::Data& body) {
    be32(static_cast<std::uint32_t>(body.size()));
    const std::size_t from = d.size();
    d.insert(d.end(), type, type + 4);
    d.insert(d.end(), body.begin(), body.end());
    std::uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of type and body
    for (std::size_t i = from; i < d.size(); ++i) {
      crc ^= d[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    be32(crc ^ 0xFFFFFFFFu);
  };
  os::Data ihdr;
  for (std::uint32_t v : {width, height}) {
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk("IEND", {});
  return d;
}

// A GIF89a whose logical screen is width × height and which holds `frames`
// frames of one pixel each at the top-left (each with a frame control),
// 23 bytes a frame.
inline os::Data gifOfTinyFrames(std::uint16_t width, std::uint16_t height, std::size_t frames) {
  os::Data d = {'G', 'I', 'F', '8', '9', 'a'};
  auto le16 = [&](std::uint16_t v) {
    d.push_back(static_cast<std::uint8_t>(v));
    d.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  le16(width);
  le16(height);
  d.insert(d.end(), {0x80, 0, 0});                    // a global map of 2 colours
  d.insert(d.end(), {0xFF, 0x00, 0x00, 0, 0, 0xFF});  // red, blue
  d.reserve(d.size() + frames * 23 + 1);
  for (std::size_t i = 0; i < frames; ++i) {
    d.insert(d.end(), {0x21, 0xF9, 0x04, 0x00, 10, 0, 0, 0});  // 0.1 s
    d.insert(d.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});      // 1 × 1 at (0, 0)
    d.insert(d.end(), {0x02, 0x02, 0x44, 0x01, 0x00});         // LZW: colour 0
  }
  d.push_back(0x3B);
  return d;
}

// A TIFF file (little-endian, 8-bit grey, uncompressed) of width × height
// pixels in strips of rowsPerStrip rows, whose directory says each strip
// holds its whole rows and which carries `pixels` (all of them, or fewer).
inline os::Data tiffGrey(std::uint32_t width, std::uint32_t height, std::uint32_t rowsPerStrip,
                         const os::Data& pixels) {
  os::Data d = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  constexpr std::uint16_t kShort = 3, kLong = 4;
  const std::uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  const std::uint32_t arraysAt = 8 + 2 + 9 * 12 + 4;
  const std::uint32_t pixelsAt = arraysAt + (strips > 1 ? strips * 8 : 0);
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  const Entry entries[] = {
      {256, kLong, 1, width},
      {257, kLong, 1, height},
      {258, kShort, 1, 8},
      {259, kShort, 1, 1},
      {262, kShort, 1, 1},
      {273, kLong, strips, strips > 1 ? arraysAt : pixelsAt},
      {277, kShort, 1, 1},
      {278, kLong, 1, rowsPerStrip},
      {279, kLong, strips, strips > 1 ? arraysAt + strips * 4 : width * height}};
  le(9, 2);
  for (const Entry& e : entries) {
    le(e.tag, 2);
    le(e.type, 2);
    le(e.count, 4);
    le(e.value, 4);
  }
  le(0, 4);  // no next directory
  if (strips > 1) {
    for (std::uint32_t i = 0; i < strips; ++i) le(pixelsAt + i * rowsPerStrip * width, 4);
    for (std::uint32_t i = 0; i < strips; ++i) {
      le(std::min(rowsPerStrip, height - i * rowsPerStrip) * width, 4);
    }
  }
  d.insert(d.end(), pixels.begin(), pixels.end());
  return d;
}

// A TIFF of width × height grey pixels in one strip that carries 8 bytes of
// them: 130 bytes in all.
inline os::Data tiffHeaderOnly(std::uint32_t width, std::uint32_t height) {
  return tiffGrey(width, height, height, os::Data(8, 0x80));
}

// A JPEG 2000 codestream of width × height 8-bit grey pixels, all of them
// 0 (every packet empty), in tiles of tileWidth × tileHeight with `levels`
// wavelet levels; the tiles are written when withTiles, else only the main
// header. A few dozen bytes a tile.
inline os::Data jpeg2000Blank(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                              std::uint32_t tileHeight, std::uint8_t levels, bool withTiles) {
  os::Data d;
  auto be = [&](std::uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  be(0xFF4F, 2);  // SOC
  be(0xFF51, 2);  // SIZ: one component, 8 bits unsigned
  be(41, 2);
  be(0, 2);
  for (std::uint32_t v : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u}) be(v, 4);
  be(1, 2);
  d.insert(d.end(), {7, 1, 1});
  be(0xFF52, 2);  // COD: LRCP, one layer, 64 × 64 code-blocks, reversible
  be(12, 2);
  d.insert(d.end(), {0, 0, 0, 1, 0, levels, 4, 4, 0, 1});
  be(0xFF5C, 2);  // QCD: no quantisation, two guard bits
  const std::uint32_t bands = 3u * levels + 1;
  be(3 + bands, 2);
  d.push_back(0x40);
  d.insert(d.end(), bands, static_cast<std::uint8_t>(10 << 3));
  if (withTiles) {
    const std::uint32_t tiles =
        ((width + tileWidth - 1) / tileWidth) * ((height + tileHeight - 1) / tileHeight);
    for (std::uint32_t t = 0; t < tiles; ++t) {
      be(0xFF90, 2);  // SOT
      be(10, 2);
      be(t, 2);
      be(12 + 2 + levels + 1u, 4);
      d.insert(d.end(), {0, 1});
      be(0xFF93, 2);                      // SOD
      d.insert(d.end(), levels + 1u, 0);  // an empty packet per resolution
    }
  }
  be(0xFFD9, 2);  // EOC
  return d;
}

}  // namespace os::testing
