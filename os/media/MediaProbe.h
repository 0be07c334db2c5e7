// MediaProbe: what the player learns of a media file before it plays it: its
// length and whether it holds a stream that could be played (audio or
// video of a known codec). The bytes are read by libavformat from memory;
// nothing is decoded and nothing is heard.
//
// Any bytes may be given: a text, a picture, a truncated or damaged file
// gives nullopt or a result without a playable stream, never a crash. The
// probe reads at most the bytes given and stops after a bounded amount of
// probing (kProbeSize), so its cost is bounded by the input.
#pragma once

#include <cstddef>
#include <optional>

#include "os/base/Data.h"

namespace os::media {

struct MediaProbeResult {
  // Seconds; 0 when the container names no length.
  double duration = 0;
  // An audio or video stream with a known codec.
  bool hasPlayableStream = false;
};

class MediaProbe {
 public:
  // Bytes libavformat may read to recognise the format and its streams.
  static constexpr std::size_t kProbeSize = 1 << 20;

  // nullopt when the bytes are no media file libavformat knows.
  static std::optional<MediaProbeResult> probe(const os::Data& bytes);
};

}  // namespace os::media
