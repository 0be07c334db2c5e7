// os::web::LegacyWebViewDelegate: the older web view's load events and its
// request interception (UIWebViewDelegate). Every method is optional: the
// defaults allow every request. Calls arrive on the main queue.
//
// shouldStartLoadWithRequest is asked before every load, the web view's own
// (loadRequest: navigation type Other) and the page's (a link, a form, a
// script setting the location): a false answer drops the load without any
// further event, which is how pages signal the native side through
// addresses of custom schemes.
#pragma once

#include <memory>

#include "os/base/Error.h"
#include "os/net/URLRequest.h"
#include "os/web/Types.h"

namespace os::web {

class LegacyWebView;
using LegacyWebViewPtr = std::shared_ptr<LegacyWebView>;

class LegacyWebViewDelegate {
 public:
  virtual ~LegacyWebViewDelegate() = default;

  virtual bool webView_shouldStartLoadWithRequest(const LegacyWebViewPtr& /*webView*/,
                                                  const os::net::URLRequest& /*request*/,
                                                  LegacyNavigationType /*navigationType*/) {
    return true;
  }
  virtual void webViewDidStartLoad(const LegacyWebViewPtr& /*webView*/) {}
  virtual void webViewDidFinishLoad(const LegacyWebViewPtr& /*webView*/) {}
  virtual void webView_didFailLoadWithError(const LegacyWebViewPtr& /*webView*/,
                                            const os::ErrorPtr& /*error*/) {}
};

}  // namespace os::web
