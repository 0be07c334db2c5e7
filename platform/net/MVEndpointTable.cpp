/*
 * Keeps one host address for the whole process and derives from it, on every call, the base
 * address, the Referer and the box page, so a later change shows at once in all three. The setter
 * cleans the text before storing it, and the derived addresses rely on that when they append their
 * paths. Both configure methods go through that setter, so the later call wins. Storing does not
 * judge the address: a placeholder still yields a non-empty base, and isPlaceholderAddress is the
 * separate test. isRead matches a full address against the current base and the list of read
 * paths.
 */
#include "platform/net/MVEndpointTable.h"

#include <mutex>

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"

namespace {

// The mutex guards the address. It is not recursive, so hold it just for a copy or an assignment
// and call no accessor of the table meanwhile.
struct Configured {
  std::mutex mutex;
  std::string address;
};

// The local static is built on the first call, once even when threads race there. Callers must
// keep the result as a reference, since they all have to lock the same mutex.
Configured& configured() {
  static os::NoDestructor<Configured> instance;
  return *instance;
}

}  // namespace

// The returned copy is made before the lock is released, so the caller can go on using it while
// another thread replaces the address.
std::string MVEndpointTable::platformAPIServerURL() {
  auto& state = configured();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.address;
}

std::string MVEndpointTable::apiBaseURL() {
  // One copy serves both the empty test and the join, so a change in between cannot produce a bare
  // "/sdkapicoupon2/".
  const std::string address = platformAPIServerURL();
  return address.empty() ? "" : address + "/sdkapicoupon2/";
}

std::string MVEndpointTable::refererValue() {
  const std::string address = platformAPIServerURL();
  const os::URLPtr url = address.empty() ? nullptr : os::URL::parse(address);
  return url && !url->host().empty() ? url->host() + "://" : "";
}

std::string MVEndpointTable::boxDownloadURL() {
  const std::string address = platformAPIServerURL();
  return address.empty() ? "" : address + "/vexdock/welcome/box";
}

void MVEndpointTable::setPlatformAPIServerURL(std::string_view url) {
  std::string address = os::trimWhitespaceAndNewlines(url);
  while (!address.empty() && address.back() == '/') address.pop_back();
  // The text is finished before the lock is taken, so readers wait for the move alone and never
  // see a half-cleaned address.
  auto& state = configured();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.address = std::move(address);
}

void MVEndpointTable::configureWithDictionary(const os::Value& configuration) {
  const os::Value url = configuration[kPlatformAPIServerURLKey];
  if (url.isString()) setPlatformAPIServerURL(url.str());
}

// The whole list is walked, so the last use of the flag wins. A bare flag at the very end has no
// value and changes nothing, while "--platform-api-server=" passes an empty text and forgets the
// address.
void MVEndpointTable::configureWithArguments(const std::vector<std::string>& arguments) {
  const std::string flag = kPlatformAPIServerFlag;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == flag && i + 1 < arguments.size()) {
      // The increment consumes the value, so the loop does not examine it again as a flag.
      setPlatformAPIServerURL(arguments[++i]);
    } else if (arguments[i].rfind(flag + "=", 0) == 0) {
      // The flag has 21 characters, so the value starts at 22, just past the "=".
      setPlatformAPIServerURL(std::string_view(arguments[i]).substr(flag.size() + 1));
    }
  }
}

bool MVEndpointTable::isPlaceholderAddress(std::string_view url) {
  const std::string text = os::trimWhitespaceAndNewlines(url);
  if (text.empty()) return true;
  const os::URLPtr address = os::URL::parse(text);
  // Text that cannot be parsed counts as a placeholder, which also keeps the null pointer from
  // being used below.
  if (!address) return true;
  std::string host = os::lowercaseASCII(address->host());
  // A fully qualified host may end in a dot, so "api.invalid." is compared as "api.invalid". The
  // empty test has to follow, because a host of "." is empty only now.
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return true;
  // The dot in the suffix keeps a host such as "myinvalid" out, and the bare "invalid" therefore
  // needs its own comparison.
  return host == "invalid" || os::hasSuffix(host, ".invalid");
}

// Five leading entries come before the paths, so the path at index i is entry i + 5. While no
// address is set, the three derived entries are "" but keep their places.
std::vector<std::string> MVEndpointTable::entries() {
  std::vector<std::string> all = {kMVPlatformVersion, apiBaseURL(), kMVBoxAppScheme, refererValue(),
                                  boxDownloadURL()};
  for (std::string_view path : paths()) all.emplace_back(path);
  return all;
}

