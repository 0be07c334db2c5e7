/*
 * Keeps the script message handlers as a list of name and handler pairs, searched from the front.
 * Adding goes through the same lookup that callers use, which keeps names unique; a list rather
 * than a map preserves the order of adding.
 */
#include "os/web/UserContentController.h"

#include <algorithm>

#include "os/base/Log.h"

namespace os::web {

bool UserContentController::addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler,
                                                    std::string name) {
  if (!handler || name.empty()) {
    os::log("UserContentController: a script message handler needs a handler and a name");
    return false;
  }
  // To replace a handler, remove the old one first; a second add under its name leaves it in
  // place.
  if (scriptMessageHandlerForName(name)) {
    os::log("UserContentController: a script message handler named \"%@\" exists already", name);
    return false;
  }
  handlers_.emplace_back(std::move(name), std::move(handler));
  return true;
}

void UserContentController::removeScriptMessageHandlerForName(std::string_view name) {
  // Removing an unknown name does nothing. Erasing the pair drops this controller's strong
  // reference to the handler.
  std::erase_if(handlers_, [&](const auto& entry) { return entry.first == name; });
}

void UserContentController::removeAllScriptMessageHandlers() { handlers_.clear(); }

std::shared_ptr<ScriptMessageHandler> UserContentController::scriptMessageHandlerForName(
    std::string_view name) const {
  for (const auto& [entryName, handler] : handlers_) {
    if (entryName == name) return handler;
  }
  return nullptr;
}

std::vector<std::string> UserContentController::scriptMessageHandlerNames() const {
  std::vector<std::string> names;
  for (const auto& entry : handlers_) names.push_back(entry.first);
  return names;
}

}  // namespace os::web
