/*
 * Turns the bytes of an image file, complete or still arriving, into a list of frame records and
 * renders a frame's picture on request. An update detects the type, fills the records through the
 * system's image source and, for a complete animated PNG, replaces them with records from the
 * chunk table. A request copies one record and either decodes that frame alone or composes it on a
 * canvas kept between calls, so reading frames in order costs one drawing each. lock_ covers the
 * decoder's state, and the public methods take it before they call the underscore methods, which
 * expect it held. The list of records has its own short lock and is replaced as a whole, never
 * edited after it is published.
 */
#include "platform/image/MVImageDecoder.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "os/base/Log.h"
#include "os/graphics/ImageOrientation.h"
#include "os/graphics/ImageProperties.h"
#include "platform/image/UIImage+MVImageCoder.h"

using namespace os::graphics;

namespace {

constexpr std::uint32_t kIHDR = MVAPNGFourCC("IHDR");
constexpr std::uint32_t kfdAT = MVAPNGFourCC("fdAT");
constexpr std::uint8_t kPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// PNG stores its lengths, sizes and checksums with the highest byte first; writing byte by byte
// gives that order on any machine. The caller provides room for 4 bytes.
void putBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// zlib takes the length as a uInt, which can be narrower than size_t, so long input goes in pieces
// of at most 1 GiB with the running value carried from one to the next.
std::uint32_t crc(const std::uint8_t* bytes, std::size_t n) {
  uLong c = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    uInt part = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    c = crc32(c, bytes, part);
    bytes += part;
    n -= part;
  }
  return static_cast<std::uint32_t>(c);
}

// Reads a size from a property and answers 0 for anything unusable: not a number, negative, NaN
// (both comparisons fail) or 1e12 and more. The upper bound also keeps the conversion from double
// within the range of a 64-bit size_t.
std::size_t sizeValue(const os::Value& v) {
  if (!v.isNumber()) return 0;
  double d = v.doubleValue();
  return (d > 0 && d < 1e12) ? static_cast<std::size_t>(d) : 0;
}

os::Value shouldCacheOptions() {
  return os::Value::dict({{kImageSourceShouldCache, os::Value(true)}});
}

// A canvas-layout bitmap context (0x2002), or nullptr past the ceiling.
std::shared_ptr<Context> newCanvas(std::size_t width, std::size_t height) {
  if (!MVImageCoderPixelsAllowed(width, height)) return nullptr;
  return Context::createBitmap(width, height, 8, 0, MVDeviceRGBColorSpace(),
                               kMVDisplayBitmapInfoAlpha);
}

