/*
 * Sends a payment or authorisation order down one of several routes: a page in the SDK's web
 * service, or another application opened by URL. A call first stores the result block, and the
 * routes answer through it, at once when they fail or later when the page closes. There is one
 * block per route object, so a new call replaces the block of the call before. The native launch
 * also reads the order text and scheme that callWithInfo stores, so that has to run first. All of
 * it belongs on the main queue.
 */
#include "paysdk/h5/APayRoute.h"

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Application.h"
#include "paysdk/APStoredSettings.h"
#include "paysdk/APayAlertViewInterface.h"
#include "paysdk/APayProcessor.h"
#include "paysdk/NSString+APEX.h"
#include "paysdk/VZPTrackManagerInterface.h"
#include "paysdk/h5/APayAlertView.h"
#include "paysdk/h5/APayLoadView.h"
#include "paysdk/h5/VZPWebVC.h"

namespace {

using os::Value;

constexpr const char* kWalletLaunchFormat = "%@://vedizeclient/?%@";
// The wallet's App Store pages: the Vedize wallet for its own scheme, the
// quick-pay application for any other.
constexpr const char* kWalletAppStorePath = "/cn/app/zhi-fu-bao-qian-bao-yu-e-bao/id333206289?mt=8";
constexpr const char* kQuickPayAppStorePath = "/cn/app/kuai-jie-zhi-fu/id535715926?mt=8";

std::shared_ptr<os::foundation::UserDefaults> defaults() {
  return os::foundation::UserDefaults::standardUserDefaults();
}

std::string storedText(const char* key) {
  Value value = defaults()->objectForKey(key);
  // A value of another type counts as empty, so callers need only test for an empty text.
  return value.isString() ? value.str() : std::string();
}

bool openURLText(const std::string& text) {
  os::URLPtr url = os::URL::parse(text);
  // False both for text that does not parse as a URL and for one the application could not open.
  return url && os::ui::Application::sharedInstance().openURL(url);
}

}  // namespace

std::shared_ptr<APayRoute> APayRoute::make() {
  auto route = std::make_shared<APayRoute>();
  // The delegate is a shared pointer to the route, which cannot be had inside the constructor. A
  // route built without make() therefore gets no close callback.
  route->webService_->setDelegate(std::static_pointer_cast<VZPWebServiceDelegate>(route));
  return route;
}

APayRoute::APayRoute() : webService_(VZPWebService::make(kBundleName, kSDKVersion)) {}

void APayRoute::fail(const std::string& memo) {
  if (!resultBlock_) return;
  resultBlock_(
      Value::dict({{"memo", Value(memo)}, {"result", Value("4000")}, {"status", Value("")}}));
}

void APayRoute::failPageRefused() {
  if (!resultBlock_) return;
  // Uses the keys that resultOfClose uses, so the caller reads a refused page in the same way as a
  // closed one.
  resultBlock_(Value::dict({{"memo", Value(VZPWebVC::kLoadFailMemo)},
                            {"result", Value("")},
                            {"resultStatus", Value(kPageRefusedStatus)}}));
}

// --- routes ---------------------------------------------------------------------------

void APayRoute::callWithInfo(const std::string& info, const std::string& scheme,
                             std::int64_t config, const Value& externInfo, ResultBlock result) {
  OS_DCHECK_ON_MAIN();
  // All three are stored before a route starts: the native launch reads the text and the scheme,
  // and a route that fails at once answers through the block.
  infoStr_ = info;
  schemeStr_ = scheme;
  resultBlock_ = std::move(result);
  switch (config) {
    case kAPayRouteH5Cashier:
      callWithWapUrl(apStringOf(externInfo["url"]), externInfo["params"]);
      break;
    case kAPayRouteWalletSafePay:
      callSafepay();
      break;
    case kAPayRouteWalletAuth:
      callVedize();
      break;
    default:
      // An unknown route still ends the order with a result, so the caller is not left waiting.
      fail(kUnknownRouteMemo);
      break;
  }
}

void APayRoute::callWithNativeScheme(const std::string& scheme) {
  OS_DCHECK_ON_MAIN();
  const Value payload = Value::dict({{"dataString", Value(infoStr_)},
                                     {"fromAppUrlScheme", Value(schemeStr_)},
                                     {"requestType", Value("SafePay")}});
  auto json = os::foundation::JSONSerialization::dataWithJSONObject(
      payload, os::foundation::kJSONWritingPrettyPrinted);
  // The JSON holds quotes, braces and line breaks, which cannot stand in a URL as they are.
  const std::string escaped =
      NSStringAPEX::urlStrWithUnencode(json ? os::stringFromData(*json) : "");
  // After a successful launch this method gives no result. Only a failed one goes on to open the
  // store page and end the order.
  if (openURLText(os::format(kWalletLaunchFormat, scheme, escaped))) return;
  downloadAppWithScheme(scheme);
  fail(kNoWalletMemo);
}

std::string APayRoute::downloadURLForScheme(const std::string& scheme) {
  // The scheme "aliminipayauth" leads to the first page, any other scheme to the second.
  return "https://" + APayProcessor::appStoreHost() +
         (scheme == "aliminipayauth" ? kWalletAppStorePath : kQuickPayAppStorePath);
}

void APayRoute::downloadAppWithScheme(const std::string& scheme) {
  OS_DCHECK_ON_MAIN();
  openURLText(downloadURLForScheme(scheme));
}

