/*
 * Runs one payment at a time per service, from the order string to the host's completion block. An
 * entry point passes checkValidityWithOrderStr, then payWithType records the request, tries the
 * wallet applications and otherwise asks the gateway, whose reply goes to handleRouteConfig.
 * Results from the wallet or the gateway meet in callbackWithResult, which shapes them, clears the
 * state and runs the block. Members are shared between threads under mutex_, which is released
 * before host blocks are called; the request type and return pages travel through user defaults.
 */
#include "paysdk/VedizeSDK.h"

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/RegularExpression.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Application.h"
#include "paysdk/APConfigInterface.h"
#include "paysdk/APStoredSettings.h"
#include "paysdk/BizContext.h"
#include "paysdk/NSString+APEX.h"
#include "paysdk/UIDevice+APEX.h"
#include "paysdk/VZPTrackManagerInterface.h"
#include "paysdk/net/APayNetwork.h"

namespace {

using os::Value;

constexpr const char* kPaymentTypeKey = "zid_paymenttype";
constexpr const char* kIs12306Key = "zid_is12306";
// The H5 conversion in VedizeSDK+H5Pay.cpp writes this key and the next one; they are only read
// here.
constexpr const char* kReturnURLKey = "zid_returl";
constexpr const char* kSuccessReturnURLKey = "zid_succreturl";
constexpr const char* kTradeTokenKey = "com.vedize.vedizeSDK.tradeToken";

constexpr const char* kSignField = "vedize_exterface_invoke_assign_sign";
constexpr const char* kExpressGatewayMark = "paymethod=\"expressGateway\"";
constexpr const char* k12306Service = "service=vedize.acquire.mr.ord.createandpay";
// Must equal the prefix that pageOrder in VedizeSDK+H5Pay.cpp puts before its JSON.
constexpr const char* kNoBizContextPrefix = "new_external_info==";
constexpr const char* kWalletLaunchFormat = "%@://vedizeclient/?%@";
// A value ends at a "}" that is followed by ";" or the end of the text, so braces inside it
// survive: result={a{1}b};memo={ok} gives a{1}b and ok.
constexpr const char* kPairFormPattern = "(\\w+)=\\{(.+?)(?=\\}(;|$))";
// Shared length of the pay gate and the authorization gate.
constexpr double kPayGateSeconds = 2;

// The schemes are tried in this order, and the first that opens wins.
const std::vector<std::string> kMainlandSchemes = {"vedizematrixbwf0cml3", "aliminipayauth"};
const std::vector<std::string> kHongKongSchemes = {"vedizehkmatrixbwf0cml3", "vedizehk"};

// A value of a result dictionary as text ("%@" of a number).
std::optional<std::string> textOf(const Value& v) {
  if (v.isNil()) return std::nullopt;
  return v.isString() ? v.str() : os::describe(v);
}

// The order without its sign field (with its value and, when a field
// follows, its "&").
std::string withoutSignField(const std::string& order) {
  std::size_t at = order.find(kSignField);
  if (at == std::string::npos) return order;
  // As the last field the sign runs to the end of the text; otherwise it stops at the next "&",
  // which goes with it. So a=1&SIGN=x&b=2 becomes a=1&b=2, where SIGN stands for the field name.
  bool fieldFollows = order.find('&', at) != std::string::npos;
  auto pattern = os::foundation::RegularExpression::regularExpressionWithPattern(
      fieldFollows ? "vedize_exterface_invoke_assign_sign=(.+?)&"
                   : "vedize_exterface_invoke_assign_sign=(.+)");
  return pattern ? pattern->stringByReplacingMatchesInString(order, "") : order;
}

std::optional<std::string> unescaped(std::string_view text) {
  return os::stringByRemovingPercentEncoding(text);
}

os::NoDestructor<std::mutex> gServiceMutex;
os::NoDestructor<std::shared_ptr<VedizeSDK>> gService;

}  // namespace

// --- making -------------------------------------------------------------------------

