/*
 * Runs a store tab with a native gift box above a web page, both inside one scroll view. Setting
 * the role context asks for the daily gift; when that is refused, the free-video offer is asked
 * for, and either answer fills the same labels, tiles and button. The button's title then decides
 * whether a tap claims the daily gift or opens the trailer. showBox, hideBox and the page's
 * content-size observer share the work of placing the page and sizing the scroll area. Requests
 * hold the tab weakly, so a pending answer does not keep it alive.
 */
#include "channel/store/ZELTVoucherView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "channel/ZELTDataFormat.h"
#include "channel/ZELTNetworkManager.h"
#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "channel/store/ZELTFreeVedioView.h"
#include "channel/store/ZELTStoreColors.h"
#include "channel/store/ZELTStoreLayout.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTTealButton.h"
#include "channel/store/ZELTVoucherRemark.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/URLRequest.h"
#include "os/text/Font.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Screen.h"
#include "os/web/UserContentController.h"
#include "os/web/WeakScriptMessageHandler.h"
#include "os/web/WebViewConfiguration.h"

namespace {

// More than a caption: closeClick compares the button's title with this constant to choose its
// branch, so the title must be set from here and nowhere else.
constexpr const char* kFreeVideoTitle = "观看视频领取道具";

os::ui::Size screenSize() { return os::ui::Screen::mainScreen().bounds().size; }

}  // namespace

ZELTVoucherView::ZELTVoucherView() = default;

// The observer is registered under this address, so it has to be taken off before the object is
// gone.
ZELTVoucherView::~ZELTVoucherView() { removeWebViewObserver(); }

std::shared_ptr<ZELTVoucherView> ZELTVoucherView::make() {
  // build() calls shared_from_this, which works only once a shared_ptr owns the tab; it therefore
  // cannot move into the constructor.
  auto tab = std::make_shared<ZELTVoucherView>();
  tab->build();
  return tab;
}

std::shared_ptr<os::ui::View> ZELTVoucherView::view() {
  return std::static_pointer_cast<os::ui::View>(shared_from_this());
}

void ZELTVoucherView::build() {
  // welfareView_ marks the tab as built; a second run would stack the views and register the
  // handler and the observer again.
  if (welfareView_) return;
  const os::ui::Size screen = screenSize();
  // The 90 and 105 taken off the screen size come back in contentSizeChanged, addTiles, showBox,
  // hideBox and setPlayerDic, and have to be changed there as well.
  const double W = screen.width, H = screen.height, w = W - 90;

  welfareView_ = std::make_shared<os::ui::ScrollView>(os::ui::Rect(15, 15, w, H - 105));
  welfareView_->setShowsHorizontalScrollIndicator(true);
  welfareView_->setScrollEnabled(true);
  welfareView_->setBounces(false);
  // A starting height only, replaced as soon as the page reports its content size or the box is
  // shown or hidden.
  welfareView_->setContentSize(os::ui::Size{w, 530});
  addSubview(welfareView_);

  dayGiftView_ = std::make_shared<os::ui::View>(os::ui::Rect(0, 0, w, 200));
  dayGiftView_->setBackgroundColor(
      os::ui::Color::colorWithRed(202 / 255.0, 236 / 255.0, 248 / 255.0, 1));
  // Hidden until an answer brings something to offer.
  dayGiftView_->setHidden(true);
  welfareView_->addSubview(dayGiftView_);

  dayLabel_ = std::make_shared<os::ui::Label>(os::ui::Rect(0, 5, w, 30));
  dayLabel_->setText("领取每日礼包");
  dayLabel_->setFont(os::text::Font::boldSystemFontOfSize(14));
  dayLabel_->setTextAlignment(os::ui::TextAlignment::Center);
  dayLabel_->setTextColor(ZELTStoreColors::teal());
  dayGiftView_->addSubview(dayLabel_);

  titleLabel_ = std::make_shared<os::ui::Label>();
  titleLabel_->setFont(os::text::Font::boldSystemFontOfSize(10));
  titleLabel_->setTextAlignment(os::ui::TextAlignment::Center);
  titleLabel_->setNumberOfLines(1);
  titleLabel_->setBackgroundColor(ZELTStoreColors::lightGrey());
  dayGiftView_->addSubview(titleLabel_);

  // The tiles are a sibling of the box and not its child, so hiding dayGiftView_ does not hide
  // them. They vanish because the web view, added later and thus in front, moves back to the top
  // and covers them.
  itemView_ = std::make_shared<os::ui::View>(os::ui::Rect(0, 65, w, 85));
  welfareView_->addSubview(itemView_);

  closeBtn_ = ZELTTealButton(os::ui::Rect(w / 2 - 90, 160, 180, 35), "一键领取");
  closeBtn_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { closeClick(); },
      os::ui::kControlEventTouchUpInside);
  dayGiftView_->addSubview(closeBtn_);

  auto self = std::static_pointer_cast<ZELTVoucherView>(shared_from_this());
  auto configuration = os::web::WebViewConfiguration::make();
  // The page hears its main frame only (no other frame reads the remark).
  configuration->setFrameGate(os::web::FrameGate::make());
  // The content controller holds its handlers strongly. Passing the tab itself would close a ring
  // of tab, web view, configuration and controller, and the destructor would not run; the wrapper
  // holds the tab weakly.
  configuration->userContentController()->addScriptMessageHandler(
      std::make_shared<os::web::WeakScriptMessageHandler>(
          std::weak_ptr<os::web::ScriptMessageHandler>(self)),
      "eventComplete");
  // Starts at the top over the full visible height, which is the same state that hideBox restores.
  wkWebView_ = os::web::WebView::make(os::ui::Rect(0, 0, w, H - 105), configuration);
  wkWebView_->setBackgroundColor(os::ui::Color::whiteColor());
  wkWebView_->scrollView()->setContentInsetAdjustmentBehavior(
      os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  wkWebView_->setUIDelegate(std::weak_ptr<os::web::UIDelegate>(self));
  wkWebView_->setNavigationDelegate(std::weak_ptr<os::web::NavigationDelegate>(self));
  welfareView_->addSubview(wkWebView_);

  std::weak_ptr<ZELTVoucherView> weak = self;
  // Registered with this as the key, which removeWebViewObserver needs again, while the block
  // itself holds the tab weakly.
  wkWebView_->scrollView()->addObserver(
      this, "contentSize", [weak](os::ui::ScrollView&, const os::ui::ScrollViewChange&) {
        if (auto tab = weak.lock()) tab->contentSizeChanged();
      });
}

