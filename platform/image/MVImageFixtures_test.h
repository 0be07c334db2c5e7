// Test fixtures of the image codec, made by the tests: PNG and animated PNG
// files assembled chunk by chunk (zlib for the pixel data and the CRCs,
// independent of the codec), JPEG and GIF files through os/graphics's
// ImageDestination, and reference composition of APNG frames.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageProperties.h"

namespace mvfixtures {

using Pixel = std::array<std::uint8_t, 4>;  // straight R G B A

inline constexpr Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kClear{0, 0, 0, 0};

inline void be32(os::Data& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void be16(os::Data& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// One chunk: length, type, body, CRC (or a given CRC).
inline os::Data chunk(const char* type, const os::Data& body, long crcOverride = -1) {
  os::Data out;
  be32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  uLong c = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!body.empty()) c = crc32(c, body.data(), static_cast<uInt>(body.size()));
  be32(out,
       crcOverride >= 0 ? static_cast<std::uint32_t>(crcOverride) : static_cast<std::uint32_t>(c));
  return out;
}

inline os::Data signature() { return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }

inline os::Data ihdrBody(std::uint32_t w, std::uint32_t h) {
  os::Data b;
  be32(b, w);
  be32(b, h);
  b.insert(b.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  return b;
}

// zlib stream of RGBA rows, each with filter byte 0.
inline os::Data idatBody(std::uint32_t w, std::uint32_t h, const std::vector<Pixel>& pixels) {
  os::Data raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) {
      const Pixel& p = pixels[y * w + x];
      raw.insert(raw.end(), p.begin(), p.end());
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  os::Data out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

inline std::vector<Pixel> solid(std::uint32_t w, std::uint32_t h, Pixel p) {
  return std::vector<Pixel>(static_cast<std::size_t>(w) * h, p);
}

// A still PNG.
inline os::Data png(std::uint32_t w, std::uint32_t h, const std::vector<Pixel>& pixels) {
  os::Data out = signature();
  for (const os::Data& c :
       {chunk("IHDR", ihdrBody(w, h)), chunk("IDAT", idatBody(w, h, pixels)), chunk("IEND", {})}) {
    out.insert(out.end(), c.begin(), c.end());
  }
  return out;
}

struct Frame {
  std::uint32_t w = 1, h = 1, x = 0, y = 0;
  std::uint16_t delayNum = 1, delayDen = 10;
  std::uint8_t dispose = 0, blend = 0;
  std::vector<Pixel> pixels;
};

inline os::Data fcTLBody(std::uint32_t seq, const Frame& f) {
  os::Data b;
  be32(b, seq);
  be32(b, f.w);
  be32(b, f.h);
  be32(b, f.x);
  be32(b, f.y);
  be16(b, f.delayNum);
  be16(b, f.delayDen);
  b.push_back(f.dispose);
  b.push_back(f.blend);
  return b;
}

inline os::Data acTLBody(std::uint32_t frames, std::uint32_t plays) {
  os::Data b;
  be32(b, frames);
  be32(b, plays);
  return b;
}

// An animated PNG: frame 0 is the default image (IDAT), the others fdAT.
// With defaultImage false, a separate still picture (the canvas in grey)
// comes first as IDAT and every frame is fdAT.
inline os::Data apng(std::uint32_t W, std::uint32_t H, const std::vector<Frame>& frames,
                     std::uint32_t plays, bool defaultImage = true) {
  os::Data out = signature();
  auto add = [&](const os::Data& c) { out.insert(out.end(), c.begin(), c.end()); };
  add(chunk("IHDR", ihdrBody(W, H)));
  add(chunk("acTL", acTLBody(static_cast<std::uint32_t>(frames.size()), plays)));
  std::uint32_t seq = 0;
  if (!defaultImage) add(chunk("IDAT", idatBody(W, H, solid(W, H, {128, 128, 128, 255}))));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    add(chunk("fcTL", fcTLBody(seq++, f)));
    os::Data data = idatBody(f.w, f.h, f.pixels);
    if (i == 0 && defaultImage) {
      add(chunk("IDAT", data));
    } else {
      os::Data body;
      be32(body, seq++);
      body.insert(body.end(), data.begin(), data.end());
      add(chunk("fdAT", body));
    }
  }
  add(chunk("IEND", {}));
  return out;
}

// A canvas composed by the APNG rules, straight RGBA, top row first. Only
// alpha 0 or 255 is used by the fixtures, so "over" is a plain choice.
struct Canvas {
  std::uint32_t W, H;
  std::vector<Pixel> px;
  Canvas(std::uint32_t w, std::uint32_t h) : W(w), H(h), px(static_cast<std::size_t>(w) * h) {}
  void clear(const Frame& f) {
    for (std::uint32_t y = 0; y < f.h; ++y)
      for (std::uint32_t x = 0; x < f.w; ++x) px[(f.y + y) * W + f.x + x] = {0, 0, 0, 0};
  }
  void draw(const Frame& f) {
    for (std::uint32_t y = 0; y < f.h; ++y) {
      for (std::uint32_t x = 0; x < f.w; ++x) {
        const Pixel& s = f.pixels[y * f.w + x];
        Pixel& d = px[(f.y + y) * W + f.x + x];
        if (f.blend == 0 || s[3] == 255) d = s;
      }
    }
  }
};

// Every frame's picture in order, composed independently of the decoder.
inline std::vector<std::vector<Pixel>> composeAll(std::uint32_t W, std::uint32_t H,
                                                  const std::vector<Frame>& frames) {
  Canvas c(W, H);
  std::vector<std::vector<Pixel>> out;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Frame f = frames[i];
    std::uint8_t dispose = f.dispose;
    if (i == 0 && dispose == 2) dispose = 1;  // nothing to go back to
    std::vector<Pixel> before = c.px;
    c.draw(f);
    out.push_back(c.px);
    if (dispose == 1) c.clear(f);
    if (dispose == 2) c.px = before;
  }
  return out;
}

// Straight RGBA pixels of a bitmap, top row first.
inline std::vector<Pixel> pixelsOf(const os::graphics::BitmapPtr& b) {
  std::vector<Pixel> out;
  if (!b) return out;
  for (std::size_t y = 0; y < b->height(); ++y) {
    for (std::size_t x = 0; x < b->width(); ++x) {
      std::uint8_t v[4];
      b->pixelRGBA(x, y, v);
      // Fully transparent pixels compare as transparent black.
      if (v[3] == 0) v[0] = v[1] = v[2] = 0;
      out.push_back({v[0], v[1], v[2], v[3]});
    }
  }
  return out;
}

inline std::shared_ptr<os::graphics::Bitmap> bitmap(std::uint32_t w, std::uint32_t h,
                                                    const std::vector<Pixel>& pixels) {
  auto b = os::graphics::Bitmap::create(w, h, os::graphics::PixelFormat::straightRGBA());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    for (int k = 0; k < 4; ++k) b->mutableData()[i * 4 + k] = pixels[i][k];
  }
  return b;
}

// Encoded through ImageDestination: "public.jpeg", "com.compuserve.gif" ...
inline os::Data encoded(const char* type, const std::vector<os::graphics::BitmapPtr>& images,
                        const std::vector<double>& delays = {}, long loopCount = -1,
                        os::Value imageProps = {}) {
  auto d = os::graphics::ImageDestination::createWithData(type, images.size());
  if (loopCount >= 0) {
    d->setProperties(
        os::Value::dict({{os::graphics::kImagePropertyGIFDictionary,
                          os::Value::dict({{os::graphics::kImagePropertyGIFLoopCount,
                                            os::Value(static_cast<std::int64_t>(loopCount))}})}}));
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    os::Value props = imageProps;
    if (i < delays.size()) {
      props = os::Value::dict(
          {{os::graphics::kImagePropertyGIFDictionary,
            os::Value::dict({{os::graphics::kImagePropertyGIFDelayTime, os::Value(delays[i])}})}});
    }
    d->addImage(images[i], props);
  }
  return d->finalize() ? d->data() : os::Data();
}

}  // namespace mvfixtures