std::shared_ptr<VedizeSDK> VedizeSDK::defaultService() {
  std::lock_guard lock(*gServiceMutex);
  if (!*gService) *gService = std::make_shared<VedizeSDK>();
  return *gService;
}

void VedizeSDK::resetDefaultServiceForTesting() {
  // Receives the service under the lock and lets go of it when the function ends, so a destructor
  // run from here does not execute while gServiceMutex is held.
  std::shared_ptr<VedizeSDK> old;
  {
    std::lock_guard lock(*gServiceMutex);
    old = std::move(*gService);
    gService->reset();
  }
}

VedizeSDK::VedizeSDK()
    : route_(APayRouteInterface::make()), processor_(APayProcessorInterface::make()) {}

std::weak_ptr<VedizeSDK> VedizeSDK::weakSelf() const {
  // Empty when no shared pointer owns the object; blocks that capture the result then do nothing.
  return std::static_pointer_cast<VedizeSDK>(
      std::const_pointer_cast<os::Object>(os::Object::weak_from_this().lock()));
}

VedizeSDK::~VedizeSDK() {
  // Called directly and not through removeVedizeObserver: during destruction weakSelf() is already
  // empty, so the queued removal would find no object.
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- entry points ----------------------------------------------------------------

void VedizeSDK::payOrder(const std::string& orderStr, const std::string& schemeStr,
                         CompletionBlock callback) {
  payOrder_dynamicLaunch(orderStr, false, schemeStr, std::move(callback));
}

void VedizeSDK::payOrder_dynamicLaunch(const std::string& orderStr, bool dynamicLaunch,
                                       const std::string& schemeStr, CompletionBlock callback) {
  // The check takes the callback by const reference and has answered it on refusal, so it can
  // still be moved in the next line when the check passes.
  if (!checkValidityWithOrderStr(orderStr, callback)) return;
  payWithType("pay", orderStr, schemeStr, dynamicLaunch, std::move(callback));
}

// --- checks ------------------------------------------------------------------------

bool VedizeSDK::checkValidityWithOrderStr(const std::string& orderStr,
                                          const CompletionBlock& block) {
  if (orderStr.empty()) {
    callback(block, "订单缺失", kVedizeResultFailed);
    return false;
  }
  // Copied under the lock, so that the comparison and the callbacks below run without it; a block
  // that calls back into the service would otherwise lock mutex_ twice.
  std::optional<std::string> executing;
  {
    std::lock_guard lock(mutex_);
    executing = executingOrderStr_;
  }
  bool duplicate = executing && *executing == orderStr;
  // The same order signed again differs only in its sign field. When both carry one, they are
  // compared without it and still count as duplicates.
  if (!duplicate && executing && orderStr.find(kSignField) != std::string::npos &&
      executing->find(kSignField) != std::string::npos) {
    duplicate = withoutSignField(orderStr) == withoutSignField(*executing);
  }
  if (duplicate) {
    callback(block, "订单重复", kVedizeResultInProgress);
    return false;
  }
  {
    // Testing and setting the flag under one lock lets a single caller through when two arrive
    // together. The gate comes last, so empty and duplicate orders do not close it, and a refused
    // order does not prolong it.
    std::lock_guard lock(mutex_);
    if (!stopPayIn2S_) {
      stopPayIn2S_ = true;
      // Weak, so the pending timer does not keep the service alive for the two seconds.
      std::weak_ptr<VedizeSDK> weak = weakSelf();
      os::dispatch::mainQueue()->after(kPayGateSeconds, [weak] {
        if (auto self = weak.lock()) {
          std::lock_guard lock(self->mutex_);
          self->stopPayIn2S_ = false;
        }
      });
      return true;
    }
  }
  callback(block, "重复请求(2S)", kVedizeResultFailed);
  return false;
}

void VedizeSDK::callback(const CompletionBlock& block, const std::string& memo,
                         const std::string& resultStatus) {
  if (!block) return;
  os::MutableDict result;
  result.set("memo", Value(memo));
  // This is the type stored by an earlier payWithType, because the refused order has not stored
  // its own yet. For a type other than these two the block receives the memo alone.
  const std::string type = apStoredType();
  if (type == "pay") {
    result.set("result", Value(""));
    result.set("resultStatus", Value(resultStatus));
  } else if (type == "urlpay") {
    result.set("isProcessUrlPay", Value("1"));
    result.set("returnUrl", Value(""));
    result.set("resultCode", Value(resultStatus));
  }
  block(result.value().copy());
}

std::uint64_t VedizeSDK::area4OrderStr(const std::string& orderStr) {
  // Reads the institution word: payment_inst="VedizeHK" loses its quotes, becomes vedizehk, then
  // hk, and yields area 1. Lowercasing has to come before the removal of "vedize", or a capital
  // letter would prevent the match. A missing field stores an empty word and yields 0.
  constexpr std::string_view kField = "payment_inst=";
  std::size_t at = orderStr.find(kField);
  if (at == std::string::npos) {
    apDefaults()->setObject(Value(""), kPaymentTypeKey);
    return 0;
  }
  std::size_t from = at + kField.size();
  std::size_t to = orderStr.find('&', from);
  std::string word = orderStr.substr(from, to == std::string::npos ? std::string::npos : to - from);
  word = os::stringByReplacingOccurrencesOfString(word, "\"", "");
  word = os::lowercaseString(word);
  word = os::stringByReplacingOccurrencesOfString(word, "vedize", "");
  apDefaults()->setObject(Value(word), kPaymentTypeKey);
  return word == "hk" ? 1 : 0;
}

// --- pay flow ----------------------------------------------------------------------

void VedizeSDK::payWithType(const std::string& type, const std::string& orderStr,
                            const std::string& schemeStr, bool dynamicLaunch,
                            CompletionBlock callback) {
  // 1-2: the request state and the area.
  {
    // Replaces whatever the previous request left. From here on the validity check treats this
    // order as the one in progress.
    std::lock_guard lock(mutex_);
    executingOrderStr_ = orderStr;
    completionBlock_ = std::move(callback);
    schemeStr_ = schemeStr;
  }
  // Computed outside the lock since it also writes user defaults.
  const std::uint64_t area = area4OrderStr(orderStr);
  {
    std::lock_guard lock(mutex_);
    areaType_ = area;
  }
  // 3-5: the express mark, the request type, the bizcontext.
  const bool express = orderStr.find(kExpressGatewayMark) != std::string::npos;
  // Later steps read the type back from here, including the refusal form in callback() and the
  // final form in callbackWithResult. An empty type counts as "pay".
  apDefaults()->setObject(Value(type.empty() ? std::string("pay") : type), kAPTypeKey);
  const std::string order = os::hasPrefix(orderStr, kNoBizContextPrefix)
                                ? orderStr
                                : BizContext::appendBizContextIntoOrderStr(orderStr);
  // 6-8: the result block, tracking, the 12306 flag.
  std::weak_ptr<VedizeSDK> weak = weakSelf();
  // Holds the service weakly, so a gateway reply arriving after its release is dropped.
  CompletionBlock resultBlock = [weak](const Value& result) {
    if (auto self = weak.lock()) self->callbackWithResult(result);
  };
  if (auto tracker = VZPTrackManagerInterface::shared()) tracker->transactionWillStart(order);
  // Remembered for processResultUrl, which runs later and no longer has the order text.
  apDefaults()->setBool(order.find(k12306Service) != std::string::npos, kIs12306Key);

  // 9: the launch payload.
  Value launch = Value::dict({{"dataString", Value(order)},
                              {"fromAppUrlScheme", Value(schemeStr)},
                              {"requestType", Value("SafePay")}});
  auto json = os::foundation::JSONSerialization::dataWithJSONObject(
      launch, os::foundation::kJSONWritingPrettyPrinted);
  const std::string payload =
      NSStringAPEX::urlStrWithUnencode(json ? std::string(json->begin(), json->end()) : "");

  // 10-11: the wallet schemes.
  std::vector<std::string> schemes;
  // An express order skips the wallet and goes straight to the gateway.
  bool attempt = !express;
  Value stored = apDefaults()->arrayForKey(kAPLaunchSchemeKey);
  // Dynamic launch uses the stored list in place of the built-in one. A stored but empty list
  // turns the wallet attempt off, while a missing list falls back to the built-in schemes of the
  // area.
  if (dynamicLaunch && stored.isArray()) {
    if (stored.count() == 0) attempt = false;
    for (const Value& scheme : stored.items()) {
      if (scheme.isString()) schemes.push_back(scheme.str());
    }
  } else {
    schemes = area == 1 ? kHongKongSchemes : kMainlandSchemes;
  }
  // Once a wallet has opened, the gateway is not asked; the result comes back later through
  // processOrderWithPaymentResult.
  if (attempt && tryWalletSchemes(schemes, payload)) {
    registerForBecomeActive();
    return;
  }

  // 12: the gateway.
  if (!processor_) return;
  processor_->processOrder(order, [weak, resultBlock](const Value& reply) {
    if (auto self = weak.lock()) self->handleRouteConfig(reply, resultBlock);
  });
}

bool VedizeSDK::tryWalletSchemes(const std::vector<std::string>& schemes,
                                 const std::string& payload) {
  bool opened = false;
  // The call waits for the block, which makes it valid to capture the locals by reference and to
  // read opened afterwards.
  os::dispatch::globalQueue()->sync([&] {
    auto& app = os::ui::Application::sharedInstance();
    for (const std::string& scheme : schemes) {
      os::URLPtr url =
          os::URL::parse(os::format(kWalletLaunchFormat, Value(scheme), Value(payload)));
      // An address that does not parse is skipped and the next scheme is tried. The first one that
      // opens ends the loop.
      if (url && app.openURL(url)) {
        opened = true;
        return;
      }
    }
  });
  return opened;
}

void VedizeSDK::registerForBecomeActive() {
  std::weak_ptr<VedizeSDK> weak = weakSelf();
  // Queued on the main queue like the removal in removeVedizeObserver. Both blocks capture the
  // service weakly and find nothing to do once it is gone.
  os::dispatch::mainQueue()->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    os::foundation::NotificationCenter::defaultCenter().addObserver(
        std::static_pointer_cast<os::Object>(self), os::ui::kApplicationDidBecomeActiveNotification,
        nullptr, [weak](const os::foundation::Notification& notification) {
          if (auto self = weak.lock()) self->cleanInfoWhenGoPortal(notification);
        });
  });
}

