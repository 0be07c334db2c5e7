// BMP and ICO, decoded here: Windows bitmaps (core, info and V4/V5 headers;
// 1, 4, 8, 16, 24 and 32 bits; uncompressed, bit fields, RLE4 and RLE8;
// bottom-up or top-down) and icon files whose entries are bitmaps (with
// their AND mask) or PNG files. Both are decoded once complete.
//
// A bitmap past the decoding budget is decoded a row at a time and averaged
// into the reduced picture (RowReducer); one that is run-length encoded
// (its runs jump about the picture) or an icon's is refused.
#include <algorithm>
#include <cstring>
#include <optional>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

// Pictures up to this size (in decoded bytes) are set aside whatever the
// data present.
constexpr std::size_t kSmallPictureBytes = 1u << 20;

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct Mask {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  std::uint8_t extract(std::uint32_t v) const {
    if (!mask) return 0;
    std::uint32_t c = (v & mask) >> shift;
    std::uint32_t maxv = (bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(c) * 255 + maxv / 2) / maxv);
  }
  static Mask from(std::uint32_t m) {
    Mask r;
    r.mask = m;
    if (!m) return r;
    while (!((m >> r.shift) & 1)) ++r.shift;
    std::uint32_t s = m >> r.shift;
    while (r.bits < 32 && ((s >> r.bits) & 1)) ++r.bits;
    return r;
  }
};

