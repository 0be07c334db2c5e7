/*
 * Hosts the game page in a web view and carries messages between the page and the channel core.
 * The page posts JSON texts to userContentController_didReceiveScriptMessage, which picks a core
 * call by the action; the core's callbacks build replies that callJS evaluates in the page. The
 * super_user_id kept by the login callback goes into later role reports and orders. Failed loads
 * run through reloadAfterFailure, whose growing pauses share lastPause_, reloadPending_ and
 * loadGeneration_ with loadGameStartPage. Delayed blocks hold the controller weakly, and messages
 * and replies are handled on the main queue.
 */
#include "game/ViewController.h"

#include <algorithm>
#include <utility>

#include "channel/JavaScriptEscaping.h"
#include "game/GameStartPageConfig.h"
#include "game/ZELTJSON.h"
#include "os/base/Date.h"
#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/dispatch/Timer.h"
#include "os/foundation/JSONSerialization.h"
#include "os/graphics/Image.h"
#include "os/net/URLError.h"
#include "os/net/URLRequest.h"
#include "os/text/Font.h"
#include "os/ui/AlertController.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"
#include "os/web/UserContentController.h"
#include "os/web/WeakScriptMessageHandler.h"
#include "os/web/WebViewConfiguration.h"

namespace {

// A member of the message's "data" as text: a text as it is, a number as its
// decimal text; anything else (missing, null, a Boolean, an object, a list)
// is missing and reads "(null)", never as its printed description.
std::string field(const os::Value& data, const char* key) {
  const os::Value value = data[key];
  // For example, a role_id of 12 posted as a number reads "12", while true reads "(null)" and so
  // counts as missing for isEmptyOrNullText.
  const bool usable = value.isString() || value.isInt() || value.isUInt() || value.isDouble();
  return usable ? os::describe(value) : os::describe(os::Value());
}

// The text "(null)" counts as missing because field answers it for an absent member; a posted text
// that is literally "(null)" is therefore treated as absent too.
bool isEmptyOrNullText(const std::string& text) { return text.empty() || text == "(null)"; }

// The system serialiser's pretty-printed UTF-8 text.
std::string prettyJSON(const os::Value& object) {
  auto data = os::foundation::JSONSerialization::dataWithJSONObject(
      object, os::foundation::kJSONWritingPrettyPrinted);
  if (!data) return std::string();
  return std::string(data->begin(), data->end());
}

}  // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
  // The web view is made in viewDidLoad, so a controller whose view never loaded has none and
  // registered no handler. The name is the one the forwarder was registered under.
  if (wkWebView) {
    wkWebView->configuration()->userContentController()->removeScriptMessageHandlerForName(
        kScriptMessageHandlerName);
  }
}

// Gives a shared pointer of this class from the base's shared_from_this. It works just while a
// shared pointer owns the controller, so not in the constructor or the destructor.
std::shared_ptr<ViewController> ViewController::self() {
  return std::dynamic_pointer_cast<ViewController>(shared_from_this());
}

// --- start-up and layout -----------------------------------------------------------