// --- gateway reply -------------------------------------------------------------------

void VedizeSDK::handleRouteConfig(const Value& config, const CompletionBlock& block) {
  Value error = config["error"];
  // Any value that is not nil counts as an error, even an empty string. Only a real error object
  // supplies a code; for other values it stays 0 and their text becomes the memo.
  if (!error.isNil()) {
    std::string memo;
    std::int64_t code = 0;
    if (auto e = error.error()) {
      // The error's own text ("系统繁忙，请稍后再试" for a busy gateway).
      memo = e->localizedDescription();
      code = e->code();
    } else {
      memo = apStringOf(error);
    }
    if (block) {
      block(Value::dict({{"memo", Value(memo)},
                         {"result", Value("")},
                         {"resultStatus", Value(code == kVedizeSystemBusyErrorCode
                                                    ? kVedizeResultFailed
                                                    : kVedizeResultNetworkFailure)}}));
    }
    return;
  }
  const std::string command = apStringOf(config["command"]);
  if (command == "confirm") {
    Value param = config["confirm_param"];
    std::shared_ptr<APayAlertViewDelegate> delegate = strongSelf();
    auto alert = APayAlertViewInterface::make(
        apStringOf(param["title"]), apStringOf(param["message"]), delegate,
        apStringOf(param["cancel"]), {apStringOf(param["ok"])});
    {
      // The actions are kept twice for a reason: the result block called below leads to cleanData,
      // which empties alertOkAction_ while the user is still looking at the alert. The entry in
      // pendingAlerts_ outlives that and also keeps the alert itself alive until a button is
      // clicked.
      std::lock_guard lock(mutex_);
      alertOkAction_ = param["ok_action"];
      alertCancelAction_ = param["cancel_action"];
      if (alert) {
        pendingAlerts_.push_back(
            {alert, alertOkAction_, alertCancelAction_, alert->firstOtherButtonIndex()});
      }
    }
    if (alert) alert->show();
    // The payment ends here without waiting for the user's choice; a later click only decides
    // whether the download page is opened.
    if (block) {
      block(Value::dict({{"memo", Value("需要下载钱包")},
                         {"result", Value("")},
                         {"resultStatus", Value(kVedizeResultFailed)}}));
    }
    return;
  }
  const std::int64_t type = routeTypeWithConfig(command);
  Value externInfo;
  // Only the H5 cashier route needs the page and its parameters; the wallet routes pass a nil
  // value. Missing parameters are sent as an empty string.
  if (type == kAPayRouteH5Cashier) {
    os::MutableDict info;
    info.set("url", config["url"]);
    Value params = config["params"];
    info.set("params", params.isNil() ? Value("") : params);
    externInfo = info.value();
  }
  std::string order, scheme;
  {
    // Copied so that the route is called without the lock. If the state was cleared in the
    // meantime, both are empty.
    std::lock_guard lock(mutex_);
    order = executingOrderStr_.value_or("");
    scheme = schemeStr_.value_or("");
  }
  if (route_) route_->callWithInfo(order, scheme, type, externInfo, block);
}

