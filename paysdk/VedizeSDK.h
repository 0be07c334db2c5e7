// VedizeSDK: the payment SDK's one entry object. The host hands it an order
// string its server signed, its own URL scheme and a completion block; every
// outcome reaches that block (or the block given with the wallet's return
// URL) as one payment result dictionary of strings:
//   "resultStatus"  "9000" paid, "4000" failed or refused, "5000" the same
//                   order is in progress, "6001" the user left, "6002"
//                   network or page failure
//   "memo"          the outcome's text ("" when none)
//   "result"        the service's result string ("" when none)
// For a URL pay ("zid_type" "urlpay") the final dictionary is instead
// {"isProcessUrlPay": "1", "returnUrl", "resultCode"}.
//
// PAY FLOW (payWithType):
//   check    checkValidityWithOrderStr: empty, duplicate (also apart from the
//            sign field), 2-second gate; refusals go only to the caller's
//            block in the direct failure form of the *stored* request type
//   start    executingOrderStr / completionBlock / schemeStr, the area word,
//            "zid_type", the bizcontext, tracking, "zid_is12306"
//   wallet   the launch URL "%@://vedizeclient/?%@" tried per scheme,
//            synchronously on a global queue; on success the facade waits
//            for the application to become active (cleanInfoWhenGoPortal)
//            and for the wallet's return URL (processOrderWithPaymentResult)
//   gateway  otherwise processor->processOrder; its reply goes to
//            handleRouteConfig (error, confirm alert, or the route)
//   finish   callbackWithResult: trade token, URL-pay form, clean-up,
//            tracking, block, then one configuration fetch
//
// Request state (executingOrderStr, schemeStr, completionBlock, the alert
// actions, the gates, areaType) is guarded by one lock: the pay flow may be
// entered from a global queue. No block is called under it. The final step
// clears the state before it calls the block, so a payment started inside
// the block survives the clean-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/base/URL.h"
#include "os/base/Value.h"
#include "paysdk/APayAlertViewInterface.h"
#include "paysdk/APayProcessorInterface.h"
#include "paysdk/APayRouteInterface.h"

namespace os::foundation {
struct Notification;
}
namespace os::ui {
class Window;
}

// Status codes of the payment result dictionary.
inline constexpr const char* kVedizeResultPaid = "9000";
inline constexpr const char* kVedizeResultFailed = "4000";
inline constexpr const char* kVedizeResultInProgress = "5000";
inline constexpr const char* kVedizeResultUserLeft = "6001";
inline constexpr const char* kVedizeResultNetworkFailure = "6002";

// The gateway's system-busy error code.
inline constexpr std::int64_t kVedizeSystemBusyErrorCode = 1000;

class VedizeSDK : public os::Object, public APayAlertViewDelegate {
 public:
  using CompletionBlock = std::function<void(const os::Value&)>;

  // The shared facade, made once (also under concurrent first calls).
  static std::shared_ptr<VedizeSDK> defaultService();
  // Drops the shared facade (tests: a new process); the next
  // defaultService() makes a new one with the installed collaborators.
  static void resetDefaultServiceForTesting();

  // init: the route and the processor from their installed factories.
  VedizeSDK();
  ~VedizeSDK() override;

  std::string className() const override { return "VedizeSDK"; }

  // --- entry points of the host -------------------------------------------
  // payOrder:fromScheme:callback:
  void payOrder(const std::string& orderStr, const std::string& schemeStr,
                CompletionBlock callback);
  // payOrder:dynamicLaunch:fromScheme:callback:
  void payOrder_dynamicLaunch(const std::string& orderStr, bool dynamicLaunch,
                              const std::string& schemeStr, CompletionBlock callback);
  // processOrderWithPaymentResult:standbyCallback: the wallet's return URL;
  // acts only while the stored request type is "pay" or "urlpay".
  void processOrderWithPaymentResult(const os::URLPtr& resultUrl, CompletionBlock callback);
  // The stored trade token, or nil.
  std::optional<std::string> fetchTradeToken() const;

  // --- configuration and device tokens (the installed APConfigInterface) ----
  // fetchSdkConfigWithBlock: the gated configuration fetch; the block gets
  // true when the answer holds no "error" (false at once without a store).
  // Main thread.
  void fetchSdkConfigWithBlock(std::function<void(bool)> block);
  // queryTidFactor: a device token by kind; kind 2 waits up to 15 s for the
  // gateway's tid, except on the main thread ("" without a store).
  std::string queryTidFactor(std::int32_t kind);
  // queryTid: makes sure a tid request runs, then wakes the waiter.
  void queryTid();
  // onAdapterFinished: wakes a waiting queryTidFactor.
  void onAdapterFinished();
  // isLogined: a non-empty tid is stored.
  bool isLogined() const;
  // currentVersion: the SDK version text ("15.5.7").
  std::string currentVersion() const;
  // setUrl: handed to the POST client, which ignores it (the gateway
  // address is configuration).
  void setUrl(const std::string& url);