void APayRoute::callWithWapUrl(const std::string& url, const Value& params) {
  OS_DCHECK_ON_MAIN();
  std::string method, title;
  if (params.isDict()) {
    Value options = params["ap_h5_options"];
    method = apStringOf(options["method"]);
    title = apStringOf(params["title"]);
    Value hosts = options["hosts"];
    if (hosts.isArray()) {
      // Entries that are not texts are skipped, so ["a.test", 5] gives one host. An array without
      // texts sets an empty list, which is not the same as setting no list.
      std::vector<std::string> list;
      for (std::size_t i = 0; i < hosts.count(); ++i) {
        if (hosts[i].isString()) list.push_back(hosts[i].str());
      }
      webService_->setWhiteHostList(std::move(list));
    } else {
      // The web service is kept from call to call, so a list left by an earlier order is cleared
      // when this one names none.
      webService_->setWhiteHostList(std::nullopt);
    }
  } else if (params.isString()) {
    // Parameters given as text are handed over whole; the method and the title stay empty.
    webService_->setParamsStr(params.str());
  }
  // Tracking is optional: with no shared tracker the page opens all the same.
  if (auto tracker = VZPTrackManagerInterface::shared()) tracker->onTrackWarn("calledH5pay", "");
  // With nothing stored the order counts as mainland and the page is opened with 1; a stored "hk"
  // makes it 0.
  const bool mainland = storedText("zid_paymenttype").empty();
  // A page that refuses its address would leave the order running with no
  // result: it ends as a page that failed to load.
  if (!webService_->openWithUrl(url, method, title, mainland ? 1 : 0)) failPageRefused();
}

// --- authorisation ----------------------------------------------------------------------

void APayRoute::authWithInfo(const APayAuthInfo& info, std::int64_t type, const Value& externInfo,
                             ResultBlock result) {
  OS_DCHECK_ON_MAIN();
  // Stored first, because a page refused during the call answers through it.
  resultBlock_ = std::move(result);
  if (type == kAPayRouteH5Cashier) {
    authByWapWithInfo(info, apStringOf(externInfo["url"]));
  } else if (type == kAPayRouteWalletAuth) {
    authByPortalWithInfo(info);
  }
}

void APayRoute::authByPortalWithInfo(const APayAuthInfo& info) {
  OS_DCHECK_ON_MAIN();
  openURLText(
      os::format(kAuthPortalFormat, kAuthPortalStart, kAuthPortalQuery, info.description()));
}

void APayRoute::authByWapWithInfo(const APayAuthInfo&, const std::string& url) {
  OS_DCHECK_ON_MAIN();
  if (!webService_->openWithUrl(url, 1)) failPageRefused();
}

// --- the H5 cashier's close -------------------------------------------------------------

Value APayRoute::resultOfClose(const Value& params) {
  std::string defaultCode = storedText("zid_endcode");
  // The stored code wins over "6001", and the outcome serves below wherever the page names no
  // status.
  if (defaultCode.empty()) defaultCode = "6001";
  // A close without a dictionary still gives the three keys result, memo and resultStatus, so
  // callers need no special case.
  if (!params.isDict()) {
    return Value::dict(
        {{"result", Value("")}, {"memo", Value("")}, {"resultStatus", Value(defaultCode)}});
  }
  os::MutableDict dict;
  std::string result;
  if (Value raw = params["result"]; raw.isString()) {
    // A text with broken percent escapes cannot be decoded and becomes an empty result.
    result = os::stringByRemovingPercentEncoding(raw.str()).value_or("");
  }
  dict.set("result", Value(result));
  if (defaults()->boolForKey("zid_is12306")) {
    // The fields come from the decoded text: "a=1&return_url=x" puts "x" under return_url. The
    // first match ends the search, and without one the key is absent.
    for (const std::string& field : os::componentsSeparatedByString(result, "&")) {
      auto pieces = os::componentsSeparatedByString(field, "=");
      if (pieces.size() > 1 && pieces[0] == "return_url") {
        dict.set("return_url", Value(pieces[1]));
        break;
      }
    }
  }
  // The first text that is not empty wins: end_code, then resultStatus, then the default. A page
  // that sends only resultStatus "9000" gives "9000"; one that sends neither gives the stored code
  // or "6001".
  std::string status = apStringOf(params["end_code"]);
  if (status.empty()) status = apStringOf(params["resultStatus"]);
  if (status.empty()) status = defaultCode;
  dict.set("resultStatus", Value(status));
  dict.set("memo", Value(apStringOf(params["memo"])));
  return dict.value().copy();
}

void APayRoute::webService_closeWithParams(VZPWebService&, const Value& params) {
  OS_DCHECK_ON_MAIN();
  // Reached through the delegate set in make(); this is where an order shown as a page gets its
  // result when the page closes.
  const Value result = resultOfClose(params);
  if (resultBlock_) resultBlock_(result);
}

// --- installation ------------------------------------------------------------------------

void APayRoute::install() {
  // The factory goes through make(), so that each route it hands out is connected to its web
  // service.
  APayRouteInterface::setFactory(
      [] { return std::static_pointer_cast<APayRouteInterface>(make()); });
  // The alert and the loading badge are installed along with the route, so one call fits all three
  // interfaces.
  APayAlertView::install();
  APayLoadView::install();
}