std::int64_t VedizeSDK::routeTypeWithConfig(const std::string& command) {
  if (command == "aliminipayauth") return kAPayRouteWalletAuth;
  if (command == "safepay") return kAPayRouteWalletSafePay;
  // An unknown or missing command also ends up at the H5 cashier.
  return kAPayRouteH5Cashier;
}

void VedizeSDK::alertView_clickedButtonAtIndex(APayAlertViewInterface& alertView,
                                               std::int64_t buttonIndex) {
  Value okAction;
  std::int64_t okIndex = kConfirmOkButtonIndex;
  {
    std::lock_guard lock(mutex_);
    bool found = false;
    for (auto it = pendingAlerts_.begin(); it != pendingAlerts_.end(); ++it) {
      // Matched by address, so with several alerts open each click finds its own action. The entry
      // is removed whichever button was clicked.
      if (it->alert.get() == &alertView) {
        okAction = it->okAction;
        okIndex = it->okIndex;
        pendingAlerts_.erase(it);
        found = true;
        break;
      }
    }
    // An alert that is not in the list falls back to the most recent action, with
    // kConfirmOkButtonIndex as the OK button.
    if (!found) okAction = alertOkAction_;
  }
  // OK is looked up by its own index: without a cancel title it is the
  // first button.
  if (buttonIndex != okIndex || apStringOf(okAction["command"]) != "download") return;
  if (os::URLPtr url = os::URL::parse(apStringOf(okAction["url"]))) {
    os::ui::Application::sharedInstance().openURL(url);
  }
}

