/*
 * Encodes bitmaps into the bytes of an image file in memory and, when a path is set, saves them
 * there. A destination is created for one of the listed types and a capacity, collects pictures
 * with their properties, and is finalized once; finalize picks the encoder by type. The encoders
 * share a pattern: convert the bitmap to the pixel layout the format needs, produce the file in an
 * os::Data, and report success as a bool. What a failed encoder has produced stays in finalize's
 * local buffer, so data_ is set on success alone.
 */
#include "os/graphics/ImageDestination.h"

#include <gif_lib.h>
extern "C" {
#include <icns.h>
}
// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace os::graphics {

namespace {

// Looks the key up in the nested dictionary when dictKey is given, and directly in v when it is
// null. A value of another kind, such as a string, gives the fallback.
double numberIn(const os::Value& v, const char* dictKey, const char* key, double fallback) {
  os::Value d = dictKey ? v[dictKey] : v;
  os::Value n = d[key];
  return n.isNumber() ? n.doubleValue() : fallback;
}

// ---- PNG ----

void pngWrite(png_structp png, png_bytep bytes, png_size_t n) {
  // Appends, because libpng hands over the file in pieces from front to back. The output is not
  // cleared first, so callers of encodePNG pass an empty one.
  auto* out = static_cast<os::Data*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + n);
}
void pngFlush(png_structp) {}
// libpng requires that its error function does not return. This one drops the message and jumps to
// the setjmp in writePNGRows, which turns the error into a false result.
void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Holds the setjmp in a function of its own. The row vector, the bitmap and the png structures
// belong to encodePNG, so a jump out of libpng skips no destructor here, and encodePNG releases
// them on both paths.
bool writePNGRows(png_structp png, png_infop info, const Bitmap& b, bool alpha,
                  std::vector<png_bytep>& rows, os::Data* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, pngWrite, pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(b.width()), static_cast<png_uint_32>(b.height()),
               8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  return true;
}

bool encodePNG(const Bitmap& src, os::Data* out) {
  bool alpha = src.format().hasAlpha();
  // PNG stores colour that is not multiplied by alpha, hence the straight format. A picture
  // without alpha goes out as three bytes a pixel.
  auto b = src.convertedTo(alpha ? PixelFormat::straightRGBA() : PixelFormat::rgb24());
  if (!b) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(b->height());
  // The pointers lead into b, so b has to outlive the write. The cast is there for libpng's
  // signature; writing does not change the rows.
  for (std::size_t y = 0; y < b->height(); ++y) rows[y] = const_cast<png_bytep>(b->row(y));
  bool ok = writePNGRows(png, info, *b, alpha, rows, out);
  png_destroy_write_struct(&png, &info);
  return ok;
}

// ---- JPEG ----

struct JpegErr {
  // Must stay the first member: jpegErrorExit gets a pointer to pub and casts it to JpegErr to
  // reach the jump buffer, which works because both start at the same address.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// Replaces libjpeg's default handler, which would exit the process. Control comes back at the
// setjmp in compressJPEG, which then returns false.
void jpegErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }
void jpegMessage(j_common_ptr) {}

// A minimal EXIF block (big-endian TIFF) holding only the orientation.
std::vector<std::uint8_t> exifWithOrientation(int orientation) {
  std::vector<std::uint8_t> e = {'E',  'x',
                                 'i',  'f',
                                 0,    0,
                                 'M',  'M',
                                 0,    42,
                                 0,    0,
                                 0,    8,
                                 0,    1,  // one entry
                                 0x01, 0x12,
                                 0,    3,
                                 0,    0,
                                 0,    1,  // Orientation, SHORT, 1
                                 0,    static_cast<std::uint8_t>(orientation),
                                 0,    0,
                                 0,    0,
                                 0,    0};  // no next IFD
  return e;
}

