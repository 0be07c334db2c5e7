/*
 * Locks the weak target for each message, so the strong pointer keeps the target alive until the
 * forwarded call returns.
 */
#include "channel/store/ZELTWeakScriptMessageHandler.h"

void ZELTWeakScriptMessageHandler::userContentController_didReceiveScriptMessage(
    const std::shared_ptr<os::web::UserContentController>& userContentController,
    const os::web::ScriptMessagePtr& message) {
  if (auto target = target_.lock()) {
    target->userContentController_didReceiveScriptMessage(userContentController, message);
  }
}