void ViewController::viewDidLoad() {
  os::ui::ViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(os::graphics::Color::colorWithWhite(0, 1));

  // The host answers the channel core (and the core listens to the adapter).
  VEVEvozAvodez::sharedInstance().zelt_setStartLoginListener(self());

  // The frame gate and the message handler are set up before the web view is made and the first
  // load starts, so the page's first message already meets both.
  auto configuration = os::web::WebViewConfiguration::make();
  configuration->setUserContentController(os::web::UserContentController::make());
  configuration->setFrameGate(frameGate_);
  // The content controller keeps its handlers strongly: the controller is
  // registered through a forwarder that holds it weakly.
  configuration->userContentController()->addScriptMessageHandler(
      std::make_shared<os::web::WeakScriptMessageHandler>(
          std::weak_ptr<os::web::ScriptMessageHandler>(self())),
      kScriptMessageHandlerName);

  wkWebView = os::web::WebView::make(os::ui::Screen::mainScreen().bounds(), configuration);
  root->addSubview(wkWebView);
  wkWebView->scrollView()->setContentInsetAdjustmentBehavior(
      os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  configuration->defaultWebpagePreferences()->setPreferredContentMode(os::web::ContentMode::Mobile);
  wkWebView->setBackgroundColor(os::graphics::Color::clearColor());
  // Both delegates must be in place before loadGameStartPage below, or an early failure of the
  // first load could go unseen and no reload would be scheduled.
  wkWebView->setUIDelegate(self());
  wkWebView->setNavigationDelegate(self());
  wkWebView->scrollView()->setScrollEnabled(false);

  loadGameStartPage();

  // The indicator is made after the first load was requested, so the startSpinner inside
  // loadGameStartPage found none and did nothing; the call below is the one that starts it.
  activityIndicator =
      std::make_shared<os::ui::ActivityIndicatorView>(os::ui::ActivityIndicatorViewStyle::Gray);
  root->addSubview(activityIndicator);
  activityIndicator->setFrame(os::ui::Rect(100, 100, 100, 100));
  activityIndicator->setCenter(root->center());
  activityIndicator->setColor(os::graphics::Color::colorWithWhite(0, 1));
  startSpinner();

  // The spinner reaches 50 points below the centre, so 60 leaves a gap of 10. In a view 800 high
  // with its origin at zero the spinner spans 350 to 450 and the label 460 to 484.
  loadFailureLabel_ = std::make_shared<os::ui::Label>(
      os::ui::Rect(0, root->center().y + 60, root->bounds().size.width, 24));
  loadFailureLabel_->setText(kLoadFailedText);
  loadFailureLabel_->setTextAlignment(os::ui::TextAlignment::Center);
  loadFailureLabel_->setTextColor(os::graphics::Color::lightGrayColor());
  loadFailureLabel_->setFont(os::text::Font::systemFontOfSize(14));
  loadFailureLabel_->setHidden(true);
  root->addSubview(loadFailureLabel_);

  // Added last, the cover lies above the web view, the spinner and the failure label until it has
  // faded.
  cover_ = std::make_shared<os::ui::ImageView>(os::graphics::Image::imageNamed("yxjkbg.png"));
  cover_->setFrame(os::ui::Screen::mainScreen().bounds());
  root->addSubview(cover_);

  std::weak_ptr<ViewController> weak = self();
  os::dispatch::mainQueue()->after(kCoverDelay, [weak] {
    auto strong = weak.lock();
    if (!strong || !strong->cover_) return;
    // The completion holds the cover weakly: the cover's layer keeps the
    // animation (and so the completion) until it ends.
    std::weak_ptr<os::ui::ImageView> cover = strong->cover_;
    os::ui::View::animateWithDuration(
        kCoverFadeDuration,
        [cover] {
          if (auto view = cover.lock()) view->setAlpha(0);
        },
        [weak, cover](bool) {
          auto view = cover.lock();
          if (!view) return;
          view->removeFromSuperview();
          if (auto strong = weak.lock()) {
            if (strong->cover_ == view) strong->cover_ = nullptr;
          }
        });
  });
}

void ViewController::viewWillLayoutSubviews() {
  if (!wkWebView) return;
  auto root = view();
  os::ui::EdgeInsets insets = root->safeAreaInsets();
  os::ui::Rect bounds = root->bounds();
  // The page is kept inside the safe area. In bounds of 390 by 844 with insets of 47 at the top
  // and 34 at the bottom, the web view starts at y 47 and is 763 high.
  wkWebView->setFrame(os::ui::Rect(insets.left, insets.top,
                                   bounds.size.width - insets.left - insets.right,
                                   bounds.size.height - insets.bottom - insets.top));
}

void ViewController::loadGameStartPage() {
  // A new generation makes a reload block that is still waiting drop itself, and clearing
  // reloadPending_ lets the next failure schedule one. Both happen before the early returns, so
  // they hold even when nothing is loaded.
  ++loadGeneration_;
  reloadPending_ = false;
  if (!wkWebView) return;
  std::string address = GameStartPageConfig::sharedInstance().gameStartPageURL();
  os::URLPtr url = os::URL::parse(address);
  if (!url) {
    os::log("ViewController: the game start page address \"%s\" is not a URL", address.c_str());
    return;
  }
  startPageNavigation_ = wkWebView->loadRequest(os::net::URLRequest::requestWithURL(url));
  startSpinner();
}

void ViewController::startSpinner() {
  if (activityIndicator) activityIndicator->startAnimating();
}

void ViewController::stopSpinner() {
  if (activityIndicator) activityIndicator->stopAnimating();
}

// --- navigation -------------------------------------------------------------------

void ViewController::webView_didFinishNavigation(const os::web::WebViewPtr&,
                                                 const os::web::NavigationPtr&) {
  os::log("页面加载完成%s", "-[ViewController webView:didFinishNavigation:]");
  // A finished load ends the series of failures: with zero here the next failure waits
  // kReloadFirstPause again.
  lastPause_ = 0;
  stopSpinner();
  if (loadFailureLabel_) loadFailureLabel_->setHidden(true);
}

void ViewController::webView_didFailProvisionalNavigation(const os::web::WebViewPtr& webView,
                                                          const os::web::NavigationPtr& navigation,
                                                          const os::ErrorPtr& error) {
  os::log("%s %@", "-[ViewController webView:didFailProvisionalNavigation:withError:]",
          os::Value(error));
  // A navigation the running game page started itself and that failed
  // (an address the engine refuses, a host that is down) left the game
  // as it was: it is not replaced by the start page.
  const bool pageShown = webView && webView->URL();
  // With nothing shown yet, every failure leads to a reload; with a page shown, just that of the
  // start page's own navigation does, for instance the load after a logout.
  if (pageShown && navigation != startPageNavigation_) return;
  reloadAfterFailure();
}

void ViewController::webView_didFailNavigation(const os::web::WebViewPtr&,
                                               const os::web::NavigationPtr&,
                                               const os::ErrorPtr& error) {
  os::log("%s %@", "-[ViewController webView:didFailNavigation:withError:]", os::Value(error));
  // A navigation that failed after its document was shown left no game
  // where the game was (the engine's empty document in place of a redirect
  // it refused, a document cut off): the start page comes back. One that
  // only ran out of time or was stopped leaves its page running.
  if (error && error->domain() == os::kURLErrorDomain &&
      (error->code() == os::net::kURLErrorTimedOut ||
       error->code() == os::net::kURLErrorCancelled)) {
    return;
  }
  reloadAfterFailure();
}

void ViewController::webViewWebContentProcessDidTerminate(const os::web::WebViewPtr&) {
  os::log("%s", "-[ViewController webViewWebContentProcessDidTerminate:]");
  // No error or navigation is looked at: with the content process gone the page is gone too, so a
  // reload is needed whatever the cause.
  reloadAfterFailure();
}

void ViewController::reloadAfterFailure() {
  // If a reload is already waiting, scheduleReload adds none, but the spinner and the label are
  // shown all the same. The label stays until a navigation finishes.
  scheduleReload();
  startSpinner();
  if (loadFailureLabel_) loadFailureLabel_->setHidden(false);
}

void ViewController::scheduleReload() {
  // Several failures can arrive before the reload runs; the one waiting answers them all, and the
  // pause is doubled once, not per failure.
  if (reloadPending_) return;
  // The pauses run kReloadFirstPause, then twice, four times and eight times that, until
  // kReloadLongestPause caps them.
  lastPause_ = lastPause_ <= 0 ? kReloadFirstPause : std::min(lastPause_ * 2, kReloadLongestPause);
  reloadPending_ = true;
  std::uint64_t generation = loadGeneration_;
  std::weak_ptr<ViewController> weak = self();
  os::dispatch::mainQueue()->after(lastPause_, [weak, generation] {
    auto strong = weak.lock();
    // Suppose the reload was scheduled at generation 3 and a logout loaded the start page
    // meanwhile, raising it to 4: the block finds 3 against 4 and leaves the newer load alone.
    if (!strong || strong->loadGeneration_ != generation) return;
    double pause = strong->lastPause_;
    strong->loadGameStartPage();
    strong->lastPause_ = pause;
  });
}

// --- panels -----------------------------------------------------------------------

void ViewController::webView_runJavaScriptAlertPanelWithMessage(
    const os::web::WebViewPtr&, const std::string&, const os::web::FrameInfo&,
    std::function<void()> completionHandler) {
  // No panel is shown, but the handler must be called: the page's alert() waits for it, and its
  // script would not go on.
  if (completionHandler) completionHandler();
}

void ViewController::webView_runJavaScriptConfirmPanelWithMessage(
    const os::web::WebViewPtr&, const std::string& message, const os::web::FrameInfo&,
    std::function<void(bool)> completionHandler) {
  stopSpinner();
  auto alert = os::ui::AlertController::alertControllerWithTitle(
      "提示", message, os::ui::AlertControllerStyle::Alert);
  // The handler is moved into one shared holder because both buttons need it: cancel answers false
  // and confirm true.
  auto done = std::make_shared<std::function<void(bool)>>(std::move(completionHandler));
  alert->addAction(os::ui::AlertAction::actionWithTitle("取消", os::ui::AlertActionStyle::Cancel,
                                                        [done](os::ui::AlertAction&) {
                                                          if (*done) (*done)(false);
                                                        }));
  alert->addAction(os::ui::AlertAction::actionWithTitle("确认", os::ui::AlertActionStyle::Default,
                                                        [done](os::ui::AlertAction&) {
                                                          if (*done) (*done)(true);
                                                        }));
  os::ui::presentViewController(*this, alert, true);
}

void ViewController::webView_runJavaScriptTextInputPanelWithPrompt(
    const os::web::WebViewPtr&, const std::string& prompt,
    const std::optional<std::string>& defaultText, const os::web::FrameInfo&,
    std::function<void(std::optional<std::string>)> completionHandler) {
  auto alert = os::ui::AlertController::alertControllerWithTitle(
      prompt, "", os::ui::AlertControllerStyle::Alert);
  std::string initial = defaultText.value_or("");
  alert->addTextFieldWithConfigurationHandler(
      [initial](os::ui::TextField& field) { field.setText(initial); });
  // The alert holds its actions, so an action holding the alert strongly would keep both alive.
  std::weak_ptr<os::ui::AlertController> weakAlert = alert;
  auto done = std::make_shared<std::function<void(std::optional<std::string>)>>(
      std::move(completionHandler));
  // The field shows a long default cut; while the player leaves it as shown,
  // the page gets back the whole text it gave.
  const std::string shownDefault =
      alert->textFields().empty() ? initial : alert->textFields().front()->text();
  alert->addAction(os::ui::AlertAction::actionWithTitle(
      "完成", os::ui::AlertActionStyle::Default,
      [done, weakAlert, initial, shownDefault](os::ui::AlertAction&) {
        std::string text;
        if (auto alert = weakAlert.lock()) {
          if (!alert->textFields().empty()) text = alert->textFields().front()->text();
        }
        // With a default of 500 characters shown as its first 100, an untouched field gives the
        // 100 back and the page receives all 500. An edited field is answered as it stands. There
        // is no cancel button, so the page gets a text, never a null.
        if (text == shownDefault) text = initial;
        if (*done) (*done)(text);
      }));
  os::ui::presentViewController(*this, alert, true);
}

// --- the bridge ---------------------------------------------------------------------

bool ViewController::trustFrameOrigin(const std::string& address) {
  return frameGate_->trustOrigin(address);
}

void ViewController::userContentController_didReceiveScriptMessage(
    const std::shared_ptr<os::web::UserContentController>&,
    const os::web::ScriptMessagePtr& message) {
  OS_DCHECK_ON_MAIN();
  stopSpinner();
  if (!message || message->name() != kScriptMessageHandlerName) return;
  // A sub-frame of an origin not trusted by name never gets here (the web
  // view's frame gate).

  // The page posts a JSON text. Anything else (an object posted instead) is
  // no request, and neither is a text longer than the bridge takes: both are
  // dropped before any parsing, logged by kind and size only.
  const os::Value& body = message->body();
  if (!body.isString()) {
    os::log("ViewController: a message that is no text ignored");
    return;
  }
  const std::string& text = body.str();
  // The size is counted in bytes, not characters, and a text of exactly the limit is still taken.
  if (text.size() > kMaximumMessageLength) {
    os::log("ViewController: a message of %ld bytes ignored (the bridge takes %ld)",
            static_cast<long>(text.size()), static_cast<long>(kMaximumMessageLength));
    return;
  }
  // Text that does not parse leaves no action to read; it matches none of the names below and is
  // dropped without a log line here, as is an unknown action.
  os::Value parsed = objectFromJSONStringWithParseOptions(text, ZJParseOptionLooseUnicode);
  std::string action = os::describe(parsed["action"]);
  os::Value data = parsed["data"];

  if (action == "pay") {
    std::string json = channelOrderJSON(data);
    std::weak_ptr<ViewController> weak = self();
    // The order is started in a later turn of the main queue, after this handler has returned,
    // while the other actions call the core at once. The JSON is built before that, from the
    // super_user_id held now.
    os::dispatch::mainQueue()->async([weak, json] {
      if (auto strong = weak.lock()) strong->coreOrder(json);
    });
  } else if (action == "login") {
    coreLoginStart();
  } else if (action == "uploadGameRoleInfo") {
    // All four must be there before the core is told; the first one missing is logged and ends the
    // handler. role_level is not among them, since roleReportJSON fills it in.
    for (const char* key : {"role_id", "service_id", "service_name", "role_name"}) {
      if (isEmptyOrNullText(field(data, key))) {
        os::log("ViewController: uploadGameRoleInfo without %s ignored", key);
        return;
      }
    }
    coreRoleUpdate(roleReportJSON(data));
  } else if (action == "logout") {
    coreLogout();
  } else if (action == "openStore") {
    coreOpenGmShop();
  } else if (action == "openResourseStore") {
    coreOpenResourceStore();
  }
}

std::string ViewController::roleReportJSON(const os::Value& data) const {
  // super_user_id is nil until the login callback has set it; before that the report is an empty
  // object, whatever the page sent.
  if (super_user_id.isNil()) return prettyJSON(os::Value::dict());
  std::string level = field(data, "role_level");
  // A level of 30 sent as a number becomes "30"; an absent or empty one becomes "1". A missing
  // power_value has no such default and is sent as "(null)".
  if (isEmptyOrNullText(level)) level = "1";
  return prettyJSON(os::Value::dict({
      {"super_user_id", super_user_id},
      {"service_id", field(data, "service_id")},
      {"service_name", field(data, "service_name")},
      {"role_id", field(data, "role_id")},
      {"role_name", field(data, "role_name")},
      {"role_level", level},
      {"power_value", field(data, "power_value")},
      {"describe", ""},
      {"money", "金币"},
      {"experience", ""},
  }));
}

std::string ViewController::channelOrderJSON(const os::Value& data) const {
  // These four members go out with or without a login; the rest need a super_user_id.
  std::vector<std::pair<std::string, os::Value>> members = {
      {"good_id", field(data, "good_id")},
      {"good_name", field(data, "good_name")},
      {"game_order_sn", field(data, "game_order_sn")},
      {"role_level", field(data, "role_level")},
  };
  if (!super_user_id.isNil()) {
    members.insert(members.end(), {
                                      {"super_user_id", super_user_id},
                                      {"money", field(data, "money")},
                                      {"service_id", field(data, "service_id")},
                                      {"service_name", field(data, "service_name")},
                                      {"role_id", field(data, "role_id")},
                                      {"role_name", field(data, "role_name")},
                                      {"remark", field(data, "remark")},
                                  });
  }
  return prettyJSON(os::Value::dict(std::move(members)));
}

std::string ViewController::callbackScript(const std::string& replyJSONText) {
  // The JSON stands between single quotes in the script, so an apostrophe in, say, an order number
  // would end the literal early if it were not escaped.
  return "CallbackFromIOS('" + escapeJavaScriptSingleQuotedString(replyJSONText) + "')";
}

void ViewController::callJS(const os::Value& reply) {
  OS_DCHECK_ON_MAIN();
  os::Value json = JSONString(reply);
  if (!json.isString()) {
    os::log("ViewController: reply %@ cannot be written as JSON", reply);
    return;
  }
  std::string script = callbackScript(json.str());
  std::weak_ptr<ViewController> weak = self();
  // The script runs in a later turn of the main queue, and replies keep the order of their callJS
  // calls. The controller and its web view are checked again then, because they may have gone in
  // between.
  os::dispatch::mainQueue()->async([weak, script] {
    auto strong = weak.lock();
    if (!strong || !strong->wkWebView) return;
    strong->wkWebView->evaluateJavaScript(script, [](os::Value, os::ErrorPtr) {});
  });
}

// --- the channel core's delegate ---------------------------------------------------------

void ViewController::zelt_LightGetChannelLoginCallBack(const os::Value& result) {
  OS_DCHECK_ON_MAIN();
  // Both are stored as text, so from the first login answer on super_user_id is no longer nil,
  // which is what roleReportJSON and channelOrderJSON test.
  super_user_id = os::Value(os::describe(result["super_user_id"]));
  serviceToken = os::Value(os::describe(result["token"]));
  callJS(os::Value::dict({
      {"action", "loginNotify"},
      {"data", os::Value::dict({{"super_user_id", super_user_id}, {"token", serviceToken}})},
  }));
}

void ViewController::getUpdateRoleCallBack(const os::Value&) {
  OS_DCHECK_ON_MAIN();
  callJS(os::Value::dict({{"action", "uploadGameRoleInfo"}, {"data", ""}}));
}

void ViewController::canEnterListenCallBack(const std::string&) {}

void ViewController::getPaySuccessCallBack(const os::Value& record) {
  OS_DCHECK_ON_MAIN();
  os::log("getPaySuccessCallBack");
  // The record's order_id fills both order_id and channel_order, and its cpOrder becomes cp_order.
  // Status "1" marks success; getPayFailCallBack sends the same reply with "2".
  callJS(os::Value::dict({
      {"action", "payNotify"},
      {"data", os::Value::dict({{"status", "1"},
                                {"order_id", os::describe(record["order_id"])},
                                {"channel_order", os::describe(record["order_id"])},
                                {"cp_order", os::describe(record["cpOrder"])}})},
  }));
}

void ViewController::getPayFailCallBack(const os::Value& record) {
  OS_DCHECK_ON_MAIN();
  os::log("getPayFailCallBack");
  callJS(os::Value::dict({
      {"action", "payNotify"},
      {"data", os::Value::dict({{"status", "2"},
                                {"order_id", os::describe(record["order_id"])},
                                {"channel_order", os::describe(record["order_id"])},
                                {"cp_order", os::describe(record["cpOrder"])}})},
  }));
}

void ViewController::logOutCallBack(const std::string&) {
  OS_DCHECK_ON_MAIN();
  callJS(os::Value::dict({{"action", "clientlogout"}, {"data", ""}}));
  // Loading the start page also raises loadGeneration_, so a reload waiting from an earlier
  // failure is called off.
  loadGameStartPage();
}

void ViewController::rechargeCallBack(const std::string&) {
  OS_DCHECK_ON_MAIN();
  callJS(os::Value::dict({{"action", "goPay"}}));
}

// --- delayed login and time ----------------------------------------------------------------

void ViewController::login() {
  // Cancelling first turns calls in quick succession into one login start, kLoginDelay after the
  // last of them.
  os::dispatch::cancelPreviousPerformRequestsWithTarget(this, "login", os::Value());
  std::weak_ptr<ViewController> weak = self();
  os::dispatch::performSelector(this, "login", os::Value(), kLoginDelay, [weak] {
    if (auto strong = weak.lock()) strong->coreLoginStart();
  });
}

std::string ViewController::getCurrentTimes() {
  // The cast cuts the fraction off: 1700000000.9 seconds gives "1700000000".
  return os::format("%ld", static_cast<long>(os::Date::now().timeIntervalSince1970));
}

// --- calls into the channel core ---------------------------------------------------------

void ViewController::coreLoginStart() { VEVEvozAvodez::sharedInstance().zelt_lightLoginStart(); }
void ViewController::coreRoleUpdate(const std::string& json) {
  VEVEvozAvodez::sharedInstance().zelt_superRoleUpdate(json);
}
void ViewController::coreOrder(const std::string& json) {
  VEVEvozAvodez::sharedInstance().zelt_superOrder(json);
}
void ViewController::coreLogout() { VEVEvozAvodez::sharedInstance().zelt_logout(); }
void ViewController::coreOpenGmShop() { VEVEvozAvodez::sharedInstance().zelt_openGmShop(); }
void ViewController::coreOpenResourceStore() {
  VEVEvozAvodez::sharedInstance().zelt_openResourceStore();
}
