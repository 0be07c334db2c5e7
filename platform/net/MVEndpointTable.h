// MVEndpointTable: where the platform layer talks to. The version label, the
// API base address, the box app's scheme prefix, the Referer of WeChat H5
// pay pages, the box download page and the relative paths of the platform
// API, each appended to the base address exactly as written (letter case
// kept, no separator added).
//
// The three addresses (entries 1, 3 and 4) come from one configured host
// address, set once at start-up from the bundle (PlatformAPIServerURL) or the
// command line (--platform-api-server): "http://host[:port]" gives the base
// "http://host[:port]/sdkapicoupon2/", the Referer "host://" and the box page
// "http://host[:port]/vexdock/welcome/box". The shipped bundle names a host in
// the reserved ".invalid" domain: such an address (or none) is "not
// configured", and the application says so at launch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

class MVEndpointTable {
 public:
  static constexpr const char* kPlatformAPIServerURLKey = "PlatformAPIServerURL";
  static constexpr const char* kPlatformAPIServerFlag = "--platform-api-server";

  // Entries 1, 3 and 4 ("" while not configured).
  static std::string apiBaseURL();
  static std::string refererValue();
  static std::string boxDownloadURL();
  // The configured host address without a trailing "/" ("" when none).
  static std::string platformAPIServerURL();

  // Sets the host address ("" forgets it); a trailing "/" is dropped.
  static void setPlatformAPIServerURL(std::string_view url);
  // The address under PlatformAPIServerURL of the bundle configuration; an
  // absent key or a value that is not a text changes nothing.
  static void configureWithDictionary(const os::Value& configuration);
  // "--platform-api-server=URL" or "--platform-api-server URL".
  static void configureWithArguments(const std::vector<std::string>& arguments);
  // True when the address names no usable server (empty, no host, or a host
  // in the ".invalid" domain).
  static bool isPlaceholderAddress(std::string_view url);
  static bool isConfigured() { return !isPlaceholderAddress(platformAPIServerURL()); }

  // The 67 entries in order (entries 1, 3 and 4 as configured now).
  static std::vector<std::string> entries();

  // Whether the request to the address is a read of the platform API (the
  // address is the base address followed by one of readPaths(), letter case
  // as written, a query after it or none): a list, a balance, a page, the
  // pay-result question. Every platform request is a POST, so the platform
  // transports mark a read as such where they build it
  // (URLRequest::setHTTPShouldSendAtMostOnce(false)): it keeps the
  // transport's one resend on a fresh connection. Every other request, a
  // path of the table or not, changes state (a pay, a top-up, a claim, a
  // registration, a post) and is sent at most once, the transport's default.
  static bool isRead(std::string_view address);
  // The paths of those reads.
  static const std::vector<std::string_view>& readPaths();
  // The relative paths of the table (entries 5 to 66), in order.
  static const std::vector<std::string_view>& paths();
};

// Entry 0: the version label of the platform layer.
inline constexpr const char* kMVPlatformVersion = "V2.71";
// Entry 2: the box app's URL scheme prefix.
inline constexpr const char* kMVBoxAppScheme = "toskBox://";

