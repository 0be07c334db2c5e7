// os::web::UserContentController: the script-message handlers and user
// scripts of the newer web view's pages (WKUserContentController).
//
// A handler is held strongly, as the platform holds it, until it is removed.
// Code that adds the object owning the web view as a handler (the usual
// pattern: controller -> web view -> configuration -> this controller ->
// handler) makes a cycle that keeps both alive until
// removeScriptMessageHandlerForName breaks it.
//
// Used on the main queue.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/base/Value.h"
#include "os/web/ScriptMessageHandler.h"
#include "os/web/UserScript.h"

namespace os::web {

class UserContentController : public os::Object {
 public:
  static std::shared_ptr<UserContentController> make() {
    return std::make_shared<UserContentController>();
  }

  // Adds a handler under a name (the page posts its messages by that
  // name). An empty name, a null handler or a name already taken is refused
  // (false, logged) and nothing changes.
  bool addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, std::string name);
  void removeScriptMessageHandlerForName(std::string_view name);
  void removeAllScriptMessageHandlers();
  // The handler added under the name, or nullptr.
  std::shared_ptr<ScriptMessageHandler> scriptMessageHandlerForName(std::string_view name) const;
  // The names with a handler, in the order they were added.
  std::vector<std::string> scriptMessageHandlerNames() const;

  void addUserScript(UserScript script) { userScripts_.push_back(std::move(script)); }
  void removeAllUserScripts() { userScripts_.clear(); }
  const std::vector<UserScript>& userScripts() const { return userScripts_; }

  std::string className() const override { return "WKUserContentController"; }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<ScriptMessageHandler>>> handlers_;
  std::vector<UserScript> userScripts_;
};

using UserContentControllerPtr = std::shared_ptr<UserContentController>;

}  // namespace os::web