// --- wallet return -------------------------------------------------------------------

void VedizeSDK::processOrderWithPaymentResult(const os::URLPtr& resultUrl,
                                              CompletionBlock callback) {
  const std::string type = apStoredType();
  // A result is taken only while the stored type is a payment; otherwise the callback is dropped
  // without being called.
  if (type != "pay" && type != "urlpay") return;
  processResultUrl(resultUrl, std::move(callback));
}

void VedizeSDK::processResultUrl(const os::URLPtr& resultUrl, CompletionBlock callback) {
  if (!resultUrl || resultUrl->host() != "safepay") return;
  {
    std::lock_guard lock(mutex_);
    // The callback passed in normally replaces the stored block. A URL pay keeps the block given
    // at its start, and takes this one only if it has none.
    if (callback && (!completionBlock_ || apStoredType() != "urlpay")) {
      completionBlock_ = std::move(callback);
    }
  }
  // Kept in its escaped form because the return_url search below splits at "&" and "=", which may
  // also occur inside the unescaped values.
  const std::string query = resultUrl->query();
  const std::string text = unescaped(query).value_or("");
  Value outcome;
  // Two forms are accepted: JSON with the result under "memo", or a list of key={value} pairs.
  Value json = NSStringAPEX::objectWithString(Value(text));
  if (!json.isNil()) {
    outcome = json["memo"];
  } else {
    outcome = dictionaryFromRegular(text, kPairFormPattern);
  }
  if (outcome.isDict()) {
    os::MutableDict dict = os::MutableDict::from(outcome.mutableCopy());
    // Brings the capitalised key to the spelling that callbackWithResult reads, and turns a
    // numeric status into text.
    Value status = dict.get("ResultStatus");
    if (!status.isNil()) {
      dict.remove("ResultStatus");
      dict.set("resultStatus", Value(textOf(status).value_or("")));
    }
    if (apDefaults()->boolForKey(kIs12306Key)) {
      for (const std::string& part : os::componentsSeparatedByString(query, "&")) {
        std::vector<std::string> pieces = os::componentsSeparatedByString(part, "=");
        if (pieces.size() > 1 && pieces[0] == "return_url") {
          if (auto page = unescaped(pieces[1])) dict.set("return_url", Value(*page));
          // The first return_url ends the search, even if it cannot be unescaped; the key is then
          // left out.
          break;
        }
      }
    }
    outcome = dict.value();
  }
  // Reached even when no dictionary came out, so that the payment still ends and its state is
  // cleared.
  callbackWithResult(outcome);
}

