// os::web::WebViewConfiguration: what a newer web view is made with
// (WKWebViewConfiguration). A web view keeps its own copy of the
// configuration; the copy shares the user content controller, the
// preferences objects and the frame gate, so handlers added (and origins
// trusted) later through the web view's configuration reach the same ones.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "os/base/Value.h"
#include "os/web/FrameGate.h"
#include "os/web/Preferences.h"
#include "os/web/UserContentController.h"
#include "os/web/WebpagePreferences.h"

namespace os::web {

class WebViewConfiguration;
using WebViewConfigurationPtr = std::shared_ptr<WebViewConfiguration>;

class WebViewConfiguration : public os::Object {
 public:
  // A configuration with a fresh user content controller and preferences.
  static WebViewConfigurationPtr make();
  // A copy sharing the content controller and preferences objects.
  WebViewConfigurationPtr copy() const;

  // Setting nullptr puts a fresh object in place (the platform never
  // answers nil for these).
  const UserContentControllerPtr& userContentController() const { return userContentController_; }
  void setUserContentController(UserContentControllerPtr controller);
  const PreferencesPtr& preferences() const { return preferences_; }
  void setPreferences(PreferencesPtr preferences);
  const WebpagePreferencesPtr& defaultWebpagePreferences() const { return webpagePreferences_; }
  void setDefaultWebpagePreferences(WebpagePreferencesPtr preferences);

  // The frames the view's handlers and UI delegate hear (FrameGate.h);
  // nullptr (the default): every frame.
  const FrameGatePtr& frameGate() const { return frameGate_; }
  void setFrameGate(FrameGatePtr gate) { frameGate_ = std::move(gate); }

  // Appended to the default user agent (not to a custom one).
  const std::string& applicationNameForUserAgent() const { return applicationName_; }
  void setApplicationNameForUserAgent(std::string name) { applicationName_ = std::move(name); }

  std::string className() const override { return "WKWebViewConfiguration"; }

  WebViewConfiguration();

 private:
  UserContentControllerPtr userContentController_;
  PreferencesPtr preferences_;
  WebpagePreferencesPtr webpagePreferences_;
  FrameGatePtr frameGate_;
  std::string applicationName_;
};

}  // namespace os::web
