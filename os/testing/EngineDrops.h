// The script messages the web engine's bridge dropped, as it counts them in
// the log: refused in a turn of the page (past its bounds or a frame's
// share), past a turn of the host or the sub-frames' share there, or while
// the queue waiting for the handlers was full (with those a line says were
// dropped before it and not logged). Header only, for tests and benchmarks
// that capture the log (os::testing::LogCapture).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace os::testing {

inline std::size_t engineDroppedMessages(const std::vector<std::string>& lines) {
  static constexpr std::string_view kPrefix = "web engine: ";
  static constexpr std::string_view kCounted[] = {
      " messages dropped while their handlers caught up",
      " messages dropped in one turn of the page;", " messages dropped: the host takes ",
      " messages dropped past the sub-frames' share:"};
  static constexpr std::string_view kUnlogged = "(and ";
  std::size_t dropped = 0;
  for (const std::string& line : lines) {
    if (line.rfind(kPrefix, 0) != 0) continue;
    for (std::string_view counted : kCounted) {
      const std::size_t at = line.find(counted);
      if (at != std::string::npos) {
        dropped += std::stoul(line.substr(kPrefix.size(), at - kPrefix.size()));
      }
    }
    const std::size_t unlogged = line.rfind(kUnlogged);
    if (unlogged != std::string::npos &&
        line.find(" messages dropped before", unlogged) != std::string::npos) {
      dropped += std::stoul(line.substr(unlogged + kUnlogged.size()));
    }
  }
  return dropped;
}

}  // namespace os::testing
