/*
 * Recognises an image file by its leading bytes, hands the data to a matching decoder and answers
 * questions about frames, properties and pixels from it. A source made from complete data runs
 * detect() at once, while an incremental one starts empty and runs it after each accepted
 * updateData(). The type, the decoder and the buffer change under mutex_, which the getters take
 * as well. The detail part holds decoding helpers: size limits, a row averager that shrinks large
 * pictures, an EXIF orientation reader and a common property list.
 */
#include "os/graphics/ImageSource.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>

#include "os/graphics/Decoders.h"

namespace os::graphics {

namespace detail {

// The sides are checked before the product, so w * h is formed only from bounded sides.
bool dimensionsAllowed(std::size_t w, std::size_t h) {
  return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide && w * h <= kMaxBitmapPixels;
}

// Prepares a picture shrunk by 2^halvings on each side. If the bitmap cannot be made or its rows
// are padded, picture_ is null and addRow() and flush() do nothing.
RowReducer::RowReducer(std::size_t width, std::size_t height, const PixelFormat& format)
    : width_(width), height_(height) {
  DecodedSize d = decodedSize(width, height);
  shift_ = d.halvings;
  picture_ = Bitmap::create(d.width, d.height, format);
  if (picture_ && picture_->bytesPerRow() != d.width * 4) picture_.reset();
  if (picture_) sums_.assign(d.width * 4, 0);
}

// Adds one full-size row to the sums of its output row. With shift_ 1, rows 0 and 1 gather for
// output row 0, and row 2 flushes them. Rows of one block must come together, and the last block
// needs a flush() of its own.
void RowReducer::addRow(std::size_t y, const std::uint8_t* pixels) {
  if (!picture_ || y >= height_) return;
  const std::size_t row = y >> shift_;
  if (pendingRows_ > 0 && row != pendingRow_) flush();
  pendingRow_ = row;
  ++pendingRows_;
  std::uint32_t* sums = sums_.data();
  for (std::size_t x = 0; x < width_; ++x) {
    std::uint32_t* s = sums + (x >> shift_) * 4;
    const std::uint8_t* p = pixels + x * 4;
    s[0] += p[0];
    s[1] += p[1];
    s[2] += p[2];
    s[3] += p[3];
  }
}

void RowReducer::flush() {
  if (!picture_ || pendingRows_ == 0) return;
  const std::size_t block = std::size_t{1} << shift_;
  std::uint8_t* out = picture_->mutableRow(pendingRow_);
  for (std::size_t x = 0; x < picture_->width(); ++x) {
    // The last column's block may be cut by the picture's edge.
    const std::size_t columns = std::min(block, width_ - x * block);
    // For width 5 and blocks of 2, the third column covers 5 - 4 = 1 pixel. pendingRows_ does the
    // same for the bottom edge, so edge averages are not darkened by pixels that do not exist.
    const std::uint32_t count = static_cast<std::uint32_t>(columns * pendingRows_);
    for (int c = 0; c < 4; ++c) {
      std::uint32_t& s = sums_[x * 4 + c];
      // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 9 / 4 = 2. The
      // 32-bit sums can hold full blocks of up to 4096 a side.
      out[x * 4 + c] = static_cast<std::uint8_t>((s + count / 2) / count);
      s = 0;
    }
  }
  pendingRows_ = 0;
}

// Reads the orientation from a TIFF-style block that starts at its byte-order mark. The result is
// 0 if the tag is absent, the block is cut short or the value lies outside 1 to 8.
int exifOrientation(const std::uint8_t* p, std::size_t n) {
  if (n < 8) return 0;
  bool le;
  if (p[0] == 'I' && p[1] == 'I') {
    le = true;
  } else if (p[0] == 'M' && p[1] == 'M') {
    le = false;
  } else {
    return 0;
  }
  // These readers do no range check; each use follows a test that its offset fits in n.
  auto u16 = [&](std::size_t o) -> unsigned {
    return le ? (p[o] | (p[o + 1] << 8)) : ((p[o] << 8) | p[o + 1]);
  };
  auto u32 = [&](std::size_t o) -> std::uint32_t {
    return le ? (p[o] | (p[o + 1] << 8) | (p[o + 2] << 16) |
                 (static_cast<std::uint32_t>(p[o + 3]) << 24))
              : ((static_cast<std::uint32_t>(p[o]) << 24) | (p[o + 1] << 16) | (p[o + 2] << 8) |
                 p[o + 3]);
  };
  if (u16(2) != 42) return 0;
  std::uint32_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return 0;
  unsigned entries = u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    std::size_t e = ifd + 2 + static_cast<std::size_t>(i) * 12;
    if (e + 12 > n) return 0;
    if (u16(e) == 0x0112) {
      // 0x0112 is the orientation tag. Its 16-bit value sits at byte 8 of the entry, after 2 bytes
      // of tag, 2 of type and 4 of count.
      unsigned v = u16(e + 8);
      return (v >= 1 && v <= 8) ? static_cast<int>(v) : 0;
    }
  }
  return 0;
}

os::Value basicProperties(std::size_t width, std::size_t height, int depth, bool hasAlpha,
                          const char* colorModel,
                          std::vector<std::pair<std::string, os::Value>> extra) {
  std::vector<std::pair<std::string, os::Value>> e = {
      {kImagePropertyPixelWidth, os::Value(static_cast<std::int64_t>(width))},
      {kImagePropertyPixelHeight, os::Value(static_cast<std::int64_t>(height))},
      {kImagePropertyDepth, os::Value(depth)},
      {kImagePropertyHasAlpha, os::Value(hasAlpha)},
      {kImagePropertyColorModel, os::Value(colorModel)}};
  for (auto& kv : extra) e.push_back(std::move(kv));
  return os::Value::dict(std::move(e));
}

}  // namespace detail

