// Apple icon files through libicns: one frame per icon size the file holds,
// largest first. Entries stored as PNG are decoded by the PNG decoder
// (with its bounds); others by libicns only when their bytes could hold the
// icon their type declares, run-length coded at best.
extern "C" {
#include <icns.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/graphics/Decoders.h"

namespace os::graphics::detail {

namespace {

// Icon kinds with colour data, largest first.
const icns_type_t kTypes[] = {
    ICNS_1024x1024_32BIT_ARGB_DATA, ICNS_512x512_32BIT_ARGB_DATA, ICNS_256x256_32BIT_ARGB_DATA,
    0x69633037 /* ic07 128x128 */,  ICNS_128X128_32BIT_DATA,      ICNS_48x48_32BIT_DATA,
    ICNS_32x32_32BIT_DATA,          ICNS_16x16_32BIT_DATA,        ICNS_48x48_8BIT_DATA,
    ICNS_32x32_8BIT_DATA,           ICNS_16x16_8BIT_DATA};

std::uint32_t be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The raw bytes of an element of the given type, straight from the file.
bool findElement(const os::Data& d, icns_type_t type, std::size_t* at, std::size_t* size) {
  if (d.size() < 8) return false;
  std::size_t total = std::min<std::size_t>(be32(d.data() + 4), d.size());
  std::size_t pos = 8;
  while (pos + 8 <= total) {
    std::uint32_t t = be32(d.data() + pos), len = be32(d.data() + pos + 4);
    if (len < 8 || len > total - pos) return false;
    if (t == type) {
      *at = pos + 8;
      *size = len - 8;
      return true;
    }
    pos += len;
  }
  return false;
}

// The side of the square icon of a type, and its colour channels.
void iconGeometry(icns_type_t type, std::uint64_t* side, std::uint64_t* channels) {
  switch (type) {
    case ICNS_1024x1024_32BIT_ARGB_DATA:
      *side = 1024, *channels = 4;
      return;
    case ICNS_512x512_32BIT_ARGB_DATA:
      *side = 512, *channels = 4;
      return;
    case ICNS_256x256_32BIT_ARGB_DATA:
      *side = 256, *channels = 4;
      return;
    case 0x69633037:  // ic07
      *side = 128, *channels = 4;
      return;
    case ICNS_128X128_32BIT_DATA:
      *side = 128, *channels = 3;
      return;
    case ICNS_48x48_32BIT_DATA:
    case ICNS_48x48_8BIT_DATA:
      *side = 48, *channels = type == ICNS_48x48_8BIT_DATA ? 1 : 3;
      return;
    case ICNS_32x32_32BIT_DATA:
    case ICNS_32x32_8BIT_DATA:
      *side = 32, *channels = type == ICNS_32x32_8BIT_DATA ? 1 : 3;
      return;
    default:
      *side = 16, *channels = type == ICNS_16x16_8BIT_DATA ? 1 : 3;
      return;
  }
}

// Whether an element of `size` bytes could hold the icon of its type:
// 8-bit icons are stored as they are; the channels of the others are run-
// length coded, two bytes giving at most a run of 130.
bool elementCanHoldIcon(icns_type_t type, std::size_t size) {
  std::uint64_t side = 0, channels = 0;
  iconGeometry(type, &side, &channels);
  const std::uint64_t bytes = side * side * channels;
  return channels == 1 ? size >= bytes : static_cast<std::uint64_t>(size) * 65 >= bytes;
}

class ICNSDecoder : public Decoder {
 public:
  void update(const os::Data& data, bool final) override {
    final_ = final;
    if (!final) return;
    icons_.clear();
    static std::once_flag quiet;
    std::call_once(quiet, [] { icns_set_print_errors(0); });
    for (icns_type_t type : kTypes) {
      std::size_t at = 0, size = 0;
      if (!findElement(data, type, &at, &size)) continue;
      BitmapPtr b;
      if (size >= 8 && std::memcmp(data.data() + at, "\x89PNG\r\n\x1a\n", 8) == 0) {
        b = decodePNGData(data.data() + at, size);
      } else if (size >= 12 && std::memcmp(data.data() + at + 4, "jP  ", 4) == 0) {
        continue;  // JPEG 2000 entries: the other sizes are enough
      } else if (elementCanHoldIcon(type, size)) {
        b = decodeWithLibrary(data, type);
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
    if (i >= icons_.size()) return os::Value();
    return basicProperties(icons_[i]->width(), icons_[i]->height(), 8, true,
                           kImagePropertyColorModelRGB);
  }
  BitmapPtr image(std::size_t i) override { return i < icons_.size() ? icons_[i] : nullptr; }

 private:
  static BitmapPtr decodeWithLibrary(const os::Data& data, icns_type_t type) {
    if (data.size() > (64u << 20)) return nullptr;
    std::vector<icns_byte_t> copy(data.begin(), data.end());
    icns_family_t* family = nullptr;
    if (icns_import_family_data(static_cast<icns_size_t>(copy.size()), copy.data(), &family) != 0 ||
        !family) {
      return nullptr;
    }
    icns_image_t image;
    std::memset(&image, 0, sizeof(image));
    BitmapPtr result;
    if (icns_get_image32_with_mask_from_family(family, type, &image) == 0 && image.imageData &&
        image.imageChannels == 4 && image.imagePixelDepth == 8 &&
        dimensionsAllowed(image.imageWidth, image.imageHeight) &&
        image.imageDataSize >=
            static_cast<icns_uint64_t>(image.imageWidth) * image.imageHeight * 4) {
      std::vector<std::uint8_t> px(
          image.imageData,
          image.imageData + static_cast<std::size_t>(image.imageWidth) * image.imageHeight * 4);
      result = Bitmap::wrap(image.imageWidth, image.imageHeight, PixelFormat::straightRGBA(),
                            image.imageWidth * 4, std::move(px));
    }
    icns_free_image(&image);
    std::free(family);
    return result;
  }

  bool final_ = false;
  std::vector<BitmapPtr> icons_;
};

}  // namespace

std::unique_ptr<Decoder> makeICNSDecoder() { return std::make_unique<ICNSDecoder>(); }

}  // namespace os::graphics::detail