// Straight 8-bit pixels, R G B A (kRedFirst) or B G R A in memory, to
// premultiplied B G R A.
template <bool kRedFirst>
void premultiplyToBGRA(const std::uint8_t* s, std::uint8_t* d, std::size_t count) {
  auto premultiply = [](std::uint32_t c, std::uint32_t a) {
    // For c = 200 and a = 128, t is 25728, t >> 8 is 100 and (25728 + 100) >> 8 is 100, the
    // rounded value of 200 × 128 / 255.
    const std::uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  for (std::size_t i = 0; i < count; ++i, s += 4, d += 4) {
    std::uint32_t v;
    std::memcpy(&v, s, 4);  // little-endian: the first byte lowest, alpha highest
    const std::uint32_t a = v >> 24;
    const std::uint32_t low = premultiply(v & 0xFF, a), g = premultiply(v >> 8 & 0xFF, a),
                        high = premultiply(v >> 16 & 0xFF, a);
    // Only the place of red and blue differs between the two sources. R G B A bytes 200, 100, 50,
    // 128 have red lowest and come out as 25, 50, 100, 128 in memory, which is B G R A.
    const std::uint32_t b = kRedFirst ? high : low, r = kRedFirst ? low : high;
    v = b | g << 8 | r << 16 | a << 24;
    std::memcpy(d, &v, 4);
  }
}

// MVDecodedCGImageCopy(image, true), with the layouts os/graphics's
// decoders give for 8-bit files done here in one tight pass over 32-bit
// words, from the picture straight into a new bitmap: RGBX (opaque) to
// B G R X; straight RGBA, or straight B G R A, to premultiplied B G R A with
// Bitmap::convertedTo's rounding, (c × a + 127) / 255, written as
// (t + (t >> 8)) >> 8 with t = c × a + 128 (equal for every c and a; at
// a = 255 it gives c back, so opaque pixels need no branch). The general
// conversion looks every component's role up per pixel; on a full picture
// that pass cost as much as the JPEG decode itself. A picture already in
// the display layout is itself (MVDecodedCGImageCopy answers it as is);
// other layouts, and rows with padding, take the general way.
BitmapPtr displayCopy(const BitmapPtr& image) {
  // Callers take nullptr as "no converted copy" and go on with the picture they have or with a
  // canvas, so a failure here does not by itself lose the frame.
  if (!image || image->width() == 0 || image->height() == 0) return nullptr;
  enum { RGBX, RGBA, BGRA, Other } from = Other;
  if (image->format() == PixelFormat::opaqueRGBX()) {
    from = RGBX;
  } else if (image->format() == PixelFormat::straightRGBA()) {
    from = RGBA;
  } else if (image->format() == PixelFormat{8, 32, ColorSpace::DeviceRGB,
                                            kImageAlphaFirst | kBitmapByteOrder32Little}) {
    from = BGRA;
  }
  const std::size_t width = image->width(), height = image->height(), rowBytes = width * 4;
  // The loops below run over width × height pixels as one unbroken block, so they can be used only
  // when a row takes exactly width × 4 bytes.
  if (from == Other || image->bytesPerRow() != rowBytes) return MVDecodedCGImageCopy(image, true);
  auto out = Bitmap::createForOverwrite(
      width, height,
      PixelFormat{8, 32, ColorSpace::DeviceRGB,
                  from == RGBX ? kMVDisplayBitmapInfoOpaque : kMVDisplayBitmapInfoAlpha});
  if (!out) return nullptr;
  const std::uint8_t* s = image->data();
  std::uint8_t* d = out->mutableData();
  const std::size_t count = width * height;
  if (from == RGBX) {
    for (std::size_t i = 0; i < count; ++i, s += 4, d += 4) {
      std::uint32_t v;
      std::memcpy(&v, s, 4);  // little-endian: R | G << 8 | B << 16
      // Red and blue change places, green stays, and the unused byte becomes 0xFF. With R = 0x11,
      // G = 0x22 and B = 0x33 the result is 0xFF112233.
      v = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF) | 0xFF000000u;
      std::memcpy(d, &v, 4);
    }
  } else if (from == RGBA) {
    premultiplyToBGRA</*kRedFirst=*/true>(s, d, count);
  } else {
    premultiplyToBGRA</*kRedFirst=*/false>(s, d, count);
  }
  return out;
}

}  // namespace

// Hands over the data as final, so the decoder accepts no further update. A decoder returned from
// here has at least one frame; data that yields none gives nullptr.
std::shared_ptr<MVImageDecoder> MVImageDecoder::decoderWithData(const os::Data& data,
                                                                double scale) {
  auto decoder = std::make_shared<MVImageDecoder>(scale);
  decoder->updateData(data, true);
  if (decoder->frameCount() == 0) return nullptr;
  return decoder;
}

MVImageDecoder::MVImageDecoder() : MVImageDecoder(mainScreenScale()) {}

// The comparison also fails for NaN, so zero, negative and NaN scales all become 1.
MVImageDecoder::MVImageDecoder(double scale) : scale_(scale > 0 ? scale : 1) {}

MVImageDecoder::~MVImageDecoder() = default;

bool MVImageDecoder::updateData(const os::Data& data, bool final) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return _updateData(data, final);
}

// The lock is held for the whole decode because rendering changes the shared canvas. Other calls
// that need lock_ wait until the picture is done.
std::shared_ptr<MVImageFrame> MVImageDecoder::frameAtIndex(std::size_t index,
                                                           bool decodeForDisplay) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return _frameAtIndex(index, decodeForDisplay);
}

// Reads from a snapshot without taking lock_, so a duration can be asked for while another thread
// is decoding a frame. An index past the end gives 0.
double MVImageDecoder::frameDurationAtIndex(std::size_t index) {
  auto frames = framesSnapshot();
  if (!frames || index >= frames->size()) return 0;
  return (*frames)[index]->duration;
}

// The answer comes from the system source. An animated PNG has given that source up in favour of
// its chunk table, so it gets an empty value here, as it does from imageProperties.
os::Value MVImageDecoder::framePropertiesAtIndex(std::size_t index) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!source_) return os::Value();
  return source_->copyPropertiesAtIndex(index);
}

