/*
 * Turns the address of a known H5 pay page into an order string and pays it natively as a URL pay.
 * payInterceptorWithUrl converts the address on the caller's thread, then queues payUrlOrder,
 * which goes through the validity check of VedizeSDK into payWithType. The conversion matches
 * addresses against process-wide hosts, kept behind a mutex and filled from the bundle at first
 * use. It also writes the return page to user defaults, where VedizeSDK::callbackWithResult picks
 * it up when the payment ends, so a successful conversion has an effect beyond its return value.
 */
#include <map>
#include <mutex>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/JSONSerialization.h"
#include "os/foundation/RegularExpression.h"
#include "os/foundation/UserDefaults.h"
#include "paysdk/APStoredSettings.h"
#include "paysdk/BizContext.h"
#include "paysdk/VedizeSDK+H5Pay.h"

namespace {

using os::Value;

// callbackWithResult in VedizeSDK.cpp reads this key and the next one under its own constants, so
// the strings must stay equal in both files.
constexpr const char* kReturnUrlKey = "zid_returl";
constexpr const char* kSuccessReturnUrlKey = "zid_succreturl";
// Only read here: a template stored under this key replaces the built-in success page.
constexpr const char* kSuccessTemplateKey = "zid_tbreturl";

// The mutex guards both fields. configured turns true in setHosts and stays so, which is what
// stops hosts() from reading the bundle again.
struct HostState {
  std::mutex mutex;
  bool configured = false;
  VedizeSDKH5Pay::Hosts hosts;
};

HostState& hostState() {
  // Made on first call and not destroyed at exit, so a block still running on a global queue can
  // use it.
  static os::NoDestructor<HostState> state;
  return *state;
}

void store(const char* key, const std::string& value) {
  apDefaults()->setObject(Value(value), key);
  apDefaults()->synchronize();
}

// The byte offset just past host + path in the address, if it holds them.
std::optional<std::size_t> pageEnd(const std::string& url, const std::string& host,
                                   const char* path) {
  // Without this check an empty host would let the bare path match on a page of some other host.
  if (host.empty()) return std::nullopt;
  const std::string page = host + path;
  const std::size_t at = url.find(page);
  if (at == std::string::npos) return std::nullopt;
  return at + page.size();
}

// The text one character after the page path ("" past the end).
std::string afterPage(const std::string& url, std::size_t end) {
  // Skips the "?" at end. An address that stops at the path has end == size, so end + 1 lies past
  // it and the guard keeps substr from throwing; with a bare trailing "?" substr(size) is a valid
  // empty string.
  return end + 1 <= url.size() ? url.substr(end + 1) : std::string();
}

// The prefix is the one payWithType tests for: an order that starts with it gets no second
// bizcontext, because the JSON built here already carries one.
std::string pageOrder(const std::string& url) {
  const Value object =
      Value::dict({{"url", Value(url)}, {"bizcontext", Value(BizContext::getBizContext())}});
  auto json = os::foundation::JSONSerialization::dataWithJSONObject(object);
  return "new_external_info==" + (json ? os::stringFromData(*json) : std::string());
}

// Rule 3: the token of a WAP gateway query, or nil.
std::optional<std::string> requestToken(const std::string& query) {
  // A cheap look at the raw query first; the tag name has no characters that need escaping, so it
  // shows up even while req_data is still percent-encoded.
  if (query.empty() || query.find("request_token") == std::string::npos) return std::nullopt;
  for (const std::string& field : os::componentsSeparatedByString(query, "&")) {
    const std::size_t eq = field.find('=');
    if (eq == std::string::npos) continue;
    // The first req_data field decides: each path below this line returns, so a later req_data is
    // not tried.
    if (field.substr(0, eq) != "req_data") continue;
    auto data = os::stringByRemovingPercentEncoding(field.substr(eq + 1));
    if (!data) return std::nullopt;
    static const auto regex = os::foundation::RegularExpression::regularExpressionWithPattern(
        "<request_token>.*?</request_token>");
    auto match = regex ? regex->firstMatchInString(*data) : std::nullopt;
    if (!match) return std::nullopt;
    const os::Range16 range = match->range();
    // The opening tag has 15 characters and the closing one 16, 31 together. For
    // "<request_token>TOK-1</request_token>" the match is 36 long, so the token starts at 15 and
    // has 36 - 31 = 5 characters. The check keeps the subtraction from going below zero.
    if (range.length < 31) return std::nullopt;
    return os::substringWithRange(*data, os::Range16{range.location + 15, range.length - 31});
  }
  return std::nullopt;
}

// Rule 4: the pairs of a trade-pay query.
std::map<std::string, std::string> tradePairs(const std::string& query) {
  // Splitting at quote plus "&" keeps an "&" inside a quoted value:
  // app_name="a&b"&extern_token="E4" gives two parts. A query without quoted fields yields a
  // single part and is split at the plain "&" instead.
  std::vector<std::string> parts = os::componentsSeparatedByString(query, "\"&");
  if (parts.size() < 2) parts = os::componentsSeparatedByString(query, "&");
  std::map<std::string, std::string> pairs;
  for (const std::string& part : parts) {
    const std::size_t eq = part.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = part.substr(0, eq);
    std::string value = part.substr(eq + 1);
    if (key.empty() || value.empty()) continue;
    // The split has eaten the closing quote of every part but the last, so the two ends are tested
    // separately. The value can become empty after the first erase, hence the second empty test;
    // such a key is stored with an empty value.
    if (!value.empty() && value.front() == '"') value.erase(0, 1);
    if (!value.empty() && value.back() == '"') value.pop_back();
    // A repeated key keeps its last value.
    pairs[key] = value;
  }
  return pairs;
}

std::optional<std::string> tradeOrder(const std::string& query) {
  const auto pairs = tradePairs(query);
  // The order of the keys is their priority. A key that is present with an empty value still wins
  // over the later ones.
  auto first = [&pairs](std::initializer_list<const char*> keys) -> std::string {
    for (const char* key : keys) {
      auto it = pairs.find(key);
      if (it != pairs.end()) return it->second;
    }
    return "";
  };
  auto has = [&pairs](const char* key) { return pairs.count(key) > 0; };
  const std::string tradeNo = first({"trade_no", "vedize_trade_no"});
  const std::string payPhase = first({"payPhaseId", "pay_phase_id", "out_relation_id"});
  std::string appName = first({"app_name"});
  // The name is derived from the token field only when app_name is absent; one given as "" stays
  // empty and fails the rule below.
  if (appName.empty() && !has("app_name")) {
    if (has("cid")) {
      appName = "zid1688";
    } else if (has("sid") || has("s_id")) {
      appName = "tb";
    }
  }
  const std::string externToken = first({"extern_token", "cid", "sid", "s_id"});
  const std::string appEnv = first({"appenv"});
  const std::string returnUrl = first({"return_url"});
  const std::string payOrderId = first({"pay_order_id"});
  // Must stay ahead of the store calls: a trade page that fails here leaves the stored pages as
  // they were and falls through to the cashier rule.
  if (tradeNo.empty() || appName.empty() || externToken.empty()) return std::nullopt;

  if (!returnUrl.empty()) {
    std::string page = returnUrl;
    if (os::hasPrefix(page, "http") && !os::hasPrefix(page, "https")) {
      page = os::stringByReplacingOccurrencesOfString(page, "http", "https");
    }
    store(kReturnUrlKey, page);
  } else {
    // Without a return page of its own, the order gets a success page. Emptying kReturnUrlKey
    // matters, since callbackWithResult turns to the success page only when that key is empty and
    // the payment was paid.
    const Value stored = apDefaults()->objectForKey(kSuccessTemplateKey);
    std::string page = stored.isString() && !stored.str().empty()
                           ? stored.str()
                           : VedizeSDKH5Pay::defaultSuccessTemplate();
    page = os::stringByReplacingOccurrencesOfString(page, "$OrderId$",
                                                    payOrderId.empty() ? tradeNo : payOrderId);
    store(kReturnUrlKey, "");
    store(kSuccessReturnUrlKey, page);
  }
  return os::format(
      "trade_no=\"%@\"&pay_phase_id=\"%@\"&biz_type=\"trade\"&biz_sub_type=\"TRADE\"&app_name="
      "\"%@\"&extern_token=\"%@\"&appenv=\"%@\"&pay_channel_id=\"vedize_sdk\"",
      tradeNo, payPhase, appName, externToken, appEnv);
}

}  // namespace

