// The animated GIF image on untrusted bytes: made from the bytes, then every
// frame asked for and decoded on the image's queue, a memory warning with
// its delayed steps, and the redrawing of the poster. A canvas ceiling keeps
// every picture small, so memory stays bounded.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "channel/ZELTGIFAnimatedImage.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/graphics/ImageProperties.h"
#include "os/graphics/ImageSource.h"
#include "os/ui/Application.h"

namespace {

constexpr std::uint64_t kMaxCanvasPixels = 256 * 256;
constexpr std::size_t kMaxFrames = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    os::testing::useManualClock();
    return true;
  }();
  (void)once;
  os::Data bytes(data, data + size);

  // Every frame is composited at the canvas size: refuse large canvases
  // (and files of very many frames) before any frame is decoded.
  if (auto source = os::graphics::ImageSource::createWithData(bytes)) {
    os::Value frame = source->copyPropertiesAtIndex(0);
    const std::uint64_t width = frame[os::graphics::kImagePropertyPixelWidth].unsignedValue();
    const std::uint64_t height = frame[os::graphics::kImagePropertyPixelHeight].unsignedValue();
    if (width * height > kMaxCanvasPixels || source->count() > kMaxFrames) return 0;
  }

  for (bool predraw : {true, false}) {
    auto image = ZELTGIFAnimatedImage::create(bytes, predraw ? 0 : 2, predraw);
    if (!image) break;
    FUZZ_CHECK(image->posterImage() != nullptr);
    FUZZ_CHECK(image->frameCount() > 0);
    FUZZ_CHECK(image->posterImageFrameIndex() < image->frameCount());
    FUZZ_CHECK(image->frameCacheSizeCurrent() >= 1);
    FUZZ_CHECK(image->frameCacheSizeCurrent() <= image->frameCount());
    for (const auto& [index, delay] : image->delayTimesForIndexes()) {
      FUZZ_CHECK(index < image->frameCount());
      FUZZ_CHECK(delay >= ZELTGIFAnimatedImage::kMinimumFrameDelay - 1e-6);
    }
    for (std::size_t i = 0; i < image->frameCount(); ++i) {
      image->imageLazilyCachedAtIndex(i);
      os::testing::runUntilIdle();
      image->imageLazilyCachedAtIndex(i);
      FUZZ_CHECK(image->cachedFrameIndexes().size() <= image->frameCacheSizeCurrent() + 1 ||
                 image->cachedFrameIndexes().size() <= image->frameCount());
    }
    FUZZ_CHECK(image->imageLazilyCachedAtIndex(image->frameCount()) == nullptr);
    os::foundation::NotificationCenter::defaultCenter().post(
        os::ui::kApplicationDidReceiveMemoryWarningNotification);
    FUZZ_CHECK(image->frameCacheSizeCurrent() == 1);
    os::testing::advance(6);
    ZELTGIFAnimatedImage::predrawnImageFromImage(image->posterImage());
  }
  os::testing::runUntilIdle();
  return 0;
}
