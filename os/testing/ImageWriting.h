// Writing PNG and JPEG files into memory with libpng and libjpeg in tests
// and benchmarks of the image readers, with the options a reader has to cope
// with (Adam7 interlacing, progressive scans, arithmetic coding, grey and
// CMYK pixels). Header only; its users link libpng and libjpeg (through
// os_graphics).
#pragma once

#include <png.h>
// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "os/base/Data.h"

namespace os::testing {

// A PNG of w x h 8-bit RGB pixels (rows packed, 3 bytes a pixel), Adam7
// interlaced when asked; with alpha, RGBA pixels (4 bytes a pixel); grey,
// grey pixels (1 byte a pixel, 2 with alpha).
inline os::Data writePNG(std::size_t w, std::size_t h, const std::vector<std::uint8_t>& pixels,
                         bool interlaced, bool alpha = false, bool grey = false) {
  os::Data out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep b, png_size_t n) {
        auto* o = static_cast<os::Data*>(png_get_io_ptr(p));
        o->insert(o->end(), b, b + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               grey ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                    : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB),
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t rowBytes = w * ((grey ? 1 : 3) + (alpha ? 1 : 0));
  std::vector<png_bytep> rows(h);
  for (std::size_t y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(pixels.data() + y * rowBytes);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A JPEG of w x h pixels of `components` bytes each in `space` (RGB unless
// said otherwise); arithmetic: arithmetic entropy coding instead of Huffman.
inline os::Data writeJPEG(std::size_t w, std::size_t h, const std::vector<std::uint8_t>& pixels,
                          bool progressive, int components = 3, J_COLOR_SPACE space = JCS_RGB,
                          int quality = 90, bool arithmetic = false) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  c.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * w * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  os::Data out(mem, mem + size);
  std::free(mem);
  return out;
}

}  // namespace os::testing