VedizeSDKH5Pay::Hosts VedizeSDKH5Pay::hosts() {
  auto& state = hostState();
  {
    // Scoped so that the lock is gone before configureWithDictionary, which ends in setHosts and
    // takes the same non-recursive mutex.
    std::lock_guard lock(state.mutex);
    if (state.configured) return state.hosts;
  }
  auto bundle = os::foundation::Bundle::mainBundle();
  configureWithDictionary(bundle ? bundle->infoDictionary() : Value());
  std::lock_guard lock(state.mutex);
  return state.hosts;
}

void VedizeSDKH5Pay::setHosts(Hosts hosts) {
  auto& state = hostState();
  std::lock_guard lock(state.mutex);
  state.hosts = std::move(hosts);
  state.configured = true;
}

void VedizeSDKH5Pay::configureWithDictionary(const Value& info) {
  // Starts from the defaults, not from the current hosts: a key that is missing, empty or not a
  // string puts its host back to the default.
  Hosts hosts;
  auto read = [&info](const char* key, std::string& into) {
    const Value value = info[key];
    if (value.isString() && !value.str().empty()) into = value.str();
  };
  read(kH5CashierHostKey, hosts.h5Cashier);
  read(kWapGatewayHostKey, hosts.wapGateway);
  read(kMobileTradeHost1Key, hosts.mobileTrade1);
  read(kMobileTradeHost2Key, hosts.mobileTrade2);
  read(kSuccessPageHostKey, hosts.successPage);
  setHosts(std::move(hosts));
}