os::Value MVImageDecoder::imageProperties() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!source_) return os::Value();
  return source_->copyProperties();
}

os::Data MVImageDecoder::data() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return *data_;
}
MVImageFormat MVImageDecoder::type() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return type_;
}
std::size_t MVImageDecoder::frameCount() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return frameCount_;
}
std::size_t MVImageDecoder::loopCount() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return loopCount_;
}
std::size_t MVImageDecoder::width() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return width_;
}
std::size_t MVImageDecoder::height() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return height_;
}
bool MVImageDecoder::isFinalized() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return finalized_;
}

// Copies the shared pointer under the lock and nothing more. The caller's list stays alive and
// unchanged even if an update publishes another one meanwhile; nullptr means there are no frames.
std::shared_ptr<const MVImageDecoder::FrameList> MVImageDecoder::framesSnapshot() {
  std::lock_guard<std::mutex> lock(framesLock_);
  return frames_;
}

void MVImageDecoder::publishFrames(std::shared_ptr<const FrameList> frames) {
  std::lock_guard<std::mutex> lock(framesLock_);
  frames_ = std::move(frames);
}

// ---- data and sources ----

bool MVImageDecoder::_updateData(const os::Data& data, bool final) {
  if (finalized_) return false;
  // Each call passes the whole file so far, not just the new piece, so shorter data is refused.
  // Equal length is accepted, which lets a caller repeat the same bytes with final set once the
  // download ends.
  if (data.size() < data_->size()) return false;
  finalized_ = final;
  data_ = std::make_shared<const os::Data>(data);
  MVImageFormat type = MVImageFormatFromData(*data_);
  if (sourceTypeDetected_) {
    if (type_ != type) return false;
    _updateSource();
  } else if (data_->size() > 16) {
    type_ = type;
    sourceTypeDetected_ = true;
    _updateSource();
  }
  return true;
}

// Types without a case of their own, MVImageFormatUndefined included, are left to the system
// source.
void MVImageDecoder::_updateSource() {
  switch (type_) {
    case MVImageFormatWebP:
      _updateSourceWebP();
      break;
    case MVImageFormatPNG:
      _updateSourceAPNG();
      break;
    default:
      _updateSourceImageIO();
      break;
  }
}

// Leaves the decoder with no frames, so decoderWithData answers nullptr for WebP. The message is
// logged once per process, however many such files arrive.
void MVImageDecoder::_updateSourceWebP() {
  static std::once_flag once;
  std::call_once(once, [] {
    os::log(
        "[%s: %d] WebP is not available, check the documentation to see how to install WebP "
        "component: https://developers.google.com/speed/webp/",
        "-[MVImageDecoder _updateSourceWebP]", __LINE__);
  });
  width_ = height_ = loopCount_ = frameCount_ = 0;
  publishFrames(nullptr);
}