namespace {

// Bytes compared at each end of the data already given, when more comes.
constexpr std::size_t kComparedBytes = 64;

bool startsWith(const os::Data& d, std::initializer_list<int> bytes, std::size_t at = 0) {
  if (d.size() < at + bytes.size()) return false;
  std::size_t i = at;
  for (int b : bytes) {
    if (d[i++] != b) return false;
  }
  return true;
}

}  // namespace

// Halves both sides until the pixel count fits, rounding up from the original size each time: a
// side of 5 becomes 3, then 2. Rounding up gives a cut edge block a pixel of its own and keeps a
// nonzero side from becoming 0.
DecodedSize decodedSize(std::size_t width, std::size_t height) {
  DecodedSize d{width, height, 0};
  // Both sides are at most kMaxBitmapSide for pictures a decoder accepts;
  // the product of larger ones cannot overflow before the sides run out.
  while (d.width * d.height > kMaxDecodedPixels && (d.width > 1 || d.height > 1)) {
    ++d.halvings;
    d.width = (width + (std::size_t{1} << d.halvings) - 1) >> d.halvings;
    d.height = (height + (std::size_t{1} << d.halvings) - 1) >> d.halvings;
  }
  return d;
}

// Dividing instead of multiplying avoids overflow. With a budget of 1000 pixels, 10 x 10 frames
// would allow 1000 / 10 / 10 = 10. Zero sides return earlier, since they would divide by zero.
bool animationWithinBudget(std::size_t frameCount, std::size_t w, std::size_t h) {
  if (frameCount > kMaxAnimationFrames) return false;
  if (w == 0 || h == 0) return true;
  return frameCount <= kMaxAnimationPixels / w / h;
}

