/*
 * Shows a notice as a pop-up with a title bar, a body and one button that closes it. make() builds
 * the views, show() puts them on the key window, and the layout pass that follows fills them from
 * the notice fields, so those have to be set by then. The notice type picks the body: "1" is plain
 * text, "2" is a web page, and anything else is a JSON text in which one run can be a link. A tap
 * on that run and a message from the web page take separate paths, and both end in the
 * application's openURL.
 */
#include "channel/store/VORNNoticeView.h"

#include <algorithm>
#include <cfloat>

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTStoreColors.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/URLRequest.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "os/web/UserContentController.h"
#include "os/web/WeakScriptMessageHandler.h"
#include "os/web/WebViewConfiguration.h"

namespace {

const os::ui::Color kNoticeRed =
    os::ui::Color::colorWithRed(246 / 255.0, 71 / 255.0, 32 / 255.0, 1);

// Body text at 18 points with 5 points between lines; contentSizeToFit may later replace the font
// but leaves the spacing.
os::text::AttributedString spacedText(const std::string& text) {
  os::text::ParagraphStyle style;
  style.lineSpacing = 5;
  return os::text::AttributedString(
      text, {{os::text::kFontAttributeName, os::text::Font::systemFontOfSize(18)},
             {os::text::kParagraphStyleAttributeName, style}});
}

}  // namespace

VORNNoticeView::VORNNoticeView() = default;

// Two steps, because build() calls shared_from_this(), which works only once a shared pointer owns
// the object and so cannot run in the constructor.
std::shared_ptr<VORNNoticeView> VORNNoticeView::make() {
  auto notice = std::make_shared<VORNNoticeView>();
  notice->build();
  return notice;
}