void ZELTVoucherView::removeWebViewObserver() {
  // The web view is missing when the tab was created without build(), and then there is nothing to
  // remove.
  if (wkWebView_) wkWebView_->scrollView()->removeObserver(this, "contentSize");
}

void ZELTVoucherView::contentSizeChanged() {
  const double c = wkWebView_->scrollView()->contentSize().height;
  const os::ui::Rect frame = wkWebView_->frame();
  // The web view grows to the full height of its page, so the outer scroll view does the
  // scrolling. The origin is kept, which leaves the page where showBox or hideBox put it.
  wkWebView_->setFrame(os::ui::Rect(frame.origin.x, frame.origin.y, frame.size.width, c));
  welfareView_->setContentSize(os::ui::Size{screenSize().width - 90, c + kBoxHeight});
}

void ZELTVoucherView::layoutSubviews() {
  os::ui::View::layoutSubviews();
  if (!wkWebView_) return;
  const std::string address = ZELTServerConfig::sharedInstance().voucherPageURL(kPagePath);
  // An address that cannot be parsed is only logged; the gift box has its own requests and works
  // without the page.
  auto url = os::URL::parse(address);
  if (!url) {
    os::log("voucher page not loaded: no voucher page host");
    return;
  }
  wkWebView_->loadRequest(os::net::URLRequest(url));
}

std::string ZELTVoucherView::roleText(const char* key) const {
  // Parsed anew on each call, so the text belongs to the context set last.
  return os::describe(ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo_))[key]);
}

std::vector<ZELTStoreServer::QueryField> ZELTVoucherView::luckQuery() const {
  // Shared by "luck/index" and "luck/get", so a claim names the same game, role, server and period
  // as the query that showed the gift.
  return {{"game_id", roleText("game_id")},
          {"role_id", roleText("super_role_id")},
          {"server_id", roleText("service_id")},
          {"time", "day"}};
}

void ZELTVoucherView::setUserInfo(const std::string& userInfo) {
  OS_DCHECK_ON_MAIN();
  // Stored before the load, because the query is put together from userInfo_.
  userInfo_ = userInfo;
  loadDailyGift(nullptr);
}

