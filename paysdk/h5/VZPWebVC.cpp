/*
 * Shows a payment page in an embedded web view and turns what happens there into a result for the
 * service that opened it. openWithUrl builds the bar and the web view and starts the load;
 * navigations then pass through shouldStartLoadWithRequest, which tells exits, bridge commands and
 * ordinary pages apart. Page exits, failed loads and the toolbar's close button meet in
 * onExitWithResult, which hands the result to the service. The service is held weakly, so it must
 * be locked before each use and may be gone. The mobile web host and the bridge script are shared
 * by the whole process, each under its own mutex.
 */
#include "paysdk/h5/VZPWebVC.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/crypto/Base64.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/JSONSerialization.h"
#include "os/graphics/Color.h"
#include "os/graphics/Image.h"
#include "os/net/URLError.h"
#include "os/text/Font.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"
#include "paysdk/APStoredSettings.h"
#include "paysdk/MMPTools.h"
#include "paysdk/VZPTrackManagerInterface.h"
#include "paysdk/h5/APayH5WapViewToolbar.h"
#include "paysdk/h5/VZPWebProgress.h"
#include "paysdk/h5/VZPWebService.h"
#include "paysdk/h5/VZPWebServiceDelegate.h"

namespace {

using os::Value;

// The page scripts: fixed texts, never built from page or gateway data.
constexpr const char* kDocumentTitleScript = "document.title";
constexpr const char* kHasPageFinishedScript =
    "window.VedizeJSBridge.hasListener('h5PageFinished');";
constexpr const char* kCallPageFinishedScript =
    "window.VedizeJSBridge.callListener('h5PageFinished');";
constexpr const char* kHasBackActionScript = "window.VedizeJSBridge.hasListener('h5BackAction');";
constexpr const char* kCallBackActionScript = "window.VedizeJSBridge.callListener('h5BackAction');";
constexpr const char* kBackActionScript = "vedizejsbridgeH5BackAction();";

// Address schemes that the page's own machinery uses and that load nothing.
constexpr const char* kSwallowedSchemes[] = {"vedizemonitor", "vedizereport", "vedizebridge",
                                             "hybrid"};

// The platform's prefix and contains tests: an empty text answers no.
bool hasPrefixNS(std::string_view text, std::string_view prefix) {
  // substr stops at the end of a shorter text, so a text shorter than the prefix compares unequal.
  // The empty-prefix test matters to callers that pass an unset return address: without it, every
  // address would match.
  return !prefix.empty() && text.substr(0, prefix.size()) == prefix;
}
bool containsNS(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

// "bshow", else "show", read as the platform reads a Boolean (a text, a
// number or a Boolean; anything else is missing and reads as no).
bool showFlag(const Value& arguments) {
  Value flag = arguments["bshow"];
  // "show" is read when "bshow" is missing. A "bshow" of an unusable type answers no and does not
  // fall back.
  if (flag.isNil()) flag = arguments["show"];
  if (!(flag.isString() || flag.isNumber() || flag.isBool())) return false;
  return flag.boolValue();
}

// Holds the placeholder host until setMobileWebHost replaces it; the mutex covers each read and
// write of the text.
struct MobileWebHost {
  std::mutex mutex;
  std::string host = VZPWebVC::kUnconfiguredMobileWebHost;
};
MobileWebHost& mobileWebHostSetting() {
  // Built on first use and never destroyed, so code that runs late in process exit can still reach
  // it.
  static os::NoDestructor<MobileWebHost> setting;
  return *setting;
}

struct BridgeScriptCache {
  std::mutex mutex;
  // Stays empty until a read succeeds, so a failed read is tried again at the next request.
  std::optional<std::string> script;
};
BridgeScriptCache& bridgeScriptCache() {
  static os::NoDestructor<BridgeScriptCache> cache;
  return *cache;
}

os::graphics::Color colorFromHex(const char* hex) {
  // A text that gives no colour falls back to black, so the bar's text still gets a colour.
  return MMPTools::colorWithHexStr(hex).value_or(os::graphics::Color::blackColor());
}

}  // namespace

// --- configuration -----------------------------------------------------------------------

std::string VZPWebVC::mobileWebHost() {
  std::lock_guard lock(mobileWebHostSetting().mutex);
  // The copy is made while the lock is held, so callers never keep a reference into the shared
  // text.
  return mobileWebHostSetting().host;
}

void VZPWebVC::setMobileWebHost(std::string host) {
  std::lock_guard lock(mobileWebHostSetting().mutex);
  // quitAddress is compared for equality, so a stray line break in the host would keep it from
  // matching: "host\n" is stored as "host".
  mobileWebHostSetting().host = os::trimWhitespaceAndNewlines(host);
}

// Built anew on each call, so a host set later counts from the next navigation on.
std::string VZPWebVC::quitAddress() { return "http://" + mobileWebHost() + "/?action=h5quit"; }

void VZPWebVC::configureWithDictionary(const Value& configuration) {
  Value host = configuration[kMobileWebHostKey];
  // A missing host, or one that is no text, leaves the present setting as it was.
  if (host.isString()) setMobileWebHost(host.str());
}

// Takes both forms, the flag followed by its value and flag=value; when several are given, the
// last one wins.
void VZPWebVC::configureWithArguments(const std::vector<std::string>& arguments) {
  const std::string flag = kMobileWebHostFlag;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == flag && i + 1 < arguments.size()) {
      // Stepping the index past the value keeps the value from being read as a flag in the next
      // round. A flag at the very end has no value and is ignored.
      setMobileWebHost(arguments[++i]);
    } else if (arguments[i].rfind(flag + "=", 0) == 0) {
      setMobileWebHost(arguments[i].substr(flag.size() + 1));
    }
  }
}

