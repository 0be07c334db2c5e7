// The player's probe: any bytes are read by libavformat from memory for a
// length and a playable stream. No crash, no hang; a length found is finite
// and not negative.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "os/media/MediaProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const os::Data bytes(data, data + size);
  const auto found = os::media::MediaProbe::probe(bytes);
  if (found) FUZZ_CHECK(std::isfinite(found->duration) && found->duration >= 0);
  return 0;
}
