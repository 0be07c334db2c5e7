// Small image files that declare far more than they hold, for tests of the
// decoders' bounds. Header only.
#pragma once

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

}  // namespace os::testing
