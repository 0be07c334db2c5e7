// ZELTWeakScriptMessageHandler: the script-message handler a store screen
// registers with its web view's content controller in its stead. The
// controller holds its handlers strongly, and the screen holds the web
// view, so registering the screen itself would keep it alive for good; the
// forwarder holds the screen weakly and passes each message on while the
// screen lives (afterwards messages are dropped).
#pragma once

#include <memory>

#include "os/web/ScriptMessageHandler.h"

class ZELTWeakScriptMessageHandler : public os::web::ScriptMessageHandler {
 public:
  explicit ZELTWeakScriptMessageHandler(std::weak_ptr<os::web::ScriptMessageHandler> target)
      : target_(std::move(target)) {}

  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<os::web::UserContentController>& userContentController,
      const os::web::ScriptMessagePtr& message) override;

 private:
  std::weak_ptr<os::web::ScriptMessageHandler> target_;
};