bool compressJPEG(jpeg_compress_struct* c, JpegErr* err, const Bitmap& b, int quality,
                  int orientation, unsigned char** mem, unsigned long* memSize) {
  if (setjmp(err->jump)) return false;
  jpeg_mem_dest(c, mem, memSize);
  c->image_width = static_cast<JDIMENSION>(b.width());
  c->image_height = static_cast<JDIMENSION>(b.height());
  // Four bytes a pixel with the fourth ignored, the layout made by encodeJPEG. The colour space
  // has to be set before jpeg_set_defaults, which chooses the file's colour space from it; the
  // quality comes after, since the defaults would reset it.
  c->input_components = 4;
  c->in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, quality, TRUE);
  jpeg_start_compress(c, TRUE);
  // Orientation 1 is upright, which readers assume without the tag, so no block is written for it.
  // The marker must come after jpeg_start_compress and before the first scanline, or libjpeg
  // raises an error.
  if (orientation >= 2 && orientation <= 8) {
    std::vector<std::uint8_t> exif = exifWithOrientation(orientation);
    jpeg_write_marker(c, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  // jpeg_write_scanlines advances next_scanline, so the library's own counter both picks the row
  // and ends the loop.
  while (c->next_scanline < c->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(b.row(c->next_scanline));
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

bool encodeJPEG(const Bitmap& src, double quality, int orientation, os::Data* out) {
  auto b = src.convertedTo(PixelFormat::opaqueRGBX());
  if (!b) return false;
  jpeg_compress_struct c{};
  JpegErr err{};
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpegErrorExit;
  err.pub.output_message = jpegMessage;
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  // Maps 0..1 to libjpeg's scale of 1..100: 0.756 becomes 76, and 0 becomes 1 because the scale
  // has no 0.
  int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
  bool ok = compressJPEG(&c, &err, *b, q, orientation, &mem, &memSize);
  jpeg_destroy_compress(&c);
  if (ok && mem) out->assign(mem, mem + memSize);
  std::free(mem);
  return ok;
}

// ---- GIF ----

int gifWrite(GifFileType* gif, const GifByteType* bytes, int n) {
  // UserData is the pointer given to EGifOpen. Returning n tells giflib that all bytes were taken;
  // another count would be treated as a failed write.
  auto* out = static_cast<os::Data*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

// A GIF frame ready for writing: a palette and one index byte per canvas pixel, row by row. The
// transparent field is the palette index of clear pixels and keeps its initial value when the
// frame has none.
struct IndexedFrame {
  std::vector<GifColorType> colors;  // up to 256
  std::vector<GifByteType> pixels;
  int transparent = NO_TRANSPARENT_COLOR;
};

// Indexes a picture: exact colours when there are at most 255 of them,
// otherwise a median-cut palette. Pixels with alpha below half are
// transparent.
bool indexFrame(const Bitmap& b, std::size_t cw, std::size_t ch, IndexedFrame* f) {
  auto rgba = b.convertedTo(PixelFormat::straightRGBA());
  if (!rgba) return false;
  std::size_t n = cw * ch;
  std::vector<std::uint8_t> px(n * 4, 0);  // canvas-size, transparent outside the picture
  // Copies the picture into the top-left corner of the canvas, row by row because the widths can
  // differ: with a canvas 4 wide and a picture 2 wide, row 1 starts at byte 16 and gets 8 bytes.
  // The picture must fit in cw by ch, which encodeGIF ensures by taking the maximum over all
  // pictures.
  for (std::size_t y = 0; y < rgba->height(); ++y) {
    std::memcpy(px.data() + y * cw * 4, rgba->row(y), rgba->width() * 4);
  }
  bool anyTransparent = false;
  std::map<std::uint32_t, int> exact;
  bool tooMany = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = px.data() + i * 4;
    if (p[3] < 128) {
      anyTransparent = true;
      continue;
    }
    if (!tooMany) {
      std::uint32_t key = (p[0] << 16) | (p[1] << 8) | p[2];
      // The limit is 255 and not 256 so that a slot is left for a transparent entry. The 256th
      // distinct colour sets tooMany and ends the collecting, but the loop runs on because
      // anyTransparent depends on all pixels.
      if (exact.emplace(key, 0).second && exact.size() > 255) tooMany = true;
    }
  }
  f->pixels.assign(n, 0);
  if (!tooMany) {
    int idx = 0;
    for (auto& kv : exact) {
      // The map is walked in ascending key order, so indexes follow the RGB value: of pure blue
      // (0x0000FF) and pure red (0xFF0000), blue gets 0 and red gets 1.
      kv.second = idx++;
      f->colors.push_back({static_cast<GifByteType>(kv.first >> 16),
                           static_cast<GifByteType>((kv.first >> 8) & 0xFF),
                           static_cast<GifByteType>(kv.first & 0xFF)});
    }
    if (anyTransparent) {
      // idx now equals the number of colours, which makes it the index of the black entry appended
      // next. It is at most 255 and so fits the index byte.
      f->transparent = idx;
      f->colors.push_back({0, 0, 0});
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = px.data() + i * 4;
      if (p[3] < 128) {
        f->pixels[i] = static_cast<GifByteType>(f->transparent);
      } else {
        f->pixels[i] = static_cast<GifByteType>(exact[(p[0] << 16) | (p[1] << 8) | p[2]]);
      }
    }
  } else {
    // GifQuantizeBuffer takes the channels as three separate planes.
    std::vector<GifByteType> r(n), g(n), bl(n);
    for (std::size_t i = 0; i < n; ++i) {
      r[i] = px[i * 4];
      g[i] = px[i * 4 + 1];
      bl[i] = px[i * 4 + 2];
    }
    // Holds one entry back when transparency needs it. The variable is both input and output:
    // first the number of colours wanted, then the number used, which can be smaller, so the map
    // is cut to it afterwards.
    int size = anyTransparent ? 255 : 256;
    std::vector<GifColorType> map(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(cw), static_cast<unsigned>(ch), &size, r.data(),
                          g.data(), bl.data(), f->pixels.data(), map.data()) == GIF_ERROR) {
      return false;
    }
    f->colors.assign(map.begin(), map.begin() + size);
    if (anyTransparent) {
      f->transparent = size;
      f->colors.push_back({0, 0, 0});
      // Clear pixels took part in the quantizing with their stored colour and got ordinary
      // indexes, so these are replaced now.
      for (std::size_t i = 0; i < n; ++i) {
        if (px[i * 4 + 3] < 128) f->pixels[i] = static_cast<GifByteType>(f->transparent);
      }
    }
  }
  // Colour maps hold a power of two entries.
  std::size_t size = 2;
  while (size < f->colors.size()) size *= 2;
  // giflib refuses to make a map of any other size. Five colours grow to 8 entries, and 256 stay
  // as they are; no pixel refers to the black filler.
  f->colors.resize(size, GifColorType{0, 0, 0});
  return true;
}

bool encodeGIF(const std::vector<BitmapPtr>& images, const std::vector<double>& delays,
               int loopCount, os::Data* out) {
  std::size_t cw = 0, ch = 0;
  for (const auto& b : images) {
    cw = std::max(cw, b->width());
    ch = std::max(ch, b->height());
  }
  // Widths and heights are 16-bit fields in a GIF.
  if (cw > 65535 || ch > 65535) return false;
  int err = 0;
  GifFileType* gif = EGifOpen(out, gifWrite, &err);
  if (!gif) return false;
  // Selects GIF89a, which the extension blocks below belong to. It has to come before the screen
  // descriptor, as that call writes the file's signature.
  EGifSetGifVersion(gif, true);
  bool ok =
      EGifPutScreenDesc(gif, static_cast<int>(cw), static_cast<int>(ch), 8, 0, nullptr) == GIF_OK;
  if (ok && loopCount >= 0) {
    const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The count is stored low byte first: 300 (0x012C) gives 0x2C, 0x01. A stored 0 means repeat
    // forever, while a negative loopCount leaves the whole block out.
    GifByteType sub[] = {1, static_cast<GifByteType>(loopCount & 0xFF),
                         static_cast<GifByteType>((loopCount >> 8) & 0xFF)};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof(app), app) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof(sub), sub) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (std::size_t i = 0; ok && i < images.size(); ++i) {
    IndexedFrame f;
    if (!indexFrame(*images[i], cw, ch, &f)) {
      ok = false;
      break;
    }
    GraphicsControlBlock gcb{};
    // Each frame covers the canvas; clearing it afterwards keeps frames
    // with transparency from showing the previous one through.
    gcb.DisposalMode = images.size() > 1 ? DISPOSE_BACKGROUND : DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    // Delays are seconds here and hundredths of a second in the file: 0.1 becomes 10 and 0.004
    // becomes 0. A negative delay counts as 0.
    gcb.DelayTime = static_cast<int>(std::lround(std::max(0.0, delays[i]) * 100));
    gcb.TransparentColor = f.transparent;
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    // The control block applies to the image that follows it, so it has to be written before the
    // image descriptor.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_OK;
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(f.colors.size()), f.colors.data());
    ok = ok && map &&
         EGifPutImageDesc(gif, 0, 0, static_cast<int>(cw), static_cast<int>(ch), false, map) ==
             GIF_OK;
    for (std::size_t y = 0; ok && y < ch; ++y) {
      ok = EGifPutLine(gif, f.pixels.data() + y * cw, static_cast<int>(cw)) == GIF_OK;
    }
    // Runs after a failure too. EGifPutImageDesc has made its own copy of the map, and a null map
    // is accepted here.
    GifFreeMapObject(map);
  }
  // Closing writes the trailer and releases gif, so it is done even when a frame failed. An error
  // at this point fails the whole encoding.
  if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
  return ok;
}

