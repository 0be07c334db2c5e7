// os::web::Preferences: settings of the newer web view's pages
// (WKPreferences). Shared by reference between a configuration and the web
// views made with it.
#pragma once

#include <memory>

#include "os/base/Value.h"

namespace os::web {

class Preferences : public os::Object {
 public:
  static std::shared_ptr<Preferences> make() { return std::make_shared<Preferences>(); }

  bool javaScriptEnabled() const { return javaScriptEnabled_; }
  void setJavaScriptEnabled(bool enabled) { javaScriptEnabled_ = enabled; }
  bool javaScriptCanOpenWindowsAutomatically() const { return canOpenWindows_; }
  void setJavaScriptCanOpenWindowsAutomatically(bool b) { canOpenWindows_ = b; }
  double minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(double size) { minimumFontSize_ = size; }

  std::string className() const override { return "WKPreferences"; }

 private:
  bool javaScriptEnabled_ = true;
  bool canOpenWindows_ = false;
  double minimumFontSize_ = 0;
};

using PreferencesPtr = std::shared_ptr<Preferences>;

}  // namespace os::web
