/*
 * Shows a pay page in a web view and tells its owner whenever the player comes back. Loading the
 * view registers for the application becoming active, puts in the web view and then starts the
 * request, so url and isGFWXH5 have to be set before that. The return to the application and the
 * back button meet in cancelBtnClick, which may call the owner several times and leaves closing
 * the page to it.
 */
#include "platform/pay/MVWebPayVC.h"

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/foundation/NotificationCenter.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "platform/net/MVEndpointTable.h"

OS_RUNTIME_REGISTER(MVWebPayVC) {
  os::runtime::ClassBuilder<MVWebPayVC>("MVWebPayVC", "MVBaseVC")
      .property("url", &MVWebPayVC::url)
      .property("isGFWXH5", &MVWebPayVC::isGFWXH5)
      .method("cancelBtnClick", [](MVWebPayVC& c) { c.cancelBtnClick(); })
      .method("popAction", [](MVWebPayVC& c) { c.popAction(); });
}

namespace {

// The characters stringByAddingPercentEscapesUsingEncoding leaves alone: those
// legal in an address ("%" itself is escaped).
const os::CharacterSet& legalURLCharacters() {
  // A space becomes "%20", but since "%" is not in the set an address already holding "%20" would
  // come out with "%2520". The address must therefore arrive unescaped when isGFWXH5 is set.
  static const os::CharacterSet set = os::CharacterSet::fromCharacters(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
      "-._~:/?#[]@!$&'()*+,;=");
  return set;
}

}  // namespace

MVWebPayVC::~MVWebPayVC() {
  // Matches the registration in viewDidLoad, which uses the same pointer as its key.
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  os::log("web销毁了");
}

void MVWebPayVC::viewDidLoad() {
  MVBaseVC::viewDidLoad();
  // The notification centre keeps the block, so a strong pointer in it would keep the page alive
  // and the destructor that removes the observer would never run.
  std::weak_ptr<MVWebPayVC> weak = std::static_pointer_cast<MVWebPayVC>(shared_from_this());
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      this, os::ui::kApplicationDidBecomeActiveNotification, nullptr,
      [weak](const os::foundation::Notification&) {
        if (auto self = weak.lock()) self->cancelBtnClick();
      });
  view()->setBackgroundColor(os::ui::Color::whiteColor());
  // Added before loadUrl adds the indicator, which therefore lies on top of the web view.
  view()->addSubview(webView());
  loadUrl();
}

const std::shared_ptr<os::web::LegacyWebView>& MVWebPayVC::webView() {
  if (!webView_) {
    webView_ = os::web::LegacyWebView::make(view()->bounds());
    webView_->setBackgroundColor(os::ui::Color::whiteColor());
    webView_->setDelegate(std::static_pointer_cast<MVWebPayVC>(shared_from_this()));
  }
  return webView_;
}

const std::shared_ptr<os::ui::ActivityIndicatorView>& MVWebPayVC::avi() {
  if (!avi_) {
    const os::ui::Rect screen = os::ui::Screen::mainScreen().bounds();
    avi_ = std::make_shared<os::ui::ActivityIndicatorView>(
        os::ui::Rect(screen.size.width * 0.5 - 50, screen.size.height * 0.5 - 80, 100, 100));
    avi_->setColor(os::ui::Color::redColor());
  }
  return avi_;
}

void MVWebPayVC::loadUrl() {
  view()->addSubview(avi());
  avi()->startAnimating();
  if (isGFWXH5) {
    os::net::URLRequest request(
        os::URL::parse(
            os::stringByAddingPercentEncodingWithAllowedCharacters(url, legalURLCharacters())),
        os::net::URLRequestCachePolicy::UseProtocolCachePolicy, kWeChatTimeout);
    request.setHTTPMethod("GET");
    request.setValue(MVEndpointTable::refererValue(), kRefererHeader);
    webView()->loadRequest(request);
  } else {
    webView()->loadRequest(os::net::URLRequest::requestWithURL(os::URL::parse(url)));
  }
}

void MVWebPayVC::cancelBtnClick() {
  if (!webViewCallBack) return;
  // The callback may pop the page and release its last other owner; self keeps it alive until the
  // call returns. The local copy of the callback likewise survives if the owner clears or replaces
  // webViewCallBack while it runs.
  auto self = std::static_pointer_cast<MVWebPayVC>(shared_from_this());
  CallBack callBack = webViewCallBack;
  callBack(self);
}

void MVWebPayVC::popAction() { cancelBtnClick(); }

bool MVWebPayVC::webView_shouldStartLoadWithRequest(const os::web::LegacyWebViewPtr&,
                                                    const os::net::URLRequest&,
                                                    os::web::LegacyNavigationType) {
  // Lets each navigation through, so the pay page can redirect and hand the player on to the
  // payment application.
  return true;
}

void MVWebPayVC::webViewDidStartLoad(const os::web::LegacyWebViewPtr&) { os::log("开始加载"); }

void MVWebPayVC::webViewDidFinishLoad(const os::web::LegacyWebViewPtr&) { avi()->stopAnimating(); }

void MVWebPayVC::webView_didFailLoadWithError(const os::web::LegacyWebViewPtr&,
                                              const os::ErrorPtr&) {
  os::log("加载失败");
}