void VedizeSDKH5Pay::configureWithArguments(const std::vector<std::string>& arguments) {
  // hosts() loads the bundle's values if nothing was set yet, so the flags are laid over them.
  Hosts h = hosts();
  const std::pair<const char*, std::string*> settings[] = {
      {kH5CashierHostFlag, &h.h5Cashier},       {kWapGatewayHostFlag, &h.wapGateway},
      {kMobileTradeHost1Flag, &h.mobileTrade1}, {kMobileTradeHost2Flag, &h.mobileTrade2},
      {kSuccessPageHostFlag, &h.successPage},
  };
  for (const auto& [flag, into] : settings) {
    const std::string prefix = std::string(flag) + "=";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      std::string value;
      if (arguments[i] == flag && i + 1 < arguments.size()) {
        // Moves past the value, so it is not examined as a flag itself. If a flag is repeated, the
        // last non-empty value stays.
        value = arguments[++i];
      } else if (os::hasPrefix(arguments[i], prefix)) {
        value = arguments[i].substr(prefix.size());
      }
      if (!value.empty()) *into = value;
    }
  }
  setHosts(std::move(h));
}

std::string VedizeSDKH5Pay::defaultSuccessTemplate() {
  return "https://" + hosts().successPage + kH5SuccessPagePath;
}

bool VedizeSDKH5Pay::payInterceptorWithUrl(const std::shared_ptr<VedizeSDK>& sdk,
                                           const std::string& url, const std::string& scheme,
                                           VedizeSDK::CompletionBlock callback) {
  // Runs before the function returns, so the return page is already stored when the payment is
  // queued.
  auto order = fetchOrderInfoFromH5PayUrl(url);
  if (!order || order->empty() || !sdk) return false;
  // The block holds the shared pointer, keeping the service alive until the payment has been
  // started. It is mutable so the callback can be moved out of the capture.
  os::dispatch::globalQueue()->async(
      [sdk, order = *order, scheme, callback = std::move(callback)]() mutable {
        payUrlOrder(*sdk, order, scheme, std::move(callback));
      });
  return true;
}

void VedizeSDKH5Pay::payUrlOrder(VedizeSDK& sdk, const std::string& orderStr,
                                 const std::string& scheme, VedizeSDK::CompletionBlock callback) {
  // On refusal the check has already answered the callback, so there is nothing more to do here.
  // It takes the callback by const reference, which leaves it intact for the move below.
  if (!sdk.checkValidityWithOrderStr(orderStr, callback)) return;
  sdk.payWithType("urlpay", orderStr, scheme, false, std::move(callback));
}

std::optional<std::string> VedizeSDKH5Pay::fetchOrderInfoFromH5PayUrl(const std::string& url) {
  if (url.empty()) return std::nullopt;
  // One copy for all rules, so a concurrent setHosts cannot change the hosts halfway through.
  const Hosts h = hosts();

  // 2: the direct-pay assign page with one of its services.
  if (pageEnd(url, h.h5Cashier, kH5DirectPayAssignPath) &&
      (url.find("service=vedize.wap.create.direct.pay.by.user") != std::string::npos ||
       url.find("service=create_forex_trade_wap") != std::string::npos)) {
    // Clears the page of an earlier order, which callbackWithResult would otherwise report as the
    // return page of this one.
    store(kReturnUrlKey, "");
    return pageOrder(url);
  }
  // 3: the WAP gateway page with a request token.
  auto wapEnd = pageEnd(url, h.wapGateway, kH5WapGatewayPath);
  if (!wapEnd) wapEnd = pageEnd(url, h.h5Cashier, kH5WapGatewayPath);
  if (wapEnd) {
    auto token = requestToken(afterPage(url, *wapEnd));
    // An empty element, "<request_token></request_token>", gives an empty token and counts as no
    // match.
    if (token && !token->empty()) {
      store(kReturnUrlKey, "");
      return os::format("_input_charset=\"utf-8\"&ordertoken=\"%@\"&pay_channel_id=\"vedize_sdk\"",
                        *token);
    }
  }
  // 4: the trade-pay page.
  auto tradeEnd = pageEnd(url, h.h5Cashier, kH5TradePayPath);
  if (!tradeEnd) tradeEnd = pageEnd(url, h.mobileTrade1, kH5TradePayPath);
  if (!tradeEnd) tradeEnd = pageEnd(url, h.mobileTrade2, kH5TradePayPath);
  if (tradeEnd) {
    if (auto order = tradeOrder(afterPage(url, *tradeEnd))) return order;
  }
  // 5: the cashier mobile page.
  if (pageEnd(url, h.h5Cashier, kH5CashierMobilePath)) {
    store(kReturnUrlKey, "");
    return pageOrder(url);
  }
  return std::nullopt;
}