// Rebuilds size, orientation and frame records from scratch on each update. The reset comes first
// so that each early return below leaves a consistent state with zero frames.
void MVImageDecoder::_updateSourceImageIO() {
  width_ = height_ = loopCount_ = 0;
  orientation_ = ImageOrientation::Up;
  publishFrames(nullptr);
  frameCount_ = 0;

  // A source begun incrementally is kept and given the grown data again, up to the final call.
  // Data that is complete on the first call skips that and gets a source that shares data_.
  if (source_) {
    source_->updateData(*data_, finalized_);
  } else if (finalized_) {
    source_ = ImageSource::createWithSharedData(data_);
  } else {
    source_ = ImageSource::createIncremental();
    if (source_) source_->updateData(*data_, false);
  }
  if (!source_) return;

  std::size_t count = source_->count();
  if (count == 0) return;
  if (!finalized_) {
    count = 1;  // only the first frame while data arrives
  } else if (type_ == MVImageFormatGIF) {
    os::Value gif = source_->copyProperties()[kImagePropertyGIFDictionary];
    os::Value loop = gif[kImagePropertyGIFLoopCount];
    if (loop.isNumber()) loopCount_ = sizeValue(loop);
  } else if (type_ == MVImageFormatPNG) {
    count = 1;  // the animation comes from the chunk table
  }

  auto frames = std::make_shared<FrameList>();
  frames->reserve(count);
  bool canvasAllowed = true;
  for (std::size_t i = 0; i < count; ++i) {
    auto frame = std::make_shared<_MVImageDecoderFrame>();
    frame->index = i;
    // Pointing a frame at itself means that it needs no earlier frame under it.
    frame->blendFromIndex = i;
    frame->hasAlpha = true;
    frame->isFullSize = true;
    os::Value props = source_->copyPropertiesAtIndex(i);
    // The file's size; the picture the source gives is that size, or less
    // past the decoding budget.
    const std::size_t fileWidth = sizeValue(props[kImagePropertyPixelWidth]);
    const std::size_t fileHeight = sizeValue(props[kImagePropertyPixelHeight]);
    // The record gets the size of the picture the source will deliver, which may be reduced, while
    // the ceiling check below uses the size stated in the file.
    const DecodedSize picture = decodedSize(fileWidth, fileHeight);
    frame->width = picture.width;
    frame->height = picture.height;
    if (type_ == MVImageFormatGIF) {
      os::Value gif = props[kImagePropertyGIFDictionary];
      os::Value delay = gif[kImagePropertyGIFUnclampedDelayTime];
      // The unclamped delay is preferred and the other key is the fallback; a frame with neither
      // gets a duration of 0.
      if (!delay.isNumber()) delay = gif[kImagePropertyGIFDelayTime];
      frame->duration = delay.isNumber() ? delay.doubleValue() : 0;
    }
    if (i == 0 && width_ + height_ == 0) {
      width_ = frame->width;
      height_ = frame->height;
      // A sum of 0 means that the size is not known yet, as can happen while data arrives, so the
      // frame is kept. If just one side is 0, the picture is refused.
      canvasAllowed =
          fileWidth + fileHeight == 0 || MVImageCoderPixelsAllowed(fileWidth, fileHeight);
      os::Value exif = props[kImagePropertyOrientation];
      // Values outside 1..8 (also ones too big for an int) mean Up.
      std::int64_t value = exif.isNumber() ? exif.integerValue() : 0;
      orientation_ = orientationFromEXIF(value >= 1 && value <= 8 ? static_cast<int>(value) : 1);
    }
    frames->push_back(std::move(frame));
  }
  // A canvas past the ceiling gives no frame at all.
  if (!canvasAllowed) frames->clear();
  frameCount_ = frames->size();
  publishFrames(std::move(frames));
}

