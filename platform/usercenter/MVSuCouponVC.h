// MVSuCouponVC: "抵扣券领取", the vouchers the player can claim for this
// game (scene "MVSuCouponVC" of the storyboard "MVSuTabBarVC", pushed by
// the Mine page). The list comes once, at set-up, from
// "Sdkdetail/couponlists" ("c"."data", one page, so the footer reads
// "已全部加载完毕" at once; "a" tested, a refusal toasts "b"); there is no
// pull-down header. Claimed rows stay in the list at height 0 with their
// cell hidden. A row tap claims its voucher ("Sdkdetail/getcoupon"): a
// confirmed claim toasts "领取成功", marks the voucher and reloads its row
// without animation while the voucher is still listed (after a claim-all
// it is not); a refusal toasts "b", a failure "服务器错误". Claim all
// ("Sdkdetail/getcouponall") empties the list locally. A claim or claim all
// that ended without the server's answer once it may have reached it (the
// connection lost, a time-out, an error status, a body that is no reply,
// a 2xx without a status "a" that reads as a number, as "{}" or
// {"a":"abc"}) may have been
// carried out: the list is loaded again, so a voucher is offered again only
// when the server still lists it unclaimed. The navigation
// button "我的抵扣券" pushes a new MVSuMyCouponVC; goToBox opens the
// game-box page. The table lies between the scene's top content (131, or
// 155 with a bottom safe-area inset) and its bottom bar (72, or 106).
// Registered with os/runtime as "MVSuCouponVC". Main queue only.
#pragma once

#include <memory>

#include "os/ui/Button.h"
#include "platform/usercenter/MVPagedListVC.h"
#include "platform/usercenter/MVSuCouponModel.h"

class MVSuCouponVC : public MVPagedListVC {
 public:
  static constexpr double kRowHeight = 110;

  MVSuCouponVC();

  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;

  // Made on first use: 80 × 25, "我的抵扣券", 14 pt, dark grey.
  std::shared_ptr<os::ui::Button> navBtn();
  void goToMyCouponVC();
  void goToBox();
  void getAllCoupons();
  // The claim of the voucher, as a row tap sends it.
  void claim(const std::shared_ptr<MVSuCouponModel>& model);
  // What the replies of a claim and of claim all do.
  void takeClaimReply(const std::shared_ptr<MVSuCouponModel>& model, const os::Value& reply);
  void takeClaimAllReply(const os::Value& reply);
  // A claim or claim all that got no reply: "服务器错误", and the list
  // loaded again unless the request provably never reached the server.
  void claimEndedUnanswered(const os::ErrorPtr& error);
  // A claim or claim all whose outcome is unknown (no reply after it may
  // have reached the server, or a 2xx that is no answer, mvuc::isAnswer):
  // the list is loaded again, nothing is toasted for it.
  void claimOutcomeUnknown();

  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& table,
                                                           const os::ui::IndexPath& ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(os::ui::TableView& table,
                                                          const os::ui::IndexPath& ip) override;
  void tableView_didSelectRowAtIndexPath(os::ui::TableView& table,
                                         const os::ui::IndexPath& ip) override;

  std::string className() const override { return "MVSuCouponVC"; }

 private:
  std::shared_ptr<MVSuCouponModel> modelAt(long row);

  std::shared_ptr<os::ui::Button> navBtn_;
};
