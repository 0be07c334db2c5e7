/*
 * Backs a web panel whose user pushes in an address, a title and the visibility of the browser
 * button. Each setter stores its value first and then updates the matching subview, which is held
 * weakly. A setter called while its subview is not connected changes the stored value alone, and
 * nothing replays it later, so call the setters after the nib has been loaded.
 */
#include "platform/account/MVLoginWebView.h"

#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/net/URLRequest.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "platform/net/NSString+URLEncode.h"

OS_RUNTIME_REGISTER(MVLoginWebView) {
  os::runtime::ClassBuilder<MVLoginWebView>("MVLoginWebView", "UIView")
      .property("webView", &MVLoginWebView::webView)
      .property("moreBtn", &MVLoginWebView::moreBtn)
      .property("titleL", &MVLoginWebView::titleL)
      .method("awakeFromNib", [](MVLoginWebView& v) { v.awakeFromNib(); })
      .method("goBack", [](MVLoginWebView& v) { v.goBack(); })
      .method("doMoreBtnClick", [](MVLoginWebView& v) { v.doMoreBtnClick(); });
}

void MVLoginWebView::setUrl(std::string url) {
  url_ = std::move(url);
  auto web = webView.lock();
  // The text is stored even when it does not parse; the web view then keeps its page while url()
  // returns the new text.
  auto address = os::URL::parse(url_);
  if (web && address) web->loadRequest(os::net::URLRequest::requestWithURL(address));
}

void MVLoginWebView::setIsShowMore(bool show) {
  isShowMore_ = show;
  if (auto more = moreBtn.lock()) more->setHidden(!show);
}

void MVLoginWebView::setName(std::string name) {
  name_ = std::move(name);
  if (auto title = titleL.lock()) title->setText(name_);
}

void MVLoginWebView::awakeFromNib() {
  if (auto web = webView.lock()) web->setOpaque(false);
}

// Detaches the panel and resets nothing, so the stored address and title stay as they were.
void MVLoginWebView::goBack() { removeFromSuperview(); }

void MVLoginWebView::doMoreBtnClick() {
  // isURL is asked before parsing, so text that would parse but fails this test does not leave the
  // application.
  if (!NSString_URLEncode::isURL(url_)) return;
  if (auto address = os::URL::parse(url_)) os::ui::Application::sharedInstance().openURL(address);
}

void MVLoginWebView::webViewDidStartLoad(const os::web::LegacyWebViewPtr&) { os::log("开始加载"); }

void MVLoginWebView::webView_didFailLoadWithError(const os::web::LegacyWebViewPtr&,
                                                  const os::ErrorPtr&) {
  os::log("加载失败");
}
