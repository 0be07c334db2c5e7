// os::web::UserScript: a script the newer web view's pages run at load
// (WKUserScript). The headless page runs no script; it lists them
// (Page::userScripts) so a page stand-in can see what it was given.
#pragma once

#include <string>
#include <utility>

#include "os/web/Types.h"

namespace os::web {

class UserScript {
 public:
  UserScript(std::string source, UserScriptInjectionTime injectionTime, bool forMainFrameOnly)
      : source_(std::move(source)),
        injectionTime_(injectionTime),
        forMainFrameOnly_(forMainFrameOnly) {}

  const std::string& source() const { return source_; }
  UserScriptInjectionTime injectionTime() const { return injectionTime_; }
  bool isForMainFrameOnly() const { return forMainFrameOnly_; }

 private:
  std::string source_;
  UserScriptInjectionTime injectionTime_;
  bool forMainFrameOnly_;
};

}  // namespace os::web
