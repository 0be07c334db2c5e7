// TIFF through libtiff, read from memory once the file is complete (TIFF
// puts its directory anywhere, so a partial file is not decoded). One frame
// per page; pixels come through libtiff's RGBA reader in the stored
// orientation (the Orientation property says how to show them).
//
// Untrusted sizes: a page is taken only when the strip or tile bytes its
// directory points at, counted as far as they lie in the file, could hold
// its pixels at the most its compression expands; a header alone is no
// page. A page past the decoding budget is read a band of strips or tiles
// at a time, each averaged into the reduced picture (RowReducer); one whose
// strips or tiles are themselves past the budget is refused.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

constexpr std::size_t kMaxPages = 1024;
// Decoded pixel data up to this size is read whatever the bytes present.
constexpr std::uint64_t kFreeStripBytes = 64u << 10;

// The most bytes of pixel data one byte of a compression gives; 0 where
// no ratio is known, and a row takes at least a bit.
std::uint64_t maxStripExpansion(unsigned compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;  // a run of 128 bytes in 2
    case COMPRESSION_LZW:
      return 4096;  // a code of 9 bits or more stands for at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
      return 512;  // a block of 64 samples takes at least a bit
    default:
      return 0;
  }
}

// Whether the strips or tiles of the current directory, as far as they lie
// in the file, could hold a picture of h rows.
bool stripsCanHoldPicture(TIFF* tif, std::uint64_t fileSize, std::uint32_t h) {
  const std::uint32_t striles = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint64_t present = 0;
  for (std::uint32_t i = 0; i < striles; ++i) {
    int err = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
    if (err) return false;
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(tif, i, &err);
    if (err) return false;
    if (offset < fileSize) present += std::min(count, fileSize - offset);
  }
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, spp = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  const std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
  const std::uint64_t ratio = maxStripExpansion(compression);
  if (ratio == 0) return present * 8 >= static_cast<std::uint64_t>(h) * planes;
  const std::uint64_t raw = TIFFScanlineSize64(tif) * h * planes;
  return raw <= present * ratio + kFreeStripBytes;
}

struct MemFile {
  const os::Data* data;
  toff_t pos = 0;
};