// The order is the entry numbering: inserting or moving a path shifts every entry after it. The
// views point at string literals, so they do not dangle.
const std::vector<std::string_view>& MVEndpointTable::paths() {
  static const std::vector<std::string_view> kPaths = {kMVAPIAddLoginLog,
                                                       kMVAPIOneRegister,
                                                       kMVAPITelRegister,
                                                       kMVAPIAutoLogin,
                                                       kMVAPIForgetPassword,
                                                       kMVAPISMSCode,
                                                       kMVAPILogin,
                                                       kMVAPIRegister,
                                                       kMVAPIIDCheck,
                                                       kMVAPINotice,
                                                       kMVAPISetRole,
                                                       kMVAPISubAccounts,
                                                       kMVAPIMySubAccounts,
                                                       kMVAPIAddSubAccount,
                                                       kMVAPILogout,
                                                       kMVAPISetTime,
                                                       kMVAPIMine,
                                                       kMVAPINews,
                                                       kMVAPIWxPay,
                                                       kMVAPIVedize,
                                                       kMVAPIEditSubAccount,
                                                       kMVAPIBindPhone,
                                                       kMVAPIUnbindPhone,
                                                       kMVAPIPtbGotLog,
                                                       kMVAPIPtbPaidLog,
                                                       kMVAPIVoucherGotLog,
                                                       kMVAPIVoucherPaidLog,
                                                       kMVAPIStarCoinGotLog,
                                                       kMVAPIStarCoinPaidLog,
                                                       kMVAPIBookingList,
                                                       kMVAPIMyBookingList,
                                                       kMVAPICouponLists,
                                                       kMVAPIMyCoupon,
                                                       kMVAPIGetCoupon,
                                                       kMVAPIGetCouponAll,
                                                       kMVAPIWelfare,
                                                       kMVAPIGameActivity,
                                                       kMVAPICards,
                                                       kMVAPICardReceive,
                                                       kMVAPIServerLists,
                                                       kMVAPIGuides,
                                                       kMVAPICommentsGet,
                                                       kMVAPICommentReplies,
                                                       kMVAPICommentCommit,
                                                       kMVAPICommentGood,
                                                       kMVAPIListNews,
                                                       kMVAPIGetCoupons,
                                                       kMVAPIPayWays,
                                                       kMVAPIVoucherBalance,
                                                       kMVAPIVoucherPay,
                                                       kMVAPIStarCoinPay,
                                                       kMVAPIPtbPay,
                                                       kMVAPIPtbBalance,
                                                       kMVAPICustomerService,
                                                       kMVAPIPayRecords,
                                                       kMVAPIH5Pay,
                                                       kMVAPIWxH5Pay,
                                                       kMVAPIWxH5OtherPay,
                                                       kMVAPIWalletAppPay,
                                                       kMVAPIWalletAppOtherPay,
                                                       kMVAPIPayResult,
                                                       kMVAPIAgreement};
  return kPaths;
}

// Listing a path here lets its request be sent a second time, so add one only if repeating it
// changes nothing on the server. Mind the near twins: "pay/getcoupons" is a read and belongs here,
// while "Sdkdetail/getcoupon" claims a coupon and stays out.
const std::vector<std::string_view>& MVEndpointTable::readPaths() {
  static const std::vector<std::string_view> kPaths = {
      // the login notice and the sub-account lists
      kMVAPINotice, kMVAPISubAccounts, kMVAPIMySubAccounts,
      // the user centre's profile, messages and lists
      kMVAPIMine, kMVAPINews, kMVAPIListNews, kMVAPIPtbGotLog, kMVAPIPtbPaidLog,
      kMVAPIVoucherGotLog, kMVAPIVoucherPaidLog, kMVAPIStarCoinGotLog, kMVAPIStarCoinPaidLog,
      kMVAPIBookingList, kMVAPIMyBookingList, kMVAPICouponLists, kMVAPIMyCoupon, kMVAPIWelfare,
      kMVAPIGameActivity, kMVAPICards, kMVAPIServerLists, kMVAPIGuides, kMVAPICommentsGet,
      kMVAPICommentReplies,
      // the cashier's questions and the pay queries
      kMVAPIGetCoupons, kMVAPIPayWays, kMVAPIVoucherBalance, kMVAPIPtbBalance,
      kMVAPICustomerService, kMVAPIPayRecords, kMVAPIPayResult,
      // pages
      kMVAPIAgreement};
  return kPaths;
}

bool MVEndpointTable::isRead(std::string_view address) {
  const std::string base = apiBaseURL();
  // Without the empty test, an unset base would be a prefix of everything, and a bare
  // "pay/payRecords" would pass as a read. For an address shorter than the base, substr clamps its
  // length, so the comparison simply fails.
  if (base.empty() || address.substr(0, base.size()) != base) return false;
  std::string_view path = address.substr(base.size());
  // Query and fragment are cut off: "pay/payRecords?page=2" leaves "pay/payRecords". With neither
  // present, find_first_of returns npos and the path stays whole.
  path = path.substr(0, path.find_first_of("?#"));
  for (std::string_view read : readPaths()) {
    // The whole path must be equal, letter case included, so a longer path that merely starts with
    // a listed one is not a read.
    if (path == read) return true;
  }
  return false;
}