// --- making ------------------------------------------------------------------------------

VZPWebVC::VZPWebVC(std::weak_ptr<VZPWebService> service) : service_(std::move(service)) {
  // The observer is registered under the plain this pointer, and the block uses this directly, so
  // the destructor has to remove it.
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      this, os::ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
      [this](const os::foundation::Notification& notification) {
        statusBarFrameOrOrientationChanged(notification);
      });
}

VZPWebVC::~VZPWebVC() {
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  // The web view and its scroll view may be held elsewhere for longer than this controller, so
  // their delegates are cleared first.
  if (webView_) {
    webView_->setDelegate({});
    webView_->scrollView()->setDelegate({});
  }
}

// Returns true when a load was started. The bar and the web view are built before the address is
// checked, so after a false return they exist but show no page, and urlReqest_ is not set by this
// call.
bool VZPWebVC::openWithUrl(const std::string& url, const std::string& method,
                           const std::string& title, std::int64_t /*h5mode*/) {
  setupNaviBar4VC("back", title, "refresh");
  auto root = view();
  root->setBackgroundColor(os::graphics::Color::whiteColor());

  auto& application = os::ui::Application::sharedInstance();
  const os::ui::InterfaceOrientation orientation = application.statusBarOrientation();
  const os::ui::Rect bounds = root->bounds();
  os::ui::Rect frame = bounds;
  if (orientation != os::ui::kInterfaceOrientationUnknown &&
      orientation != os::ui::kInterfaceOrientationLandscapeLeft) {
    const double statusBar = application.statusBarFrame().size.height;
    // Leaves room for the status bar above and the safe area below: bounds of 400 by 800 with a
    // status bar of 20 and a safe area of 30 give y 20 and height 750.
    frame = {0, statusBar, bounds.size.width, bounds.size.height - statusBar - safeAreaHeight()};
  }
  webView_ = os::web::LegacyWebView::make(frame);
  // The controller must already be owned by a shared pointer here, so openWithUrl can't be called
  // from a constructor or on a stack object.
  auto self = std::static_pointer_cast<VZPWebVC>(shared_from_this());
  webView_->setDelegate(std::static_pointer_cast<os::web::LegacyWebViewDelegate>(self));
  webView_->scrollView()->setDelegate(std::static_pointer_cast<os::ui::ScrollViewDelegate>(self));
  webView_->setBackgroundColor(os::graphics::Color::whiteColor());
  webView_->setOpaque(false);
  root->addSubview(webView_);

  if (url.empty()) return false;
  // The length is counted in bytes, not characters, and is checked before the address is parsed.
  if (url.size() > kMaxAddressLength) {
    os::log("VZPWebVC: the page address is longer than %@ bytes; the cashier stays closed",
            Value(static_cast<std::int64_t>(kMaxAddressLength)));
    return false;
  }
  os::URLPtr address = os::URL::parse(url);
  if (!address) {
    os::log("VZPWebVC: the page address is no URL; the cashier stays closed");
    return false;
  }
  // Only a web page can be the cashier: any other address (about:, file:,
  // javascript:, another application's scheme) would show nothing that
  // ever ends the order.
  const std::string scheme = os::lowercaseASCII(address->scheme());
  // The scheme was lowercased above, so "HTTPS" passes too. An address without a host is refused
  // even when its scheme fits.
  if ((scheme != "http" && scheme != "https") || address->host().empty()) {
    os::log("VZPWebVC: the page address is no web page (%@); the cashier stays closed",
            Value(scheme));
    return false;
  }
  os::net::URLRequest request(address);
  // An empty or malformed method is dropped, and the request keeps its default one.
  if (isHTTPToken(method)) request.setHTTPMethod(method);
  // Kept so that refresh can start the first load again when the web view has no current request.
  urlReqest_ = request;
  webView_->loadRequest(request);
  return true;
}

// --- navigation decision -------------------------------------------------------------------

bool VZPWebVC::webView_shouldStartLoadWithRequest(const os::web::LegacyWebViewPtr&,
                                                  const os::net::URLRequest& request,
                                                  os::web::LegacyNavigationType) {
  return shouldStartLoadWithRequest(request);
}