void ZELTVoucherView::loadDailyGift(std::function<void()> ended) {
  // ended may be empty, as from setUserInfo. On an answer it runs before the answer is evaluated,
  // and it is skipped when the tab is gone.
  std::weak_ptr<ZELTVoucherView> weak =
      std::static_pointer_cast<ZELTVoucherView>(shared_from_this());
  ZELTStoreServer::get(
      ZELTStoreServer::pathWithQuery("luck/index", luckQuery()),
      [weak, ended](const os::Value& reply) {
        auto tab = weak.lock();
        if (!tab) return;
        if (ended) ended();
        if (!ZELTStoreServer::isAccepted(reply)) {
          // A refusal means there is no daily gift to show, so the box is tried for the free-video
          // offer instead.
          tab->getfreevideogiftDataWithSucessData([] {});
          return;
        }
        const os::Value data = reply["data"];
        // An accepted answer without items changes nothing on the tab.
        if (data["items"].isArray() && data["items"].count() > 0) tab->setPlayerDic(data);
      },
      ended, [weak] { return !weak.expired(); });
}

void ZELTVoucherView::addTiles(const os::Value& gifts) {
  // The gifts' tiles take the place of those shown: a gift loaded again
  // (each time the tab is given its context) is not stacked on itself.
  for (const auto& tile : std::vector(itemView_->subviews())) tile->removeFromSuperview();
  const double c = (screenSize().width - 90) / 2;
  const double g = currentLayout() == ZELTStoreLayout::Portrait ? 10 : 30;
  // On a screen 690 wide c is (690 - 90) / 2 = 300. Landscape then gives x 150, 260 and 370, and
  // the tiles, 85 wide, stand 25 apart; portrait's smaller g narrows the gap to 5.
  const double places[] = {c - 120 - g, c - 40, c + 40 + g};
  // The array check sits in the loop condition: any other value still clears the old tiles and
  // adds none.
  for (std::size_t i = 0; gifts.isArray() && i < gifts.count(); ++i) {
    auto tile = ZELTLuckyPlayerItem::make();
    itemView_->addSubview(tile);
    tile->setModel(ZELTFixedGiftModel::modelWithDictionary(gifts[i]));
    // A fourth and later tile has no place and keeps its zero frame.
    if (i < 3) tile->setFrame(os::ui::Rect(places[i], 0, 85, 85));
  }
}

void ZELTVoucherView::showBox() {
  const os::ui::Size screen = screenSize();
  const double w = screen.width - 90;
  dayGiftView_->setHidden(false);
  // The page moves down by kBoxHeight and loses as much in height, so its bottom edge stays where
  // it was.
  wkWebView_->setFrame(os::ui::Rect(0, kBoxHeight, w, screen.height - 105 - kBoxHeight));
  // The scroll area has to hold the box and the whole page below it, or the end of the page could
  // not be reached.
  welfareView_->setContentSize(
      os::ui::Size{w, wkWebView_->scrollView()->contentSize().height + kBoxHeight});
}

void ZELTVoucherView::hideBox() {
  const os::ui::Size screen = screenSize();
  dayGiftView_->setHidden(true);
  // Moving the page back to the top also covers the tiles, which are not part of the hidden box.
  wkWebView_->setFrame(os::ui::Rect(0, 0, screen.width - 90, screen.height - 105));
  welfareView_->setContentSize(
      os::ui::Size{screen.width - 90, wkWebView_->scrollView()->contentSize().height});
}

void ZELTVoucherView::setPlayerDic(const os::Value& data) {
  OS_DCHECK_ON_MAIN();
  const double w = screenSize().width - 90;
  dayGiftView_->setHidden(false);
  // The free-video offer hides this label in the same box, so it has to be shown again here.
  titleLabel_->setHidden(false);
  const std::string text = os::displayFormat("%@-%@", data["title"], data["content"]);
  titleLabel_->setText(text);
  const os::ui::Rect measured = os::text::boundingRectWithSize(
      text, {w, DBL_MAX}, os::text::kStringDrawingUsesLineFragmentOrigin,
      {{os::text::kFontAttributeName, os::text::Font::boldSystemFontOfSize(10)}});
  const double cw = std::ceil(measured.size.width) + 1;
  const double ch = std::ceil(measured.size.height) + 8;
  // With w at 600 and cw at 200 the text fits: x is 300 - 100 - 5 = 195 and the width 208. From a
  // cw of 591 on, the label takes the full width less 5 points on each side, here 590.
  titleLabel_->setFrame(w >= cw + 10 ? os::ui::Rect(w / 2 - cw / 2 - 5, 35, cw + 8, ch)
                                     : os::ui::Rect(5, 35, w - 10, ch));
  addTiles(data["items"]);
  showBox();
}