// Sets the file up as a still PNG first and looks for an animation only once the data is complete.
// Each return before source_ is released leaves that one-frame result in place, which is how an
// ordinary PNG, a failed parse or an animation past the budget still shows a picture.
void MVImageDecoder::_updateSourceAPNG() {
  apngSource_.reset();
  apngDefaultImage_.reset();
  _updateSourceImageIO();
  if (frameCount_ == 0 || !finalized_) return;

  MVAPNGInfoPtr apng(MVAPNGParse(data_->data(), data_->size()));
  if (!apng) return;
  // One frame that is the default image is just the still picture. One frame beside a separate
  // default image goes on, because that frame differs from what the still path shows.
  if (apng->frames.empty() || (apng->frames.size() == 1 && apng->firstFrameIsDefaultImage)) {
    return;  // an ordinary PNG
  }
  if (!animationWithinBudget(apng->frames.size(), apng->width, apng->height) ||
      decodedSize(apng->width, apng->height).halvings > 0) {
    return;  // past the budget of an animation, or a canvas past the decoding budget: its still
             // picture
  }
  // The source has just decoded the default image; when that image is
  // frame 0, whole and at the canvas's size, it is kept as that frame's
  // picture instead of being decoded again from the frame's rebuilt file.
  BitmapPtr defaultImage;
  const MVAPNGFrame& first = apng->frames[0];
  if (apng->firstFrameIsDefaultImage && first.width == apng->width &&
      first.height == apng->height && first.xOffset == 0 && first.yOffset == 0 &&
      source_->status() == ImageSourceStatus::Complete) {
    defaultImage = source_->createImageAtIndex(0, shouldCacheOptions());
    if (defaultImage &&
        (defaultImage->width() != first.width || defaultImage->height() != first.height)) {
      defaultImage.reset();
    }
  }
  // Rendering looks at source_ before apngSource_, so the still source has to go or frames would
  // be taken from it instead of the chunk table.
  source_.reset();
  width_ = apng->width;
  height_ = apng->height;
  if (!MVImageCoderPixelsAllowed(width_, height_)) {
    frameCount_ = 0;
    publishFrames(nullptr);
    return;
  }

  auto frames = std::make_shared<FrameList>();
  frames->reserve(apng->frames.size());
  // last is the first frame that has to be replayed to rebuild the canvas for the frame at hand.
  std::size_t last = 0;
  bool needBlend = false;
  for (std::size_t i = 0; i < apng->frames.size(); ++i) {
    const MVAPNGFrame& rec = apng->frames[i];
    auto frame = std::make_shared<_MVImageDecoderFrame>();
    frame->index = i;
    // A denominator of 0 counts as hundredths of a second: a delay of 5 over 0 lasts 0.05 s.
    const unsigned den = rec.delayDen == 0 ? 100 : rec.delayDen;
    frame->duration = static_cast<double>(rec.delayNum) / den;
    frame->hasAlpha = true;
    frame->width = rec.width;
    frame->height = rec.height;
    frame->offsetX = rec.xOffset;
    // Bottom-left origin; the parser keeps every frame inside the canvas.
    frame->offsetY = height_ - rec.yOffset - rec.height;
    frame->isFullSize =
        rec.width == width_ && rec.height == height_ && rec.xOffset == 0 && rec.yOffset == 0;
    // An operation other than background or previous is treated as none. The cast relies on the
    // two enums using the same numbers.
    frame->dispose =
        (rec.disposeOp == kMVAPNGDisposeOpBackground || rec.disposeOp == kMVAPNGDisposeOpPrevious)
            ? static_cast<MVFrameDispose>(rec.disposeOp)
            : MVImageDisposeNone;
    frame->blend = rec.blendOp == kMVAPNGBlendOpOver ? MVImageBlendOver : MVImageBlendNone;
    // A full-size frame that replaces everything starts afresh, and later frames build on it
    // unless it is undone by its dispose. A full-size frame cleared to background still needs what
    // lies under it, but the next frame starts from an empty canvas. Suppose frame 0 is full and
    // replacing, 1 and 2 are partial, 3 is full, blended over and cleared to background, and 4 is
    // partial: blendFromIndex is 0, 0, 0, 0, 4.
    if (frame->blend == MVImageBlendNone && frame->isFullSize) {
      frame->blendFromIndex = i;
      if (frame->dispose != MVImageDisposePrevious) last = i;
    } else if (frame->dispose == MVImageDisposeBackground && frame->isFullSize) {
      frame->blendFromIndex = last;
      last = i + 1;
    } else {
      frame->blendFromIndex = last;
    }
    // If no frame needs another, rendering skips the canvas altogether and decodes each frame
    // directly.
    if (frame->blendFromIndex != i) needBlend = true;
    frames->push_back(std::move(frame));
  }
  needBlend_ = needBlend;
  loopCount_ = apng->playCount;
  frameCount_ = frames->size();
  apngSource_ = std::move(apng);
  apngDefaultImage_ = std::move(defaultImage);
  blendFrameIndex_ = kNotFound;
  publishFrames(std::move(frames));
}

// ---- one frame's picture ----