// ---- TIFF ----

struct TiffMem {
  // The caller's output buffer, which plays the part of the file; pos is the one file position
  // that reads, writes and seeks share.
  os::Data* data;
  toff_t pos = 0;
};
tsize_t tRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<TiffMem*>(h);
  // The comparison comes first because the types are unsigned: with pos past the end, the bare
  // difference would wrap to a huge count. A read there returns 0.
  toff_t avail = m->data->size() > m->pos ? m->data->size() - m->pos : 0;
  toff_t k = std::min<toff_t>(avail, static_cast<toff_t>(n));
  std::memcpy(buf, m->data->data() + m->pos, k);
  m->pos += k;
  return static_cast<tsize_t>(k);
}
tsize_t tWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<TiffMem*>(h);
  // Grows the buffer just as far as needed: with 10 bytes, pos 8 and n 4 it becomes 12, and the
  // last two old bytes are overwritten. Plain appending would not do, since libtiff goes back to
  // fill in offsets.
  if (m->pos + n > m->data->size()) m->data->resize(m->pos + n);
  std::memcpy(m->data->data() + m->pos, buf, static_cast<std::size_t>(n));
  m->pos += n;
  return n;
}
toff_t tSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMem*>(h);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->data->size() : 0;
  // A position past the end is accepted without growing the buffer; a later tWrite does that.
  m->pos = base + off;
  return m->pos;
}
int tClose(thandle_t) { return 0; }
toff_t tSize(thandle_t h) { return static_cast<TiffMem*>(h)->data->size(); }
// Returning 0 says that the file cannot be mapped, so libtiff works through the read and seek
// callbacks.
int tMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tUnmap(thandle_t, tdata_t, toff_t) {}
// Returning 1 marks the message as handled, which keeps libtiff from passing it on to the global
// handler that would print it.
int tQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool encodeTIFF(const std::vector<BitmapPtr>& images, const std::vector<int>& orientations,
                os::Data* out) {
  TiffMem mem{out, 0};
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, tQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, tQuiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("memory", "w", &mem, tRead, tWrite, tSeek, tClose, tSize, tMap,
                                tUnmap, opts);
  // The options matter during the open call alone, so they are released whether it worked or not.
  TIFFOpenOptionsFree(opts);
  if (!tif) return false;
  bool ok = true;
  for (std::size_t i = 0; ok && i < images.size(); ++i) {
    bool alpha = images[i]->format().hasAlpha();
    auto b = images[i]->convertedTo(alpha ? PixelFormat::straightRGBA() : PixelFormat::rgb24());
    if (!b) {
      ok = false;
      break;
    }
    // TIFFWriteDirectory ends a page and starts an empty directory, so the tags are set anew for
    // each picture, before its first scanline.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(b->width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(b->height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, alpha ? 4 : 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<uint16_t>(orientations[i]));
    // Comes after the size, sample, layout and compression tags because libtiff works out the
    // default strip size from them.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (alpha) {
      // RGB accounts for three samples, so the fourth has to be declared. Unassociated alpha
      // matches the straight pixels made above.
      uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (images.size() > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(i),
                   static_cast<uint16_t>(images.size()));
    }
    for (std::size_t y = 0; ok && y < b->height(); ++y) {
      ok = TIFFWriteScanline(tif, const_cast<std::uint8_t*>(b->row(y)), static_cast<uint32_t>(y),
                             0) >= 0;
    }
    if (ok) ok = TIFFWriteDirectory(tif) != 0;
  }
  // Closing can still write through the callbacks, so mem and the output buffer have to be alive
  // up to here.
  TIFFClose(tif);
  return ok;
}