  // --- pay flow -------------------------------------------------------------
  bool checkValidityWithOrderStr(const std::string& orderStr, const CompletionBlock& callback);
  // 0 mainland, 1 Hong Kong; stores the area word under "zid_paymenttype".
  std::uint64_t area4OrderStr(const std::string& orderStr);
  // payWithType:orderStr:schemeStr:dynamicLaunch:callback: (type "pay" when
  // empty).
  void payWithType(const std::string& type, const std::string& orderStr,
                   const std::string& schemeStr, bool dynamicLaunch, CompletionBlock callback);
  // handleRouteConfig:withBlock: acts on the gateway's reply.
  void handleRouteConfig(const os::Value& config, const CompletionBlock& block);
  // 1 "aliminipayauth", 2 "safepay", 4 anything else.
  static std::int64_t routeTypeWithConfig(const std::string& command);
  // callback:withMemo:andResultStatus: the direct failure form, by the
  // stored request type; called at once on the calling thread.
  static void callback(const CompletionBlock& block, const std::string& memo,
                       const std::string& resultStatus);
  void alertView_clickedButtonAtIndex(APayAlertViewInterface& alertView,
                                      std::int64_t buttonIndex) override;

  // --- wallet return and final step -----------------------------------------
  void processResultUrl(const os::URLPtr& resultUrl, CompletionBlock callback);
  // Every match adds group 2 under group 1 (case-insensitive matching).
  static os::Value dictionaryFromRegular(const std::string& text, const std::string& pattern);
  // The final step for every outcome.
  void callbackWithResult(const os::Value& result);
  static std::optional<std::string> processTradeToken(const os::Value& result);
  static bool isNewModelResult(const std::string& result);
  static std::optional<std::string> valueFromResult(const std::string& result,
                                                    const std::string& key, bool isNewModel);
  void cleanData();
  void cleanInfoWhenGoPortal(const os::foundation::Notification& notification);
  void removeVedizeObserver();

  // --- properties ---------------------------------------------------------------
  std::optional<std::string> executingOrderStr() const;
  std::optional<std::string> schemeStr() const;
  bool hasCompletionBlock() const;
  // Stores the completion block the final step calls (with onlyWhenNone:
  // only when none is stored); the authorisation entries.
  void setCompletionBlock(CompletionBlock block, bool onlyWhenNone = false);
  // The version 2 authorisation gate (stopAuthIn2S), apart from the pay
  // gate: false while set; else sets it, clears it on the main queue 2 s
  // later and answers true.
  bool enterAuthGate();
  bool stopAuthIn2S() const;
  os::Value alertOkAction() const;
  os::Value alertCancelAction() const;
  bool stopPayIn2S() const;
  std::uint64_t areaType() const;
  const std::shared_ptr<APayRouteInterface>& route() const { return route_; }
  const std::shared_ptr<APayProcessorInterface>& processor() const { return processor_; }
  // Confirm alerts shown and not yet answered.
  std::size_t pendingAlertCount() const;
  // targetWindow: a window the host may name for the SDK's screens, held
  // weakly; read by the SDK's current-window lookup, never set inside it.
  std::shared_ptr<os::ui::Window> targetWindow() const {
    std::lock_guard lock(mutex_);
    return targetWindow_.lock();
  }
  void setTargetWindow(const std::shared_ptr<os::ui::Window>& window) {
    std::lock_guard lock(mutex_);
    targetWindow_ = window;
  }

 private:
  // A confirm alert with the route commands of its own buttons, held until
  // it is answered.
  struct PendingAlert {
    std::shared_ptr<APayAlertViewInterface> alert;
    os::Value okAction;
    os::Value cancelAction;
    // The OK button's own index (0 when the alert has no cancel button).
    std::int64_t okIndex = kConfirmOkButtonIndex;
  };
  // The OK button of a confirm alert with a cancel button.
  static constexpr std::int64_t kConfirmOkButtonIndex = 1;

  // This facade, held weakly / strongly (empty when no shared_ptr owns it).
  std::weak_ptr<VedizeSDK> weakSelf() const;
  std::shared_ptr<VedizeSDK> strongSelf() const { return weakSelf().lock(); }
  void registerForBecomeActive();
  bool tryWalletSchemes(const std::vector<std::string>& schemes, const std::string& payload);

  const std::shared_ptr<APayRouteInterface> route_;
  const std::shared_ptr<APayProcessorInterface> processor_;

  mutable std::mutex mutex_;
  std::optional<std::string> executingOrderStr_;
  std::optional<std::string> schemeStr_;
  CompletionBlock completionBlock_;
  os::Value alertOkAction_;
  os::Value alertCancelAction_;
  bool stopPayIn2S_ = false;
  bool stopAuthIn2S_ = false;
  std::uint64_t areaType_ = 0;
  std::vector<PendingAlert> pendingAlerts_;
  std::weak_ptr<os::ui::Window> targetWindow_;
};
