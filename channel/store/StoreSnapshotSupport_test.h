// What the store screens' snapshot tests share: where a snapshot is kept
// (the build folder under CTest, elsewhere the temporary folder) and the
// colour of a point of a picture, to check against the colours the screens
// give their parts or the stand-in's flat artwork.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "os/graphics/Image.h"
#include "os/ui/Snapshot.h"
#include "tests/servers/ChannelGameServer.h"

namespace store_testing {

inline std::string snapshotPath(const std::string& name) {
  const char* dir = std::getenv("GH_BINARY_DIR");
  return (dir ? std::string(dir) : std::filesystem::temp_directory_path().string()) + "/" + name;
}

// A colour as 0..255 RGB.
struct Pixel {
  int r, g, b;
  bool operator==(const Pixel&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// The colour of a point of a picture of scale 1.
inline Pixel pixelAt(const os::ui::ImagePtr& image, os::ui::Point point) {
  auto bitmap = image->uprightBitmap();
  const std::uint8_t* px =
      bitmap->row(static_cast<std::size_t>(point.y)) + static_cast<std::size_t>(point.x) * 4;
  return {px[2], px[1], px[0]};  // premultiplied BGRA, opaque here
}

// The colour of the stand-in's flat picture of that name.
inline Pixel artworkColour(const std::string& name) {
  return pixelAt(os::graphics::Image::imageWithData(ChannelGameServer::iconPNG(name)), {1, 1});
}

}  // namespace store_testing
