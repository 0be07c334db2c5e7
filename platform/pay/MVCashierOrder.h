// MVCashierOrder: the cashier's one open order per process. It lives outside
// the controller, so the class method that opens the window, the controller
// and the result panel's blocks all reach the same order. Money, ids, texts
// and blocks stay until the next opening overwrites them; the prices and the
// coupon id are cleared when the cashier closes, and each opening starts
// them afresh (no coupon id).
//
// A copy of the order taken when a pay request leaves reports that order's
// outcome, even after a new opening has replaced the current one.
//
// Main queue only (checked in Debug and sanitizer builds).
#pragma once

#include "os/base/Value.h"
#include "platform/account/MVmsSDK.h"

struct MVCashierOrder {
  os::Value roleid;               // the game role that pays
  os::Value serviceID;            // the role's server
  os::Value money;                // whole yuan, digits only
  os::Value realMoney;            // after discount and coupon ("6.16"); nil once closed
  os::Value couponDeductedMoney;  // money minus the coupon, never negative; nil once closed
  os::Value cpExtend;             // the game's pass-through text
  os::Value productName;
  os::Value productDesc;
  os::Value couponId;                // the chosen coupon's cid; nil when none
  MVmsSDK::PaySuccessRelay success;  // (message, money)
  MVmsSDK::PayFailedRelay faild;     // (message, code text, money)

  // The order of the process.
  static MVCashierOrder& current();

  // Close: the prices and the coupon id are forgotten.
  void clearPrices();
  // The caller's blocks, each at most once per call; empty blocks are skipped.
  void reportSuccess(const os::Value& message) const;
  void reportFailure(const os::Value& message, const os::Value& code) const;
};