// ---- BMP ----

void put16(os::Data& d, unsigned v) {
  // Puts the low byte first, as BMP and ICO need, whatever the byte order of the machine.
  d.push_back(v & 0xFF);
  d.push_back((v >> 8) & 0xFF);
}
void put32(os::Data& d, std::uint32_t v) {
  // 0x12345678 goes out as 78, 56, 34, 12.
  for (int i = 0; i < 4; ++i) d.push_back((v >> (8 * i)) & 0xFF);
}

bool encodeBMP(const Bitmap& src, os::Data* out) {
  bool alpha = src.format().hasAlpha();
  auto b = src.convertedTo(alpha ? PixelFormat::straightRGBA() : PixelFormat::rgb24());
  if (!b) return false;
  std::size_t w = b->width(), h = b->height();
  // The 40-byte header has no field for an alpha mask, so pictures with alpha use the longer one.
  std::size_t headerSize = alpha ? 108 : 40;
  // Rows are padded to a multiple of 4 bytes: a width of 5 without alpha needs 15 bytes and gets
  // (15 + 3) / 4 * 4 = 16. With 4 bytes a pixel no padding arises.
  std::size_t stride = alpha ? w * 4 : (w * 3 + 3) / 4 * 4;
  std::size_t pixelBytes = stride * h;
  std::size_t offset = 14 + headerSize;
  // The file size is a 32-bit field, so a larger picture is refused before the output is touched.
  if (offset + pixelBytes > 0xFFFFFFFFu) return false;
  os::Data& d = *out;
  d.clear();
  d.reserve(offset + pixelBytes);
  d.push_back('B');
  d.push_back('M');
  put32(d, static_cast<std::uint32_t>(offset + pixelBytes));
  put32(d, 0);
  put32(d, static_cast<std::uint32_t>(offset));
  put32(d, static_cast<std::uint32_t>(headerSize));
  put32(d, static_cast<std::uint32_t>(w));
  put32(d, static_cast<std::uint32_t>(h));  // bottom-up
  put16(d, 1);
  put16(d, alpha ? 32 : 24);
  put32(d, alpha ? 3 : 0);  // BI_BITFIELDS / BI_RGB
  put32(d, static_cast<std::uint32_t>(pixelBytes));
  // The unit is pixels per metre: 72 / 0.0254 is about 2834.6, rounded up.
  put32(d, 2835);  // 72 dpi
  put32(d, 2835);
  put32(d, 0);
  put32(d, 0);
  if (alpha) {
    // The masks for red, green, blue and alpha. In a little-endian 32-bit pixel they place blue in
    // the first byte and alpha in the last, the order in which the loop below pushes them.
    put32(d, 0x00FF0000);
    put32(d, 0x0000FF00);
    put32(d, 0x000000FF);
    put32(d, 0xFF000000);
    put32(d, 0x73524742);                      // 'sRGB'
    // Twelve 32-bit fields complete the header: 40 bytes, 16 of masks, 4 of colour space and these
    // 48 make 108.
    for (int i = 0; i < 12; ++i) put32(d, 0);  // endpoints and gamma
  }
  for (std::size_t r = 0; r < h; ++r) {
    // A positive height in the header means that the bottom row comes first: with h = 3 the source
    // rows are 2, 1, 0.
    const std::uint8_t* row = b->row(h - 1 - r);
    std::size_t start = d.size();
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = row + x * (alpha ? 4 : 3);
      d.push_back(p[2]);
      d.push_back(p[1]);
      d.push_back(p[0]);
      if (alpha) d.push_back(p[3]);
    }
    while (d.size() - start < stride) d.push_back(0);
  }
  return true;
}

// ---- JPEG 2000 ----