// Returns true when the web view should load the address itself; false means it was handled or
// dropped here. The order matters: exits, then the white list, then bridge commands, then the
// remaining schemes.
bool VZPWebVC::shouldStartLoadWithRequest(const os::net::URLRequest& request) {
  const os::URLPtr& url = request.URL();
  auto service = service_.lock();
  // The page's exits first: they close the cashier whatever the list says.
  if (onH5PayHandler(url)) return false;
  // The white list judges the web pages (http and https); the page's
  // signals by other schemes are not pages and are judged below.
  const std::string scheme = url ? os::lowercaseASCII(url->scheme()) : std::string();
  // A missing or empty list lets all hosts through. Otherwise the host must equal an entry
  // exactly, so an entry does not cover its subdomains.
  if (service && service->whiteHostList() && !service->whiteHostList()->empty() &&
      (scheme == "http" || scheme == "https")) {
    const auto& list = *service->whiteHostList();
    const std::string host = url->host();
    if (std::find(list.begin(), list.end(), host) == list.end()) {
      std::vector<Value> hosts(list.begin(), list.end());
      // Reported before the exit, because the exit asks the service to close. The order then ends
      // with an empty result.
      onWebErr(os::format("webloaderr(unknowHost(%@))", host),
               os::format("host(%@) not in [%@]", host, Value::array(hosts)));
      onExitWithResult(Value());
      return false;
    }
  }
  // With the bridge switched off, its commands are not run and the address goes on to the tests
  // below. This may stand before the null test because onJSBridgeHandler answers false for null.
  if (service && service->shouldLoadJSBridge() && onJSBridgeHandler(url)) return false;
  if (!url) return false;
  for (const char* swallowed : kSwallowedSchemes) {
    if (url->scheme() == swallowed) return false;
  }
  // Lowercasing the whole address makes the tests that follow ignore case.
  const std::string lower = os::lowercaseString(url->absoluteString());
  // A match anywhere in the address stops the load, not just one at its start.
  if (containsNS(lower, "ayjsbridge://")) return false;
  if (hasPrefixNS(lower, "vedize://") || hasPrefixNS(lower, "vedizes://")) {
    // These addresses are handed to the system to open, and the web view stays on its present
    // page.
    os::ui::Application::sharedInstance().openURL(url);
    return false;
  }
  return true;
}

// Knows three exits, tried in order: the exit prefix, the exact quit address and the service's
// return address. True means the order has been ended and the navigation must not go on.
bool VZPWebVC::onH5PayHandler(const os::URLPtr& url) {
  if (!url) return false;
  const std::string& address = url->absoluteString();
  if (hasPrefixNS(address, kExitPrefix)) {
    const std::string query = url->query();
    // Host "h5quit" with a query carries a result. Any other address under the exit prefix still
    // closes the cashier, but with an empty result.
    if (url->host() == "h5quit" && !query.empty()) {
      onExitWithResult(resultDicWithQuery(query));
    } else {
      onExitWithResult(Value());
    }
    return true;
  }
  // This is a whole-address comparison: one more parameter or a different letter case is no match.
  if (address == quitAddress()) {
    onExitWithResult(Value::dict(
        {{"memo", Value(kQuitMemo)}, {"result", Value("")}, {"resultStatus", Value("6001")}}));
    return true;
  }
  auto service = service_.lock();
  if (!service || !service->paramsStr()) return false;
  // The return address is matched as a prefix and without regard to case, so the gateway may
  // append its query. The query is read from the original address, so its values keep their case.
  if (hasPrefixNS(os::lowercaseString(address), os::lowercaseString(*service->paramsStr()))) {
    const std::string query = url->query();
    onExitWithResult(query.empty() ? Value() : resultDicWithQuery(query));
    return true;
  }
  return false;
}

// Keeps pieces with exactly one equals sign: "a=1&b&c=x=y" gives just a with "1". Values are
// passed on as they stand, without percent-decoding.
Value VZPWebVC::resultDicWithQuery(std::string_view query) {
  os::MutableDict result;
  for (const std::string& piece : os::componentsSeparatedByString(query, "&")) {
    auto parts = os::componentsSeparatedByString(piece, "=");
    if (parts.size() == 2) result.set(parts[0], Value(parts[1]));
  }
  return result.value();
}

// --- bridge commands -----------------------------------------------------------------------

bool VZPWebVC::onJSBridgeHandler(const os::URLPtr& url) {
  // The host names the command and the query holds its arguments. Once the scheme matches, the
  // answer is true even for an unknown command, so a bridge address is never loaded as a page.
  if (!url || url->scheme() != kBridgeScheme) return false;
  const std::string command = url->host();
  const std::string query = url->query();
  const Value arguments = dictionaryFromString(query);
  if (command == "onBack") {
    back();
  } else if (command == "onRefresh") {
    refresh();
  } else if (command == "setTitle") {
    setTitle(apStringOf(arguments["title"]));
  } else if (command == "onExit") {
    // Missing or unreadable result data still closes the cashier; resultFromExitData then gives an
    // empty value.
    exitWithData(arguments["result"]);
  } else if (command == "showBackButton") {
    showBackButton(showFlag(arguments));
  } else if (command == "onLoadJs") {
    loadJSBridge();
  } else if (command == "callNativeFunc") {
    // Gets the raw query, because onCallNativeFunc cuts it at its own markers and decodes the data
    // part itself.
    onCallNativeFunc(query);
  }
  return true;
}