Value VedizeSDK::dictionaryFromRegular(const std::string& text, const std::string& pattern) {
  os::MutableDict dict;
  auto regex = os::foundation::RegularExpression::regularExpressionWithPattern(
      pattern, os::foundation::kRegularExpressionCaseInsensitive);
  if (!regex) return dict.value();
  for (const auto& match : regex->matchesInString(text)) {
    // Range 0 is the whole match; the key and the value are groups 1 and 2, so at least three
    // ranges are needed.
    if (match.numberOfRanges() < 3) continue;
    os::Range16 key = match.rangeAtIndex(1);
    os::Range16 value = match.rangeAtIndex(2);
    if (!key.found() || !value.found()) continue;
    // A key that occurs again overwrites the earlier value.
    dict.set(os::substringWithRange(text, key), Value(os::substringWithRange(text, value)));
  }
  return dict.value();
}

// --- final step ----------------------------------------------------------------------

void VedizeSDK::callbackWithResult(const Value& result) {
  // 1: the trade token.
  if (auto token = processTradeToken(result); token && !token->empty()) {
    // Taken from the raw result, because the URL-pay form built below has no "result" entry any
    // more. It stays stored after the payment for fetchTradeToken.
    apDefaults()->setObject(Value(*token), kTradeTokenKey);
  }
  // 2: the URL-pay form.
  Value outcome = result;
  if (apStoredType() == "urlpay") {
    const std::string resultText = apStringOf(result["result"]);
    std::string page;
    if (!resultText.empty()) {
      const bool quoted = isNewModelResult(resultText);
      if (auto value = valueFromResult(resultText, "call_back_url", quoted)) {
        // In the quoted form the address is used as it stands; in the unquoted form it is
        // percent-encoded and has to be undone.
        page = quoted ? *value : unescaped(*value).value_or("");
      }
    }
    // A result without a status is reported as the user having left.
    const std::string status = textOf(result["resultStatus"]).value_or(kVedizeResultUserLeft);
    // Order of choice: the page named in the result, then the stored return page, then the success
    // page, which is used only for a paid order.
    if (page.empty()) {
      const std::string stored = apStringOf(apDefaults()->objectForKey(kReturnURLKey));
      if (!stored.empty()) {
        page = unescaped(stored).value_or("");
        // An address escaped twice ("http%3A%2F%2F...") is undone once more.
        if (os::hasPrefix(page, "http") && !os::hasPrefix(page, "http://") &&
            !os::hasPrefix(page, "https://")) {
          page = unescaped(page).value_or(page);
        }
      } else if (status == kVedizeResultPaid) {
        page = apStringOf(apDefaults()->objectForKey(kSuccessReturnURLKey));
      }
    }
    outcome = Value::dict({{"isProcessUrlPay", Value("1")},
                           {"returnUrl", Value(page)},
                           {"resultCode", Value(status)}});
  }
  // 3-5: the state is cleared and the transaction closed before the block
  // runs, so a payment the block starts is not cleared with them.
  CompletionBlock block;
  {
    std::lock_guard lock(mutex_);
    // Copied first, since cleanData drops the member, and called after the lock is released so
    // that it may use the service again.
    block = completionBlock_;
  }
  cleanData();
  if (auto tracker = VZPTrackManagerInterface::shared()) tracker->transactionDidFinish();
  if (block) block(outcome);
  // 6: the configuration, refreshed after every final result.
  if (processor_) {
    processor_->processGetConfigInfo(
        [](const Value& config) { APConfigInterface::updateConfigOnShared(config); });
  }
}