// Returns an empty text when nothing matches or too few bytes are there, which lets detect() try
// again once more data has come.
std::string ImageSource::typeForData(const os::Data& d) {
  if (startsWith(d, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return kUTTypePNG;
  if (startsWith(d, {0xFF, 0xD8, 0xFF})) return kUTTypeJPEG;
  if (startsWith(d, {'G', 'I', 'F', '8'})) return kUTTypeGIF;
  if (startsWith(d, {'I', 'I', 42, 0}) || startsWith(d, {'M', 'M', 0, 42})) return kUTTypeTIFF;
  if (startsWith(d, {'R', 'I', 'F', 'F'}) && startsWith(d, {'W', 'E', 'B', 'P'}, 8)) {
    return kUTTypeWebP;
  }
  if (startsWith(d, {0, 0, 1, 0}) || startsWith(d, {0, 0, 2, 0})) return kUTTypeICO;
  if (startsWith(d, {'i', 'c', 'n', 's'})) return kUTTypeAppleICNS;
  if (startsWith(d, {0xFF, 0x4F, 0xFF, 0x51}) ||
      startsWith(d, {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A})) {
    return kUTTypeJPEG2000;
  }
  if (startsWith(d, {'B', 'M'}) && d.size() >= 14) return kUTTypeBMP;
  return "";
}

std::vector<std::string> ImageSource::typeIdentifiers() {
  return {kUTTypePNG,      kUTTypeJPEG, kUTTypeGIF, kUTTypeTIFF,
          kUTTypeJPEG2000, kUTTypeBMP,  kUTTypeICO, kUTTypeAppleICNS};
}

std::shared_ptr<ImageSource> ImageSource::createWithData(const os::Data& data,
                                                         const os::Value& options) {
  if (data.empty()) return nullptr;
  return createWithSharedData(std::make_shared<const os::Data>(data), options);
}

// Shares the caller's buffer without copying it. final_ is set before detect(), which passes it on
// to the decoder. own_ stays null, so updateData() refuses later data.
std::shared_ptr<ImageSource> ImageSource::createWithSharedData(std::shared_ptr<const os::Data> data,
                                                               const os::Value&) {
  if (!data || data->empty()) return nullptr;
  std::shared_ptr<ImageSource> s(new ImageSource());
  s->data_ = std::move(data);
  s->final_ = true;
  s->detect();
  return s;
}

std::shared_ptr<ImageSource> ImageSource::createWithFile(const std::string& path,
                                                         const os::Value& options) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  os::Data data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return createWithData(data, options);
}

std::shared_ptr<ImageSource> ImageSource::createWithURL(const os::URL& url,
                                                        const os::Value& options) {
  if (!url.isFileURL()) return nullptr;
  return createWithFile(url.fileSystemPath(), options);
}

std::shared_ptr<ImageSource> ImageSource::createIncremental(const os::Value&) {
  std::shared_ptr<ImageSource> s(new ImageSource());
  s->incremental_ = true;
  s->own_ = std::make_shared<os::Data>();
  // Both pointers name one buffer: own_ may append and data_ only reads, so new bytes show through
  // data_ at once.
  s->data_ = s->own_;
  return s;
}

ImageSource::~ImageSource() = default;

// Once a type is found it is kept with its decoder, and later calls only pass on the grown data.
// updateData() calls this with mutex_ held, the create function before the source is handed out.
void ImageSource::detect() {
  if (type_.empty()) {
    type_ = typeForData(*data_);
    if (type_ == kUTTypePNG) {
      decoder_ = detail::makePNGDecoder();
    } else if (type_ == kUTTypeJPEG) {
      decoder_ = detail::makeJPEGDecoder();
    } else if (type_ == kUTTypeGIF) {
      decoder_ = detail::makeGIFDecoder();
    } else if (type_ == kUTTypeTIFF) {
      decoder_ = detail::makeTIFFDecoder();
    } else if (type_ == kUTTypeJPEG2000) {
      decoder_ = detail::makeJPEG2000Decoder();
    } else if (type_ == kUTTypeBMP) {
      decoder_ = detail::makeBMPDecoder();
    } else if (type_ == kUTTypeICO) {
      decoder_ = detail::makeICODecoder();
    } else if (type_ == kUTTypeAppleICNS) {
      decoder_ = detail::makeICNSDecoder();
    }
  }
  if (decoder_) decoder_->update(*data_, final_);
}

// Takes the whole file so far, not just the new piece. Data that is shorter, does not match or
// comes after the final update is ignored.
void ImageSource::updateData(const os::Data& data, bool final) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (final_ || !own_ || data.size() < own_->size()) return;
  if (data.size() == own_->size() && !final) return;
  // The bytes already given must not change; a different prefix is a new
  // file, which an incremental source does not accept. Comparing them all
  // on every update would make a download in many pieces cost the square
  // of its size, so the start of the file and the last bytes given are
  // compared; the source keeps the bytes it was given first in any case
  // and only appends what is new.
  os::Data& own = *own_;
  std::size_t had = own.size();
  std::size_t head = std::min<std::size_t>(had, kComparedBytes);
  // With 100 bytes held, head is 64 and tail 36, so the two never overlap; with 1000 both are 64,
  // and bytes 64 to 935 are not compared.
  std::size_t tail = std::min<std::size_t>(had - head, kComparedBytes);
  if (had > 0 && (std::memcmp(data.data(), own.data(), head) != 0 ||
                  std::memcmp(data.data() + had - tail, own.data() + had - tail, tail) != 0)) {
    return;
  }
  own.insert(own.end(), data.begin() + static_cast<std::ptrdiff_t>(had), data.end());
  final_ = final;
  detect();
}

std::string ImageSource::type() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return type_;
}

std::size_t ImageSource::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return decoder_ ? decoder_->frameCount() : 0;
}

ImageSourceStatus ImageSource::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!decoder_) {
    if (type_ == kUTTypeWebP) return ImageSourceStatus::UnknownType;
    // typeForData() needs at most 14 bytes to recognise a type, so from 16 bytes on an empty type
    // is settled.
    if (!final_ && data_->size() < 16) return ImageSourceStatus::ReadingHeader;
    return ImageSourceStatus::UnknownType;
  }
  return decoder_->status();
}

// status() takes the lock itself and std::mutex is not recursive, so it must return before this
// function locks. Without a decoder it gives neither Complete nor Incomplete, so decoder_ is not
// null below.
ImageSourceStatus ImageSource::statusAtIndex(std::size_t index) const {
  ImageSourceStatus s = status();
  if (s != ImageSourceStatus::Complete && s != ImageSourceStatus::Incomplete) return s;
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= decoder_->frameCount()) return ImageSourceStatus::UnknownType;
  return s;
}

os::Value ImageSource::copyProperties(const os::Value&) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!decoder_) return os::Value::dict();
  os::MutableDict d = os::MutableDict::from(decoder_->properties());
  d.set(kImagePropertyFileSize, os::Value(static_cast<std::int64_t>(data_->size())));
  return d.value().copy();
}

os::Value ImageSource::copyPropertiesAtIndex(std::size_t index, const os::Value&) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!decoder_ || index >= decoder_->frameCount()) return os::Value();
  return decoder_->frameProperties(index);
}

// The lock is held while the decoder makes the picture, so an update from another thread waits
// until it is done.
BitmapPtr ImageSource::createImageAtIndex(std::size_t index, const os::Value&) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!decoder_ || index >= decoder_->frameCount()) return nullptr;
  return decoder_->image(index);
}

}  // namespace os::graphics
