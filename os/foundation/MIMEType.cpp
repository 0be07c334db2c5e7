/*
 * Maps a file extension to its MIME type by a linear search through a constant table.
 */
#include "os/foundation/MIMEType.h"

#include <utility>

#include "os/base/Strings.h"

namespace os::foundation {

std::optional<std::string> preferredMIMETypeForExtension(std::string_view extension) {
  // Keys must be lower case and carry no dot, since the lookup compares whole strings: "PNG" is
  // lowered to "png" and found, while ".png" or an empty extension matches nothing and gives
  // nullopt. Several extensions may share one type, as "jpg" and "jpeg" do.
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"txt", "text/plain"},
      {"text", "text/plain"},
      {"css", "text/css"},
      {"csv", "text/csv"},
      {"js", "application/javascript"},
      {"json", "application/json"},
      {"xml", "application/xml"},
      {"plist", "application/x-plist"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"bmp", "image/bmp"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"ico", "image/vnd.microsoft.icon"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"heic", "image/heic"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"wav", "audio/wav"},
      {"mp4", "video/mp4"},
      {"mov", "video/quicktime"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
      {"gz", "application/x-gzip"},
      {"tar", "application/x-tar"},
  };
  // Only the argument is lowered, so a table key with a capital letter could never match.
  std::string lower = os::lowercaseASCII(std::string(extension));
  for (const auto& [ext, type] : kTypes) {
    if (lower == ext) return std::string(type);
  }
  return std::nullopt;
}

}  // namespace os::foundation
