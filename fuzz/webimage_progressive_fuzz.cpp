// Web-image download path: outside bytes arrive in chunks whose sizes the
// input chooses and go through the request operation's partial-image
// display (plain and blurred), then through the final decode (animated
// image, or first frame only). No crash, no hang; a partial image, when one
// comes, has a picture.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzCheck.h"
#include "os/net/URLResponse.h"
#include "platform/image/MVImage.h"
#include "platform/image/MVImageDecoder.h"
#include "platform/image/MVImageFrame.h"
#include "platform/image/MVWebImageOperation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Byte 0: mode bits and whether the length is announced; byte 1: chunk
  // size seed.
  MVWebImageFlags options =
      (data[0] & 1) ? MVWebImageFlagProgressiveBlurred : MVWebImageFlagProgressive;
  bool knownLength = (data[0] & 2) != 0;
  std::size_t chunk = 1 + data[1] * 16u;
  const std::uint8_t* body = data + 2;
  std::size_t length = size - 2;

  auto url = os::URL::parse("http://127.0.0.1:9/f");
  auto operation = MVWebImageOperation::initWithRequest(
      os::net::URLRequest(url), options, nullptr, "", nullptr, nullptr,
      [](const os::graphics::ImagePtr& image, const os::URLPtr&, MVWebImageOrigin,
         MVWebImagePhase phase, const os::ErrorPtr&) {
        FUZZ_CHECK(phase == MVWebImagePhaseProgress);
        FUZZ_CHECK(image && image->CGImage());
      });
  FUZZ_CHECK(operation != nullptr);
  operation->connectionDidReceiveResponse(std::make_shared<os::net::URLResponse>(
      url, "image/jpeg", knownLength ? static_cast<std::int64_t>(length) : -1, ""));
  for (std::size_t at = 0; at < length; at += chunk) {
    std::size_t n = chunk < length - at ? chunk : length - at;
    operation->connectionDidReceiveData(os::Data(body + at, body + at + n));
  }

  os::Data bytes(body, body + length);
  auto image = std::make_shared<MVImage>();
  if (image->initWithData(bytes, 2.0)) FUZZ_CHECK(image->CGImage() != nullptr);
  if (auto decoder = MVImageDecoder::decoderWithData(bytes, 2.0)) {
    decoder->frameAtIndex(0, true);
  }
  return 0;
}
