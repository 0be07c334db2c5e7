// os::web::NavigationAction: what a navigation of the newer web view is
// about to do (WKNavigationAction): its request, how it came about, and the
// frames it comes from and goes to (no target frame: a new window).
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "os/base/Value.h"
#include "os/net/URLRequest.h"
#include "os/web/Types.h"

namespace os::web {

class NavigationAction : public os::Object {
 public:
  NavigationAction(os::net::URLRequest request, NavigationType type,
                   std::optional<FrameInfo> sourceFrame, std::optional<FrameInfo> targetFrame)
      : request_(std::move(request)),
        type_(type),
        sourceFrame_(std::move(sourceFrame)),
        targetFrame_(std::move(targetFrame)) {}

  const os::net::URLRequest& request() const { return request_; }
  NavigationType navigationType() const { return type_; }
  const std::optional<FrameInfo>& sourceFrame() const { return sourceFrame_; }
  const std::optional<FrameInfo>& targetFrame() const { return targetFrame_; }

  std::string className() const override { return "WKNavigationAction"; }

 private:
  os::net::URLRequest request_;
  NavigationType type_;
  std::optional<FrameInfo> sourceFrame_;
  std::optional<FrameInfo> targetFrame_;
};

using NavigationActionPtr = std::shared_ptr<NavigationAction>;

}  // namespace os::web