void ZELTVoucherView::getfreevideogiftDataWithSucessData(std::function<void()> /*block*/) {
  OS_DCHECK_ON_MAIN();
  // The layout is read at the time of the request, and the server is told "2" for portrait and "1"
  // otherwise.
  const std::string screenType = currentLayout() == ZELTStoreLayout::Portrait ? "2" : "1";
  const std::string path = ZELTStoreServer::pathWithQuery("freevideogift/index",
                                                          {{"game_id", roleText("game_id")},
                                                           {"platform_id", roleText("channel_id")},
                                                           {"role_id", roleText("super_role_id")},
                                                           {"server_id", roleText("service_id")},
                                                           {"screen_type", screenType}});
  const double w = screenSize().width - 90;
  std::weak_ptr<ZELTVoucherView> weak =
      std::static_pointer_cast<ZELTVoucherView>(shared_from_this());
  ZELTNetworkManager::getWithURL(
      ZELTServerConfig::sharedInstance().channelGamePlainURL(path), os::Value(),
      [weak, w](const os::Value& reply) {
        const bool accepted = ZELTStoreServer::isAccepted(reply);
        // The views are touched only on the main queue. The tab is locked inside the block, so one
        // closed while the block was waiting is left alone.
        os::dispatch::mainQueue()->async([weak, w, accepted, reply] {
          auto tab = weak.lock();
          if (!tab) return;
          const os::Value data = reply["data"];
          if (!accepted || !data.isDict()) {
            tab->hideBox();
            return;
          }
          // Kept for closeClick, which hands it to the trailer.
          tab->datadic_ = data;
          // Three cases: without is_get the box stays as it is, "0" shows the offer, and any other
          // value hides the box.
          if (data["is_get"].isNil()) return;
          // Compared as text, so the number 0 and the string "0" count alike.
          if (os::describe(data["is_get"]) != "0") {
            tab->hideBox();
            return;
          }
          tab->showBox();
          tab->titleLabel_->setHidden(true);
          tab->dayLabel_->setText("点击观看视频, 即可免费领取道具");
          // This title also switches closeClick from claiming the daily gift to opening the
          // trailer.
          tab->closeBtn_->setTitle(kFreeVideoTitle, os::ui::kControlStateNormal);
          // With the title label hidden, the tiles move up 10 points, from 65 to 55.
          tab->itemView_->setFrame(os::ui::Rect(0, 55, w, 85));
          // The items are read here as JSON text, unlike the daily gift's, which come as a ready
          // array; hence the extra parse before addTiles.
          tab->addTiles(
              ZELTDataFormat::arrayWithJsonString(os::Value(os::describe(data["items"]))));
        });
      },
      [weak, login = ZELTStoreServer::currentLogin()](const os::Value& message) {
        // The client's text, while the tab (its hall) is there for the same
        // login.
        if (weak.expired() || login != ZELTStoreServer::currentLogin()) {
          os::log("freevideogift/index failed for a closed tab: %@", message);
          return;
        }
        ZELTProgressHUD::showErrorWithStatus(message);
      });
}

void ZELTVoucherView::closeClick() {
  OS_DCHECK_ON_MAIN();
  std::weak_ptr<ZELTVoucherView> weak =
      std::static_pointer_cast<ZELTVoucherView>(shared_from_this());
  if (closeBtn_->currentTitle() == kFreeVideoTitle) {
    auto trailer = ZELTFreeVedioView::make();
    // The offer and the role context are handed over before show().
    trailer->setPlayerDic(datadic_);
    trailer->setUserInfo(userInfo_);
    trailer->setCloseBlock([weak] {
      auto tab = weak.lock();
      if (!tab) return;
      tab->hideBox();
      if (tab->closeBlock_) {
        // Run from a local copy, so the function stays alive even if the block replaces or clears
        // closeBlock_ while it runs.
        auto block = tab->closeBlock_;
        block();
      }
    });
    trailer->show();
    return;
  }
  ZELTStoreServer::getClaim(
      ZELTStoreServer::pathWithQuery("luck/get", luckQuery()),
      [weak](const os::Value& reply) {
        if (ZELTStoreServer::isAccepted(reply)) {
          ZELTProgressHUD::showInfoWithStatus(os::Value("领取成功"));
          // After a successful claim the box is reused: the answer to this request turns it into
          // the free-video offer or hides it.
          if (auto tab = weak.lock()) tab->getfreevideogiftDataWithSucessData([] {});
        } else {
          // Shown whether or not the tab still exists; only the follow-up steps need it.
          ZELTProgressHUD::showInfoWithStatus(os::Value("领取失败"));
        }
      },
      nullptr,
      [weak] {
        if (auto tab = weak.lock()) tab->reloadClaimState();
      });
}