BitmapPtr MVImageDecoder::_newImageFromAPNGFrame(std::size_t index) {
  const MVAPNGInfo& info = *apngSource_;
  if (index >= info.frames.size()) return nullptr;
  if (index == 0 && apngDefaultImage_) return apngDefaultImage_;
  const MVAPNGFrame& frame = info.frames[index];
  // Adding in 64 bits keeps the sum of two 32-bit counts from wrapping past the test.
  if (static_cast<std::uint64_t>(frame.chunkIndex) + frame.chunkCount > info.chunks.size()) {
    return nullptr;
  }
  const bool idatFrame = index == 0 && info.firstFrameIsDefaultImage;
  std::uint64_t size = info.sharedChunkSize + frame.chunkSize + 8;
  // Each fdAT chunk loses its 4-byte sequence number when it becomes IDAT, so a chunkSize of 1000
  // spread over 3 chunks takes 988 bytes. The frame that is the default image is already stored as
  // IDAT and keeps its size.
  if (!idatFrame) size -= 4 * static_cast<std::uint64_t>(frame.chunkCount);
  if (size > data_->size() + 8) return nullptr;  // cannot be larger than the file

  os::Data out;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::uint8_t* p = out.data();
  std::memcpy(p, kPNGSignature, 8);
  p += 8;
  const std::uint8_t* file = data_->data();

  auto writeFrameChunks = [&] {
    for (std::uint32_t j = frame.chunkIndex; j < frame.chunkIndex + frame.chunkCount; ++j) {
      // In the file a chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, so it takes
      // length + 12. Chunks other than fdAT are copied whole and their CRC stays valid.
      const MVAPNGChunk& c = info.chunks[j];
      const std::uint8_t* src = file + c.offset;
      if (c.fourcc == kfdAT) {
        // IDAT of length − 4: the sequence number dropped, the CRC redone.
        const std::uint32_t len = c.length - 4;
        putBE32(p, len);
        std::memcpy(p + 4, "IDAT", 4);
        // The source offset of 12 skips length, type and sequence number. A chunk of length 104
        // becomes an IDAT of length 100 and takes 112 bytes.
        std::memcpy(p + 8, src + 12, len);
        // A PNG checksum covers the type and the data but not the length, so it starts at p + 4
        // and can be taken only after both are written.
        putBE32(p + 8 + len, crc(p + 4, static_cast<std::size_t>(len) + 4));
        p += static_cast<std::size_t>(len) + 12;
      } else {
        std::memcpy(p, src, static_cast<std::size_t>(c.length) + 12);
        p += static_cast<std::size_t>(c.length) + 12;
      }
    }
  };

  bool inserted = false;
  for (std::uint32_t shared : info.sharedChunkIndexes) {
    // The frame's data goes in before the first shared chunk at or past insertIndex, so the shared
    // chunks keep their order around it. If there is no such chunk, the data is written after the
    // loop.
    if (!inserted && shared >= info.insertIndex) {
      writeFrameChunks();
      inserted = true;
    }
    const MVAPNGChunk& c = info.chunks[shared];
    if (c.fourcc == kIHDR) {
      // The new IHDR takes 25 bytes: length, type, 13 bytes of data and the CRC, which covers 17
      // of them. Only width and height come from the frame; depth, colour type and the methods are
      // the file's.
      putBE32(p, 13);
      std::memcpy(p + 4, "IHDR", 4);
      putBE32(p + 8, frame.width);
      putBE32(p + 12, frame.height);
      p[16] = info.bitDepth;
      p[17] = info.colorType;
      p[18] = info.compressionMethod;
      p[19] = info.filterMethod;
      p[20] = info.interlaceMethod;
      putBE32(p + 21, crc(p + 4, 17));
      p += 25;
    } else {
      std::memcpy(p, file + c.offset, static_cast<std::size_t>(c.length) + 12);
      p += static_cast<std::size_t>(c.length) + 12;
    }
  }
  if (!inserted) writeFrameChunks();
  out.resize(static_cast<std::size_t>(p - out.data()));

  auto source = ImageSource::createWithData(out);
  if (!source) return nullptr;
  return source->createImageAtIndex(0, shouldCacheOptions());
}

// Gives the frame's own picture, without the frames beneath it. With extendToCanvas it tries to
// place the picture on a canvas-size bitmap in a display layout and sets decoded when that worked;
// otherwise it returns the picture as the source gave it and leaves decoded false.
BitmapPtr MVImageDecoder::_newUnblendedImageAtIndex(std::size_t index, bool extendToCanvas,
                                                    bool* decoded) {
  if (decoded) *decoded = false;
  if (!finalized_ && index > 0) return nullptr;
  auto frames = framesSnapshot();
  if (!frames || index >= frames->size()) return nullptr;
  const _MVImageDecoderFrame& frame = *(*frames)[index];

  if (source_) {
    // The recorded size is tested before any decoding. A record without a size passes here, and
    // the test on the decoded picture below covers it.
    if (frame.width != 0 && frame.height != 0 &&
        !MVImageCoderPixelsAllowed(frame.width, frame.height)) {
      return nullptr;
    }
    BitmapPtr image = source_->createImageAtIndex(index, shouldCacheOptions());
    if (!image) return nullptr;
    if (!MVImageCoderPixelsAllowed(image->width(), image->height())) return nullptr;
    if (extendToCanvas) {
      if (image->width() == width_ && image->height() == height_) {
        BitmapPtr display = displayCopy(image);
        if (display) {
          if (decoded) *decoded = true;
          return display;
        }
      } else if (auto canvas = newCanvas(width_, height_)) {
        // Unscaled, at the top-left corner.
        double h = static_cast<double>(image->height());
        // The canvas has its origin at the bottom left, so a picture 30 high on a canvas 100 high
        // is drawn at y = 70 to touch the top edge.
        canvas->drawImage(
            Rect(0, static_cast<double>(height_) - h, static_cast<double>(image->width()), h),
            image);
        if (BitmapPtr extended = canvas->makeImage()) {
          if (decoded) *decoded = true;
          return extended;
        }
      }
    }
    return image;
  }

  if (apngSource_) {
    BitmapPtr image = _newImageFromAPNGFrame(index);
    if (!image) return nullptr;
    if (extendToCanvas) {
      if (frame.isFullSize && image->width() == width_ && image->height() == height_) {
        // Drawn at (0, 0) on a clear canvas of its own size, a picture with
        // alpha is only converted to the canvas layout: that conversion,
        // without a canvas.
        BitmapPtr display = image->format().hasAlpha() ? displayCopy(image) : nullptr;
        // An opaque picture does not take this shortcut: it goes through the canvas below, so the
        // result has the alpha layout either way.
        if (display && display->bitmapInfo() == kMVDisplayBitmapInfoAlpha) {
          if (decoded) *decoded = true;
          return display;
        }
      }
      if (auto canvas = newCanvas(width_, height_)) {
        canvas->drawImage(
            Rect(static_cast<double>(frame.offsetX), static_cast<double>(frame.offsetY),
                 static_cast<double>(frame.width), static_cast<double>(frame.height)),
            image);
        if (BitmapPtr extended = canvas->makeImage()) {
          if (decoded) *decoded = true;
          return extended;
        }
      }
    }
    return image;
  }
  return nullptr;
}