// Decodes a device-independent bitmap: header at p (size n bytes
// available from p), pixel data at pixelOffset from p (0: right after the
// palette). icon: the height counts the AND mask too. declared receives
// the size the header declares (the picture's is less past the decoding
// budget).
BitmapPtr decodeDIB(const std::uint8_t* p, std::size_t n, std::size_t pixelOffset, bool icon,
                    bool* truncated = nullptr, DecodedSize* declared = nullptr) {
  if (n < 12) return nullptr;
  std::uint32_t headerSize = le32(p);
  if (headerSize < 12 || headerSize > n) return nullptr;
  long long width, height;
  int bitCount;
  std::uint32_t compression = 0, colorsUsed = 0;
  std::size_t paletteEntrySize = 4;
  Mask rm, gm, bm, am;
  bool haveMasks = false;
  if (headerSize == 12) {
    width = le16(p + 4);
    height = static_cast<std::int16_t>(le16(p + 6));
    bitCount = le16(p + 10);
    paletteEntrySize = 3;
  } else {
    if (headerSize < 40) return nullptr;
    width = static_cast<std::int32_t>(le32(p + 4));
    height = static_cast<std::int32_t>(le32(p + 8));
    bitCount = le16(p + 14);
    compression = le32(p + 16);
    colorsUsed = le32(p + 32);
    if (compression == 3 || compression == 6) {
      std::size_t at = headerSize >= 52 ? 40 : headerSize;
      std::size_t need = at + (compression == 6 || headerSize >= 56 ? 16 : 12);
      if (need > n) return nullptr;
      rm = Mask::from(le32(p + at));
      gm = Mask::from(le32(p + at + 4));
      bm = Mask::from(le32(p + at + 8));
      if (compression == 6 || headerSize >= 56) am = Mask::from(le32(p + at + 12));
      haveMasks = true;
    } else if (headerSize >= 56) {
      // V3+/V4/V5 headers may carry an alpha mask for uncompressed data.
      am = Mask::from(le32(p + 52));
    }
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (icon) height /= 2;
  if (width <= 0 || height <= 0 ||
      !dimensionsAllowed(static_cast<std::size_t>(width), static_cast<std::size_t>(height))) {
    return nullptr;
  }
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32) {
    return nullptr;
  }
  if (compression != 0 && compression != 1 && compression != 2 && compression != 3 &&
      compression != 6) {
    return nullptr;
  }
  // Each compression is decoded only for the bit counts it is defined for:
  // RLE8 for 8 bits, RLE4 for 4, bit fields for 16 and 32. The same numbers
  // mean other things elsewhere (3 with 1 bit is OS/2's Huffman coding), and
  // a decoder that reads them as plain rows reports noise as a picture.
  if ((compression == 1 && bitCount != 8) || (compression == 2 && bitCount != 4) ||
      ((compression == 3 || compression == 6) && bitCount != 16 && bitCount != 32)) {
    return nullptr;
  }
  std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);

  // Palette.
  std::vector<std::uint8_t> palette;  // RGB triples
  std::size_t paletteAt =
      headerSize + ((haveMasks && headerSize == 40) ? (compression == 6 ? 16 : 12) : 0);
  std::size_t paletteCount = 0;
  if (bitCount <= 8) {
    paletteCount =
        colorsUsed ? std::min<std::size_t>(colorsUsed, 1u << bitCount) : (1u << bitCount);
    if (paletteAt + paletteCount * paletteEntrySize > n) {
      paletteCount = (n - std::min(n, paletteAt)) / paletteEntrySize;
    }
    for (std::size_t i = 0; i < paletteCount; ++i) {
      const std::uint8_t* e = p + paletteAt + i * paletteEntrySize;
      palette.push_back(e[2]);
      palette.push_back(e[1]);
      palette.push_back(e[0]);
    }
  }
  if (pixelOffset == 0) {
    pixelOffset = paletteAt + (bitCount <= 8 ? paletteCount * paletteEntrySize : 0);
  }
  if (pixelOffset > n) return nullptr;
  const std::uint8_t* px = p + pixelOffset;
  std::size_t avail = n - pixelOffset;
  std::size_t stride = (w * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
  // The pixels must be within reach of the bytes present: a header alone
  // never sets aside a whole picture. Uncompressed data expands at most 32
  // times (1 bit to 4 bytes), so 64 leaves room for files cut short; a run
  // of 255 pixels takes 2 bytes of RLE data.
  const std::size_t expansion = (compression == 1 || compression == 2) ? 512 : 64;
  if (w * h * 4 > std::max(kSmallPictureBytes, avail * expansion)) return nullptr;
  if (declared) *declared = {w, h, 0};

  // Past the decoding budget: each row decoded into rowPixels, then averaged.
  std::optional<RowReducer> reducer;
  std::vector<std::uint8_t> rowPixels;
  std::shared_ptr<Bitmap> out;
  if (decodedSize(w, h).halvings > 0) {
    if (icon || compression == 1 || compression == 2) return nullptr;
    reducer.emplace(w, h, PixelFormat::straightRGBA());
    out = reducer->picture();
    rowPixels.resize(w * 4);
  } else {
    out = Bitmap::create(w, h, PixelFormat::straightRGBA());
  }
  if (!out) return nullptr;
  auto rowOut = [&](std::size_t fileRow) -> std::uint8_t* {
    if (reducer) return rowPixels.data();
    std::size_t y = topDown ? fileRow : h - 1 - fileRow;
    return out->mutableRow(y);
  };
  auto setIndexed = [&](std::uint8_t* dst, std::size_t x, unsigned idx) {
    std::uint8_t* q = dst + x * 4;
    if (idx * 3 + 2 < palette.size()) {
      q[0] = palette[idx * 3];
      q[1] = palette[idx * 3 + 1];
      q[2] = palette[idx * 3 + 2];
    }
    q[3] = 255;
  };

  bool anyAlpha = false;
  if (compression == 1 || compression == 2) {
    // Run-length encoded: pixels not covered stay transparent.
    std::size_t i = 0, x = 0, row = 0;
    bool four = compression == 2;
    while (i + 1 < avail && row < h) {
      unsigned count = px[i], value = px[i + 1];
      i += 2;
      if (count > 0) {
        std::uint8_t* dst = rowOut(row);
        for (unsigned k = 0; k < count && x < w; ++k, ++x) {
          unsigned idx = four ? ((k & 1) ? (value & 0x0F) : (value >> 4)) : value;
          setIndexed(dst, x, idx);
        }
      } else if (value == 0) {
        x = 0;
        ++row;
      } else if (value == 1) {
        break;
      } else if (value == 2) {
        if (i + 1 >= avail) break;
        x += px[i];
        row += px[i + 1];
        i += 2;
      } else {
        unsigned cnt = value;
        std::size_t bytes = four ? (cnt + 1) / 2 : cnt;
        if (i + bytes > avail) break;
        if (row < h) {
          std::uint8_t* dst = rowOut(row);
          for (unsigned k = 0; k < cnt && x < w; ++k, ++x) {
            unsigned idx =
                four ? ((k & 1) ? (px[i + k / 2] & 0x0F) : (px[i + k / 2] >> 4)) : px[i + k];
            setIndexed(dst, x, idx);
          }
        }
        i += (bytes + 1) / 2 * 2;
      }
    }
    anyAlpha = true;  // skipped pixels are transparent
  } else {
    if (!haveMasks) {
      if (bitCount == 16) {
        rm = Mask::from(0x7C00);
        gm = Mask::from(0x03E0);
        bm = Mask::from(0x001F);
      } else if (bitCount == 32) {
        rm = Mask::from(0x00FF0000);
        gm = Mask::from(0x0000FF00);
        bm = Mask::from(0x000000FF);
        if (!am.mask) am = Mask::from(0xFF000000);
      }
    }
    if (reducer && am.mask && (bitCount == 16 || bitCount == 32)) {
      // Whether the alpha channel is used is known only from all the
      // pixels, and the rows are not kept: they are looked at first.
      bool used = false;
      for (std::size_t r = 0; r < h && (r + 1) * stride <= avail && !used; ++r) {
        const std::uint8_t* src = px + r * stride;
        for (std::size_t x = 0; x < w && !used; ++x) {
          used = am.extract(bitCount == 16 ? le16(src + x * 2) : le32(src + x * 4)) != 0;
        }
      }
      if (!used) am = Mask{};
    }
    for (std::size_t row = 0; row < h; ++row) {
      if ((row + 1) * stride > avail) {  // truncated: the rest stays transparent
        if (truncated) *truncated = true;
        anyAlpha = true;
        break;
      }
      const std::uint8_t* src = px + row * stride;
      std::uint8_t* dst = rowOut(row);
      for (std::size_t x = 0; x < w; ++x) {
        std::uint8_t* q = dst + x * 4;
        switch (bitCount) {
          case 1:
            setIndexed(dst, x, (src[x / 8] >> (7 - x % 8)) & 1);
            break;
          case 4:
            setIndexed(dst, x, (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4));
            break;
          case 8:
            setIndexed(dst, x, src[x]);
            break;
          case 24:
            q[0] = src[x * 3 + 2];
            q[1] = src[x * 3 + 1];
            q[2] = src[x * 3];
            q[3] = 255;
            break;
          case 16:
          case 32: {
            std::uint32_t v = bitCount == 16 ? le16(src + x * 2) : le32(src + x * 4);
            q[0] = rm.extract(v);
            q[1] = gm.extract(v);
            q[2] = bm.extract(v);
            if (am.mask) {
              q[3] = am.extract(v);
              if (q[3]) anyAlpha = true;
            } else {
              q[3] = 255;
            }
            break;
          }
        }
      }
      if (reducer) reducer->addRow(topDown ? row : h - 1 - row, dst);
    }
    if (reducer) {
      reducer->flush();
      if (am.mask) anyAlpha = true;
    } else if (am.mask && !anyAlpha) {
      // An alpha channel that is zero everywhere is unused, not transparent.
      for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* r = out->mutableRow(y);
        for (std::size_t x = 0; x < w; ++x) r[x * 4 + 3] = 255;
      }
    } else if (am.mask) {
      anyAlpha = true;
    }
  }
  if (icon && !(bitCount == 32 && anyAlpha)) {
    // The AND mask: one bit per pixel, 1 = transparent.
    std::size_t maskStride = (w + 31) / 32 * 4;
    std::size_t maskAt =
        (compression == 0 || compression == 3 || compression == 6) ? stride * h : 0;
    if (maskAt && maskAt + maskStride * h <= avail) {
      for (std::size_t row = 0; row < h; ++row) {
        const std::uint8_t* m = px + maskAt + row * maskStride;
        std::uint8_t* dst = rowOut(row);
        for (std::size_t x = 0; x < w; ++x) {
          if ((m[x / 8] >> (7 - x % 8)) & 1) {
            std::memset(dst + x * 4, 0, 4);
            anyAlpha = true;
          }
        }
      }
    }
  }
  if (!anyAlpha) return out->convertedTo(PixelFormat::opaqueRGBX());
  return out;
}

