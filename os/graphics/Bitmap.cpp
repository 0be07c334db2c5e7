/*
 * Turns pixels of one memory layout into another and builds the bitmaps that hold them. makeLayout
 * reads a PixelFormat into a Layout, a list saying what each component in memory means, and
 * isValid accepts a format exactly when that succeeds. convertPixels then copies rows, takes the
 * 8-bit four-channel path, or goes row by row through straight 16-bit RGBA with readRow and
 * writeRow. The factories check format and size before they allocate, so the other Bitmap methods
 * can rely on a valid format_. drawingCopy keeps one converted picture under a mutex, and
 * invalidateCache drops it when writable pixels are asked for.
 */
#include "os/graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace os::graphics {

std::size_t componentCount(ColorSpace space) {
  switch (space) {
    case ColorSpace::DeviceRGB:
      return 3;
    case ColorSpace::DeviceGray:
      return 1;
    case ColorSpace::DeviceCMYK:
      return 4;
    case ColorSpace::None:
      return 0;
  }
  // Reached only by a value outside the enumeration, which counts as having no components.
  return 0;
}

namespace {

// The values index the ten-entry v arrays in readRow and writeRow. The initializer in readRow puts
// its opaque default at index 3, so kA has to stay fourth.
enum Role : std::uint8_t { kR, kG, kB, kA, kX, kGray, kC, kM, kY, kK };

// A PixelFormat decoded for the row loops. roles lists the components in memory order, and only
// the first n entries count; the rest keep their defaults.
struct Layout {
  int n = 0;  // components per pixel
  int bytesPerComponent = 1;
  bool littleEndian16 = false;
  bool premultiplied = false;
  bool hasAlpha = false;
  Role roles[4] = {kR, kG, kB, kA};
};

bool alphaFirst(BitmapInfo a) {
  return a == kImageAlphaFirst || a == kImageAlphaPremultipliedFirst ||
         a == kImageAlphaNoneSkipFirst;
}
// Skipped components get kX, so a reader never takes them for alpha and a writer fills them with
// full value.
Role alphaRole(BitmapInfo a) {
  return (a == kImageAlphaNoneSkipFirst || a == kImageAlphaNoneSkipLast) ? kX : kA;
}

// Decides which formats exist: each accepted combination sets n and roles, and anything else gives
// nullopt. A layout added here is at once accepted by isValid and the factories, so readRow and
// writeRow must be able to handle it.
std::optional<Layout> makeLayout(const PixelFormat& f) {
  Layout l{};
  BitmapInfo a = f.alphaInfo(), order = f.byteOrder();
  // Bits outside the two masks would be ignored by the code below, so such a format is refused
  // here.
  if ((f.bitmapInfo & ~(kBitmapAlphaInfoMask | kBitmapByteOrderMask)) != 0) return std::nullopt;
  // The mask lets through values up to 31, but only 0 to 7 are defined.
  if (a > kImageAlphaOnly) return std::nullopt;
  l.premultiplied = a == kImageAlphaPremultipliedFirst || a == kImageAlphaPremultipliedLast;
  l.hasAlpha = f.hasAlpha();
  bool reverse = false;
  if (f.bitsPerComponent == 8) {
    l.bytesPerComponent = 1;
    if (f.colorSpace == ColorSpace::DeviceRGB) {
      // The range 1 to 6 covers the forms with a fourth component, real or skipped; it leaves out
      // None (0) and AlphaOnly (7).
      if (f.bitsPerPixel == 32 && a >= 1 && a <= 6) {
        l.n = 4;
        Role ar = alphaRole(a);
        if (alphaFirst(a)) {
          Role r[4] = {ar, kR, kG, kB};
          std::copy(r, r + 4, l.roles);
        } else {
          Role r[4] = {kR, kG, kB, ar};
          std::copy(r, r + 4, l.roles);
        }
        // Little-endian order stores the 32-bit pixel from its last byte: A R G B becomes B G R A
        // in memory.
        if (order == kBitmapByteOrder32Little) {
          reverse = true;
        } else if (order != kBitmapByteOrderDefault && order != kBitmapByteOrder32Big) {
          return std::nullopt;
        }
      } else if (f.bitsPerPixel == 24 && a == kImageAlphaNone && order == kBitmapByteOrderDefault) {
        l.n = 3;
        Role r[3] = {kR, kG, kB};
        std::copy(r, r + 3, l.roles);
      } else {
        return std::nullopt;
      }
    } else if (f.colorSpace == ColorSpace::DeviceGray) {
      if (f.bitsPerPixel == 8 && a == kImageAlphaNone && order == kBitmapByteOrderDefault) {
        l.n = 1;
        l.roles[0] = kGray;
      } else if (f.bitsPerPixel == 16 && a >= 1 && a <= 6) {
        l.n = 2;
        Role ar = alphaRole(a);
        l.roles[0] = alphaFirst(a) ? ar : kGray;
        l.roles[1] = alphaFirst(a) ? kGray : ar;
        // With two 8-bit components a pixel is one 16-bit unit, so the little order swaps grey and
        // alpha.
        if (order == kBitmapByteOrder16Little) {
          reverse = true;
        } else if (order != kBitmapByteOrderDefault && order != kBitmapByteOrder16Big) {
          return std::nullopt;
        }
      } else {
        return std::nullopt;
      }
    } else if (f.colorSpace == ColorSpace::None) {
      if (f.bitsPerPixel != 8 || a != kImageAlphaOnly) return std::nullopt;
      l.n = 1;
      l.roles[0] = kA;
      l.hasAlpha = true;
    } else {  // CMYK
      if (f.bitsPerPixel != 32 || a != kImageAlphaNone || order != kBitmapByteOrderDefault) {
        return std::nullopt;
      }
      l.n = 4;
      Role r[4] = {kC, kM, kY, kK};
      std::copy(r, r + 4, l.roles);
    }
  } else if (f.bitsPerComponent == 16) {
    l.bytesPerComponent = 2;
    if (order == kBitmapByteOrder16Little) {
      // Here the order concerns the two bytes within a component. The components keep their
      // places, so reverse stays false.
      l.littleEndian16 = true;
    } else if (order != kBitmapByteOrderDefault && order != kBitmapByteOrder16Big) {
      return std::nullopt;
    }
    if (f.colorSpace == ColorSpace::DeviceRGB) {
      if (f.bitsPerPixel == 64 && a >= 1 && a <= 6) {
        l.n = 4;
        Role ar = alphaRole(a);
        if (alphaFirst(a)) {
          Role r[4] = {ar, kR, kG, kB};
          std::copy(r, r + 4, l.roles);
        } else {
          Role r[4] = {kR, kG, kB, ar};
          std::copy(r, r + 4, l.roles);
        }
      } else if (f.bitsPerPixel == 48 && a == kImageAlphaNone) {
        l.n = 3;
        Role r[3] = {kR, kG, kB};
        std::copy(r, r + 3, l.roles);
      } else {
        return std::nullopt;
      }
    } else if (f.colorSpace == ColorSpace::DeviceGray) {
      if (f.bitsPerPixel == 16 && a == kImageAlphaNone) {
        l.n = 1;
        l.roles[0] = kGray;
      } else if (f.bitsPerPixel == 32 && a >= 1 && a <= 6) {
        l.n = 2;
        Role ar = alphaRole(a);
        l.roles[0] = alphaFirst(a) ? ar : kGray;
        l.roles[1] = alphaFirst(a) ? kGray : ar;
      } else {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // Only the first n roles are turned round; the unused defaults after them must not move into the
  // pixel.
  if (reverse) std::reverse(l.roles, l.roles + l.n);
  return l;
}

// Straight RGBA, 16 bits per channel.
struct Px {
  std::uint32_t r, g, b, a;
};

// Multiplying by 257 repeats the byte in both halves, so 255 becomes exactly 65535 and 128 becomes
// 32896.
inline std::uint32_t to16(std::uint32_t v8) { return v8 * 257; }
// Rounds to nearest and undoes to16 exactly: 32896 gives (32896 * 255 + 32767) / 65535 = 128.
inline std::uint32_t to8(std::uint32_t v16) { return (v16 * 255 + 32767) / 65535; }

// Decodes w adjacent pixels to straight RGBA. Each component goes into v under its role, so the
// colour step below does not depend on memory order.
void readRow(const Layout& l, const std::uint8_t* src, std::size_t w, Px* out) {
  for (std::size_t x = 0; x < w; ++x) {
    // Colours a layout lacks read as 0, so an alpha-only pixel comes out black with its own alpha.
    std::uint32_t v[10] = {0, 0, 0, 65535, 0, 0, 0, 0, 0, 0};
    bool haveA = false;
    for (int i = 0; i < l.n; ++i) {
      std::uint32_t c;
      if (l.bytesPerComponent == 1) {
        c = to16(*src++);
      } else {
        c = l.littleEndian16 ? (src[0] | (src[1] << 8)) : ((src[0] << 8) | src[1]);
        src += 2;
      }
      v[l.roles[i]] = c;
      if (l.roles[i] == kA) haveA = true;
    }
    Px p;
    // Grey is first in memory, or second when alpha or a skipped byte precedes it.
    if (l.roles[0] == kGray || (l.n == 2 && (l.roles[1] == kGray))) {
      p.r = p.g = p.b = v[kGray];
    } else if (l.roles[0] == kC) {
      // k is the light left by the black ink, and it scales what each other ink lets through. The
      // largest product, 65535 * 65535, still fits in 32 bits.
      std::uint32_t k = 65535 - v[kK];
      p.r = (65535 - v[kC]) * k / 65535;
      p.g = (65535 - v[kM]) * k / 65535;
      p.b = (65535 - v[kY]) * k / 65535;
    } else {
      p.r = v[kR];
      p.g = v[kG];
      p.b = v[kB];
    }
    p.a = haveA ? v[kA] : 65535;
    if (l.premultiplied) {
      // Colour cannot be recovered at zero alpha, and dividing by it must be avoided.
      if (p.a == 0) {
        p.r = p.g = p.b = 0;
      } else if (p.a < 65535) {
        // Premultiplied data may hold a colour larger than its alpha, which would pass full scale,
        // hence the clamp. Half the alpha is added to round to nearest.
        p.r = std::min<std::uint32_t>(65535, (p.r * 65535ull + p.a / 2) / p.a);
        p.g = std::min<std::uint32_t>(65535, (p.g * 65535ull + p.a / 2) / p.a);
        p.b = std::min<std::uint32_t>(65535, (p.b * 65535ull + p.a / 2) / p.a);
      }
    }
    out[x] = p;
  }
}

// Encodes straight RGBA by working out a value for every role and then storing those the layout
// lists, in its order.
void writeRow(const Layout& l, const Px* in, std::size_t w, std::uint8_t* dst) {
  for (std::size_t x = 0; x < w; ++x) {
    Px p = in[x];
    if (l.premultiplied || !l.hasAlpha) {
      // Premultiply; a layout without alpha gets the picture over black.
      p.r = (p.r * p.a + 32767) / 65535;
      p.g = (p.g * p.a + 32767) / 65535;
      p.b = (p.b * p.a + 32767) / 65535;
    }
    std::uint32_t v[10];
    v[kR] = p.r;
    v[kG] = p.g;
    v[kB] = p.b;
    v[kA] = p.a;
    // A skipped component is written at full value, so it reads as opaque if taken for alpha.
    v[kX] = 65535;
    // The weights add up to 65536, so white stays 65535 after the shift, and the largest sum still
    // fits in 32 bits. Pure blue gives 7471, which is 29 in 8 bits.
    v[kGray] = (p.r * 19595u + p.g * 38470u + p.b * 7471u + 32768u) >> 16;
    std::uint32_t mx = std::max({p.r, p.g, p.b});
    // Black ink takes all the darkness the three colours share; the other inks are then measured
    // against the brightest channel, the reverse of the sum in readRow.
    v[kK] = 65535 - mx;
    // Pure black is black ink alone; the division by mx would fail here.
    if (mx == 0) {
      v[kC] = v[kM] = v[kY] = 0;
    } else {
      v[kC] = (mx - p.r) * 65535ull / mx;
      v[kM] = (mx - p.g) * 65535ull / mx;
      v[kY] = (mx - p.b) * 65535ull / mx;
    }
    for (int i = 0; i < l.n; ++i) {
      std::uint32_t c = v[l.roles[i]];
      if (l.bytesPerComponent == 1) {
        *dst++ = static_cast<std::uint8_t>(to8(c));
      } else if (l.littleEndian16) {
        *dst++ = c & 0xFF;
        *dst++ = (c >> 8) & 0xFF;
      } else {
        *dst++ = (c >> 8) & 0xFF;
        *dst++ = c & 0xFF;
      }
    }
  }
}

// Gives the component's position within the pixel, or -1 when the layout has no such role.
int roleIndex(const Layout& l, Role r) {
  for (int i = 0; i < l.n; ++i) {
    if (l.roles[i] == r) return i;
  }
  return -1;
}

// Fast path between 8-bit four-channel RGB layouts.
bool convert8x4(const std::uint8_t* src, std::size_t sbpr, const Layout& sl, std::uint8_t* dst,
                std::size_t dbpr, const Layout& dl, std::size_t w, std::size_t h) {
  // A false return comes before any byte is written, so the caller can go on to the generic path.
  if (sl.n != 4 || dl.n != 4 || sl.bytesPerComponent != 1 || dl.bytesPerComponent != 1) {
    return false;
  }
  // CMYK also has four 8-bit components but no red, and is turned away here.
  if (roleIndex(sl, kR) < 0 || roleIndex(dl, kR) < 0) return false;
  int sr = roleIndex(sl, kR), sg = roleIndex(sl, kG), sb = roleIndex(sl, kB),
      sa = roleIndex(sl, kA);
  int dr = roleIndex(dl, kR), dg = roleIndex(dl, kG), db = roleIndex(dl, kB),
      da = roleIndex(dl, kA), dx = roleIndex(dl, kX);
  // Premultiplied colours going to a layout without alpha need neither step: they already are the
  // picture over black.
  bool unpremul = sl.premultiplied && dl.hasAlpha && !dl.premultiplied;
  bool premul = sa >= 0 && !sl.premultiplied && (dl.premultiplied || !dl.hasAlpha);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* s = src + y * sbpr;
    std::uint8_t* d = dst + y * dbpr;
    for (std::size_t x = 0; x < w; ++x, s += 4, d += 4) {
      unsigned r = s[sr], g = s[sg], b = s[sb], a = sa >= 0 ? s[sa] : 255;
      // At alpha 255 both formulas leave the colours unchanged, so opaque pixels skip the
      // arithmetic.
      if (unpremul && a != 255) {
        if (a == 0) {
          r = g = b = 0;
        } else {
          r = std::min(255u, (r * 255 + a / 2) / a);
          g = std::min(255u, (g * 255 + a / 2) / a);
          b = std::min(255u, (b * 255 + a / 2) / a);
        }
      } else if (premul && a != 255) {
        // Rounds to nearest: 255 at alpha 128 gives (255 * 128 + 127) / 255 = 128.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      d[dr] = static_cast<std::uint8_t>(r);
      d[dg] = static_cast<std::uint8_t>(g);
      d[db] = static_cast<std::uint8_t>(b);
      if (da >= 0) d[da] = static_cast<std::uint8_t>(a);
      if (dx >= 0) d[dx] = 255;
    }
  }
  return true;
}

}  // namespace

// The skip forms answer false although they take up room in the pixel, and so does None.
bool PixelFormat::hasAlpha() const {
  BitmapInfo a = alphaInfo();
  return a == kImageAlphaPremultipliedLast || a == kImageAlphaPremultipliedFirst ||
         a == kImageAlphaLast || a == kImageAlphaFirst || a == kImageAlphaOnly;
}

bool PixelFormat::isPremultiplied() const {
  BitmapInfo a = alphaInfo();
  return a == kImageAlphaPremultipliedLast || a == kImageAlphaPremultipliedFirst;
}

bool PixelFormat::isValid() const { return makeLayout(*this).has_value(); }

bool convertPixels(const std::uint8_t* src, std::size_t sbpr, const PixelFormat& sf,
                   std::uint8_t* dst, std::size_t dbpr, const PixelFormat& df, std::size_t w,
                   std::size_t h) {
  std::optional<Layout> slo = makeLayout(sf), dlo = makeLayout(df);
  if (!slo || !dlo) return false;
  const Layout sl = *slo, dl = *dlo;
  if (sf == df) {
    // Accepted formats use whole bytes per pixel, so the division is exact. Only pixels are
    // copied, and padding in the destination keeps its contents. memcpy requires that the two
    // buffers do not overlap.
    std::size_t rowBytes = w * sf.bitsPerPixel / 8;
    for (std::size_t y = 0; y < h; ++y) std::memcpy(dst + y * dbpr, src + y * sbpr, rowBytes);
    return true;
  }
  if (convert8x4(src, sbpr, sl, dst, dbpr, dl, w, h)) return true;
  // One row of intermediate pixels is reused for the whole picture, so the extra memory grows with
  // the width only.
  std::vector<Px> row(w);
  for (std::size_t y = 0; y < h; ++y) {
    readRow(sl, src + y * sbpr, w, row.data());
    writeRow(dl, row.data(), w, dst + y * dbpr);
  }
  return true;
}

namespace {
std::size_t tightRow(std::size_t width, const PixelFormat& f) {
  return (width * f.bitsPerPixel + 7) / 8;
}
bool sizeAllowed(std::size_t w, std::size_t h) {
  // The sides are tested before the product, which keeps w * h near 2^30 at most, too small to
  // overflow.
  return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide && w * h <= kMaxBitmapPixels;
}
}  // namespace

std::shared_ptr<Bitmap> Bitmap::create(std::size_t width, std::size_t height,
                                       const PixelFormat& format, std::size_t bytesPerRow) {
  if (!format.isValid() || !sizeAllowed(width, height)) return nullptr;
  std::size_t tight = tightRow(width, format);
  if (bytesPerRow == 0) bytesPerRow = tight;
  // Up to 4096 bytes of padding per row are allowed. Three rgb24 pixels need 9 bytes, so 12 is
  // accepted and 8 refused.
  if (bytesPerRow < tight || bytesPerRow > tight + 4096) return nullptr;
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<Bitmap> b(new Bitmap());
  b->width_ = width;
  b->height_ = height;
  b->bytesPerRow_ = bytesPerRow;
  b->format_ = format;
  b->bytes_.assign(bytesPerRow * height, 0);
  // Taken after the vector has its final size; resizing it later would leave data_ pointing at
  // freed memory.
  b->data_ = b->bytes_.data();
  b->size_ = b->bytes_.size();
  return b;
}

std::shared_ptr<Bitmap> Bitmap::createForOverwrite(std::size_t width, std::size_t height,
                                                   const PixelFormat& format) {
  if (!format.isValid() || !sizeAllowed(width, height)) return nullptr;
  std::shared_ptr<Bitmap> b(new Bitmap());
  b->width_ = width;
  b->height_ = height;
  b->bytesPerRow_ = tightRow(width, format);
  b->format_ = format;
  b->size_ = b->bytesPerRow_ * height;
  // The bytes have no defined value until written, so the caller must fill all size_ of them
  // before anything reads the bitmap.
  b->raw_ = std::make_unique_for_overwrite<std::uint8_t[]>(b->size_);
  b->data_ = b->raw_.get();
  return b;
}

std::shared_ptr<Bitmap> Bitmap::wrap(std::size_t width, std::size_t height,
                                     const PixelFormat& format, std::size_t bytesPerRow,
                                     std::vector<std::uint8_t> bytes) {
  if (!format.isValid() || !sizeAllowed(width, height)) return nullptr;
  std::size_t tight = tightRow(width, format);
  if (bytesPerRow == 0) bytesPerRow = tight;
  if (bytesPerRow < tight) return nullptr;
  // The last row may come without its padding: two rgb24 rows of 3 pixels at 12 bytes per row need
  // 12 + 9 = 21 bytes.
  if (bytes.size() < bytesPerRow * (height - 1) + tight) return nullptr;
  std::shared_ptr<Bitmap> b(new Bitmap());
  b->width_ = width;
  b->height_ = height;
  b->bytesPerRow_ = bytesPerRow;
  b->format_ = format;
  b->bytes_ = std::move(bytes);
  // Fills in the missing padding so that every row spans bytesPerRow bytes. Surplus bytes are kept
  // and count in size_.
  if (b->bytes_.size() < bytesPerRow * height) b->bytes_.resize(bytesPerRow * height, 0);
  b->data_ = b->bytes_.data();
  b->size_ = b->bytes_.size();
  return b;
}

std::shared_ptr<Bitmap> Bitmap::convertedTo(const PixelFormat& format,
                                            std::size_t bytesPerRow) const {
  // Tight rows are written whole by the conversion: nothing to zero first.
  auto out = bytesPerRow == 0 || bytesPerRow == tightRow(width_, format)
                 ? createForOverwrite(width_, height_, format)
                 : create(width_, height_, format, bytesPerRow);
  if (!out) return nullptr;
  // When the layouts are equal this copies the rows, so the result has its own pixels in either
  // case.
  if (!convertPixels(data(), bytesPerRow_, format_, out->data_, out->bytesPerRow_, format, width_,
                     height_)) {
    return nullptr;
  }
  return out;
}

std::shared_ptr<Bitmap> Bitmap::cropped(long x, long y, long w, long h) const {
  // Clips the rectangle to the bitmap. With width 4, x = 2 and w = 10 leave columns 2 and 3; with
  // x = -1 and w = 3, columns 0 and 1 remain and the result starts at column 0.
  long x0 = std::max(0L, x), y0 = std::max(0L, y);
  long x1 = std::min(static_cast<long>(width_), x + w);
  long y1 = std::min(static_cast<long>(height_), y + h);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  auto out = create(x1 - x0, y1 - y0, format_);
  if (!out) return nullptr;
  std::size_t bpp = format_.bitsPerPixel / 8;
  for (long r = y0; r < y1; ++r) {
    std::memcpy(out->data_ + (r - y0) * out->bytesPerRow_, row(r) + x0 * bpp, (x1 - x0) * bpp);
  }
  return out;
}

std::shared_ptr<Bitmap> Bitmap::copy() const {
  // bytes() includes the row padding, so the stride carries over unchanged. The cached drawing
  // copy does not.
  return wrap(width_, height_, format_, bytesPerRow_, bytes());
}

void Bitmap::pixelRGBA(std::size_t x, std::size_t y, std::uint8_t rgba[4]) const {
  rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
  // A point outside the bitmap reads as transparent black.
  if (x >= width_ || y >= height_) return;
  std::optional<Layout> l = makeLayout(format_);
  if (!l) return;
  Px p;
  readRow(*l, row(y) + x * (format_.bitsPerPixel / 8), 1, &p);
  rgba[0] = static_cast<std::uint8_t>(to8(p.r));
  rgba[1] = static_cast<std::uint8_t>(to8(p.g));
  rgba[2] = static_cast<std::uint8_t>(to8(p.b));
  rgba[3] = static_cast<std::uint8_t>(to8(p.a));
}

std::shared_ptr<const Bitmap> Bitmap::drawingCopy() const {
  // A bitmap already in a drawing layout, with rows a multiple of four bytes, is its own drawing
  // copy, without locking or copying. shared_from_this needs a shared_ptr owner, which the
  // factories provide.
  if ((format_ == PixelFormat::premultipliedBGRA() || format_ == PixelFormat::opaqueBGRX()) &&
      bytesPerRow_ % 4 == 0) {
    return shared_from_this();
  }
  // Held through the conversion, so threads that ask at the same time wait and share one result.
  // convertedTo does not take this mutex. A null result is not remembered, and the next call tries
  // again.
  std::lock_guard<std::mutex> lock(cacheMutex_);
  if (!drawingCopy_) {
    drawingCopy_ = convertedTo(format_.hasAlpha() ? PixelFormat::premultipliedBGRA()
                                                  : PixelFormat::opaqueBGRX());
  }
  return drawingCopy_;
}

// Runs when a writable pointer is handed out, not when bytes change. After drawingCopy has been
// called, fetch the pointer again before writing, or the cached picture goes stale. Earlier
// holders keep their copy alive through their own shared_ptr.
void Bitmap::invalidateCache() {
  std::lock_guard<std::mutex> lock(cacheMutex_);
  drawingCopy_.reset();
}

}  // namespace os::graphics
