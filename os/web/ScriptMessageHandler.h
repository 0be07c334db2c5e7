// os::web::ScriptMessageHandler: receives the page's messages posted under
// the name it was added with (WKScriptMessageHandler). Messages arrive on the
// main queue.
#pragma once

#include <memory>

#include "os/web/ScriptMessage.h"

namespace os::web {

class UserContentController;

class ScriptMessageHandler {
 public:
  virtual ~ScriptMessageHandler() = default;
  virtual void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<UserContentController>& userContentController,
      const ScriptMessagePtr& message) = 0;
};

}  // namespace os::web
