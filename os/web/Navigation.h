// os::web::Navigation: identifies one navigation of the newer web view
// (WKNavigation). loadRequest, reload, goBack and goForward answer the
// object that the navigation delegate's events of that load carry.
#pragma once

#include <memory>

#include "os/base/Value.h"

namespace os::web {

class Navigation : public os::Object {
 public:
  std::string className() const override { return "WKNavigation"; }
};

using NavigationPtr = std::shared_ptr<Navigation>;

}  // namespace os::web