std::optional<std::string> VedizeSDK::processTradeToken(const Value& result) {
  const std::string text = apStringOf(result["result"]);
  if (text.empty()) return std::nullopt;
  return valueFromResult(text, "trade_token", isNewModelResult(text));
}

bool VedizeSDK::isNewModelResult(const std::string& result) {
  std::size_t at = result.find('=');
  if (result.empty() || at == std::string::npos) return false;
  // The character after the first "=" decides the form for the whole text: trade_token="abc" is
  // the quoted form, trade_token=abc is not. The bound check covers a text that ends with "=".
  return at + 1 < result.size() && result[at + 1] == '"';
}

std::optional<std::string> VedizeSDK::valueFromResult(const std::string& result,
                                                      const std::string& key, bool isNewModel) {
  if (result.empty()) return std::nullopt;
  const std::size_t keyLength = os::length16(key);
  for (const std::string& part :
       os::componentsSeparatedByString(result, isNewModel ? "\"&" : "&")) {
    // Lengths count UTF-16 units, as the substring call does. A part that is no longer than the
    // key and "=" has an empty value and is passed over.
    if (!os::hasPrefix(part, key) || os::length16(part) <= keyLength + 1) continue;
    // With call_back_url the key has 13 units, so the value starts at 14, behind the "=". From
    // trade_token="abc"&call_back_url="u" this leaves "u" with both quotes; earlier parts have
    // already lost the closing one in the split, hence two separate tests.
    std::string value = os::substringFromIndex(part, keyLength + 1);
    if (isNewModel) {
      if (os::hasPrefix(value, "\"")) value.erase(0, 1);
      if (os::hasSuffix(value, "\"")) value.pop_back();
    }
    return value;
  }
  return std::nullopt;
}

void VedizeSDK::cleanData() {
  {
    // Clears the request but leaves the pay gate, the pending alerts and the stored type alone:
    // the gate reopens by its timer, the alerts wait for their click, and callback() still needs
    // the type.
    std::lock_guard lock(mutex_);
    executingOrderStr_.reset();
    schemeStr_.reset();
    completionBlock_ = nullptr;
    alertOkAction_ = Value();
    alertCancelAction_ = Value();
  }
  removeVedizeObserver();
  apDefaults()->setObject(Value(""), kPaymentTypeKey);
  apDefaults()->setObject(Value(""), kAPEndCodeKey);
}

void VedizeSDK::cleanInfoWhenGoPortal(const os::foundation::Notification&) {
  {
    // Runs when the application becomes active again after the wallet was opened. Forgetting the
    // order lets the user pay the same one again without a duplicate refusal. The completion block
    // stays, so a result that arrives afterwards still reaches the host.
    std::lock_guard lock(mutex_);
    executingOrderStr_.reset();
    schemeStr_.reset();
  }
  // One return is enough; the next wallet launch registers again.
  removeVedizeObserver();
}

