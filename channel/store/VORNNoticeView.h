// VORNNoticeView: the start-up notice the channel core shows once over the
// game when the channel SDK server's "init" reply carries one, in one of
// three kinds by notice_type:
//   "1"    text: the content as text, centred vertically when it is short;
//   "2"    page: a web page at notice_url, which may ask (script message
//          "eventComplete", action "openurl") to open an address outside
//          the application;
//   other  link: the content is a JSON object {"content", "url_content",
//          "url"}; the first occurrence of url_content in content is marked
//          as a link, and a tap on it opens url outside the application.
// The notice has no twin: its size follows the screen's shorter side S
// ((S - 20) x (S - 80), centred on the key window). "知道了" removes cover
// and notice; there is no close block.
//
// The content is applied at every layout pass, as the kinds need it: the
// page kind loads its page again, the link kind adds another tap recognizer
// to its text (a tap fires one of them; the handler then moves that one to
// the notice itself, so later taps anywhere on the notice but the button are
// tested against the text). The page's web view hears its main frame only
// (os/web/FrameGate.h): a sub-frame's (an advert's) "openurl" opens nothing
// and its panels are answered as without a delegate. Main queue.
#pragma once

#include <memory>
#include <string>

#include "channel/store/VORNNoticeViewInterface.h"
#include "channel/store/ZELTStoreScreen.h"
#include "os/base/Value.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Label.h"
#include "os/ui/TextView.h"
#include "os/web/NavigationDelegate.h"
#include "os/web/ScriptMessageHandler.h"
#include "os/web/UIDelegate.h"
#include "os/web/WebView.h"

class VORNNoticeView : public ZELTStoreScreen,
                       public VORNNoticeViewInterface,
                       public os::ui::TextViewDelegate,
                       public os::web::NavigationDelegate,
                       public os::web::UIDelegate,
                       public os::web::ScriptMessageHandler {
 public:
  // The largest font size contentSizeToFit goes down to: below it the text
  // scrolls instead.
  static constexpr double kSmallestFitFontSize = 10;
  // The mark of the link run (never opened: a tap opens contentUrl).
  static constexpr const char* kLinkMark = "wenzilianjie://";

  static std::shared_ptr<VORNNoticeView> make();
  VORNNoticeView();

  void setNotice_url(const std::string& v) override { notice_url_ = v; }
  void setNotice_type(const std::string& v) override { notice_type_ = v; }
  void setNotice_content(const std::string& v) override { notice_content_ = v; }
  void setNotice_title(const std::string& v) override { notice_title_ = v; }
  const std::string& notice_url() const { return notice_url_; }
  const std::string& notice_type() const { return notice_type_; }
  const std::string& notice_content() const { return notice_content_; }
  const std::string& notice_title() const { return notice_title_; }
  const std::string& contentStr() const { return contentStr_; }
  const std::string& contentUrl() const { return contentUrl_; }

  // Cover (blur at 0.5) and notice; the content follows at the first
  // layout pass.
  void show() override;
  // "知道了".
  void sureBtnClick();
  // Fills the notice by its kind.
  void layoutSubviews() override;
  // Centres a text that fits; shrinks the font of one that does not (down
  // to kSmallestFitFontSize).
  void contentSizeToFit();
  // The notice's JSON reader: tabs, line feeds and carriage returns removed,
  // then parsed (nil, logged, for no JSON).
  static os::Value dictionaryWithJsonString(const std::string& text);
  // The tap handler of the link kind, which then attaches the recognizer to
  // the notice (as the view's own operation does).
  void addGestureRecognizer(const std::shared_ptr<os::ui::GestureRecognizer>& recognizer);
  // What a tap at a point of the text view does: when the text position
  // closest to it, looking back, is in the link run, contentUrl is opened
  // outside the application (true).
  bool handleTapAt(os::ui::Point pointInTextView);

  const std::shared_ptr<os::ui::Label>& titleView() const { return titleView_; }
  const std::shared_ptr<os::ui::TextView>& textView() const { return textView_; }
  const std::shared_ptr<os::web::WebView>& wkWebView() const { return wkWebView_; }
  const std::shared_ptr<os::ui::Button>& sureButton() const { return sureButton_; }

  // Text view: opens the address outside the application; YES.
  bool textView_shouldInteractWithURL_inRange(os::ui::TextView& textView, const os::URLPtr& url,
                                              os::Range16 range) override;
  // Page messages ("eventComplete", action "openurl").
  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<os::web::UserContentController>& userContentController,
      const os::web::ScriptMessagePtr& message) override;
  // Panels: an alert is dismissed, a confirm accepted, a text input
  // cancelled, all at once.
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

  std::string className() const override { return "VORNNoticeView"; }

 private:
  void build();
  void fillText(const std::string& text);

  std::string notice_url_, notice_type_, notice_content_, notice_title_;
  std::string contentStr_, contentUrl_;
  double shortSide_ = 0;
  std::shared_ptr<os::ui::Label> titleView_;
  std::shared_ptr<os::ui::TextView> textView_;
  std::shared_ptr<os::web::WebView> wkWebView_;
  std::shared_ptr<os::ui::Button> sureButton_;
};
