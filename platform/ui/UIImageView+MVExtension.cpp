/*
 * Puts an icon on an image view by one of two ways per call: the web-image setter for a URL text,
 * or a direct setImage of a bundle image for other text.
 */
#include "os/base/URL.h"
#include "platform/image/UIImageView+MVWebImage.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIImageView+MVExtension.h"

void setGameIconWithUrlStr(const std::shared_ptr<os::ui::ImageView>& imageView,
                           const std::string& urlStr, const std::string& placeIcon) {
  if (!imageView) return;
  if (!urlStr.empty() && NSString_URLEncode::isURL(urlStr)) {
    auto placeholder = placeIcon.empty() ? nullptr : UIImage_MVColor::sdkImageNamed(placeIcon);
    MV_setImageWithURL(imageView, os::Value(urlStr), placeholder);
    return;
  }
  // A name without an image hands nullptr to setImage, which differs from an empty name, where
  // setImage is not called.
  if (!placeIcon.empty()) imageView->setImage(UIImage_MVColor::sdkImageNamed(placeIcon));
}
