/*
 * Loads still and animated images from the bundle, a file, raw data or an archive, and serves
 * animation frames. The loading paths meet in initWithData, which decodes the first frame at once
 * and keeps the decoder only when there are more. Frames then come from the preloaded list if
 * there is one, otherwise from the decoder. preloadedLock_ guards that list and its flag.
 */
#include "platform/image/MVImage.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "os/base/Describe.h"
#include "os/foundation/Bundle.h"
#include "os/graphics/Context.h"
#include "os/runtime/ClassBuilder.h"
#include "platform/image/MVScaleFromFileName.h"
#include "platform/image/UIImage+MVImageCoder.h"

using namespace os::graphics;

OS_RUNTIME_REGISTER(MVImage) { os::runtime::ClassBuilder<MVImage>("MVImage", "UIImage"); }

namespace {

constexpr const char* kMVImageScaleKey = "MVImageScale";
constexpr const char* kMVImageDataKey = "MVImageData";

// Single-precision constants widened to double, as the durations are.
constexpr double kMinFrameDuration = static_cast<double>(0.011f);
constexpr double kDefaultFrameDuration = static_cast<double>(0.100f);

bool readFile(const std::string& path, os::Data* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Puts the best match for the screen first, then the other scales as fallbacks; a screen scale of
// 2 gives 2, 3, 1.
std::vector<double> MVPreferredScales() {
  const double screen = mainScreenScale();
  if (screen <= 1) return {1, 2, 3};
  if (screen <= 2) return {2, 3, 1};
  return {3, 2, 1};
}

std::shared_ptr<MVImage> MVImage::imageNamed(std::string_view name) {
  if (name.empty() || name.back() == '/') return nullptr;
  // Base (without extension) and extension of the last component.
  std::string_view base = name, ext;
  std::size_t slash = name.find_last_of('/');
  std::size_t dot = name.find_last_of('.');
  // A dot right after the last slash does not start an extension, so "a/.png" keeps its whole name
  // as the base. "icons/a.png" splits into "icons/a" and "png". A trailing dot leaves ext empty,
  // and the usual extensions are tried.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1)) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  std::vector<std::string> exts;
  if (!ext.empty()) {
    exts.emplace_back(ext);
  } else {
    exts = {"", "png", "jpeg", "jpg", "gif", "webp", "apng"};
  }
  auto bundle = os::foundation::Bundle::mainBundle();
  std::string path;
  double scale = 1;
  for (double s : MVPreferredScales()) {
    std::string scaledBase(base);
    if (!(std::fabs(s - 1) <= std::numeric_limits<float>::epsilon()) && !base.empty() &&
        base.back() != '/') {
      scaledBase += os::format("@%@x", os::Value(s));
    }
    for (const std::string& e : exts) {
      path = bundle->pathForResource(scaledBase, e);
      if (!path.empty()) break;
    }
    if (!path.empty()) {
      scale = s;
      break;
    }
  }
  if (path.empty()) return nullptr;
  os::Data data;
  if (!readFile(path, &data) || data.empty()) return nullptr;
  return imageWithData(data, scale);
}

std::shared_ptr<MVImage> MVImage::imageWithContentsOfFile(const std::string& path) {
  auto image = std::make_shared<MVImage>();
  return image->initWithContentsOfFile(path) ? image : nullptr;
}

std::shared_ptr<MVImage> MVImage::imageWithData(const os::Data& data) {
  return imageWithData(data, 1.0);
}

std::shared_ptr<MVImage> MVImage::imageWithData(const os::Data& data, double scale) {
  auto image = std::make_shared<MVImage>();
  return image->initWithData(data, scale) ? image : nullptr;
}

bool MVImage::initWithContentsOfFile(const std::string& path) {
  os::Data data;
  if (!readFile(path, &data)) return false;
  return initWithData(data, MVScaleFromFileName(path));
}

bool MVImage::initWithData(const os::Data& data, double scale) {
  if (data.empty()) return false;
  // Written as a negation so that NaN is caught along with zero and negative scales.
  if (!(scale > 0)) scale = mainScreenScale();
  auto decoder = MVImageDecoder::decoderWithData(data, scale);
  if (!decoder) return false;
  auto frame = decoder->frameAtIndex(0, true);
  if (!frame || !frame->image || !frame->image->CGImage()) return false;
  BitmapPtr bitmap = frame->image->CGImage();
  initWithCGImage(bitmap, decoder->scale(), frame->image->imageOrientation());
  animatedImageType_ = decoder->type();
  // A still image keeps no decoder, so its frame count is 0 and animatedImageData is empty. The
  // memory size is an estimate from the first frame: 40000 bytes × 10 frames = 400000.
  if (decoder->frameCount() > 1) {
    decoder_ = decoder;
    bytesPerFrame_ = bitmap->bytesPerRow() * bitmap->height();
    animatedImageMemorySize_ = bytesPerFrame_ * decoder->frameCount();
  }
  setMV_isDecodedForDisplay(*this, true);
  return true;
}

os::Data MVImage::animatedImageData() const { return decoder_ ? decoder_->data() : os::Data(); }

bool MVImage::preloadAllAnimatedImageFrames() const {
  std::lock_guard<std::mutex> lock(preloadedLock_);
  return preloadAllAnimatedImageFrames_;
}

void MVImage::setPreloadAllAnimatedImageFrames(bool preload) {
  {
    // The lock is released before the frames are decoded, because animatedImageFrameAtIndex takes
    // the same mutex, which is not recursive; holding it here would deadlock.
    std::lock_guard<std::mutex> lock(preloadedLock_);
    if (preloadAllAnimatedImageFrames_ == preload) return;
  }
  std::shared_ptr<std::vector<ImagePtr>> frames;
  if (preload && decoder_ && decoder_->frameCount() > 0) {
    frames = std::make_shared<std::vector<ImagePtr>>();
    const std::size_t count = decoder_->frameCount();
    frames->reserve(count);
    // A frame that fails to decode is stored as null, so that positions in the list still match
    // frame indexes.
    for (std::size_t i = 0; i < count; ++i) frames->push_back(animatedImageFrameAtIndex(i));
  }
  std::lock_guard<std::mutex> lock(preloadedLock_);
  // When preloading is turned off, frames is null here and the old list is dropped.
  preloadedFrames_ = std::move(frames);
  preloadAllAnimatedImageFrames_ = preload;
}

std::size_t MVImage::animatedImageFrameCount() { return decoder_ ? decoder_->frameCount() : 0; }

std::size_t MVImage::animatedImageLoopCount() { return decoder_ ? decoder_->loopCount() : 0; }

ImagePtr MVImage::animatedImageFrameAtIndex(std::size_t index) {
  // This also covers a missing decoder, whose count is 0, so decoder_ can be used below without a
  // check.
  if (index >= animatedImageFrameCount()) return nullptr;
  {
    std::lock_guard<std::mutex> lock(preloadedLock_);
    if (preloadedFrames_) {
      return index < preloadedFrames_->size() ? (*preloadedFrames_)[index] : nullptr;
    }
  }
  auto frame = decoder_->frameAtIndex(index, true);
  return frame ? frame->image : nullptr;
}

double MVImage::animatedImageDurationAtIndex(std::size_t index) {
  double duration = decoder_ ? decoder_->frameDurationAtIndex(index) : 0;
  // Durations under about 0.011 s, including the 0 of a still image, become about 0.1 s: 0.01
  // turns into 0.1, while 0.02 stays.
  return duration < kMinFrameDuration ? kDefaultFrameDuration : duration;
}

void MVImage::encodeWithCoder(os::foundation::KeyedArchiver& coder) const {
  // An animation is archived as its encoded data plus the scale, which keeps all its frames. A
  // still image has no such data and uses the base class format.
  os::Data data = animatedImageData();
  if (!data.empty()) {
    coder.encodeObject(os::Value(scale()), kMVImageScaleKey);
    coder.encodeObject(os::Value(data), kMVImageDataKey);
    return;
  }
  Image::encodeWithCoder(coder);
}

bool MVImage::initWithCoder(os::foundation::KeyedUnarchiver& coder) {
  os::Value data;
  if (coder.containsValueForKey(kMVImageDataKey)) data = coder.decodeObjectForKey(kMVImageDataKey);
  if (data.isData() && !data.data().empty()) {
    // If the stored data can't be decoded, the whole load fails; the base class format is tried
    // only when there is no data.
    return initWithData(data.data(), coder.decodeDoubleForKey(kMVImageScaleKey));
  }
  return Image::initWithCoder(coder);
}
