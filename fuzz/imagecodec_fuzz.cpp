// The image codec on untrusted bytes: the APNG chunk table, the decoder on
// the whole file (every frame in order, then one jump, with and without
// decoding for display, which rebuilds every APNG frame as a standalone
// PNG), and the decoder fed growing prefixes as a download does. A low
// pixel ceiling keeps every picture small.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "platform/image/MVAPNGInfo.h"
#include "platform/image/MVImageDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MVImageCoderSetPixelLimits(256 * 256, 1024);
  os::Data bytes(data, data + size);

  if (MVAPNGInfo* info = MVAPNGParse(data, size)) {
    for (const MVAPNGChunk& c : info->chunks) {
      FUZZ_CHECK(static_cast<std::uint64_t>(c.offset) + c.length + 12 <= size);
    }
    for (const MVAPNGFrame& f : info->frames) {
      FUZZ_CHECK(static_cast<std::uint64_t>(f.chunkIndex) + f.chunkCount <= info->chunks.size());
      FUZZ_CHECK(static_cast<std::uint64_t>(f.xOffset) + f.width <= info->width);
    }
    MVAPNGInfoRelease(info);
  }

  for (bool display : {true, false}) {
    auto decoder = MVImageDecoder::decoderWithData(bytes, 2);
    if (!decoder) break;
    const std::size_t count = decoder->frameCount();
    for (std::size_t i = 0; i < count && i < 32; ++i) {
      auto frame = decoder->frameAtIndex(i, display);
      if (frame && frame->image && display) {
        FUZZ_CHECK(frame->image->CGImage()->width() <= MVImageCoderMaxSide());
      }
      decoder->frameDurationAtIndex(i);
    }
    if (count > 2) decoder->frameAtIndex(count / 2, display);
  }

  MVImageDecoder growing(1);
  const std::size_t step = size / 4 + 1;
  for (std::size_t n = 0; n < size; n += step) {
    growing.updateData(os::Data(data, data + n), false);
    growing.frameAtIndex(0, true);
  }
  growing.updateData(bytes, true);
  if (growing.frameCount() > 0) growing.frameAtIndex(growing.frameCount() - 1, true);
  return 0;
}
