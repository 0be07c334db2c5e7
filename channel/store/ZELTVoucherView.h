// ZELTVoucherView: the voucher tab of the activity hall (tab code "4"), one
// class for both hall twins. A scroll area holds the voucher page (a web
// page on a host of its own, over plain HTTP) and, above it, a box offering
// the daily gift or, when there is none to take, the free-video gift.
//
// The box, hidden at build, moves through three states:
//   hidden      - build; a free-video reply refused, without a dictionary or
//                 with "is_get" other than "0"; after a free-video claim;
//   daily gift  - a "luck/index" load accepted with gifts: the title line,
//                 the tiles, "一键领取" (claims "luck/get", then asks for the
//                 free-video offer);
//   free video  - a "freevideogift/index" reply with "is_get" "0": the
//                 button "观看视频领取道具" opens the trailer player for good.
// A refused daily-gift load asks for the free-video offer; a "200" without
// gifts changes nothing. A daily claim whose outcome is unknown (ZELTClaim)
// hides the box and holds "一键领取" off while "luck/index" loads again,
// which shows the gift again only while the server still offers it. Either load that fails shows
// the client's failure text in the HUD, unless the tab is gone or the login changed meanwhile.
// While the box shows, the page sits 215 below.
//
// Every layout pass loads the page again; the page's content height sets
// the web view's height and the scroll area's content (plus 215). The page
// asks for the role context with {"action": "get_remark"} on
// "eventComplete" and is answered with CallbackFromIOS('<text>'): the role
// context as {"data": {...}} without any whitespace, written as a
// JavaScript single-quoted literal. The content controller holds a weak
// forwarder, so a closed hall frees its tab. The web view hears its main
// frame only (os/web/FrameGate.h): no sub-frame is answered the remark, and
// a sub-frame's panels are answered as without a delegate. Main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/ZELTLuckyPlayerItem.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTVoucherViewInterface.h"
#include "os/base/Value.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/View.h"
#include "os/web/NavigationDelegate.h"
#include "os/web/ScriptMessageHandler.h"
#include "os/web/UIDelegate.h"
#include "os/web/WebView.h"

class ZELTVoucherView : public os::ui::View,
                        public ZELTVoucherViewInterface,
                        public os::web::NavigationDelegate,
                        public os::web::UIDelegate,
                        public os::web::ScriptMessageHandler {
 public:
  // Path and query of the voucher page on its host.
  static constexpr const char* kPagePath = "128voucher/index.html?os_type=2";
  // How far the page moves down while the box shows.
  static constexpr double kBoxHeight = 215;

  static std::shared_ptr<ZELTVoucherView> make();
  ZELTVoucherView();
  ~ZELTVoucherView() override;

  std::shared_ptr<os::ui::View> view() override;
  // Keeps the role context and loads the daily gift (every call).
  void setUserInfo(const std::string& userInfo) override;
  const std::string& userInfo() const { return userInfo_; }
  void setCloseBlock(std::function<void()> closeBlock) override {
    closeBlock_ = std::move(closeBlock);
  }

  // The box button: the free-video gift once offered, else the daily claim.
  void closeClick();
  // The daily gift loaded again after a claim of unknown outcome.
  void reloadClaimState();
  // Shows the daily gift box from a "luck/index" "data".
  void setPlayerDic(const os::Value& data);
  // Asks for the free-video offer and fills or hides the box (the block is
  // never called).
  void getfreevideogiftDataWithSucessData(std::function<void()> block);
  // Loads the voucher page.
  void layoutSubviews() override;
  void removeWebViewObserver();
  // Evaluates CallbackFromIOS('<text>') in the page (text already written
  // as a literal's body), on a later main-queue turn.
  void callJS(const std::string& literalBody);

  // The tab's JSON reader: tabs, newlines and carriage returns removed, then
  // parsed (nil, logged, for no JSON).
  static os::Value dictionaryWithJsonString(const std::string& text);
  // The body of the "get_remark" answer's literal for a role context.
  static std::string remarkLiteral(const std::string& userInfo);

  // Page bridge and web view callbacks.
  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<os::web::UserContentController>& userContentController,
      const os::web::ScriptMessagePtr& message) override;
  void webView_didFinishNavigation(const os::web::WebViewPtr& webView,
                                   const os::web::NavigationPtr& navigation) override;
  void webView_didFailProvisionalNavigation(const os::web::WebViewPtr& webView,
                                            const os::web::NavigationPtr& navigation,
                                            const os::ErrorPtr& error) override;
  void webView_runJavaScriptAlertPanelWithMessage(const os::web::WebViewPtr& webView,
                                                  const std::string& message,
                                                  const os::web::FrameInfo& frame,
                                                  std::function<void()> completionHandler) override;
  void webView_runJavaScriptConfirmPanelWithMessage(
      const os::web::WebViewPtr& webView, const std::string& message,
      const os::web::FrameInfo& frame, std::function<void(bool)> completionHandler) override;
  void webView_runJavaScriptTextInputPanelWithPrompt(
      const os::web::WebViewPtr& webView, const std::string& prompt,
      const std::optional<std::string>& defaultText, const os::web::FrameInfo& frame,
      std::function<void(std::optional<std::string>)> completionHandler) override;

  const std::shared_ptr<os::web::WebView>& wkWebView() const { return wkWebView_; }
  const std::shared_ptr<os::ui::ScrollView>& welfareView() const { return welfareView_; }
  const std::shared_ptr<os::ui::View>& dayGiftView() const { return dayGiftView_; }
  const std::shared_ptr<os::ui::Label>& dayLabel() const { return dayLabel_; }
  const std::shared_ptr<os::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<os::ui::Button>& closeBtn() const { return closeBtn_; }
  const std::shared_ptr<os::ui::View>& itemView() const { return itemView_; }
  const os::Value& datadic() const { return datadic_; }

  std::string className() const override { return "ZELTVoucherView"; }

 private:
  void build();
  // The role context's values as the requests write them.
  std::string roleText(const char* key) const;
  // The query of the day's lucky draw: the role's fields and "time" "day".
  std::vector<ZELTStoreServer::QueryField> luckQuery() const;
  // The "luck/index" load; ended (main queue) runs when it is over,
  // answered or not, before the reply is taken.
  void loadDailyGift(std::function<void()> ended);
  // The gifts' tiles in the item row, in place of those it shows.
  void addTiles(const os::Value& gifts);
  void showBox();
  void hideBox();
  void contentSizeChanged();

  std::string userInfo_;
  std::function<void()> closeBlock_;
  std::shared_ptr<os::web::WebView> wkWebView_;
  std::shared_ptr<os::ui::ScrollView> welfareView_;
  std::shared_ptr<os::ui::View> dayGiftView_, itemView_;
  std::shared_ptr<os::ui::Label> dayLabel_, titleLabel_;
  std::shared_ptr<os::ui::Button> closeBtn_;
  os::Value datadic_;
};