void VedizeSDK::removeVedizeObserver() {
  std::weak_ptr<VedizeSDK> weak = weakSelf();
  // Holds the service weakly. If it is released before the block runs, the destructor has already
  // removed the observer.
  os::dispatch::mainQueue()->async([weak] {
    if (auto self = weak.lock()) {
      os::foundation::NotificationCenter::defaultCenter().removeObserver(self.get());
    }
  });
}

std::optional<std::string> VedizeSDK::fetchTradeToken() const {
  Value token = apDefaults()->objectForKey(kTradeTokenKey);
  if (!token.isString()) return std::nullopt;
  return token.str();
}

// --- configuration and device tokens ----------------------------------------------------

void VedizeSDK::fetchSdkConfigWithBlock(std::function<void(bool)> block) {
  if (auto config = APConfigInterface::shared()) {
    config->fetchSdkConfigWithBlock(std::move(block));
  } else if (block) {
    // Without a configuration object the block is answered with false at once, on the caller's
    // thread.
    block(false);
  }
}

std::string VedizeSDK::queryTidFactor(std::int32_t kind) {
  auto config = APConfigInterface::shared();
  return config ? config->queryTidFactor(kind) : std::string();
}

void VedizeSDK::queryTid() {
  if (auto config = APConfigInterface::shared()) config->queryTid();
}

void VedizeSDK::onAdapterFinished() {
  if (auto config = APConfigInterface::shared()) config->onAdapterFinished();
}

// Logged in means that the device holds a non-empty tid.
bool VedizeSDK::isLogined() const { return !UIDeviceAPEX::tid().value_or("").empty(); }

std::string VedizeSDK::currentVersion() const { return UIDeviceAPEX::currentVersion(); }

void VedizeSDK::setUrl(const std::string& url) { APayNetwork::defaultClient().setUrl(url); }

// --- properties --------------------------------------------------------------------

std::optional<std::string> VedizeSDK::executingOrderStr() const {
  std::lock_guard lock(mutex_);
  return executingOrderStr_;
}

std::optional<std::string> VedizeSDK::schemeStr() const {
  std::lock_guard lock(mutex_);
  return schemeStr_;
}

bool VedizeSDK::hasCompletionBlock() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(completionBlock_);
}

Value VedizeSDK::alertOkAction() const {
  std::lock_guard lock(mutex_);
  return alertOkAction_;
}

Value VedizeSDK::alertCancelAction() const {
  std::lock_guard lock(mutex_);
  return alertCancelAction_;
}

void VedizeSDK::setCompletionBlock(CompletionBlock block, bool onlyWhenNone) {
  std::lock_guard lock(mutex_);
  // The test and the assignment share one lock, so with onlyWhenNone a block set by another thread
  // in between is not overwritten.
  if (onlyWhenNone && completionBlock_) return;
  completionBlock_ = std::move(block);
}

bool VedizeSDK::enterAuthGate() {
  std::lock_guard lock(mutex_);
  // True means that the caller has taken the gate, and further calls get false until the timer
  // reopens it. The flag is separate from the pay gate, so a payment does not hold up an
  // authorization.
  if (stopAuthIn2S_) return false;
  stopAuthIn2S_ = true;
  std::weak_ptr<VedizeSDK> weak = weakSelf();
  os::dispatch::mainQueue()->after(kPayGateSeconds, [weak] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      self->stopAuthIn2S_ = false;
    }
  });
  return true;
}

bool VedizeSDK::stopAuthIn2S() const {
  std::lock_guard lock(mutex_);
  return stopAuthIn2S_;
}

bool VedizeSDK::stopPayIn2S() const {
  std::lock_guard lock(mutex_);
  return stopPayIn2S_;
}

std::uint64_t VedizeSDK::areaType() const {
  std::lock_guard lock(mutex_);
  return areaType_;
}

std::size_t VedizeSDK::pendingAlertCount() const {
  // Counts the confirm alerts whose buttons have not been clicked yet; cleanData does not reduce
  // it.
  std::lock_guard lock(mutex_);
  return pendingAlerts_.size();
}