void ZELTVoucherView::reloadClaimState() {
  OS_DCHECK_ON_MAIN();
  // Held off until the day's gift is loaded again: a gift still there is
  // offered again; one taken is gone (the box turns to the free-video
  // offer, or hides).
  closeBtn_->setEnabled(false);
  // Removed by hand, because hideBox only covers the tiles and leaves them in itemView_.
  for (const auto& tile : std::vector(itemView_->subviews())) tile->removeFromSuperview();
  hideBox();
  std::weak_ptr<ZELTVoucherView> weak =
      std::static_pointer_cast<ZELTVoucherView>(shared_from_this());
  // The button is released through the ended block, so it does not stay disabled after a refused
  // answer.
  loadDailyGift([weak] {
    if (auto tab = weak.lock()) tab->closeBtn_->setEnabled(true);
  });
}

os::Value ZELTVoucherView::dictionaryWithJsonString(const std::string& text) {
  return ZELTVoucherRemark::dictionaryWithJsonString(text);
}

std::string ZELTVoucherView::remarkLiteral(const std::string& userInfo) {
  return ZELTVoucherRemark::remarkLiteral(userInfo);
}

void ZELTVoucherView::callJS(const std::string& literalBody) {
  std::weak_ptr<os::web::WebView> web = wkWebView_;
  // The body is pasted between single quotes as it is, so the caller must pass text already
  // escaped by remarkLiteral. For {"data":{}} the script reads CallbackFromIOS('{"data":{}}').
  const std::string script = "CallbackFromIOS('" + literalBody + "')";
  os::dispatch::mainQueue()->async([web, script] {
    // The web view is held weakly, so a script still queued when the tab closes is dropped.
    if (auto view = web.lock()) view->evaluateJavaScript(script, [](os::Value, os::ErrorPtr) {});
  });
}

void ZELTVoucherView::userContentController_didReceiveScriptMessage(
    const std::shared_ptr<os::web::UserContentController>&,
    const os::web::ScriptMessagePtr& message) {
  if (!message || message->name() != "eventComplete") return;
  // The body is turned into text and parsed, so a message that is no JSON has no matching action
  // and gets no reply.
  const os::Value body = dictionaryWithJsonString(os::describe(message->body()));
  // The role context is read at this moment, so the page receives the one set last, not the one
  // present when it loaded.
  if (os::describe(body["action"]) == "get_remark") callJS(remarkLiteral(userInfo_));
}

void ZELTVoucherView::webView_didFinishNavigation(const os::web::WebViewPtr& webView,
                                                  const os::web::NavigationPtr&) {
  os::log("页面加载完成%s", "webView:didFinishNavigation:");
  webView->evaluateJavaScript(
      "document.getElementsByName(\"viewport\")[0].content = \"width=self.webView.frame.size."
      "width, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no\";",
      [](os::Value result, os::ErrorPtr error) {
        if (!result.isNil()) {
          os::log("complete %@", result);
        } else {
          os::log("error %@", error ? os::Value(error) : os::Value());
        }
      });
}

void ZELTVoucherView::webView_didFailProvisionalNavigation(const os::web::WebViewPtr&,
                                                           const os::web::NavigationPtr&,
                                                           const os::ErrorPtr&) {
  os::log("%s", "webView:didFailProvisionalNavigation:withError:");
}

void ZELTVoucherView::webView_runJavaScriptAlertPanelWithMessage(
    const os::web::WebViewPtr&, const std::string& message, const os::web::FrameInfo&,
    std::function<void()> completionHandler) {
  os::log("%s   message=%@", "webView:runJavaScriptAlertPanelWithMessage:", message);
  // The page's script stands still until this handler is called, and WebKit requires the call;
  // without a panel it is made at once.
  completionHandler();
}

void ZELTVoucherView::webView_runJavaScriptConfirmPanelWithMessage(
    const os::web::WebViewPtr&, const std::string& message, const os::web::FrameInfo&,
    std::function<void(bool)> completionHandler) {
  os::log("%s   message=%@", "webView:runJavaScriptConfirmPanelWithMessage:", message);
  // Nobody is asked: a confirm() in the page returns true at once.
  completionHandler(true);
}

void ZELTVoucherView::webView_runJavaScriptTextInputPanelWithPrompt(
    const os::web::WebViewPtr&, const std::string& prompt, const std::optional<std::string>&,
    const os::web::FrameInfo&, std::function<void(std::optional<std::string>)> completionHandler) {
  os::log("%s   message=%@", "webView:runJavaScriptTextInputPanelWithPrompt:", prompt);
  completionHandler(std::nullopt);  // answered as cancelled
}