// The growing output of the JP2 writer; openjpeg seeks back to fill in box
// lengths, so writes land at the position, not always at the end.
struct J2KOut {
  os::Data* data;
  OPJ_SIZE_T pos = 0;
};
OPJ_SIZE_T j2kWrite(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<J2KOut*>(user);
  // Writing inside the existing bytes leaves the size alone; the buffer grows when the write
  // passes its end.
  if (s->pos + n > s->data->size()) s->data->resize(s->pos + n);
  std::memcpy(s->data->data() + s->pos, buf, n);
  s->pos += n;
  return n;
}
OPJ_OFF_T j2kSkip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<J2KOut*>(user);
  // Refuses to move before the start: at position 10 a skip of -12 returns -1, the value openjpeg
  // takes as failure.
  if (n < 0 && static_cast<OPJ_SIZE_T>(-n) > s->pos) return -1;
  s->pos = static_cast<OPJ_SIZE_T>(static_cast<OPJ_OFF_T>(s->pos) + n);
  // Skipped bytes have to exist in the file even if nothing is written there later, so the buffer
  // grows to the new position at once.
  if (s->pos > s->data->size()) s->data->resize(s->pos);
  return n;
}
OPJ_BOOL j2kSeek(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<J2KOut*>(user);
  if (n < 0) return OPJ_FALSE;
  s->pos = static_cast<OPJ_SIZE_T>(n);
  if (s->pos > s->data->size()) s->data->resize(s->pos);
  return OPJ_TRUE;
}
void j2kQuiet(const char*, void*) {}

// A JP2 file. Quality 1 is the reversible (lossless) transform; below it
// the irreversible one at a compression ratio of 2^(8 (1 - quality)):
// about 1.7:1 at 0.9, 4:1 at 0.75, 256:1 at 0.
bool encodeJPEG2000(const Bitmap& src, double quality, os::Data* out) {
  bool alpha = src.format().hasAlpha();
  // The layout is RGBA even for an opaque picture, so pixels are 4 bytes apart in both cases;
  // without alpha the fourth byte is simply not read.
  auto b = src.convertedTo(PixelFormat::straightRGBA());
  if (!b) return false;
  const std::size_t w = b->width(), h = b->height();
  const unsigned numcomps = alpha ? 4 : 3;
  opj_image_cmptparm_t comps[4];
  for (unsigned c = 0; c < numcomps; ++c) {
    // Clearing matters for the fields not set below: zero gives unsigned samples and no offset.
    std::memset(&comps[c], 0, sizeof(comps[c]));
    comps[c].dx = comps[c].dy = 1;
    comps[c].w = static_cast<OPJ_UINT32>(w);
    comps[c].h = static_cast<OPJ_UINT32>(h);
    comps[c].prec = 8;
  }
  opj_image_t* image = opj_image_create(numcomps, comps, OPJ_CLRSPC_SRGB);
  if (!image) return false;
  image->x0 = image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(w);
  image->y1 = static_cast<OPJ_UINT32>(h);
  // Tells the writer that the fourth component is opacity and not a further colour.
  if (alpha) image->comps[3].alpha = 1;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = b->row(y);
    for (std::size_t x = 0; x < w; ++x) {
      // openjpeg keeps a separate plane of integers for each component, so the interleaved bytes
      // are spread out here.
      for (unsigned c = 0; c < numcomps; ++c) image->comps[c].data[y * w + x] = row[x * 4 + c];
    }
  }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  // Every resolution level halves the picture: small pictures get fewer.
  int levels = 1;
  while (levels < 6 && (std::min(w, h) >> levels) >= 1) ++levels;
  // The count includes the full-size picture. A shorter side of 5 gives 3, as 5 >> 2 is 1 but 5 >>
  // 3 is 0; a side of 1 gives 1, and from 32 up the limit of 6 holds.
  params.numresolution = levels;
  params.tcp_numlayers = 1;
  if (quality < 1.0) {
    params.irreversible = 1;
    params.tcp_rates[0] = static_cast<float>(std::pow(2.0, (1.0 - quality) * 8));
  } else {
    params.tcp_rates[0] = 0;  // lossless
  }
  // Makes the encoder allocate its bits by the ratio in tcp_rates.
  params.cp_disto_alloc = 1;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  if (!codec) {
    opj_image_destroy(image);
    return false;
  }
  opj_set_info_handler(codec, j2kQuiet, nullptr);
  opj_set_warning_handler(codec, j2kQuiet, nullptr);
  opj_set_error_handler(codec, j2kQuiet, nullptr);
  J2KOut sink{out, 0};
  opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_FALSE);
  bool ok = stream != nullptr;
  if (ok) {
    // The sink is a local variable, so the stream must be destroyed before this function returns.
    // With a null free function openjpeg leaves the sink alone.
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, j2kWrite);
    opj_stream_set_skip_function(stream, j2kSkip);
    opj_stream_set_seek_function(stream, j2kSeek);
    // openjpeg requires this order, and && stops at the first step that fails. The cleanup below
    // runs in either case.
    ok = opj_setup_encoder(codec, &params, image) && opj_start_compress(codec, image, stream) &&
         opj_encode(codec, stream) && opj_end_compress(codec, stream);
  }
  if (stream) opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok;
}

// ---- ICO ----

