// The platform API stand-in's coupon centre, the player's coupons and the
// three ledgers, over the account's Ledger. Reply keys as the platform API
// has them:
//   "Sdkdetail/couponlists"  "a", "b", "c" {"data": every coupon of the
//                            account, "is_get" "1" once claimed}
//   "Sdkdetail/getcoupon"    "a", "b": "cid" claimed; a claimed or unknown
//                            one is refused ("a" 0)
//   "Sdkdetail/getcouponall" "a", "b": every unclaimed coupon claimed; none
//                            left is refused ("a" 0)
//   "Sdkhome/mycoupon"       "lists", "now_page", "total_page": the claimed
//                            coupons whose "av" is "status" ("1" usable,
//                            "0" not)
//   the six ledger paths     "a", "b", "c" {"lists", "now_page",
//                            "total_page"}: income (the Ledger's lists) and
//                            spending (the Ledger's lists, then the balance
//                            pays of the account, screen 1) of platform
//                            currency, vouchers and star coins. Where the
//                            ledger has filters (voucher income and
//                            spending, star-coin income) a "screen" other
//                            than 0 lists only the entries of that screen.
// Lists are paged like the user centre's (page size, "pagecode").
#include <string>

#include "os/base/Describe.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

// A parameter as text: form fields are texts, scrambled ones may be numbers.
std::string couponParameter(const os::Value& parameters, const char* key) {
  const os::Value value = parameters[key];
  if (value.isString()) return value.str();
  if (value.isNumber()) return os::describe(value);
  return "";
}

long couponPageNumber(const os::Value& parameters) {
  const std::string text = couponParameter(parameters, "pagecode");
  long page = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || page > 1000000) return 0;
    page = page * 10 + (c - '0');
  }
  return page;
}

// Page `page` (1-based, `size` rows a page) of the rows, with its number
// and the page count, under the keys of the lists.
os::Value couponPage(const std::vector<os::Value>& rows, long page, int size) {
  std::vector<os::Value> shown;
  if (page >= 1 && size >= 1) {
    const std::size_t begin = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(size);
    for (std::size_t i = begin; i < rows.size() && i < begin + static_cast<std::size_t>(size);
         ++i) {
      shown.push_back(rows[i]);
    }
  }
  const long long pages = size < 1 ? 0 : static_cast<long long>((rows.size() + size - 1) / size);
  return os::Value::dict(
      {{"lists", os::Value::array(std::move(shown))}, {"now_page", page}, {"total_page", pages}});
}

// The coupon id as the claim centre sends it: a number when it is one.
os::Value couponId(const std::string& cid) {
  if (!cid.empty() && cid.size() < 15 && cid.find_first_not_of("0123456789") == std::string::npos) {
    return os::Value(std::stoll(cid));
  }
  return os::Value(cid);
}

os::Value couponRow(const PlatformAPIServer::Coupon& coupon) {
  return os::Value::dict({{"cid", couponId(coupon.cid)},
                          {"coupon_money", coupon.couponMoney},
                          {"pay_money", coupon.payMoney},
                          {"gamename", coupon.gameName},
                          {"time", "有效期至" + coupon.avTime},
                          {"end_time", coupon.avTime},
                          {"is_get", coupon.claimed ? "1" : "0"}});
}

os::Value ledgerRow(const PlatformAPIServer::LedgerEntry& entry) {
  return os::Value::dict({{"time", entry.time}, {"remark", entry.remark}, {"money", entry.money}});
}

os::Value couponRefused(const char* message) { return os::Value::dict({{"a", 0}, {"b", message}}); }

}  // namespace