// Entries 5 to 66: the relative paths of the platform API.
inline constexpr const char* kMVAPIAddLoginLog = "Index/adddllog";
inline constexpr const char* kMVAPIOneRegister = "login/oneRegister";
inline constexpr const char* kMVAPITelRegister = "Login/telregister";
inline constexpr const char* kMVAPIAutoLogin = "Login/auto_login";
inline constexpr const char* kMVAPIForgetPassword = "Sdkhome/forgetpassword";
inline constexpr const char* kMVAPISMSCode = "Sdkhome/yzm";
inline constexpr const char* kMVAPILogin = "login/dologin";
inline constexpr const char* kMVAPIRegister = "login/register";
inline constexpr const char* kMVAPIIDCheck = "login/idcheck";
inline constexpr const char* kMVAPINotice = "Sdkmsg/getmsg";
inline constexpr const char* kMVAPISetRole = "User/setRole";
inline constexpr const char* kMVAPISubAccounts = "login/xiaohao";
inline constexpr const char* kMVAPIMySubAccounts = "Sdkhome/myxiaohao";
inline constexpr const char* kMVAPIAddSubAccount = "login/addxiaohao";
inline constexpr const char* kMVAPILogout = "login/logout";
inline constexpr const char* kMVAPISetTime = "login/setTime";
inline constexpr const char* kMVAPIMine = "sdkhome/index";
inline constexpr const char* kMVAPINews = "Mynews/news";
inline constexpr const char* kMVAPIWxPay = "Wxh5ptb/wxpay";
inline constexpr const char* kMVAPIVedize = "Vedize/vedize";
inline constexpr const char* kMVAPIEditSubAccount = "Sdkhome/editxiaohao";
inline constexpr const char* kMVAPIBindPhone = "Sdkhome/bdtel";
inline constexpr const char* kMVAPIUnbindPhone = "Sdkhome/jiebang";
inline constexpr const char* kMVAPIPtbGotLog = "Userexpand/getptblog";
inline constexpr const char* kMVAPIPtbPaidLog = "Userexpand/payptblog";
inline constexpr const char* kMVAPIVoucherGotLog = "Sdkhome/getdjqlog";
inline constexpr const char* kMVAPIVoucherPaidLog = "Sdkhome/paydjqlog";
inline constexpr const char* kMVAPIStarCoinGotLog = "Sdkhome/getstarcoinlog";
inline constexpr const char* kMVAPIStarCoinPaidLog = "Sdkhome/paystarcoinlog";
inline constexpr const char* kMVAPIBookingList = "Sdkhome/bookinglist";
inline constexpr const char* kMVAPIMyBookingList = "Sdkhome/mybookinglist";
inline constexpr const char* kMVAPICouponLists = "Sdkdetail/couponlists";
inline constexpr const char* kMVAPIMyCoupon = "Sdkhome/mycoupon";
inline constexpr const char* kMVAPIGetCoupon = "Sdkdetail/getcoupon";
inline constexpr const char* kMVAPIGetCouponAll = "Sdkdetail/getcouponall";
inline constexpr const char* kMVAPIWelfare = "Sdkdetail/fuli";
inline constexpr const char* kMVAPIGameActivity = "Sdkdetail/gameActivity";
inline constexpr const char* kMVAPICards = "Sdkdetail/card";
inline constexpr const char* kMVAPICardReceive = "Card/receive";
inline constexpr const char* kMVAPIServerLists = "Server/lists2";
inline constexpr const char* kMVAPIGuides = "Sdkdetail/gonglue";
inline constexpr const char* kMVAPICommentsGet = "Sdkcomments/get";
inline constexpr const char* kMVAPICommentReplies = "Sdkcomments/listscomments";
inline constexpr const char* kMVAPICommentCommit = "Sdkcomments/commit";
inline constexpr const char* kMVAPICommentGood = "Sdkcomments/good";
inline constexpr const char* kMVAPIListNews = "Mynews/listnews";
inline constexpr const char* kMVAPIGetCoupons = "pay/getcoupons";
inline constexpr const char* kMVAPIPayWays = "pay/getPayWayios";
inline constexpr const char* kMVAPIVoucherBalance = "Ttbpay/getDJQ";
inline constexpr const char* kMVAPIVoucherPay = "Ttbpaynew/djqpay";
inline constexpr const char* kMVAPIStarCoinPay = "Ttbpaynew/starcoinpay";
inline constexpr const char* kMVAPIPtbPay = "Ttbpaynew/ttbnew";
inline constexpr const char* kMVAPIPtbBalance = "Ttbpay/getTTB";
inline constexpr const char* kMVAPICustomerService = "Service/getkefu";
inline constexpr const char* kMVAPIPayRecords = "pay/payRecords";
inline constexpr const char* kMVAPIH5Pay = "H5pay/pay";
inline constexpr const char* kMVAPIWxH5Pay = "wxh5/h5pay";
inline constexpr const char* kMVAPIWxH5OtherPay = "Wxh5other/h5pay";
inline constexpr const char* kMVAPIWalletAppPay = "Vedizeapp/apppayios";
inline constexpr const char* kMVAPIWalletAppOtherPay = "Vedizeappother/apppayios";
inline constexpr const char* kMVAPIPayResult = "Pay/getUserSuccess";
inline constexpr const char* kMVAPIAgreement = "Agreement/xieyi";
