/*
 * Collects images with display durations and turns them into one file, choosing between two
 * writers when encoding starts. A single PNG and the other supported formats go through
 * ImageDestination; two or more images as PNG are assembled here chunk by chunk. The add methods
 * push onto images_ and durations_ together, so one index serves both lists. Encoding reads the
 * lists without changing them, so an encoder can be run again, but file sources are opened at
 * encode time and must still exist then.
 */
#include "platform/image/MVImageEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/base/Log.h"
#include "os/foundation/FileManager.h"
#include "os/graphics/Context.h"
#include "os/graphics/ImageProperties.h"
#include "os/graphics/ImageSource.h"
#include "platform/image/MVAPNGInfo.h"

using namespace os::graphics;

namespace {

// PNG stores its integers most significant byte first, so the bytes are shifted out by hand,
// whatever the host's order: 26 becomes 00 00 00 1A.
void appendBE32(os::Data& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void appendBE16(os::Data& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
// CRC-32 (zlib, from 0) of the bytes from `from` to the end of out.
void appendCRCFrom(os::Data& out, std::size_t from) {
  // Calling crc32 with Z_NULL yields zlib's required starting value. The checksum is computed
  // before appendBE32 grows out, so it never covers itself.
  uLong c = crc32(0L, Z_NULL, 0);
  c = crc32(c, out.data() + from, static_cast<uInt>(out.size() - from));
  appendBE32(out, static_cast<std::uint32_t>(c));
}

// Appends one complete fcTL chunk. The offsets are fixed at zero, so a frame smaller than the
// canvas sits at its top-left corner.
void appendFrameControl(os::Data& out, std::uint32_t sequence, std::uint32_t width,
                        std::uint32_t height, double duration) {
  // The body length: five 4-byte fields, two 2-byte delay parts and two single-byte operations, 20
  // + 4 + 2 = 26. It must change if a field is added or removed.
  appendBE32(out, 26);
  // A PNG checksum covers the chunk type and body but not the length, so the start is noted after
  // the length has been written.
  const std::size_t typeAt = out.size();
  out.insert(out.end(), {'f', 'c', 'T', 'L'});
  appendBE32(out, sequence);
  appendBE32(out, width);
  appendBE32(out, height);
  appendBE32(out, 0);  // x offset
  appendBE32(out, 0);  // y offset
  std::uint16_t num = 0, den = 0;
  MVImageEncoder::delayFraction(duration, &num, &den);
  appendBE16(out, num);
  appendBE16(out, den);
  // Background disposal clears the frame's area once it has been shown, and source blending
  // overwrites pixels, alpha included. Together they keep earlier frames from showing through
  // later transparent ones.
  out.push_back(kMVAPNGDisposeOpBackground);
  out.push_back(kMVAPNGBlendOpSource);
  appendCRCFrom(out, typeAt);
}

// The IHDR width and height of a parsed PNG.
void ihdrSize(const MVAPNGInfo& info, std::uint32_t* w, std::uint32_t* h) {
  *w = info.width;
  *h = info.height;
}

}  // namespace

std::shared_ptr<MVImageEncoder> MVImageEncoder::initWithType(MVImageFormat type) {
  // WebP is tested before the general range check so that it gets its own message instead of the
  // unsupported-type one.
  if (type == MVImageFormatWebP) {
    os::log(
        "[%s: %d] WebP is not available, check the documentation to see how to install WebP "
        "component: https://developers.google.com/speed/webp/",
        "-[MVImageEncoder initWithType:]", __LINE__);
    return nullptr;
  }
  if (type == MVImageFormatUndefined || type > MVImageFormatWebP) {
    os::log("[%s: %d] Unsupported image type:%d", "-[MVImageEncoder initWithType:]", __LINE__,
            static_cast<int>(type));
    return nullptr;
  }
  return std::make_shared<MVImageEncoder>(type);
}

// Does not check the type; that is left to initWithType. The constructor has to be public for
// make_shared to reach it.
MVImageEncoder::MVImageEncoder(MVImageFormat type) : type_(type) {
  const bool lossy = type == MVImageFormatJPEG || type == MVImageFormatJPEG2000;
  lossless = !lossy;
  quality_ = lossy ? 0.9 : 1.0;
}

void MVImageEncoder::setQuality(double quality) {
  // NaN is handled first because its comparisons are all false, so clamp would hand it back
  // unchanged.
  quality_ = std::isnan(quality) ? 0 : std::clamp(quality, 0.0, 1.0);
}

// A rejected image must add to neither list, or later durations would belong to the wrong images.
// Negative durations become 0.
void MVImageEncoder::addImage(const ImagePtr& image, double duration) {
  if (!image || !image->CGImage()) return;
  Source s;
  s.kind = Source::Kind::Image;
  s.image = image;
  images_.push_back(std::move(s));
  durations_.push_back(std::max(duration, 0.0));
}

// Only emptiness is checked here. Data that cannot be decoded shows up at encoding, where the APNG
// writer gives up on the whole file.
void MVImageEncoder::addImageWithData(const os::Data& data, double duration) {
  if (data.empty()) return;
  Source s;
  s.kind = Source::Kind::Data;
  s.data = data;
  images_.push_back(std::move(s));
  durations_.push_back(std::max(duration, 0.0));
}

void MVImageEncoder::addImageWithFile(const std::string& path, double duration) {
  if (path.empty()) return;
  Source s;
  s.kind = Source::Kind::File;
  s.path = path;
  images_.push_back(std::move(s));
  durations_.push_back(std::max(duration, 0.0));
}

// PNG qualifies only with exactly one image; a second one moves the encoder to the APNG writer.
// The range test relies on the enum values from JPEG to GIF being contiguous.
bool MVImageEncoder::_imageIOAvaliable() const {
  if (type_ >= MVImageFormatJPEG && type_ <= MVImageFormatGIF) return !images_.empty();
  return type_ == MVImageFormatPNG && images_.size() == 1;
}

os::Data MVImageEncoder::encode() {
  if (images_.empty()) return {};
  if (_imageIOAvaliable()) return _encodeWithImageIO();
  if (type_ == MVImageFormatWebP) return _encodeWebP();
  if (type_ == MVImageFormatPNG) return _encodeAPNG();
  return {};
}

// The ImageDestination formats are written straight to the path. APNG is built in memory first, so
// a failed encoding leaves the path untouched.
bool MVImageEncoder::encodeToFile(const std::string& path) {
  if (images_.empty() || path.empty()) return false;
  if (_imageIOAvaliable()) return _encodeWithImageIO(path);
  os::Data data = encode();
  if (data.empty()) return false;
  return os::foundation::FileManager::writeData(data, path, true);
}

// ---- ImageIO ----

std::shared_ptr<ImageDestination> MVImageEncoder::_newImageDestination(const std::string* path,
                                                                       std::size_t imageCount) {
  const char* uti = MVImageFormatToUTType(type_);
  if (!uti) return nullptr;
  if (path) return ImageDestination::createWithFile(*path, uti, imageCount);
  return ImageDestination::createWithData(uti, imageCount);
}

// Feeds up to imageCount sources to the destination but does not finalize it; the callers do that
// and judge the result.
void MVImageEncoder::_encodeImageWithDestination(ImageDestination& destination,
                                                 std::size_t imageCount) {
  const bool gif = type_ == MVImageFormatGIF;
  // The loop count belongs to the file as a whole, so it is set on the destination and not with
  // each image.
  if (gif) {
    destination.setProperties(os::Value::dict(
        {{kImagePropertyGIFDictionary,
          os::Value::dict(
              {{kImagePropertyGIFLoopCount, os::Value(static_cast<std::uint64_t>(loopCount))}})}}));
  }
  for (std::size_t i = 0; i < imageCount && i < images_.size(); ++i) {
    os::Value props;
    // A frame of an animated GIF carries its delay; any other image carries the quality. A GIF
    // with one image therefore gets no delay, whatever duration was given.
    if (gif && imageCount > 1) {
      props = os::Value::dict(
          {{kImagePropertyGIFDictionary,
            os::Value::dict({{kImagePropertyGIFDelayTime, os::Value(durations_[i])}})}});
    } else {
      props = os::Value::dict({{kImageDestinationLossyCompressionQuality, os::Value(quality_)}});
    }
    const Source& s = images_[i];
    if (s.kind == Source::Kind::Image) {
      BitmapPtr bitmap = s.image->CGImage();
      // The bitmap alone carries no orientation, so a turned image is redrawn upright before it is
      // added. If the copy fails, the image's own upright bitmap is used.
      if (s.image->imageOrientation() != ImageOrientation::Up) {
        BitmapPtr upright = MVCGImageCopyWithOrientation(
            bitmap, s.image->imageOrientation(), bitmap->bitmapInfo() | bitmap->alphaInfo());
        bitmap = upright ? upright : s.image->uprightBitmap();
      }
      if (bitmap) destination.addImage(bitmap, props);
    } else {
      std::shared_ptr<ImageSource> source = s.kind == Source::Kind::File
                                                ? ImageSource::createWithFile(s.path)
                                                : ImageSource::createWithData(s.data);
      if (!source) continue;
      // Only the first image of a file or data source is taken, even when that source is itself
      // animated.
      destination.addImageFromSource(*source, 0, props);
    }
  }
}

os::Data MVImageEncoder::_encodeWithImageIO() {
  // Formats other than GIF get one image here, so further images that were added are ignored.
  const std::size_t count = type_ == MVImageFormatGIF ? images_.size() : 1;
  auto destination = _newImageDestination(nullptr, count);
  if (!destination) return {};
  _encodeImageWithDestination(*destination, count);
  if (!destination->finalize() || destination->data().empty()) return {};
  return destination->data();
}

bool MVImageEncoder::_encodeWithImageIO(const std::string& path) {
  const std::size_t count = type_ == MVImageFormatGIF ? images_.size() : 1;
  auto destination = _newImageDestination(&path, count);
  if (!destination) return false;
  _encodeImageWithDestination(*destination, count);
  return destination->finalize();
}

// ---- APNG ----

BitmapPtr MVImageEncoder::_newCGImageFromIndex(std::size_t index, bool decoded) {
  // Returns null for a bad index or an unreadable source. A turned image comes back as an upright
  // copy whether or not decoded is set.
  if (index >= images_.size()) return nullptr;
  const Source& s = images_[index];
  ImagePtr image;
  switch (s.kind) {
    case Source::Kind::Image:
      image = s.image;
      break;
    case Source::Kind::File:
      image = Image::imageWithContentsOfFile(s.path);
      break;
    case Source::Kind::Data:
      image = Image::imageWithData(s.data);
      break;
  }
  if (!image || !image->CGImage()) return nullptr;
  BitmapPtr bitmap = image->CGImage();
  if (image->imageOrientation() != ImageOrientation::Up) {
    return MVCGImageCopyWithOrientation(bitmap, image->imageOrientation(),
                                        kMVDisplayBitmapInfoAlpha);
  }
  return decoded ? MVDecodedCGImageCopy(bitmap, true) : bitmap;
}

// Works in three passes: load the pictures and find the canvas, redraw and encode each as a PNG of
// its own, then splice those PNGs into one file. Any picture that fails ends the whole encoding
// with empty data, so frames are never silently dropped.
os::Data MVImageEncoder::_encodeAPNG() {
  const std::size_t n = images_.size();
  std::vector<BitmapPtr> pictures;
  pictures.reserve(n);
  std::size_t canvasW = 0, canvasH = 0;
  for (std::size_t i = 0; i < n; ++i) {
    BitmapPtr picture = _newCGImageFromIndex(i, true);
    if (!picture || picture->width() == 0 || picture->height() == 0) return {};
    // Width and height are maximised separately, so 10x10 and 20x5 pictures give a 20x10 canvas
    // that matches neither.
    canvasW = std::max(canvasW, picture->width());
    canvasH = std::max(canvasH, picture->height());
    pictures.push_back(std::move(picture));
  }
  // Checked before the canvas-sized bitmap is allocated, since two modest pictures can combine
  // into a much larger canvas.
  if (!MVImageCoderPixelsAllowed(canvasW, canvasH)) return {};
  // Every frame's data goes under the first frame's header, so every frame
  // is drawn in one layout, with alpha, before it is encoded: the first at
  // the top-left of the whole canvas, the others at their own size.
  std::vector<os::Data> pngs;
  pngs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const BitmapPtr& picture = pictures[i];
    // Frame 0 doubles as the default image, and its IHDR becomes the file's, so it must have the
    // canvas size.
    const std::size_t w = i == 0 ? canvasW : picture->width();
    const std::size_t h = i == 0 ? canvasH : picture->height();
    auto canvas =
        Context::createBitmap(w, h, 8, 0, MVDeviceRGBColorSpace(), kMVDisplayBitmapInfoAlpha);
    if (!canvas) return {};
    const double ph = static_cast<double>(picture->height());
    // The context's y axis runs upwards, so the top-left corner is reached by lifting the picture:
    // one 4 high on a canvas 10 high is drawn at y = 6.
    canvas->drawImage(
        Rect(0, static_cast<double>(h) - ph, static_cast<double>(picture->width()), ph), picture);
    BitmapPtr drawn = canvas->makeImage();
    if (!drawn) return {};
    os::Data png = MVCGImageToData(drawn, MVImageFormatPNG, 1);
    if (png.empty()) return {};
    pngs.push_back(std::move(png));
  }

  MVAPNGInfoPtr first(MVAPNGParse(pngs[0].data(), pngs[0].size()));
  if (!first) return {};
  os::Data out(kMVAPNGSignature, kMVAPNGSignature + 8);
  // One counter numbers fcTL and fdAT chunks alike, in file order. Two frames with one IDAT each
  // use 0 for the first fcTL, 1 for the second and 2 for the fdAT.
  std::uint32_t sequence = 0;
  bool wroteControl = false, wroteFrames = false, inIDAT = false;
  const std::uint8_t* firstBytes = pngs[0].data();

  // Frame 0's chunks are copied as they stand, and the animation chunks are slipped in at two
  // points along the way.
  for (const MVAPNGChunk& chunk : first->chunks) {
    if (chunk.fourcc == kMVAPNGChunkIDAT && !wroteControl) {
      // acTL, then frame 0's fcTL, in front of the first IDAT.
      appendBE32(out, 8);
      const std::size_t typeAt = out.size();
      out.insert(out.end(), {'a', 'c', 'T', 'L'});
      appendBE32(out, static_cast<std::uint32_t>(n));
      appendBE32(out, static_cast<std::uint32_t>(loopCount));
      appendCRCFrom(out, typeAt);
      std::uint32_t w = 0, h = 0;
      ihdrSize(*first, &w, &h);
      appendFrameControl(out, sequence++, w, h, durations_[0]);
      wroteControl = true;
    }
    // The first chunk after the IDAT run, IEND at the latest, triggers the remaining frames. They
    // have to be in place before that chunk is copied, as nothing may follow IEND.
    if (chunk.fourcc != kMVAPNGChunkIDAT && inIDAT && !wroteFrames && n >= 2) {
      // The further frames, after the IDAT run.
      for (std::size_t i = 1; i < n; ++i) {
        MVAPNGInfoPtr info(MVAPNGParse(pngs[i].data(), pngs[i].size()));
        if (!info) return {};
        std::uint32_t w = 0, h = 0;
        ihdrSize(*info, &w, &h);
        appendFrameControl(out, sequence++, w, h, durations_[i]);
        const std::uint8_t* bytes = pngs[i].data();
        for (const MVAPNGChunk& c : info->chunks) {
          // Only pixel data is taken from the later PNGs; their header and other chunks are
          // dropped, and frame 0's header describes them all.
          if (c.fourcc != kMVAPNGChunkIDAT) continue;
          // An fdAT body is the IDAT body with a 4-byte sequence number in front, hence the longer
          // length and a checksum computed afresh.
          appendBE32(out, c.length + 4);
          const std::size_t typeAt = out.size();
          out.insert(out.end(), {'f', 'd', 'A', 'T'});
          appendBE32(out, sequence++);
          // Skips the 4-byte length and 4-byte type to reach the chunk's body.
          const std::uint8_t* body = bytes + c.offset + 8;
          out.insert(out.end(), body, body + c.length);
          appendCRCFrom(out, typeAt);
        }
      }
      wroteFrames = true;
    }
    inIDAT = inIDAT || chunk.fourcc == kMVAPNGChunkIDAT;
    const std::uint8_t* whole = firstBytes + chunk.offset;
    // The 12 extra bytes are the length, type and checksum around the body, so the original
    // checksum stays valid.
    out.insert(out.end(), whole, whole + static_cast<std::size_t>(chunk.length) + 12);
  }
  if (!wroteControl || !wroteFrames) return {};
  return out;
}

// Expands the duration as a continued fraction and keeps the last convergent whose parts both fit
// in 255. For 2.5 it starts at 2/1, the remainder 0.5 inverts to 2, and the next convergent is
// (2*2+1)/(2*1+0) = 5/2. Durations from 255 up become 255/1, and those at or below 1/255,
// including 0, negatives and NaN, become 1/255.
void MVImageEncoder::delayFraction(double duration, std::uint16_t* numerator,
                                   std::uint16_t* denominator) {
  std::uint32_t num = 0, den = 0;
  double d = std::isnan(duration) ? 0 : duration;
  if (d >= 255) {
    num = 255;
    den = 1;
  } else if (d <= 1.0 / 255) {
    num = 1;
    den = 255;
  } else {
    // Continued fraction; convergents p/q from the seeds 0/1 and 1/0.
    double a = std::floor(d);
    std::uint64_t p = static_cast<std::uint64_t>(a), q = 1;
    std::uint64_t pPrev = 1, qPrev = 0;
    num = static_cast<std::uint32_t>(p);
    den = 1;
    for (int term = 1; term < 8; ++term) {
      // Stops once the remainder is negligible; inverting it would give a huge term made mostly of
      // rounding error, or divide by zero for a whole number.
      if (std::fabs(d - a) < 0.5 / 255) break;
      d = 1 / (d - a);
      a = std::floor(d);
      if (!(a < 1e6)) break;
      const std::uint64_t ai = static_cast<std::uint64_t>(a);
      const std::uint64_t pNext = ai * p + pPrev, qNext = ai * q + qPrev;
      // The convergent that overflows is discarded, leaving num and den at the previous one.
      if (pNext > 255 || qNext > 255) break;
      pPrev = p;
      qPrev = q;
      p = pNext;
      q = qNext;
      num = static_cast<std::uint32_t>(p);
      den = static_cast<std::uint32_t>(q);
    }
  }
  if (num == 0 || den == 0) {
    num = 1;
    den = 100;
  }
  *numerator = static_cast<std::uint16_t>(num);
  *denominator = static_cast<std::uint16_t>(den);
}

// A null image is ignored by addImage, so the encoder stays empty and so does the result.
os::Data MVImageEncoder::encodeImage(const ImagePtr& image, MVImageFormat type, double quality) {
  auto encoder = initWithType(type);
  if (!encoder) return {};
  encoder->setQuality(quality);
  encoder->addImage(image, 0);
  return encoder->encode();
}

os::Data MVImageEncoder::encodeImageWithDecoder(const std::shared_ptr<MVImageDecoder>& decoder,
                                                MVImageFormat type, double quality) {
  if (!decoder || decoder->frameCount() == 0) return {};
  auto encoder = initWithType(type);
  if (!encoder) return {};
  encoder->setQuality(quality);
  for (std::size_t i = 0; i < decoder->frameCount(); ++i) {
    auto frame = decoder->frameAtIndex(i, true);
    // A frame that cannot be decoded is left out along with its duration, so the result can have
    // fewer frames than the decoder. If only one is left, PNG output is a plain PNG.
    if (!frame || !frame->image) continue;
    encoder->addImageWithData(PNGRepresentation(*frame->image), decoder->frameDurationAtIndex(i));
  }
  return encoder->encode();
}
