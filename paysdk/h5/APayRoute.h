// APayRoute: carries out the route the cashier gateway chose for an order:
// the Vedize wallet by a named URL scheme (its App Store page and
// "未装钱包客户端" when it does not open), or the H5 cashier in the SDK's one
// web service (VZPWebService), whose close it turns into the payment result
// dictionary for the route's result block; and the authorisation routes.
//
// A page that refuses to open (an empty or unreadable address, or one that
// is no web page: about:, file:, javascript:, another scheme) ends the
// route at once with the result of a page that failed to load ("web加载失败",
// "6002"), so the order's block hears of it and the order does not stay
// running; a page whose load fails ends the same way through the close.
//
// One route per facade; it owns the web service and is its delegate. The
// order, scheme and block of the last route are kept (never cleared). Main
// queue only (the facade calls it with the gateway's reply there); the entry
// points check it in debug builds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "paysdk/APayRouteInterface.h"
#include "paysdk/h5/VZPWebService.h"
#include "paysdk/h5/VZPWebServiceDelegate.h"

class APayRoute : public APayRouteInterface,
                  public VZPWebServiceDelegate,
                  public std::enable_shared_from_this<APayRoute> {
 public:
  static constexpr const char* kBundleName = "VedizeSDK.bundle";
  static constexpr const char* kSDKVersion = "3.5.7";
  static constexpr const char* kUnknownRouteMemo = "未知支付错误";
  static constexpr const char* kNoWalletMemo = "未装钱包客户端";
  // The status of a route whose page refused to open (memo
  // VZPWebVC::kLoadFailMemo).
  static constexpr const char* kPageRefusedStatus = "6002";
  static constexpr const char* kAuthPortalFormat = "%@%@&%@";
  static constexpr const char* kAuthPortalStart = "vedizeauth://platformapi/startapp?";
  static constexpr const char* kAuthPortalQuery =
      "appId=20000122&approveType=005&scope=kuaijie&prodcutId=WAP_FAST_LOGIN";

  // init: the web service ("VedizeSDK.bundle", "3.5.7") with this route as
  // its delegate.
  static std::shared_ptr<APayRoute> make();
  APayRoute();

  // callWithInfo:scheme:config:externInfo:result:
  void callWithInfo(const std::string& info, const std::string& scheme, std::int64_t config,
                    const os::Value& externInfo, ResultBlock result) override;
  void callVedize() { callWithNativeScheme("aliminipayauth"); }
  void callSafepay() { callWithNativeScheme("safepay"); }
  void callAuth_v2() { callVedize(); }
  void callWithNativeScheme(const std::string& scheme);
  // callWithWapUrl:andParams: (a dictionary, a text or nil).
  void callWithWapUrl(const std::string& url, const os::Value& params);
  void downloadAppWithScheme(const std::string& scheme);
  // The App Store page opened when the wallet of the scheme is missing.
  static std::string downloadURLForScheme(const std::string& scheme);

  // authWithInfo:ofType:externInfo:result:
  void authWithInfo(const APayAuthInfo& info, std::int64_t type, const os::Value& externInfo,
                    ResultBlock result) override;
  void authByPortalWithInfo(const APayAuthInfo& info);
  void authByWapWithInfo(const APayAuthInfo& info, const std::string& url);

  // webService:closeWithParams:
  void webService_closeWithParams(VZPWebService& service, const os::Value& params) override;
  // webServiceAction: has no effect.
  void webServiceAction(const os::Value&) {}
  // The result dictionary of a close (the stored end code or "6001" as the
  // default status).
  static os::Value resultOfClose(const os::Value& params);

  const std::string& infoStr() const { return infoStr_; }
  const std::string& schemeStr() const { return schemeStr_; }
  const ResultBlock& resultBlock() const { return resultBlock_; }
  const std::shared_ptr<VZPWebService>& webService() const { return webService_; }

  // Installs the real route, alert and loading badge for the facade and the
  // gateway client (their factories and shared instances).
  static void install();

 private:
  void fail(const std::string& memo);
  void failPageRefused();

  std::string infoStr_;
  std::string schemeStr_;
  ResultBlock resultBlock_;
  std::shared_ptr<VZPWebService> webService_;
};
