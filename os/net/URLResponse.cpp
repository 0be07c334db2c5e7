/*
 * Stores a response's metadata as given and derives two strings from it: a file name and a
 * printable description, both of which work without a URL.
 */
#include "os/net/URLResponse.h"

#include <cstdio>

namespace os::net {

URLResponse::URLResponse(os::URLPtr url, std::string MIMEType, std::int64_t expectedContentLength,
                         std::string textEncodingName)
    : url_(std::move(url)),
      mimeType_(std::move(MIMEType)),
      expectedContentLength_(expectedContentLength),
      textEncodingName_(std::move(textEncodingName)) {}

std::string URLResponse::suggestedFilename() const {
  std::string name = url_ ? url_->lastPathComponent() : std::string();
  // A missing URL arrives here as the empty name, and a bare "/" can't name a file.
  if (name.empty() || name == "/") return "Unknown";
  return name;
}

std::string URLResponse::description() const {
  char address[32];
  std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(this));
  // Appended piece by piece: gcc 12 sees a false overlap in "<" + text.
  std::string text(1, '<');
  // className() is virtual, so a subclass that overrides it is printed under its own name.
  text += className();
  text += ": ";
  text += address;
  text += "> { URL: ";
  text += url_ ? url_->absoluteString() : std::string("(null)");
  text += " }";
  return text;
}

}  // namespace os::net