// Windows icons with every entry stored as PNG (ICONDIR, one ICONDIRENTRY
// per picture, then the PNG files). The directory stores sides of 1..256
// (256 as 0), so a larger picture cannot be written.
bool encodeICO(const std::vector<BitmapPtr>& images, os::Data* out) {
  if (images.size() > 0xFFFF) return false;
  std::vector<os::Data> pngs;
  for (const BitmapPtr& b : images) {
    if (b->width() == 0 || b->height() == 0 || b->width() > 256 || b->height() > 256) return false;
    os::Data png;
    // All pictures are encoded before the directory is written, because an entry needs the length
    // of its own PNG and of those before it.
    if (!encodePNG(*b, &png)) return false;
    pngs.push_back(std::move(png));
  }
  os::Data& d = *out;
  d.clear();
  put16(d, 0);  // reserved
  put16(d, 1);  // icon
  put16(d, static_cast<unsigned>(images.size()));
  // The first PNG follows the 6-byte header and the 16-byte entries. With two pictures that is 38,
  // and if the first PNG has 500 bytes, the second starts at 538.
  std::size_t offset = 6 + 16 * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (offset + pngs[i].size() > 0xFFFFFFFFu) return false;
    d.push_back(static_cast<std::uint8_t>(images[i]->width() & 0xFF));  // 256 is 0
    d.push_back(static_cast<std::uint8_t>(images[i]->height() & 0xFF));
    d.push_back(0);  // no palette
    d.push_back(0);  // reserved
    put16(d, 1);     // planes
    put16(d, 32);    // bits per pixel
    put32(d, static_cast<std::uint32_t>(pngs[i].size()));
    put32(d, static_cast<std::uint32_t>(offset));
    offset += pngs[i].size();
  }
  // Has to follow the order of the entries, or their offsets would lead to the wrong pictures.
  for (const os::Data& png : pngs) d.insert(d.end(), png.begin(), png.end());
  return true;
}

// ---- ICNS ----

// Apple icon files: one element per picture, each of a square size the
// format holds. 16, 32 and 48 are 24-bit RLE colour with an 8-bit mask
// (libicns); 128, 256, 512 and 1024 are PNG. Any other size, or two
// pictures of one size, cannot be written.
struct ICNSKind {
  std::size_t side;
  icns_type_t data;
  icns_type_t mask;  // ICNS_NULL_MASK: the data is a PNG file
};
// encodeICNS identifies a kind by its address in this table, and the mask column decides between
// the PNG and the RLE path.
const ICNSKind kICNSKinds[] = {
    {16, ICNS_16x16_32BIT_DATA, ICNS_16x16_8BIT_MASK},
    {32, ICNS_32x32_32BIT_DATA, ICNS_32x32_8BIT_MASK},
    {48, ICNS_48x48_32BIT_DATA, ICNS_48x48_8BIT_MASK},
    {128, 0x69633037 /* ic07 */, ICNS_NULL_MASK},
    {256, ICNS_256x256_32BIT_ARGB_DATA, ICNS_NULL_MASK},
    {512, ICNS_512x512_32BIT_ARGB_DATA, ICNS_NULL_MASK},
    {1024, ICNS_1024x1024_32BIT_ARGB_DATA, ICNS_NULL_MASK},
};

// The element (malloc'd, as libicns's own) for a picture, or nullptr.
icns_element_t* icnsPNGElement(icns_type_t type, const Bitmap& b) {
  os::Data png;
  // The limit leaves room for the 8-byte element header within a signed 32-bit size.
  if (!encodePNG(b, &png) || png.size() > 0x7FFFFFF0u) return nullptr;
  std::size_t size = sizeof(icns_type_t) + sizeof(icns_size_t) + png.size();
  // The element type declares the beginning of its data array, so its own size is the lower bound
  // of the allocation.
  auto* e = static_cast<icns_element_t*>(std::malloc(std::max(size, sizeof(icns_element_t))));
  if (!e) return nullptr;
  e->elementType = type;
  // The stored size includes the header: a PNG of 1000 bytes gives 1008.
  e->elementSize = static_cast<icns_size_t>(size);
  std::memcpy(e->elementData, png.data(), png.size());
  return e;
}

// Adds the two elements that make up a small icon. The picture must measure kind.side both ways,
// which encodeICNS has checked. The family is passed by address because adding an element can move
// it to a new block.
bool addICNSRLE(icns_family_t** family, const ICNSKind& kind, const Bitmap& src) {
  auto b = src.convertedTo(PixelFormat::straightRGBA());
  if (!b) return false;
  // The colour and the mask are separate pictures: RGBA and 8-bit alpha.
  icns_image_t image, mask;
  // Zeroed so that icns_free_image at the end finds null pointers when the initialising below
  // stops early.
  std::memset(&image, 0, sizeof(image));
  std::memset(&mask, 0, sizeof(mask));
  const std::size_t side = kind.side;
  // Besides the status, the layout is checked, since the copy below relies on it: side * 4 bytes a
  // row for the colour and side bytes a row for the mask.
  bool ok = icns_init_image_for_type(kind.data, &image) == ICNS_STATUS_OK && image.imageData &&
            image.imageWidth == side && image.imageHeight == side && image.imageChannels == 4 &&
            image.imagePixelDepth == 8 &&
            icns_init_image_for_type(kind.mask, &mask) == ICNS_STATUS_OK && mask.imageData &&
            mask.imageWidth == side && mask.imageHeight == side && mask.imageChannels == 1 &&
            mask.imagePixelDepth == 8;
  if (ok) {
    for (std::size_t y = 0; y < side; ++y) {
      const std::uint8_t* row = b->row(y);
      std::memcpy(image.imageData + y * side * 4, row, side * 4);
      for (std::size_t x = 0; x < side; ++x) mask.imageData[y * side + x] = row[x * 4 + 3];
    }
  }
  icns_element_t* data = nullptr;
  icns_element_t* maskElement = nullptr;
  // The chain stops at the first failure, leaving later pointers null, which free accepts. Both
  // elements are freed after success as well, because the family holds copies of them.
  ok = ok && icns_new_element_from_image(&image, kind.data, &data) == ICNS_STATUS_OK &&
       icns_new_element_from_mask(&mask, kind.mask, &maskElement) == ICNS_STATUS_OK &&
       icns_set_element_in_family(family, data) == ICNS_STATUS_OK &&
       icns_set_element_in_family(family, maskElement) == ICNS_STATUS_OK;
  std::free(data);
  std::free(maskElement);
  icns_free_image(&image);
  icns_free_image(&mask);
  return ok;
}