void PlatformAPIServer::addCouponRoutes() {
  // The claim centre (form): "username", "type", "cpsId", "gid".
  routes_["Sdkdetail/couponlists"] = [this](const Request& request) {
    std::vector<os::Value> rows;
    for (const auto& coupon : ledgers_[couponParameter(request.parameters, "username")].coupons) {
      rows.push_back(couponRow(coupon));
    }
    return os::Value::dict({{"a", 1},
                            {"b", "获取成功"},
                            {"c", os::Value::dict({{"data", os::Value::array(std::move(rows))}})}});
  };
  // A claim (scrambled): "cid", "username".
  routes_["Sdkdetail/getcoupon"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const std::string cid = couponParameter(p, "cid");
    for (auto& coupon : ledgers_[couponParameter(p, "username")].coupons) {
      if (coupon.cid != cid || cid.empty()) continue;
      if (coupon.claimed) return couponRefused("您已领取过该抵扣券");
      coupon.claimed = true;
      return os::Value::dict({{"a", 1}, {"b", "领取成功"}});
    }
    return couponRefused("抵扣券不存在");
  };
  // Claim all (scrambled): "gid", "username".
  routes_["Sdkdetail/getcouponall"] = [this](const Request& request) {
    bool any = false;
    for (auto& coupon : ledgers_[couponParameter(request.parameters, "username")].coupons) {
      any = any || !coupon.claimed;
      coupon.claimed = true;
    }
    if (!any) return couponRefused("没有可领取的抵扣券");
    return os::Value::dict({{"a", 1}, {"b", "领取成功"}});
  };
  // The player's coupons (form): "username", "gid", "cpsId", "appid",
  // "status", "pagecode".
  routes_["Sdkhome/mycoupon"] = [this](const Request& request) {
    const auto& p = request.parameters;
    const bool usable = couponParameter(p, "status") == "1";
    std::vector<os::Value> rows;
    for (const auto& coupon : ledgers_[couponParameter(p, "username")].coupons) {
      if (coupon.claimed && coupon.av.boolValue() == usable) rows.push_back(couponRow(coupon));
    }
    return couponPage(rows, couponPageNumber(p), pageSize_);
  };
  // The ledgers (form): "username", "appid", "type", "screen", "pagecode".
  using Entries = std::vector<LedgerEntry> Ledger::*;
  const auto ledgerList = [this](const Request& request, Entries entries, const char* payPath,
                                 bool filtered) {
    const auto& p = request.parameters;
    const std::string account = couponParameter(p, "username");
    std::vector<LedgerEntry> all = ledgers_[account].*entries;
    if (payPath) {
      for (const auto& order : payOrders_) {
        if (order.path == payPath && order.account == account && order.paid) {
          all.push_back(LedgerEntry{order.number, "游戏充值", order.realMoney, 1});
        }
      }
    }
    const std::string screen = couponParameter(p, "screen");
    std::vector<os::Value> rows;
    for (const auto& entry : all) {
      if (!filtered || screen.empty() || screen == "0" || screen == std::to_string(entry.screen)) {
        rows.push_back(ledgerRow(entry));
      }
    }
    return os::Value::dict(
        {{"a", 1}, {"b", "获取成功"}, {"c", couponPage(rows, couponPageNumber(p), pageSize_)}});
  };
  const struct {
    const char* path;
    Entries entries;
    const char* payPath;
    bool filtered;
  } ledgers[] = {
      {"Userexpand/getptblog", &Ledger::platformCurrencyIncome, nullptr, false},
      {"Userexpand/payptblog", &Ledger::platformCurrencySpending, "Ttbpaynew/ttbnew", false},
      {"Sdkhome/getdjqlog", &Ledger::voucherIncome, nullptr, true},
      {"Sdkhome/paydjqlog", &Ledger::voucherSpending, "Ttbpaynew/djqpay", true},
      {"Sdkhome/getstarcoinlog", &Ledger::starCoinIncome, nullptr, true},
      {"Sdkhome/paystarcoinlog", &Ledger::starCoinSpending, "Ttbpaynew/starcoinpay", false},
  };
  for (const auto& ledger : ledgers) {
    routes_[ledger.path] = [ledgerList, ledger](const Request& request) {
      return ledgerList(request, ledger.entries, ledger.payPath, ledger.filtered);
    };
  }
}
