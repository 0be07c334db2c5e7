// UIImageView(MVExtension): a game icon or avatar from a URL text with a
// placeholder from the platform resource bundle.
#pragma once

#include <memory>
#include <string>

#include "os/ui/ImageView.h"

// A URL text (NSString_URLEncode::isURL): the web-image setter with the
// placeholder sdkImageNamed(placeIcon), or none when placeIcon is empty.
// Otherwise a non-empty placeIcon is shown at once; with neither the image
// stays as it is. An empty text counts as not a URL.
void setGameIconWithUrlStr(const std::shared_ptr<os::ui::ImageView>& imageView,
                           const std::string& urlStr, const std::string& placeIcon);
