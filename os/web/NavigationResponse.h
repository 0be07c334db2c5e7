// os::web::NavigationResponse: the response a navigation of the newer web
// view received, before the page is shown (WKNavigationResponse).
#pragma once

#include <memory>
#include <utility>

#include "os/base/Value.h"
#include "os/net/URLResponse.h"

namespace os::web {

class NavigationResponse : public os::Object {
 public:
  NavigationResponse(os::net::URLResponsePtr response, bool forMainFrame, bool canShowMIMEType)
      : response_(std::move(response)), forMainFrame_(forMainFrame), canShow_(canShowMIMEType) {}

  const os::net::URLResponsePtr& response() const { return response_; }
  bool isForMainFrame() const { return forMainFrame_; }
  // Whether the page can show the response's MIME type (text, markup,
  // JSON, scripts, images).
  bool canShowMIMEType() const { return canShow_; }

  std::string className() const override { return "WKNavigationResponse"; }

 private:
  os::net::URLResponsePtr response_;
  bool forMainFrame_;
  bool canShow_;
};

using NavigationResponsePtr = std::shared_ptr<NavigationResponse>;

}  // namespace os::web
