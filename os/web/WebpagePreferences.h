// os::web::WebpagePreferences: what a navigation asks of the page
// (WKWebpagePreferences): the content mode (mobile or desktop) and whether
// the page's own scripts run.
#pragma once

#include <memory>

#include "os/base/Value.h"
#include "os/web/Types.h"

namespace os::web {

class WebpagePreferences : public os::Object {
 public:
  static std::shared_ptr<WebpagePreferences> make() {
    return std::make_shared<WebpagePreferences>();
  }

  ContentMode preferredContentMode() const { return contentMode_; }
  void setPreferredContentMode(ContentMode mode) { contentMode_ = mode; }
  bool allowsContentJavaScript() const { return allowsContentJavaScript_; }
  void setAllowsContentJavaScript(bool b) { allowsContentJavaScript_ = b; }

  std::string className() const override { return "WKWebpagePreferences"; }

 private:
  ContentMode contentMode_ = ContentMode::Recommended;
  bool allowsContentJavaScript_ = true;
};

using WebpagePreferencesPtr = std::shared_ptr<WebpagePreferences>;

}  // namespace os::web
