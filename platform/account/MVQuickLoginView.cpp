/*
 * Opens the game box through its URL scheme, or a web page when that is not possible. Both
 * addresses are built at the tap, so they follow the session's current ids.
 */
#include "platform/account/MVQuickLoginView.h"

#include "os/base/Describe.h"
#include "os/base/URL.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/ShareVale.h"

OS_RUNTIME_REGISTER(MVQuickLoginView) {
  os::runtime::ClassBuilder<MVQuickLoginView>("MVQuickLoginView", "UIView")
      .method("doBtnClick", [](MVQuickLoginView& v) { v.doBtnClick(); });
}

std::string MVQuickLoginView::quickLoginAddress() {
  // A game id of 7 gives an address ending in "quickLogin&7".
  return os::format("%@quickLogin&%@", kMVBoxAppScheme, ShareVale::sharedInstance().gameID());
}

std::string MVQuickLoginView::webFallbackAddress() {
  return os::format("%@?ag=%@", MVEndpointTable::boxDownloadURL(),
                    ShareVale::sharedInstance().chanelid());
}

void MVQuickLoginView::doBtnClick() {
  auto& application = os::ui::Application::sharedInstance();
  auto box = os::URL::parse(quickLoginAddress());
  // An address that does not parse also falls through to the web page; the return below keeps both
  // from opening.
  if (box && application.canOpenURL(box)) {
    application.openURL(box);
    return;
  }
  if (auto page = os::URL::parse(webFallbackAddress())) application.openURL(page);
}