Value VZPWebVC::dictionaryFromString(std::string_view query) {
  if (os::length16(query) < 2) return Value();
  os::MutableDict result;
  for (const std::string& piece : os::componentsSeparatedByString(query, "&")) {
    // Cut at the first equals sign, so "title=a=b" gives "a=b", which resultDicWithQuery would
    // drop.
    const std::size_t equals = piece.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = piece.substr(0, equals);
    const std::string value = piece.substr(equals + 1);
    if (key.empty() || value.empty()) continue;
    // Decoding comes after the splitting, so an encoded & or = inside a value does not break it
    // apart. A value that can't be decoded is left out.
    auto decoded = os::stringByRemovingPercentEncoding(value);
    if (!decoded) continue;
    result.set(key, Value(*decoded));
  }
  return result.value();
}

// Gives the text after the first start marker and up to the next end marker. A marker that is not
// found cuts nothing: "func=title&cbId=7" with "func=" and "&cbId=" gives "title", and "func=back"
// with the same markers gives "back". An empty text or start marker gives no value.
std::optional<std::string> VZPWebVC::subStrInStr(std::string_view text, std::string_view start,
                                                 std::string_view end) {
  if (text.empty() || start.empty()) return std::nullopt;
  std::string kept(text);
  if (std::size_t at = kept.find(start); at != std::string::npos) {
    kept = kept.substr(at + start.size());
  }
  if (!end.empty()) {
    if (std::size_t at = kept.find(end); at != std::string::npos) kept = kept.substr(0, at);
  }
  return kept;
}

void VZPWebVC::onCallNativeFunc(const std::string& query) {
  if (query.empty()) return;
  const std::string name = subStrInStr(query, "func=", "&cbId=").value_or("");
  Value data;
  // Without "&data=" the whole query comes back, as in "func=back". That is no JSON dictionary, so
  // data stays empty and the command runs without arguments.
  const std::string dataText = subStrInStr(query, "&data=", "").value_or("");
  if (!dataText.empty()) {
    if (auto decoded = os::stringByRemovingPercentEncoding(dataText)) {
      Value json =
          os::foundation::JSONSerialization::JSONObjectWithData(os::dataFromString(*decoded));
      // JSON of another kind, such as an array, is ignored, so the lookups below work on a
      // dictionary or an empty value.
      if (json.isDict()) data = json;
    }
  }
  if (name == "back") {
    back();
  } else if (name == "refresh") {
    refresh();
  } else if (name == "title") {
    setTitle(apStringOf(data["title"]));
  } else if (name == "exit") {
    exitWithData(data["result"]);
  } else if (name == "backButton") {
    showBackButton(showFlag(data));
  } else if (name == "refreshButton") {
    showRefreshButton(showFlag(data));
  } else if (name == "action") {
    onAction(data);
  } else if (name == "pushWindow") {
    pushWnd(data);
  }
}

// Unpacks base64 text into a dictionary whose "name" holds statements separated by semicolons. An
// empty value comes back when a step fails or no statement fits.
Value VZPWebVC::resultFromExitData(const Value& exitData) {
  if (!exitData.isString() || exitData.str().empty()) return Value();
  auto bytes = os::crypto::base64Decode(exitData.str());
  if (!bytes) return Value();
  Value json = MMPTools::dictFromData(Value(*bytes));
  if (!json.isDict() || !json["name"].isString()) return Value();
  Value result;
  for (const std::string& statement : os::componentsSeparatedByString(json["name"].str(), ";")) {
    if (!hasPrefixNS(statement, "loc:setResult")) continue;
    // The quoted texts land at odd places: loc:setResult('m','6001','r') splits into seven parts,
    // with memo "m" at 1, status "6001" at 3 and result "r" at 5. With two arguments there are
    // five parts and the result is empty.
    auto parts = os::componentsSeparatedByString(statement, "'");
    if (parts.size() < 5) continue;
    const std::string& memo = parts[1];
    const std::string& status = parts[3];
    const std::string text = parts.size() >= 7 ? parts[5] : std::string();
    if (status.empty()) continue;
    // No early return here, so when several statements fit, the last one decides.
    result = Value::dict(
        {{"memo", Value(memo)}, {"result", Value(text)}, {"resultStatus", Value(status)}});
  }
  return result;
}

void VZPWebVC::exitWithData(const Value& exitData) {
  onExitWithResult(resultFromExitData(exitData));
}

