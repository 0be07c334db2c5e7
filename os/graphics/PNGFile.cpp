/*
 * Renders a drawing callback into an image context, encodes the result as PNG and stores it
 * through a temporary file. The target path is touched only by the closing rename, so a failed
 * write leaves an existing picture as it was.
 */
#include "os/graphics/PNGFile.h"

#include <cstdio>
#include <filesystem>

#include "os/base/Data.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImageContext.h"

namespace os::graphics {

bool drawPNGFile(const std::string& path, Size size, double scale,
                 const std::function<void(Context&)>& draw, const char* reporter) {
  beginImageContextWithOptions(size, false, scale);
  auto context = getCurrentContext();
  if (!context) {  // nothing was begun
    std::fprintf(stderr, "%s: no context for %s\n", reporter, path.c_str());
    return false;
  }
  draw(*context);
  auto image = getImageFromCurrentImageContext();
  endImageContext();
  if (!image) {
    std::fprintf(stderr, "%s: drawing %s failed\n", reporter, path.c_str());
    return false;
  }
  os::Data png = PNGRepresentation(*image);
  if (png.empty()) {
    std::fprintf(stderr, "%s: encoding %s failed\n", reporter, path.c_str());
    return false;
  }
  // The code is not looked at: a folder that could not be made shows up as the failing fopen
  // below.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string temporary = path + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    std::perror(temporary.c_str());
    return false;
  }
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Closing flushes buffered bytes, so a write error may surface only here.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace os::graphics
