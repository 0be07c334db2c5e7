// os::web::ScriptMessage: a message the page posted to a named handler
// (WKScriptMessage). The body is what the page posted: a text, a number, a
// Boolean, an array, a dictionary or the null object.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "os/base/Value.h"
#include "os/web/Types.h"

namespace os::web {

class WebView;

class ScriptMessage : public os::Object {
 public:
  ScriptMessage(std::string name, os::Value body, std::weak_ptr<WebView> webView,
                FrameInfo frameInfo)
      : name_(std::move(name)),
        body_(std::move(body)),
        webView_(std::move(webView)),
        frameInfo_(std::move(frameInfo)) {}

  const std::string& name() const { return name_; }
  const os::Value& body() const { return body_; }
  // The web view the message came from (nullptr once it is gone).
  std::shared_ptr<WebView> webView() const { return webView_.lock(); }
  const FrameInfo& frameInfo() const { return frameInfo_; }

  std::string className() const override { return "WKScriptMessage"; }

 private:
  std::string name_;
  os::Value body_;
  std::weak_ptr<WebView> webView_;
  FrameInfo frameInfo_;
};

using ScriptMessagePtr = std::shared_ptr<ScriptMessage>;

}  // namespace os::web
