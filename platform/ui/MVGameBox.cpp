/*
 * Checks the address kept in the session and hands it to the system if it passes.
 */
#include "platform/ui/MVGameBox.h"

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/ui/Application.h"
#include "platform/net/ShareVale.h"

bool MVGameBox::isWebAddress(const os::URLPtr& url) {
  if (!url || url->host().empty()) return false;
  const std::string scheme = os::lowercaseASCII(url->scheme());
  return scheme == "http" || scheme == "https";
}

bool MVGameBox::open() {
  const os::Value box = ShareVale::sharedInstance().iosWapBoxUrl;
  // The stored value may be of another type, such as a number; that counts as no address and is
  // not logged.
  if (!box.isString() || box.str().empty()) return false;
  auto url = os::URL::parse(box.str());
  if (!isWebAddress(url)) {
    // Logs the scheme alone, not the address.
    os::log("MVGameBox: the game-box address is not a web address and is not opened (scheme %@)",
            os::Value(url ? url->scheme() : std::string("unparsable")));
    return false;
  }
  os::ui::Application::sharedInstance().openURL(url);
  return true;
}
