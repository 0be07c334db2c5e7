// VedizeSDK(H5Pay): the H5 pay URL interception of the payment facade. A
// host that shows the payment service's H5 pay pages in its own web view
// hands each address it is about to load to payInterceptorWithUrl; an
// address of a known H5 cashier entry page becomes an order string that is
// paid natively with the request type "urlpay", and the host gets the
// URL-pay form of the result ({"isProcessUrlPay", "returnUrl",
// "resultCode"}).
//
// CONVERSION (fetchOrderInfoFromH5PayUrl), rules in order, a rule whose
// conditions fail falling through to the next:
//   1 empty address                      nil
//   2 direct-pay assign page + service   page order ("zid_returl" "")
//   3 WAP gateway page, req_data holding a request_token element
//                                        token order ("zid_returl" "")
//   4 trade-pay page with trade number, application name and external
//     token                              trade order (return pages stored)
//   5 cashier mobile page                page order ("zid_returl" "")
//   6 anything else                      nil
//
// The service's hosts are configuration (configureWithDictionary, from the
// bundle's Info.plist keys below, or the setters); unset hosts are
// ".invalid" names that no real page carries.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "paysdk/VedizeSDK.h"

// Pages by path (each behind its host).
inline constexpr const char* kH5DirectPayAssignPath = "/home/exterfaceAssign.htm";
inline constexpr const char* kH5WapGatewayPath = "/service/rest.htm";
inline constexpr const char* kH5TradePayPath = "/w/trade_pay.do";
inline constexpr const char* kH5CashierMobilePath = "/cashier/mobilepay.htm";
inline constexpr const char* kH5SuccessPagePath = "/trade/paySuccess.html?bizOrderId=$OrderId$&";

struct VedizeSDKH5Pay {
  // The hosts (host[:port]) of the payment service's pages.
  struct Hosts {
    std::string h5Cashier = "h5-cashier.invalid";
    std::string wapGateway = "wap-gateway.invalid";
    std::string mobileTrade1 = "mobile-trade-1.invalid";
    std::string mobileTrade2 = "mobile-trade-2.invalid";
    std::string successPage = "pay-success.invalid";
  };
  // Info.plist keys of the hosts.
  static constexpr const char* kH5CashierHostKey = "VedizeH5CashierHost";
  static constexpr const char* kWapGatewayHostKey = "VedizeWapGatewayHost";
  static constexpr const char* kMobileTradeHost1Key = "VedizeMobileTradeHost1";
  static constexpr const char* kMobileTradeHost2Key = "VedizeMobileTradeHost2";
  static constexpr const char* kSuccessPageHostKey = "VedizeSuccessPageHost";

  // Command-line flags of the hosts ("FLAG=VALUE" or "FLAG VALUE"), which
  // win over the Info.plist keys.
  static constexpr const char* kH5CashierHostFlag = "--h5-cashier-host";
  static constexpr const char* kWapGatewayHostFlag = "--wap-gateway-host";
  static constexpr const char* kMobileTradeHost1Flag = "--mobile-trade-host-1";
  static constexpr const char* kMobileTradeHost2Flag = "--mobile-trade-host-2";
  static constexpr const char* kSuccessPageHostFlag = "--pay-success-host";

  // The hosts; read from the main bundle's Info.plist on first use unless
  // set before.
  static Hosts hosts();
  static void setHosts(Hosts hosts);
  // Reads the keys above (non-empty strings) over the defaults.
  static void configureWithDictionary(const os::Value& info);
  // Applies the flags above over the current hosts (non-empty values only).
  static void configureWithArguments(const std::vector<std::string>& arguments);
  // The built-in success-page template:
  // "https://<success host>/trade/paySuccess.html?bizOrderId=$OrderId$&".
  static std::string defaultSuccessTemplate();

  // payInterceptorWithUrl:fromScheme:callback: true when the address was
  // converted and its URL pay started (on a global queue); returns at once.
  static bool payInterceptorWithUrl(const std::shared_ptr<VedizeSDK>& sdk, const std::string& url,
                                    const std::string& scheme, VedizeSDK::CompletionBlock callback);
  // payUrlOrder:fromScheme:callback: the validity check, then the pay flow
  // with type "urlpay" and dynamic launch off.
  static void payUrlOrder(VedizeSDK& sdk, const std::string& orderStr, const std::string& scheme,
                          VedizeSDK::CompletionBlock callback);
  // fetchOrderInfoFromH5PayUrl: the order string of an address, or nil.
  static std::optional<std::string> fetchOrderInfoFromH5PayUrl(const std::string& url);
};