os::Value propsFor(const BitmapPtr& b) {
  return basicProperties(b->width(), b->height(), 8, b->format().hasAlpha(),
                         kImagePropertyColorModelRGB);
}

class BMPDecoder : public Decoder {
 public:
  void update(const os::Data& data, bool final) override {
    final_ = final;
    if (!final) return;
    bitmap_.reset();
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') return;
    std::uint32_t offset = le32(data.data() + 10);
    if (offset < 14 + 12 || offset > data.size()) return;
    bitmap_ =
        decodeDIB(data.data() + 14, data.size() - 14, offset - 14, false, &truncated_, &declared_);
  }
  std::size_t frameCount() override { return bitmap_ ? 1 : 0; }
  ImageSourceStatus status() override {
    if (!final_) return ImageSourceStatus::Incomplete;
    if (!bitmap_) return ImageSourceStatus::InvalidData;
    return truncated_ ? ImageSourceStatus::UnexpectedEOF : ImageSourceStatus::Complete;
  }
  os::Value frameProperties(std::size_t i) override {
    if (i != 0 || !bitmap_) return os::Value();
    return basicProperties(declared_.width, declared_.height, 8, bitmap_->format().hasAlpha(),
                           kImagePropertyColorModelRGB);
  }
  BitmapPtr image(std::size_t i) override { return i == 0 ? bitmap_ : nullptr; }

