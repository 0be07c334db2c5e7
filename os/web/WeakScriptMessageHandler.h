// WeakScriptMessageHandler: a script-message handler that holds its target
// weakly. A content controller holds its handlers strongly and a screen
// holds its web view, so a screen that registered itself would keep itself
// alive for good; registering this forwarder in its stead passes each
// message on while the target lives and drops it afterwards.
#pragma once

#include <memory>
#include <utility>

#include "os/web/ScriptMessageHandler.h"

namespace os::web {

class WeakScriptMessageHandler : public ScriptMessageHandler {
 public:
  explicit WeakScriptMessageHandler(std::weak_ptr<ScriptMessageHandler> target)
      : target_(std::move(target)) {}

  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<UserContentController>& userContentController,
      const ScriptMessagePtr& message) override {
    if (auto target = target_.lock()) {
      target->userContentController_didReceiveScriptMessage(userContentController, message);
    }
  }

 private:
  std::weak_ptr<ScriptMessageHandler> target_;
};

}  // namespace os::web