void VZPWebVC::onAction(const Value& action) {
  auto service = service_.lock();
  if (!service) return;
  auto delegate = service->delegate();
  // The delegate may leave this method out, so it is asked first; without it the action is
  // dropped.
  if (delegate && delegate->respondsToOnJSAction())
    delegate->webService_onJSAction(*service, action);
}

void VZPWebVC::pushWnd(const Value& window) {
  auto service = service_.lock();
  const std::string url = apStringOf(window["url"]);
  if (!service || url.empty()) return;
  // The new page is opened through the service, not in this web view, so this controller keeps its
  // page and history.
  service->openWithUrl(url, apStringOf(window["method"]), apStringOf(window["title"]), 0);
}

void VZPWebVC::onWebErr(const std::string& code, const std::string& detail) {
  // Both texts are needed for a report; a failure without a known address is therefore not
  // tracked.
  if (code.empty() || detail.empty()) return;
  if (auto tracker = VZPTrackManagerInterface::shared()) tracker->onTrackBizError(code, detail);
}

// Accepts the characters that HTTP allows in a method name, so spaces and line breaks can't get
// into the request line. "GET" passes; "GET /" does not.
bool VZPWebVC::isHTTPToken(std::string_view method) {
  if (method.empty()) return false;
  // Read as unsigned so that bytes from 128 up stay positive; they fall outside the ranges and are
  // refused.
  for (unsigned char c : method) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum &&
        std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// --- exits -----------------------------------------------------------------------------------

void VZPWebVC::onExitWithResult(const Value& result) {
  // An empty result means the page gave none; the service is still told to close.
  if (auto service = service_.lock()) service->closeWithResult(result);
}

void VZPWebVC::onH5PayWithError(const os::ErrorPtr& error) {
  if (!error) return;
  // The failing address may be stored as a URL or as text, so both are tried; if neither is there,
  // the address stays empty and the order is not ended.
  Value failing = error->userInfo()[os::kURLErrorFailingURLErrorKey];
  std::string address;
  if (failing.isURL() && failing.url()) {
    address = failing.url()->absoluteString();
  } else if (failing.isString()) {
    address = failing.str();
  }
  auto service = service_.lock();
  if (!service) return;
  // With no return-URL prefix set a failed page ends the order all the same:
  // nothing else ever would.
  const std::string prefix = service->paramsStr().value_or("");
  const bool web = hasPrefixNS(address, "http://") || hasPrefixNS(address, "https://");
  // Failures at the return address or under the exit prefix are passed over because those
  // addresses are exits of their own. A cancelled load is no failure of the page, for instance
  // when another navigation replaces it.
  if (!web || hasPrefixNS(address, prefix) || hasPrefixNS(address, kExitPrefix) ||
      error->code() == os::net::kURLErrorCancelled) {
    return;
  }
  onExitWithResult(Value::dict(
      {{"memo", Value(kLoadFailMemo)}, {"result", Value("")}, {"resultStatus", Value("6002")}}));
}

// --- load events -------------------------------------------------------------------------------

bool VZPWebVC::isNavigationBarHidden() const {
  // Without a navigation controller the answer is no, so the toolbar is not shown in that case.
  auto navigation = os::ui::navigationController(*this);
  return navigation && navigation->isNavigationBarHidden();
}

void VZPWebVC::webViewDidStartLoad(const os::web::LegacyWebViewPtr&) {
  const bool barHidden = isNavigationBarHidden();
  // Must come before the progress line is made, since that line is put on the toolbar when the bar
  // is hidden.
  if (barHidden) showToolbar();
  // The progress line is made once, and the first load fixes where it sits. On a navigation bar 44
  // high it starts at y 44, just under the bar; on the toolbar it sits at the top edge.
  if (!progress_) {
    progress_ = VZPWebProgress::make({});
    auto navigation = os::ui::navigationController(*this);
    double y = 0;
    if (barHidden && toolbar_) {
      toolbar_->addSubview(progress_);
    } else if (navigation) {
      navigation->navigationBar()->addSubview(progress_);
      y = navigation->navigationBar()->frame().size.height;
    }
    progress_->setFrame({0, y, MMPTools::screenRect().size.width, 2});
  }
  progress_->startProgress();
  showRefreshButton(false);
}

void VZPWebVC::webViewDidFinishLoad(const os::web::LegacyWebViewPtr&) {
  // A title given to openWithUrl stays; the document's own title is taken when the label is still
  // empty.
  if (titleLabel_ && titleLabel_->text().empty()) {
    const std::string title = evaluate(kDocumentTitleScript);
    if (!title.empty()) setTitle(title);
  }
  if (progress_) progress_->stopProgress();
  showRefreshButton(true);
  if (isNavigationBarHidden()) hideToolbar();
  auto service = service_.lock();
  if (service && service->shouldLoadJSBridge()) {
    // The bridge script is evaluated before the page is asked for its listener, so the question
    // meets a page that has already run it.
    loadJSBridge();
    if (Value(evaluate(kHasPageFinishedScript)).boolValue()) evaluate(kCallPageFinishedScript);
  }
}

void VZPWebVC::webView_didFailLoadWithError(const os::web::LegacyWebViewPtr&,
                                            const os::ErrorPtr& error) {
  // Unlike a finished load, a failed one leaves the toolbar visible, so its close and refresh
  // actions stay within reach.
  if (progress_) progress_->stopProgress();
  showRefreshButton(true);
  if (!error) return;
  // Cancelled loads are tracked as well, as long as the failing address is known; onH5PayWithError
  // then decides whether the order ends.
  onWebErr(os::format("webloaderr(loadFail(%ld))", static_cast<long>(error->code())),
           apStringOf(error->userInfo()[os::kURLErrorFailingURLStringErrorKey]));
  onH5PayWithError(error);
}

// Without a web view the answer is an empty text, which callers treat as no title or no handled
// action.
std::string VZPWebVC::evaluate(const std::string& script) {
  return webView_ ? webView_->stringByEvaluatingJavaScriptFromString(script) : std::string();
}

std::optional<std::string> VZPWebVC::bridgeScript(const std::string& bundleName) {
  auto& cache = bridgeScriptCache();
  // Held while the file is read, so callers on other threads wait for the first read instead of
  // repeating it.
  std::lock_guard lock(cache.mutex);
  // The cache has no key: the first script read successfully serves all later calls, whatever
  // bundle name they pass.
  if (cache.script) return cache.script;
  const std::string path = os::stringByAppendingPathComponent(
      os::stringByAppendingPathComponent(os::foundation::Bundle::mainBundle()->bundlePath(),
                                         bundleName),
      "bridge.js");
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // A file that is not valid UTF-8 is not cached, so a later call reads it again.
  if (!os::isValidUTF8(text.str())) return std::nullopt;
  cache.script = text.str();
  return cache.script;
}

void VZPWebVC::resetBridgeScriptForTesting() {
  auto& cache = bridgeScriptCache();
  std::lock_guard lock(cache.mutex);
  cache.script.reset();
}

void VZPWebVC::loadJSBridge() {
  auto service = service_.lock();
  if (!service) return;
  // If the script can't be read, the page goes on without it.
  if (auto script = bridgeScript(service->bundleName())) evaluate(*script);
}

// --- back, refresh, title, buttons ------------------------------------------------------------

void VZPWebVC::scrollViewWillBeginDecelerating(os::ui::ScrollView&) { isScrolling_ = true; }

void VZPWebVC::scrollViewDidEndDecelerating(os::ui::ScrollView&) {
  isScrolling_ = false;
  if (!isEnding_) return;
  // Cleared before the tap is carried out, so one deferred tap runs once, however many taps came
  // during the scroll.
  isEnding_ = false;
  performBackTap();
}

// A back tap while the page is still gliding is remembered and carried out by
// scrollViewDidEndDecelerating; otherwise it runs at once.
void VZPWebVC::doClickNaviLeftAction() {
  if (isScrolling_) {
    isEnding_ = true;
    return;
  }
  performBackTap();
}

// The page gets the first say when the bridge is on: a registered back listener takes the tap
// completely, and next the page's back function may claim it. Otherwise the native back runs.
void VZPWebVC::performBackTap() {
  auto service = service_.lock();
  if (!service || !service->shouldLoadJSBridge()) {
    back();
    return;
  }
  if (Value(evaluate(kHasBackActionScript)).boolValue()) {
    evaluate(kCallBackActionScript);
    return;
  }
  // Just the exact text "true" counts as handled; any other answer, an empty one included, goes
  // back natively.
  if (evaluate(kBackActionScript) != "true") back();
}

// Steps through the page history first. When there is none left, the service decides what leaving
// means.
void VZPWebVC::back() {
  if (webView_ && webView_->canGoBack()) {
    webView_->goBack();
    return;
  }
  if (auto service = service_.lock()) service->onServiceBack();
}

void VZPWebVC::refresh() {
  if (!webView_) return;
  auto current = webView_->request();
  // Without a current address there is nothing to reload, as when the first load never got
  // through, so the stored first request is sent again.
  if (current && current->URL() && !current->URL()->absoluteString().empty()) {
    webView_->reload();
  } else if (urlReqest_) {
    webView_->loadRequest(*urlReqest_);
  }
}

void VZPWebVC::setTitle(std::string title) {
  // An empty title keeps the one already shown.
  if (title.empty() || !titleLabel_) return;
  // A page's title of any length is laid out as one label's text.
  titleLabel_->setText(os::cutForDisplay(title));
  titleLabel_->sizeToFit();
}

void VZPWebVC::showBackButton(bool show) {
  auto item = os::ui::navigationItem(*this)->leftBarButtonItem();
  // The button is hidden through its custom view; the bar item itself stays, so it can be shown
  // again.
  if (item && item->customView()) item->customView()->setHidden(!show);
}

// Also called by the load events, which hide the button at the start and show it at the end, so a
// page's own choice lasts until the next load event.
void VZPWebVC::showRefreshButton(bool show) {
  auto item = os::ui::navigationItem(*this)->rightBarButtonItem();
  if (item && item->customView()) item->customView()->setHidden(!show);
}

void VZPWebVC::showToolbar() {
  if (!toolbar_) {
    auto service = service_.lock();
    const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
    const auto orientation = os::ui::Application::sharedInstance().statusBarOrientation();
    os::ui::Rect frame{0, screen.height - kToolbarHeight, screen.width, kToolbarHeight};
    // Handles a screen that still reports upright measures in landscape: 400 by 800 gives a
    // toolbar 800 wide, placed against the bottom of a height of 400.
    if (os::ui::isLandscape(orientation) && screen.width < screen.height) {
      frame = {0, screen.width - kToolbarHeight, screen.height, kToolbarHeight};
    }
    toolbar_ = APayH5WapViewToolbar::make(frame, service ? service->bundleName() : std::string());
    view()->addSubview(toolbar_);
    // The controller owns the toolbar, so strong references in its blocks would form a cycle and
    // neither would be released.
    std::weak_ptr<VZPWebVC> weak = weakSelf();
    toolbar_->setShutDown(
        [weak] {
          if (auto self = weak.lock()) self->onExitWithResult(Value());
        },
        [weak] {
          if (auto self = weak.lock()) self->refresh();
        });
  }
  // Runs on each call; the toolbar is built once and afterwards merely shown and hidden.
  toolbar_->setHidden(false);
}

void VZPWebVC::hideToolbar() {
  if (toolbar_) toolbar_->setHidden(true);
}

// --- layout
// ----------------------------------------------------------------------------------------

void VZPWebVC::statusBarFrameOrOrientationChanged(const os::foundation::Notification&) {
  std::weak_ptr<VZPWebVC> weak = weakSelf();
  // The weak reference lets the controller go away during the delay; the layout is then skipped.
  os::dispatch::mainQueue()->after(kRelayoutDelay, [weak] {
    if (auto self = weak.lock())
      self->rotateAccordingToStatusBarOrientationAndSupportedOrientations();
  });
}

void VZPWebVC::rotateAccordingToStatusBarOrientationAndSupportedOrientations() {
  auto window = MMPTools::keyWindow();
  const os::ui::Rect windowBounds = window ? window->bounds() : os::ui::Rect();
  const double width = windowBounds.size.width;
  const double height = windowBounds.size.height;
  const os::ui::Size screen = os::ui::Screen::mainScreen().bounds().size;
  auto& application = os::ui::Application::sharedInstance();
  const double statusBar = application.statusBarFrame().size.height;
  view()->setFrame(windowBounds);
  if (webView_) {
    // In landscape the page starts at the top and gives up only the safe area. Upright, a window
    // of 400 by 800 with a status bar of 20 and a safe area of 30 gives y 20 and height 750.
    if (os::ui::isLandscape(application.statusBarOrientation())) {
      webView_->setFrame({0, 0, width, height - safeAreaHeight()});
    } else {
      webView_->setFrame({0, statusBar, width, height - statusBar - safeAreaHeight()});
    }
  }
  if (toolbar_)
    toolbar_->setFrame({0, screen.height - kToolbarHeight, screen.width, kToolbarHeight});
}

double VZPWebVC::safeAreaHeight() const {
  auto window = MMPTools::keyWindow();
  // Without a key window nothing is set aside at the bottom; a negative inset also counts as 0.
  if (!window) return 0;
  return std::max(0.0, window->safeAreaInsets().bottom);
}

// --- bar items
// -------------------------------------------------------------------------------------

std::shared_ptr<os::ui::Label> VZPWebVC::labelWithFrame(const os::ui::Rect& frame, bool bold,
                                                        double size, const std::string& text) {
  auto label = std::make_shared<os::ui::Label>(frame);
  label->setFont(bold ? os::text::Font::boldSystemFontOfSize(size)
                      : os::text::Font::systemFontOfSize(size));
  label->setText(text);
  // The default colour; a caller that wants another sets it afterwards, as the title does.
  label->setTextColor(colorFromHex("#108ee9"));
  label->setBackgroundColor(os::graphics::Color::clearColor());
  return label;
}

std::shared_ptr<os::ui::View> VZPWebVC::imageViewWithImageName(std::string_view name) const {
  auto service = service_.lock();
  auto image = os::graphics::Image::imageNamed(
      os::format("%@/%@", service ? service->bundleName() : std::string(), name));
  // The image may be missing, so callers test image() before they place the view.
  auto imageView = std::make_shared<os::ui::ImageView>(image);
  return imageView;
}

void VZPWebVC::setupNaviBar4VC(const std::string& left, const std::optional<std::string>& title,
                               const std::string& right) {
  auto item = os::ui::navigationItem(*this);
  // No title and an empty title differ: without one no label is made and setTitle does nothing,
  // while an empty one makes a label that the document title can fill later.
  if (title) {
    titleLabel_ = labelWithFrame({0, 0, 200, 44}, true, 19, *title);
    titleLabel_->setTextColor(colorFromHex("#111111"));
    titleLabel_->setAccessibilityTraits(os::ui::kAccessibilityTraitHeader);
    titleLabel_->setTextAlignment(os::ui::TextAlignment::Center);
    titleLabel_->sizeToFit();
    item->setTitleView(titleLabel_);
  }
  item->setLeftBarButtonItem(leftItem(true, left, true));
  if (!right.empty()) {
    auto rightItem = leftItem(false, right, false);
    // leftItem clears the text of a refresh button, which leaves its spoken label empty, so it is
    // set here.
    if (right == "refresh") rightItem->customView()->setAccessibilityLabel("刷新");
    item->setRightBarButtonItem(rightItem);
  }
}

// Builds the items for both sides. isLeft chooses the place and the picture, while backAction
// chooses which tap handler runs. An empty text or "back" on the left becomes the back picture
// with its word; "refresh" on the right becomes a picture alone.
os::ui::BarButtonItemPtr VZPWebVC::leftItem(bool isLeft, std::string text, bool backAction) {
  constexpr double kWidth = 60;
  constexpr double kHeight = 44;
  const auto& screen = os::ui::Screen::mainScreen();
  const double screenWidth = screen.bounds().size.width;
  double x = 15;
  // A negative start moves the left item towards the screen edge: scale 3 and width 414 give -20,
  // while width 375 gives -16. The right item keeps 15.
  if (isLeft) x = screen.scale() >= 3 && screenWidth > 375 && screenWidth < 768 ? -20 : -16;
  auto container = std::make_shared<os::ui::View>(os::ui::Rect(x, 0, kWidth, kHeight));

  double textStart = 15;
  if (isLeft && (text.empty() || text == "back")) {
    text = "返回";
    auto image = imageViewWithImageName("vedize_vzp_back.png");
    if (std::static_pointer_cast<os::ui::ImageView>(image)->image()) {
      os::ui::Rect frame = image->frame();
      frame.origin = {15, (kHeight - frame.size.height) / 2};
      image->setFrame(frame);
      container->addSubview(image);
      // The word follows the picture with a gap of 4: a picture 10 wide ends at 25, so the text
      // starts at 29. Without a picture it stays at 15.
      textStart = os::graphics::maxX(frame) + 4;
    }
  } else if (!isLeft && text == "refresh") {
    auto image = imageViewWithImageName("vedize_vzp_refresh.png");
    if (std::static_pointer_cast<os::ui::ImageView>(image)->image()) {
      os::ui::Rect frame = image->frame();
      // Ends the picture at x 45 whatever its width: 20 wide starts at 25. With height 20 it is
      // centred at y 12.
      frame.origin = {45 - frame.size.width, (kHeight - frame.size.height) / 2};
      image->setFrame(frame);
      container->addSubview(image);
    }
    text.clear();
  }
  if (!text.empty()) {
    auto label = labelWithFrame({textStart, 5, 60, 45}, false, 16, text);
    // Sized to the text first, because the centring and the right edge at 45 are worked out from
    // the real width and height.
    label->sizeToFit();
    os::ui::Rect frame = label->frame();
    frame.origin.y = (kHeight - frame.size.height) / 2;
    if (!isLeft) {
      label->setTextAlignment(os::ui::TextAlignment::Right);
      frame.origin.x = 45 - frame.size.width;
    }
    label->setFrame(frame);
    container->addSubview(label);
  }
  // The container lies on top of the button, so it must let touches through or the button would
  // never get the tap.
  container->setUserInteractionEnabled(false);
  container->setExclusiveTouch(false);

  auto button = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  button->setFrame(container->frame());
  button->titleLabel()->setFont(os::text::Font::systemFontOfSize(12));
  button->setTitleColor(os::graphics::Color::whiteColor(), os::ui::kControlStateNormal);
  button->setBackgroundImage(nullptr, os::ui::kControlStateNormal);
  button->setBackgroundImage(nullptr, os::ui::kControlStateHighlighted);
  button->addSubview(container);
  std::weak_ptr<VZPWebVC> weak;
  // Gives an empty reference instead of throwing when no shared pointer owns the controller; a tap
  // then does nothing.
  if (auto object = weak_from_this().lock()) weak = std::static_pointer_cast<VZPWebVC>(object);
  button->addTarget(
      this,
      [weak, backAction](os::ui::Control&, const os::ui::Event*) {
        auto self = weak.lock();
        if (!self) return;
        if (backAction) {
          self->doClickNaviLeftAction();
        } else {
          self->doClickNaviRightAction();
        }
      },
      os::ui::kControlEventTouchUpInside);
  auto item =
      std::make_shared<os::ui::BarButtonItem>(std::static_pointer_cast<os::ui::View>(button));
  // Uses the text as changed above, so the back button is announced by its word and not by "back".
  button->setAccessibilityLabel(text);
  button->setIsAccessibilityElement(true);
  return item;
}