bool encodeICNS(const std::vector<BitmapPtr>& images, os::Data* out) {
  // The setting is global to libicns, so it is made once per process; call_once also covers
  // several threads arriving together.
  static std::once_flag quiet;
  std::call_once(quiet, [] { icns_set_print_errors(0); });
  std::vector<const ICNSKind*> kinds;
  for (const BitmapPtr& b : images) {
    const ICNSKind* kind = nullptr;
    for (const ICNSKind& k : kICNSKinds) {
      if (b->width() == k.side && b->height() == k.side) kind = &k;
    }
    // Two pictures of one size yield the same table pointer, so comparing pointers finds
    // duplicates. A side outside the table, such as 64, or a picture that is not square leaves
    // kind null. All this is settled before the family is created.
    if (!kind || std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return false;
    kinds.push_back(kind);
  }
  icns_family_t* family = nullptr;
  if (icns_create_family(&family) != ICNS_STATUS_OK || !family) return false;
  bool ok = true;
  for (std::size_t i = 0; ok && i < images.size(); ++i) {
    if (kinds[i]->mask == ICNS_NULL_MASK) {
      icns_element_t* e = icnsPNGElement(kinds[i]->data, *images[i]);
      ok = e && icns_set_element_in_family(&family, e) == ICNS_STATUS_OK;
      // The family has its own copy by now, and a null element from a failed encoding does no harm
      // here.
      std::free(e);
    } else {
      ok = addICNSRLE(&family, *kinds[i], *images[i]);
    }
  }
  icns_size_t size = 0;
  icns_byte_t* bytes = nullptr;
  if (ok) ok = icns_export_family_data(family, &size, &bytes) == ICNS_STATUS_OK && bytes;
  if (ok) out->assign(bytes, bytes + size);
  // The exported bytes and the family come from malloc inside libicns, hence free. A failed step
  // before the export leaves bytes null.
  std::free(bytes);
  std::free(family);
  return ok;
}

bool writeFileAtomically(const std::string& path, const os::Data& data) {
  // The temporary file sits beside the target, so the rename stays within one file system. The
  // process id keeps two processes from sharing a name.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Pushes buffered bytes out now, so that an error such as a full disk shows in the stream
    // state before the old file is replaced.
    f.flush();
    if (!f) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  // The block above has closed the stream. On POSIX systems rename replaces an existing target in
  // one step, so a reader opens either the old content or the new.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool writable(const std::string& type) {
  auto types = ImageDestination::typeIdentifiers();
  return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

// This list decides what createWithData accepts, and finalize needs a branch for each entry: a
// type without one would leave its ok false.
std::vector<std::string> ImageDestination::typeIdentifiers() {
  return {kUTTypePNG, kUTTypeJPEG,     kUTTypeGIF, kUTTypeTIFF,
          kUTTypeBMP, kUTTypeJPEG2000, kUTTypeICO, kUTTypeAppleICNS};
}

std::shared_ptr<ImageDestination> ImageDestination::createWithData(const std::string& type,
                                                                   std::size_t count,
                                                                   const os::Value&) {
  // The count is an upper limit for addImage, not a number that must be reached; finalize asks for
  // at least one picture.
  if (count == 0 || !writable(type)) return nullptr;
  std::shared_ptr<ImageDestination> d(new ImageDestination());
  d->type_ = type;
  d->count_ = count;
  d->fileProperties_ = os::Value::dict();
  return d;
}

std::shared_ptr<ImageDestination> ImageDestination::createWithFile(const std::string& path,
                                                                   const std::string& type,
                                                                   std::size_t count,
                                                                   const os::Value& options) {
  if (path.empty()) return nullptr;
  auto d = createWithData(type, count, options);
  // A path makes finalize write a file in addition to keeping the bytes in data_.
  if (d) d->path_ = path;
  return d;
}

std::shared_ptr<ImageDestination> ImageDestination::createWithURL(const os::URL& url,
                                                                  const std::string& type,
                                                                  std::size_t count,
                                                                  const os::Value& options) {
  if (!url.isFileURL()) return nullptr;
  return createWithFile(url.fileSystemPath(), type, count, options);
}

void ImageDestination::setProperties(const os::Value& properties) {
  if (!properties.isDict()) return;
  // Starts from the properties already set, so several calls add up instead of replacing one
  // another. Anything but a dictionary is ignored.
  os::MutableDict d = os::MutableDict::from(fileProperties_);
  d.addEntries(properties);
  fileProperties_ = d.value().copy();
}

void ImageDestination::addImage(const BitmapPtr& image, const os::Value& properties) {
  // Drops the picture without a report when it is null, when finalize has run, or when the count
  // given at creation is reached.
  if (!image || finalized_ || items_.size() >= count_) return;
  items_.push_back({image, properties});
}

void ImageDestination::addImageFromSource(const ImageSource& source, std::size_t index,
                                          const os::Value& properties) {
  BitmapPtr b = source.createImageAtIndex(index);
  if (!b) return;
  // The source's properties are the base and the caller's entries are added to them, so an
  // orientation or frame delay found in the source reaches finalize.
  os::MutableDict merged = os::MutableDict::from(source.copyPropertiesAtIndex(index));
  if (properties.isDict()) merged.addEntries(properties);
  addImage(b, merged.value().copy());
}

bool ImageDestination::finalize() {
  if (finalized_ || items_.empty()) return false;
  // Set before the encoding, so a failed attempt cannot be repeated and later pictures are refused
  // in that case too.
  finalized_ = true;
  os::Data out;
  bool ok = false;
  const Item& first = items_.front();
  auto orientationOf = [](const os::Value& props) {
    // Values outside 1..8, such as 0 or 9, count as 1, upright.
    int o = static_cast<int>(numberIn(props, nullptr, kImagePropertyOrientation, 1));
    return (o >= 1 && o <= 8) ? o : 1;
  };
  // 0..1; a quality that is not a number counts as absent.
  auto qualityOf = [this](const os::Value& props) {
    // The order is the picture's own quality, then the destination's, then 0.75. A picture with
    // NaN under a destination set to 0.6 gets 0.6, and 1.7 is clamped to 1. NaN has to be replaced
    // first because clamp would let it through.
    double fallback =
        numberIn(fileProperties_, nullptr, kImageDestinationLossyCompressionQuality, 0.75);
    if (std::isnan(fallback)) fallback = 0.75;
    double q = numberIn(props, nullptr, kImageDestinationLossyCompressionQuality, fallback);
    return std::clamp(std::isnan(q) ? fallback : q, 0.0, 1.0);
  };
  if (type_ == kUTTypePNG) {
    // Uses the first picture alone, as the JPEG, BMP and JPEG 2000 branches do; further ones are
    // not written.
    ok = encodePNG(*first.image, &out);
  } else if (type_ == kUTTypeJPEG) {
    ok = encodeJPEG(*first.image, qualityOf(first.properties), orientationOf(first.properties),
                    &out);
  } else if (type_ == kUTTypeGIF) {
    std::vector<BitmapPtr> images;
    std::vector<double> delays;
    for (const Item& it : items_) {
      images.push_back(it.image);
      // The unclamped delay wins when present: 0.02 beside a clamped delay of 0.1 gives 0.02. The
      // fallback of -1 marks it as absent, and a negative value is treated alike.
      double unclamped = numberIn(it.properties, kImagePropertyGIFDictionary,
                                  kImagePropertyGIFUnclampedDelayTime, -1);
      delays.push_back(unclamped >= 0 ? unclamped
                                      : numberIn(it.properties, kImagePropertyGIFDictionary,
                                                 kImagePropertyGIFDelayTime, 0));
    }
    os::Value loop = fileProperties_[kImagePropertyGIFDictionary][kImagePropertyGIFLoopCount];
    // Without a loop count, several frames get 0, which repeats forever, and a single frame gets
    // -1, which writes no loop block. A given count is limited to the 16 bits of its field.
    int loopCount =
        loop.isNumber() ? std::clamp(loop.intValue(), 0, 65535) : (images.size() > 1 ? 0 : -1);
    ok = encodeGIF(images, delays, loopCount, &out);
  } else if (type_ == kUTTypeTIFF) {
    std::vector<BitmapPtr> images;
    std::vector<int> orientations;
    for (const Item& it : items_) {
      images.push_back(it.image);
      orientations.push_back(orientationOf(it.properties));
    }
    ok = encodeTIFF(images, orientations, &out);
  } else if (type_ == kUTTypeBMP) {
    ok = encodeBMP(*first.image, &out);
  } else if (type_ == kUTTypeJPEG2000) {
    ok = encodeJPEG2000(*first.image, qualityOf(first.properties), &out);
  } else if (type_ == kUTTypeICO || type_ == kUTTypeAppleICNS) {
    std::vector<BitmapPtr> images;
    for (const Item& it : items_) images.push_back(it.image);
    ok = type_ == kUTTypeICO ? encodeICO(images, &out) : encodeICNS(images, &out);
  }
  if (!ok || out.empty()) return false;
  // The file is written before data_ is set, so a failed save returns false and leaves no data
  // behind.
  if (!path_.empty() && !writeFileAtomically(path_, out)) return false;
  data_ = std::move(out);
  return true;
}

}  // namespace os::graphics
