/*
 * Starts authorisations on the payment facade and hands their returns back to it. Version 2 passes
 * a gate and then runs as a payment of type "auth"; its return is taken only while that type is
 * stored. Quick login stores the caller's block, tries the portal, and otherwise asks the
 * processor for a page that the route shows. Nothing is kept here: block, gate and route belong to
 * the facade.
 */
#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Application.h"
#include "paysdk/APStoredSettings.h"
#include "paysdk/VedizeSDK+Auth.h"

using os::Value;

namespace {}  // namespace

std::string VedizeSDKAuth::portalURL(const APayAuthInfo& info) {
  return os::format("%@%@&%@", kVedizeAuthPortalStart, kVedizeAuthPortalQuery, info.description());
}

std::string VedizeSDKAuth::pageOrder(const APayAuthInfo& info) {
  return os::format("%@&%@", info.wapDescription(), kVedizeAuthPageQuery);
}

// A value holding a raw "=" is lost: "a=b=c" splits into three pieces and is skipped, while "a="
// gives two and keeps an empty value.
Value VedizeSDKAuth::dictionaryFromAuthQuery(const std::string& query) {
  os::MutableDict dict;
  for (const std::string& part : os::componentsSeparatedByString(query, "&")) {
    auto pieces = os::componentsSeparatedByString(part, "=");
    if (pieces.size() == 2) dict.set(pieces[0], Value(pieces[1]));
  }
  return dict.value().copy();
}

void VedizeSDKAuth::auth_V2WithInfo(VedizeSDK& sdk, const std::string& info,
                                    const std::string& scheme,
                                    VedizeSDK::CompletionBlock callback) {
  // The refusal goes straight to this caller's block, leaving the running attempt and its block
  // alone.
  if (!sdk.enterAuthGate()) {
    if (callback) {
      callback(Value::dict({{"memo", Value(kVedizeAuthRepeatedMemo)},
                            {"result", Value("")},
                            {"resultStatus", Value(kVedizeResultFailed)}}));
    }
    return;
  }
  sdk.payWithType("auth", info, scheme, false, std::move(callback));
}

void VedizeSDKAuth::processAuth_V2Result(VedizeSDK& sdk, const os::URLPtr& url,
                                         VedizeSDK::CompletionBlock callback) {
  if (apStoredType() != "auth") return;
  // The stored block receives the result when there is one.
  if (sdk.hasCompletionBlock()) callback = nullptr;
  sdk.processResultUrl(url, std::move(callback));
}

void VedizeSDKAuth::authWithInfo(const std::shared_ptr<VedizeSDK>& sdk, const APayAuthInfo& info,
                                 VedizeSDK::CompletionBlock callback) {
  if (!sdk) return;
  // Must come before the portal opens, because the return is delivered to the stored block.
  sdk->setCompletionBlock(std::move(callback));
  os::URLPtr portal = os::URL::parse(portalURL(info));
  if (portal && os::ui::Application::sharedInstance().openURL(portal)) return;
  auto processor = sdk->processor();
  if (!processor) return;
  // Weak, so a pending reply does not keep the facade alive; a late one is dropped.
  std::weak_ptr<VedizeSDK> weak = sdk;
  processor->processOrder(pageOrder(info), [weak, info](const Value& reply) {
    auto self = weak.lock();
    if (!self) return;
    if (reply.contains("error")) {
      self->callbackWithResult(Value::dict({{"error", reply["error"]}}));
      return;
    }
    const std::int64_t type = VedizeSDK::routeTypeWithConfig(apStringOf(reply["command"]));
    // Other route types end here without a call to the block.
    if (type != kAPayRouteH5Cashier || !self->route()) return;
    Value params = reply["params"];
    // A missing params becomes "", so the route finds both keys.
    const Value externInfo =
        Value::dict({{"url", reply["url"]}, {"params", params.isNil() ? Value("") : params}});
    std::weak_ptr<VedizeSDK> weakInner = self;
    self->route()->authWithInfo(info, type, externInfo, [weakInner](const Value& result) {
      if (auto facade = weakInner.lock()) facade->callbackWithResult(result);
    });
  });
}

void VedizeSDKAuth::processAuthResult(VedizeSDK& sdk, const os::URLPtr& url,
                                      VedizeSDK::CompletionBlock callback) {
  // With true, a block already stored by authWithInfo stays and gets the result instead of the
  // given one.
  sdk.setCompletionBlock(std::move(callback), true);
  // Without a URL the result is an empty dictionary, still delivered.
  sdk.callbackWithResult(dictionaryFromAuthQuery(url ? url->query() : std::string()));
}
