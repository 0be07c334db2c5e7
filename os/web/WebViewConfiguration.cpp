/*
 * Builds a configuration whose three parts are made fresh, and copies one by handing the same
 * parts to a second object. A setter given null puts a fresh part in place of the old one.
 */
#include "os/web/WebViewConfiguration.h"

namespace os::web {

WebViewConfiguration::WebViewConfiguration()
    : userContentController_(UserContentController::make()),
      preferences_(Preferences::make()),
      webpagePreferences_(WebpagePreferences::make()) {}

WebViewConfigurationPtr WebViewConfiguration::make() {
  return std::make_shared<WebViewConfiguration>();
}

WebViewConfigurationPtr WebViewConfiguration::copy() const {
  // The constructor makes three fresh parts, which the assignments below drop for the shared ones.
  // A field added to the class needs a line here too, or the copy keeps its default.
  auto copy = std::make_shared<WebViewConfiguration>();
  copy->userContentController_ = userContentController_;
  copy->preferences_ = preferences_;
  copy->webpagePreferences_ = webpagePreferences_;
  copy->frameGate_ = frameGate_;
  copy->applicationName_ = applicationName_;
  return copy;
}

void WebViewConfiguration::setUserContentController(UserContentControllerPtr controller) {
  userContentController_ = controller ? std::move(controller) : UserContentController::make();
}

void WebViewConfiguration::setPreferences(PreferencesPtr preferences) {
  preferences_ = preferences ? std::move(preferences) : Preferences::make();
}

void WebViewConfiguration::setDefaultWebpagePreferences(WebpagePreferencesPtr preferences) {
  webpagePreferences_ = preferences ? std::move(preferences) : WebpagePreferences::make();
}

}  // namespace os::web