tsize_t readProc(thandle_t h, tdata_t buf, tsize_t size) {
  auto* m = static_cast<MemFile*>(h);
  if (size < 0) return 0;
  toff_t avail = m->data->size() > m->pos ? m->data->size() - m->pos : 0;
  toff_t n = std::min<toff_t>(avail, static_cast<toff_t>(size));
  std::memcpy(buf, m->data->data() + m->pos, n);
  m->pos += n;
  return static_cast<tsize_t>(n);
}
tsize_t writeProc(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t seekProc(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data->size() : 0;
  m->pos = base + off;
  return m->pos;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<MemFile*>(h)->data->size(); }
int mapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void unmapProc(thandle_t, tdata_t, toff_t) {}
int quietError(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Page {
  std::size_t width = 0, height = 0;
  int orientation = 1;
  bool hasAlpha = false;
  int bitsPerSample = 8;
  int photometric = PHOTOMETRIC_RGB;
};

class TIFFDecoder : public Decoder {
 public:
  void update(const os::Data& data, bool final) override {
    data_ = &data;
    final_ = final;
    if (final) open();
  }
  std::size_t frameCount() override { return pages_.size(); }
  ImageSourceStatus status() override {
    if (!final_) return ImageSourceStatus::Incomplete;
    return pages_.empty() ? ImageSourceStatus::InvalidData : ImageSourceStatus::Complete;
  }
  os::Value frameProperties(std::size_t i) override {
    if (i >= pages_.size()) return os::Value();
    const Page& p = pages_[i];
    const char* model =
        p.photometric == PHOTOMETRIC_MINISBLACK || p.photometric == PHOTOMETRIC_MINISWHITE
            ? kImagePropertyColorModelGray
        : p.photometric == PHOTOMETRIC_SEPARATED ? kImagePropertyColorModelCMYK
                                                 : kImagePropertyColorModelRGB;
    return basicProperties(
        p.width, p.height, p.bitsPerSample, p.hasAlpha, model,
        {{kImagePropertyOrientation, os::Value(p.orientation)},
         {kImagePropertyTIFFDictionary,
          os::Value::dict({{kImagePropertyTIFFOrientation, os::Value(p.orientation)}})}});
  }
  BitmapPtr image(std::size_t i) override {
    if (i >= pages_.size()) return nullptr;
    MemFile mf{data_, 0};
    TIFF* tif = openTIFF(&mf);
    if (!tif) return nullptr;
    BitmapPtr result;
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(i))) {
      const Page& p = pages_[i];
      char emsg[1024] = "";
      TIFFRGBAImage img;
      if (TIFFRGBAImageOK(tif, emsg) && TIFFRGBAImageBegin(&img, tif, 0, emsg)) {
        img.req_orientation = img.orientation;  // keep the stored order
        const PixelFormat format =
            p.hasAlpha ? PixelFormat::premultipliedRGBA() : PixelFormat::opaqueRGBX();
        if (decodedSize(p.width, p.height).halvings > 0) {
          result = reduced(tif, img, p, format);
        } else if (auto b = Bitmap::create(p.width, p.height, format)) {
          // RGBA words in memory order R, G, B, A on a little-endian host.
          int ok =
              TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(b->mutableData()),
                               static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height));
          if (ok) result = b;
        }
        TIFFRGBAImageEnd(&img);
      }
    }
    TIFFClose(tif);
    return result;
  }

 private:
  TIFF* openTIFF(MemFile* mf) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, 512 << 20);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, quietError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, quietError, nullptr);
    TIFF* tif = TIFFClientOpenExt("memory", "rm", mf, readProc, writeProc, seekProc, closeProc,
                                  sizeProc, mapProc, unmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return tif;
  }

  void open() {
    pages_.clear();
    MemFile mf{data_, 0};
    TIFF* tif = openTIFF(&mf);
    if (!tif) return;
    do {
      uint32_t w = 0, h = 0;
      uint16_t orientation = ORIENTATION_TOPLEFT, extra = 0, bps = 8, spp = 1, photo = 0;
      uint16_t* extraTypes = nullptr;
      TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
      if (!dimensionsAllowed(w, h) || !stripsCanHoldPicture(tif, data_->size(), h)) break;
      TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
      TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
      TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
      TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo);
      TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
      Page p;
      p.width = w;
      p.height = h;
      p.orientation = (orientation >= 1 && orientation <= 8) ? orientation : 1;
      p.hasAlpha = extra > 0;
      p.bitsPerSample = bps;
      p.photometric = photo;
      pages_.push_back(p);
    } while (pages_.size() < kMaxPages && TIFFReadDirectory(tif));
    TIFFClose(tif);
  }

  // A page past the decoding budget, read a band of strips or tiles at a
  // time and averaged; nullptr when a band is past the budget itself.
  static BitmapPtr reduced(TIFF* tif, TIFFRGBAImage& img, const Page& p,
                           const PixelFormat& format) {
    uint32_t band = 0;
    if (TIFFIsTiled(tif)) {
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    } else {
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    }
    band = static_cast<uint32_t>(std::min<std::size_t>(band, p.height));
    if (band == 0 || p.width * band > kMaxDecodedPixels) return nullptr;
    RowReducer reducer(p.width, p.height, format);
    if (!reducer.picture()) return nullptr;
    std::vector<std::uint8_t> rows(p.width * band * 4);
    for (std::size_t y = 0; y < p.height; y += band) {
      const auto n = static_cast<uint32_t>(std::min<std::size_t>(band, p.height - y));
      img.row_offset = static_cast<int>(y);
      img.col_offset = 0;
      if (!TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(rows.data()),
                            static_cast<uint32_t>(p.width), n)) {
        return nullptr;
      }
      for (uint32_t r = 0; r < n; ++r) reducer.addRow(y + r, rows.data() + r * p.width * 4);
    }
    reducer.flush();
    return reducer.picture();
  }

  const os::Data* data_ = nullptr;
  bool final_ = false;
  std::vector<Page> pages_;
};

}  // namespace

std::unique_ptr<Decoder> makeTIFFDecoder() { return std::make_unique<TIFFDecoder>(); }

}  // namespace os::graphics::detail
