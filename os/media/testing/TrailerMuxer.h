// Trailer files for tests of the player and its users: Matroska files of a
// known length, muxed with libavformat (one 16-bit PCM track of silence,
// 1000 samples a second, in packets of half a second; the last packet is
// shorter when the length asks for it).
#pragma once

#include <optional>
#include <string>

#include "os/base/Data.h"

namespace os::media::testing {

// Writes a trailer of the given seconds (> 0) to the path; false when
// libavformat refused.
bool writeTrailer(const std::string& path, double seconds);
// The bytes of such a trailer (written to a temporary file and read back).
std::optional<os::Data> trailerBytes(double seconds);

}  // namespace os::media::testing