void VORNNoticeView::build() {
  // The title view doubles as the sign that the views exist, so a second call does nothing.
  if (titleView_) return;
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  // The shorter side sets all sizes, so the notice is equally large in both orientations. With 375
  // the title takes 0 to 44, the body 45 to 240, the separator 240 to 241 and the button 241 to
  // 285.
  const double S = screen.width > screen.height ? screen.height : screen.width;
  // Kept for show() and fillText(), which must go on using the size the views were built with.
  shortSide_ = S;

  titleView_ = std::make_shared<os::ui::Label>(os::ui::Rect(0, 0, S - 30, 44));
  titleView_->setBackgroundColor(kNoticeRed);
  titleView_->setTextColor(os::ui::Color::whiteColor());
  titleView_->setTextAlignment(os::ui::TextAlignment::Center);
  titleView_->setFont(os::text::Font::boldSystemFontOfSize(20));
  addSubview(titleView_);

  auto contentBox = std::make_shared<os::ui::View>(os::ui::Rect(0, 45, S - 30, S - 180));
  contentBox->setBackgroundColor(os::ui::Color::whiteColor());
  addSubview(contentBox);

  textView_ = std::make_shared<os::ui::TextView>(os::ui::Rect(20, 0, S - 70, S - 180));
  textView_->setTextColor(os::ui::Color::blackColor());
  textView_->setTextAlignment(os::ui::TextAlignment::Left);
  textView_->setEditable(false);
  // The text view and the web view share one box; the layout pass decides which of them is
  // visible.
  textView_->setHidden(true);
  contentBox->addSubview(textView_);

  auto self = std::static_pointer_cast<VORNNoticeView>(shared_from_this());
  auto configuration = os::web::WebViewConfiguration::make();
  // The notice hears its main frame only (an advert in it opens nothing).
  configuration->setFrameGate(os::web::FrameGate::make());
  // The notice owns the web view, which leads to this controller and its handlers. A strong
  // handler would close that circle and the notice would never be freed. The name must match the
  // one checked when a message arrives.
  configuration->userContentController()->addScriptMessageHandler(
      std::make_shared<os::web::WeakScriptMessageHandler>(
          std::weak_ptr<os::web::ScriptMessageHandler>(self)),
      "eventComplete");
  wkWebView_ = os::web::WebView::make(contentBox->bounds(), configuration);
  wkWebView_->setBackgroundColor(os::ui::Color::whiteColor());
  wkWebView_->setUIDelegate(std::weak_ptr<os::web::UIDelegate>(self));
  wkWebView_->setNavigationDelegate(std::weak_ptr<os::web::NavigationDelegate>(self));
  // Stops the scroll view from adding insets of its own, so the page starts at the top edge of the
  // box.
  wkWebView_->scrollView()->setContentInsetAdjustmentBehavior(
      os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  contentBox->addSubview(wkWebView_);

  auto separator = std::make_shared<os::ui::View>(os::ui::Rect(0, S - 135, S - 30, 1));
  separator->setBackgroundColor(ZELTStoreColors::lightGrey());
  addSubview(separator);

  sureButton_ = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  sureButton_->setFrame(os::ui::Rect(0, S - 134, S - 30, 44));
  sureButton_->setBackgroundColor(os::ui::Color::whiteColor());
  sureButton_->setTitle("知道了", os::ui::kControlStateNormal);
  sureButton_->titleLabel()->setFont(os::text::Font::systemFontOfSize(18));
  sureButton_->setTitleColor(kNoticeRed, os::ui::kControlStateNormal);
  // Captures the bare pointer, since a shared one would make the button keep alive the notice that
  // owns it.
  sureButton_->addTarget(
      this, [this](os::ui::Control&, const os::ui::Event*) { sureBtnClick(); },
      os::ui::kControlEventTouchUpInside);
  addSubview(sureButton_);
}

void VORNNoticeView::show() {
  OS_DCHECK_ON_MAIN();
  const double S = shortSide_;
  // If the notice cannot be presented, nothing further is changed. The origin given here is only a
  // starting place, as setCenter moves the notice afterwards; with a short side of 375 its size is
  // 355 by 295.
  if (!presentOnKeyWindow(os::ui::Rect(10, 0, S - 20, S - 80), KeyWindowUse::AsItIs, 0.5)) return;
  if (auto window = os::ui::Application::sharedInstance().keyWindow()) {
    setCenter(window->center());
  }
  layer()->setCornerRadius(12);
  // Requests the layout pass that fills in the title and the body.
  setNeedsLayout();
}

void VORNNoticeView::sureBtnClick() { removeScreen(); }

// Cuts the text to what a label may show, sets it, and measures how high it becomes at the view's
// width, with DBL_MAX leaving the height open.
void VORNNoticeView::fillText(const std::string& content) {
  const double B = shortSide_ - 180;
  const std::string text = os::cutForDisplay(content);
  textView_->setText(text);
  textView_->setAttributedText(spacedText(text));
  const os::ui::Size fits =
      textView_->sizeThatFits(os::ui::Size{textView_->frame().size.width, DBL_MAX});
  // B is the height of the text view, 195 for a short side of 375. Only a text lower than that is
  // passed on to be centred.
  if (B > fits.height) contentSizeToFit();
}

void VORNNoticeView::layoutSubviews() {
  ZELTStoreScreen::layoutSubviews();
  // A layout pass can come before build(), when there are no views to fill.
  if (!titleView_) return;
  if (notice_type_ == "1") {
    textView_->setHidden(false);
    wkWebView_->setHidden(true);
    titleView_->setText(notice_title_);
    fillText(notice_content_);
    return;
  }
  if (notice_type_ == "2") {
    textView_->setHidden(true);
    wkWebView_->setHidden(false);
    titleView_->setText(notice_title_);
    wkWebView_->loadRequest(os::net::URLRequest(os::URL::parse(notice_url_)));
    return;
  }
  const os::Value content = dictionaryWithJsonString(notice_content_);
  // Without JSON (or without a field) the text is empty, never "(null)".
  const std::string text = ZELTDataFormat::displayText(content["content"]);
  // The link's words and address are kept in members because the tap that needs them comes after
  // this method has returned.
  contentStr_ = ZELTDataFormat::displayText(content["url_content"]);
  const os::Value url = content["url"];
  // An address sent as a string is taken over unchanged and does not pass through the text meant
  // for display.
  contentUrl_ = url.isString() ? url.str() : ZELTDataFormat::displayText(url);
  textView_->setHidden(false);
  wkWebView_->setHidden(true);
  titleView_->setText(notice_title_);
  fillText(text);

  os::text::AttributedString linked(text);
  // Only a run that is given and occurs is marked: the first occurrence.
  const os::Value given = content["url_content"];
  // A missing or non-string value marks nothing. For the text "tap here now" and the words "here",
  // the run starts at 4 and is 4 long. The attribute carries only a mark; the address itself stays
  // in contentUrl_.
  if (given.isString() && !contentStr_.empty()) {
    const os::Range16 run = os::rangeOfString(text, contentStr_);
    if (run.location != os::kNotFound) {
      linked.addAttribute(os::text::kLinkAttributeName, os::Value(kLinkMark), run);
    }
  }
  linked.addAttribute(os::text::kFontAttributeName, os::text::Font::systemFontOfSize(18),
                      {0, linked.length()});
  textView_->setAttributedText(linked);
  textView_->setLinkTextAttributes({{os::text::kForegroundColorAttributeName, kNoticeRed}});
  textView_->setEditable(false);
  textView_->setScrollEnabled(false);
  textView_->setSelectable(false);
  textView_->setDelegate(std::static_pointer_cast<VORNNoticeView>(shared_from_this()));

  // The text view holds the recognizer and the notice holds the text view, so a strong pointer in
  // the closure would keep the notice alive.
  std::weak_ptr<VORNNoticeView> weak = std::static_pointer_cast<VORNNoticeView>(shared_from_this());
  auto tap = std::make_shared<os::ui::TapGestureRecognizer>([weak](os::ui::GestureRecognizer& g) {
    auto self = weak.lock();
    if (!self) return;
    // Hands the tap to the notice's own override, which is where the search for a link begins.
    self->addGestureRecognizer(
        std::static_pointer_cast<os::ui::GestureRecognizer>(g.shared_from_this()));
  });
  // The qualified name calls the plain View version, whatever the text view itself may override.
  textView_->os::ui::View::addGestureRecognizer(tap);
}

// A text lower than the view is centred by a top inset; a higher one gets a smaller font instead
// and no inset.
void VORNNoticeView::contentSizeToFit() {
  if (textView_->text().empty()) return;
  double c = textView_->contentSize().height;
  const double h = textView_->frame().size.height;
  os::ui::EdgeInsets inset{0, 0, 0, 0};
  if (c <= h) {
    // Half of the free height goes above the text: a view of 195 with content of 95 gives an inset
    // of 50.
    inset.top = (h - c) / 2;
  } else {
    // The font applies to the whole text, as the text view's own font does.
    auto applyFont = [this](double size) {
      auto font = os::text::Font::fontWithName("Helvetica Neue", size);
      textView_->setFont(font);
      // The attributed text is read back and only its font replaced, so line spacing and other
      // attributes survive. The new height is returned for the loop below.
      os::text::AttributedString text = textView_->attributedText();
      text.addAttribute(os::text::kFontAttributeName, font, {0, text.length()});
      textView_->setAttributedText(text);
      return textView_->contentSize().height;
    };
    double size = 18;
    c = applyFont(size);
    // Goes down from 18 one point at a time and stops at the smallest size even if the text is
    // still too high.
    while (c > h && size > kSmallestFitFontSize) {
      size -= 1;
      c = applyFont(size);
    }
  }
  textView_->setContentSize(os::ui::Size{textView_->contentSize().width, c});
  textView_->setContentInset(inset);
}

// JSON does not allow raw tabs and line breaks inside a string, so they are dropped before
// parsing. Escaped ones, written as a backslash and a letter, are left for the parser.
os::Value VORNNoticeView::dictionaryWithJsonString(const std::string& text) {
  std::string stripped;
  stripped.reserve(text.size());
  for (char ch : text) {
    if (ch != '\t' && ch != '\n' && ch != '\r') stripped.push_back(ch);
  }
  return ZELTDataFormat::dictionaryWithJsonString(os::Value(stripped));
}

// A tap recognizer passed in is also treated as a tap at its present place in the text view,
// before it is added like any other recognizer.
void VORNNoticeView::addGestureRecognizer(
    const std::shared_ptr<os::ui::GestureRecognizer>& recognizer) {
  if (auto tap = std::dynamic_pointer_cast<os::ui::TapGestureRecognizer>(recognizer)) {
    handleTapAt(tap->locationInView(textView_.get()));
  }
  os::ui::View::addGestureRecognizer(recognizer);
}

// Returns false when the text at the point carries no link, and otherwise what the delegate method
// answers.
bool VORNNoticeView::handleTapAt(os::ui::Point pointInTextView) {
  // This finds the nearest position, which need not lie under the finger; looking backward then
  // asks for the styling of the character before it.
  const std::size_t position = textView_->closestPositionToPoint(pointInTextView);
  const auto styling =
      textView_->textStylingAtPosition(position, os::ui::TextStorageDirection::Backward);
  const auto link = styling.find(os::text::kLinkAttributeName);
  if (link == styling.end() || !link->second) return false;
  const os::Range16 range = os::rangeOfString(textView_->text(), contentStr_);
  return textView_shouldInteractWithURL_inRange(*textView_, os::URL::parse(contentUrl_), range);
}

// Without a usable address nothing opens, but the answer is still true, so the caller learns that
// a link was hit.
bool VORNNoticeView::textView_shouldInteractWithURL_inRange(os::ui::TextView&,
                                                            const os::URLPtr& url, os::Range16) {
  if (url) os::ui::Application::sharedInstance().openURL(url);
  return true;
}

// The body is turned into text and parsed as JSON, and its "data" is parsed a second time because
// it is a JSON text inside the first. Other message names and actions other than "openurl" have no
// effect.
void VORNNoticeView::userContentController_didReceiveScriptMessage(
    const std::shared_ptr<os::web::UserContentController>&,
    const os::web::ScriptMessagePtr& message) {
  if (!message || message->name() != "eventComplete") return;
  const os::Value body = dictionaryWithJsonString(os::describe(message->body()));
  const std::string action = os::describe(body["action"]);
  // "data" is read as a JSON text; any other kind carries no link.
  const os::Value dataText = body["data"];
  const os::Value data =
      dataText.isString() ? dictionaryWithJsonString(dataText.str()) : os::Value();
  const std::string link = os::describe(data["link"]);
  if (action == "openurl") {
    if (auto url = os::URL::parse(link)) os::ui::Application::sharedInstance().openURL(url);
  }
}

void VORNNoticeView::webView_runJavaScriptAlertPanelWithMessage(
    const os::web::WebViewPtr&, const std::string&, const os::web::FrameInfo&,
    std::function<void()> completionHandler) {
  // The page's script waits for this call, so it must be made even though no panel is shown.
  completionHandler();
}

void VORNNoticeView::webView_runJavaScriptConfirmPanelWithMessage(
    const os::web::WebViewPtr&, const std::string&, const os::web::FrameInfo&,
    std::function<void(bool)> completionHandler) {
  // The script's confirm() gets true, as if the user had accepted.
  completionHandler(true);
}

void VORNNoticeView::webView_runJavaScriptTextInputPanelWithPrompt(
    const os::web::WebViewPtr&, const std::string&, const std::optional<std::string>&,
    const os::web::FrameInfo&, std::function<void(std::optional<std::string>)> completionHandler) {
  // No value means a cancelled prompt, which the script sees as null.
  completionHandler(std::nullopt);
}
