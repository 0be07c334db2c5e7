// MVUserCentrePages: how the user centre makes the pages that live beyond
// its tab bar and Mine page: the welfare and guides tabs, the message
// centre, the bookings, and the storyboard scenes of the sub-accounts, the
// coupons and the ledgers.
//
// The stand-in makes the welfare and guides tabs, the message centre, the
// bookings and the scenes of the sub-accounts, the coupons and the
// ledgers; a page it cannot make (its scene unreadable) answers nullptr
// and writes one log line
// ("MVUserCentrePages: <page> not built"): a tab then holds an empty
// controller, and an entry of the Mine page pushes nothing. Tests install
// the recording double of platform/usercenter/testing/. Main queue only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/ui/ViewController.h"

class MVUserCentrePages {
 public:
  static constexpr const char* kNotBuiltLogFormat = "MVUserCentrePages: %s not built";

  virtual ~MVUserCentrePages() = default;

  // The installed pages, or the stand-in that makes none; never null.
  static std::shared_ptr<MVUserCentrePages> shared();
  // Installs the pages (nullptr: back to the stand-in).
  static void install(std::shared_ptr<MVUserCentrePages> pages);

  // The welfare tab's root (MVSuWelfareVC).
  virtual os::ui::ViewControllerPtr makeWelfareVC();
  // The guides tab's root (MVSuStrategyVC).
  virtual os::ui::ViewControllerPtr makeStrategyVC();
  // The message centre (MVUserMsgVC); refreshBlock runs when a message is read.
  virtual os::ui::ViewControllerPtr makeUserMsgVC(std::function<void()> refreshBlock);
  // The game bookings (MVSuOrderVC).
  virtual os::ui::ViewControllerPtr makeOrderVC();
  // Scene "MVSuSubNameVC" with the account picture and the logout relay.
  virtual os::ui::ViewControllerPtr makeSubNameVC(const std::string& iconUrl,
                                                  std::function<void()> logoutBlock);
  // Scene "MVSuCouponVC".
  virtual os::ui::ViewControllerPtr makeCouponVC();
  // Scene "MVSuBillVC": the platform-currency ledger (isPtb), the star-coin
  // ledger (isStars) or the voucher ledger (neither).
  virtual os::ui::ViewControllerPtr makeBillVC(bool isPtb, bool isStars);

 protected:
  static os::ui::ViewControllerPtr notBuilt(const char* page);
};