 private:
  bool final_ = false;
  bool truncated_ = false;
  BitmapPtr bitmap_;
  DecodedSize declared_;
};

class ICODecoder : public Decoder {
 public:
  void update(const os::Data& data, bool final) override {
    final_ = final;
    if (!final) return;
    icons_.clear();
    if (data.size() < 6) return;
    unsigned count = le16(data.data() + 4);
    for (unsigned i = 0; i < count && i < 256; ++i) {
      std::size_t e = 6 + static_cast<std::size_t>(i) * 16;
      if (e + 16 > data.size()) break;
      std::uint32_t size = le32(data.data() + e + 8), offset = le32(data.data() + e + 12);
      if (offset >= data.size() || size > data.size() - offset) continue;
      const std::uint8_t* img = data.data() + offset;
      BitmapPtr b;
      if (size >= 8 && std::memcmp(img, "\x89PNG\r\n\x1a\n", 8) == 0) {
        b = decodePNGData(img, size);
      } else {
        b = decodeDIB(img, size, 0, true);
      }
      if (b) icons_.push_back(b);
    }
  }
  std::size_t frameCount() override { return icons_.size(); }
  ImageSourceStatus status() override {
    if (!final_) return ImageSourceStatus::Incomplete;
    return icons_.empty() ? ImageSourceStatus::InvalidData : ImageSourceStatus::Complete;
  }
  os::Value frameProperties(std::size_t i) override {
    return i < icons_.size() ? propsFor(icons_[i]) : os::Value();
  }
  BitmapPtr image(std::size_t i) override { return i < icons_.size() ? icons_[i] : nullptr; }

 private:
  bool final_ = false;
  std::vector<BitmapPtr> icons_;
};

}  // namespace

std::unique_ptr<Decoder> makeBMPDecoder() { return std::make_unique<BMPDecoder>(); }
std::unique_ptr<Decoder> makeICODecoder() { return std::make_unique<ICODecoder>(); }

}  // namespace os::graphics::detail
