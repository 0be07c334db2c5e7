// TIFF through libtiff, read from memory once the file is complete (TIFF
// puts its directory anywhere, so a partial file is not decoded). One frame
// per page; pixels come through libtiff's RGBA reader in the stored
// orientation (the Orientation property says how to show them).
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

constexpr std::size_t kMaxPages = 1024;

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
        auto b = Bitmap::create(
            p.width, p.height,
            p.hasAlpha ? PixelFormat::premultipliedRGBA() : PixelFormat::opaqueRGBX());
        if (b) {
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
      if (!dimensionsAllowed(w, h)) break;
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

  const os::Data* data_ = nullptr;
  bool final_ = false;
  std::vector<Page> pages_;
};

}  // namespace

std::unique_ptr<Decoder> makeTIFFDecoder() { return std::make_unique<TIFFDecoder>(); }

}  // namespace os::graphics::detail