// ---- composition ----

bool MVImageDecoder::_createBlendContextIfNeeded() {
  if (!blendCanvas_) {
    blendCanvas_ = newCanvas(width_, height_);
    blendFrameIndex_ = kNotFound;
  }
  return blendCanvas_ != nullptr;
}

namespace {
Rect frameRect(const _MVImageDecoderFrame& f) {
  return Rect(static_cast<double>(f.offsetX), static_cast<double>(f.offsetY),
              static_cast<double>(f.width), static_cast<double>(f.height));
}
}  // namespace

// Drawing lays a picture over what is there, so a frame that replaces its area needs that area
// cleared first, or the old pixels would show through its transparent parts. A missing picture
// draws nothing, but the clearing still happens.
void MVImageDecoder::_drawFrame(const _MVImageDecoderFrame& frame, const BitmapPtr& picture) {
  if (frame.blend == MVImageBlendNone) blendCanvas_->clearRect(frameRect(frame));
  if (picture) blendCanvas_->drawImage(frameRect(frame), picture);
}

// Replays an earlier frame just to leave the canvas as it is after that frame's disposal. A frame
// undone by its dispose changes nothing in the end, and one cleared to background leaves only an
// empty area, so neither has to be decoded.
void MVImageDecoder::_blendImageWithFrame(const _MVImageDecoderFrame& frame) {
  if (frame.dispose == MVImageDisposePrevious) return;
  if (frame.dispose == MVImageDisposeBackground) {
    blendCanvas_->clearRect(frameRect(frame));
    return;
  }
  _drawFrame(frame, _newUnblendedImageAtIndex(frame.index, false, nullptr));
}

// Draws the frame on the prepared canvas, takes the picture, and then applies the disposal, so
// that the canvas is ready for the next frame. The picture must be taken before the disposal,
// which would remove the frame again.
BitmapPtr MVImageDecoder::_newBlendedImageWithFrame(const _MVImageDecoderFrame& frame) {
  BitmapPtr unblended = _newUnblendedImageAtIndex(frame.index, false, nullptr);
  if (frame.dispose == MVImageDisposePrevious) {
    BitmapPtr previous = blendCanvas_->makeImage();
    _drawFrame(frame, unblended);
    BitmapPtr picture = blendCanvas_->makeImage();
    Rect all(0, 0, static_cast<double>(width_), static_cast<double>(height_));
    // The saved state may have transparent parts, so the canvas is emptied before it is drawn
    // back; otherwise the frame would remain visible there.
    blendCanvas_->clearRect(all);
    if (previous) blendCanvas_->drawImage(all, previous);
    return picture;
  }
  _drawFrame(frame, unblended);
  BitmapPtr picture = blendCanvas_->makeImage();
  if (frame.dispose == MVImageDisposeBackground) blendCanvas_->clearRect(frameRect(frame));
  return picture;
}

std::shared_ptr<MVImageFrame> MVImageDecoder::_frameAtIndex(std::size_t index,
                                                            bool decodeForDisplay) {
  auto frames = framesSnapshot();
  if (!frames || index >= frames->size()) return nullptr;
  // The published records are shared with other readers, so the picture and the changed geometry
  // go into a copy.
  auto frame = std::static_pointer_cast<_MVImageDecoderFrame>((*frames)[index]->copy());
  // ICO pictures are not extended, so each keeps its own size instead of being placed on a canvas
  // of the first one's size.
  const bool extendToCanvas = decodeForDisplay && type_ != MVImageFormatICO;

  if (!needBlend_) {
    bool decoded = false;
    BitmapPtr picture = _newUnblendedImageAtIndex(index, extendToCanvas, &decoded);
    if (!picture) return nullptr;
    if (decodeForDisplay && !decoded) {
      // If the conversion fails, the undecoded picture is still returned, and the flag set on the
      // image says that it is not ready for display.
      if (BitmapPtr display = displayCopy(picture)) {
        picture = display;
        decoded = true;
      }
    }
    ImagePtr image = Image::imageWithCGImage(picture, scale_, orientation_);
    if (!image) return nullptr;
    setMV_isDecodedForDisplay(*image, decoded);
    frame->image = image;
    return frame;
  }

  if (!_createBlendContextIfNeeded()) return nullptr;
  BitmapPtr picture;
  // The canvas holds the state after frame blendFrameIndex_, so the frame right after it needs a
  // single drawing. After frame 4, asking for 5 takes this way, while asking for 3, or for 4
  // again, rebuilds from blendFromIndex.
  if (blendFrameIndex_ != kNotFound && blendFrameIndex_ + 1 == frame->index) {
    picture = _newBlendedImageWithFrame(*frame);
    blendFrameIndex_ = index;
  } else {
    blendFrameIndex_ = kNotFound;
    Rect all(0, 0, static_cast<double>(width_), static_cast<double>(height_));
    blendCanvas_->clearRect(all);
    bool canvasUsable = true;
    // This frame needs nothing beneath it. On the cleared canvas replacing and blending over give
    // the same result, so it is drawn without looking at its blend mode.
    if (frame->blendFromIndex == frame->index) {
      BitmapPtr unblended = _newUnblendedImageAtIndex(index, false, nullptr);
      if (unblended) blendCanvas_->drawImage(frameRect(*frame), unblended);
      picture = blendCanvas_->makeImage();
      if (frame->dispose == MVImageDisposeBackground) {
        blendCanvas_->clearRect(frameRect(*frame));
      } else if (frame->dispose == MVImageDisposePrevious) {
        // The canvas goes back to its state before this frame: clear when
        // the frame starts from a clear canvas; a full-size frame past the
        // first one replaced a state that is not on the canvas, so the
        // next frame rebuilds from its own blendFromIndex.
        blendCanvas_->clearRect(frameRect(*frame));
        canvasUsable = !(frame->isFullSize && frame->blend == MVImageBlendNone && index > 0);
      }
    } else {
      // Frames before the wanted one are only replayed for their effect on the canvas, and the
      // last step takes the picture. For index 3 with blendFromIndex 0, frames 0, 1 and 2 are
      // replayed and 3 is rendered.
      for (std::size_t i = frame->blendFromIndex; i <= index && i < frames->size(); ++i) {
        if (i == index) {
          picture = _newBlendedImageWithFrame(*frame);
        } else {
          _blendImageWithFrame(*(*frames)[i]);
        }
      }
    }
    blendFrameIndex_ = canvasUsable ? index : kNotFound;
  }
  if (!picture) return nullptr;
  ImagePtr image = Image::imageWithCGImage(picture, scale_, orientation_);
  if (!image) return nullptr;
  // A picture taken from the canvas is already in the display layout, so the flag is true even
  // when the caller did not ask for decoding.
  setMV_isDecodedForDisplay(*image, true);
  frame->image = image;
  // The picture now covers the whole canvas with everything beneath it included, so the copy is
  // described as a plain full-size frame. This has to come after the drawing, which needs the
  // frame's original rectangle and modes.
  if (extendToCanvas) {
    frame->width = width_;
    frame->height = height_;
    frame->offsetX = frame->offsetY = 0;
    frame->dispose = MVImageDisposeNone;
    frame->blend = MVImageBlendNone;
  }
  return frame;
}
