// MVNewPayVC: the platform cashier for one game order. It shows the product,
// the full price struck through, the price after the player's discount and
// coupon, the balances, and one row per pay way the platform offers; the
// player picks a pay way (one is preselected) and maybe a coupon, and pays.
// The caller hears the outcome only through the order's two blocks.
//
// PHASES
//   opening    loadToPayVCWithroleid: the order (MVCashierOrder) is stored;
//              money that is not all digits toasts "金额格式异常" in the top
//              window and opens nothing; else the floating button hides and
//              an MVBaseNav with the scene "MVNewPayVC" of the storyboard
//              "MVNewPayVC" is presented from the key window's root
//              controller.
//   pay ways   loadNewData: "pay/getPayWayios" under the spinner; code 1
//              gives the preselection (first entry, codes 1 and 3 swapped,
//              31 and 32 the second routes of 5 and 6), the balances, the
//              discount (0 or missing: none) and the rows (absent ones at
//              height 0); another code toasts "msg"; no reply selects way 2.
//   choosing   setPayStyle / setPayViewWithPayStyle; goToCoupons (the
//              coupon picker) with the prices in decimal arithmetic.
//   paying     doPay: one pay request per tap under a disabled payBtn, with
//              a new order number each time:
//                1, 2   H5 page      -> MVWebPayVC, then the return step
//                3      platform currency (in units of 10 per yuan, up)
//                4, 10  vouchers, star coins (the coupon-deducted money)
//                5      wallet app  -> MVPayPlug -> result panel
//                6      official WeChat page -> MVWebPayVC, return step
//              the code 11 of the order pays is a free payment. A balance
//              pay (3, 4, 10) first reads the balance it pays from, as its
//              check reads it, then leaves with the order as it was at the
//              tap (MVOrderCheck::BalancePay).
//   result     return from a page: the pending panel on a cover over the
//              top window, and the poll (noticeView, coverView, poll_,
//              MVPayResultPoll): "Pay/getUserSuccess" at once and every 2 s,
//              at most 31 times. A poll that ends without hearing "1"
//              turns the panel from pending to not paid ("支付失败"). The
//              panel's buttons close the cashier and report.
//   checking   a balance or order pay that ended without a well-formed
//              answer of the server (NSObject_MVPayAPI's unknown outcome:
//              the connection lost, a time-out, a 5xx, a redirect, a body
//              cut short or not the platform's, a status that is no
//              number): the server may have taken
//              the money (or, for an order pay, completed a free payment),
//              so the pending panel shows, payBtn left off, and a check of
//              that order (check_, MVOrderCheck: for a balance pay its
//              balance read again against the read just before the pay,
//              the first read deciding, void while another pay of that
//              balance is unsettled; for an order pay the pay records for
//              its order number) asks as the poll does, never the
//              per-player question, which an earlier order could answer.
//              The check runs to its end whether or not the cashier stays
//              open: while it is open the panel shows what the check found
//              ("支付成功", or at its end without evidence
//              "支付结果确认中..." with the pending failure) and its
//              buttons report; a panel button tapped while
//              the check runs closes the cashier and the check reports when
//              it ends. With the cashier closed the check reports
//              "支付成功", or at its end the pending failure ("支付失败",
//              "1") with the checking text toasted in the top window. The
//              order hears once.
//   closing    popAction: back button, panel, or a paid balance order; the
//              prices and coupon id are cleared and nothing is reported.
//   late       a pay reply after the cashier closed (or was released) still
//              reports to the order it was sent for (a copy of the open
//              order taken at the tap), so money taken is never lost: a
//              balance pay's success or failure, an order pay's failure and
//              a free payment as they would have been; a wallet result once.
//              A pay page or wallet order that arrives then is not opened
//              (the wallet is not launched) and ends the order as cancelled:
//              "取消充值" with the panel's code "1". A pay whose outcome is
//              unknown is checked as above.
//
// Registered with os/runtime as "MVNewPayVC" (superclass "MVBaseVC"), with
// the outlets and actions the storyboard names. Main queue only; request
// replies, panel blocks and the poll hold the cashier weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/dispatch/TimerSource.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/ScrollView.h"
#include "platform/account/MVmsSDK.h"
#include "platform/pay/MVCashierOrder.h"
#include "platform/pay/MVCouponsModel.h"
#include "platform/pay/MVOrderCheck.h"
#include "platform/pay/MVPayNoticeView.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/MVPayResultPoll.h"
#include "platform/pay/MVWebPayVC.h"
#include "platform/pay/NotifyServer.h"
#include "platform/ui/MVBaseVC.h"

class MVNewPayVC : public MVBaseVC {
 public:
  // Pay ways as the cashier numbers them (payStyle).
  enum PayStyle : std::uint64_t {
    kNone = 0,
    kWxH5 = 1,
    kVedizeH5 = 2,
    kPlatformCurrency = 3,
    kVoucher = 4,
    kVedizeApp = 5,
    kOfficialWx = 6,
    kStarCoins = 10,
  };
  // The platform's pay-way codes that are the second routes of ways 5 and 6.
  static constexpr long kVedizeSecondRouteCode = 31;
  static constexpr long kWxSecondRouteCode = 32;
  static constexpr const char* kStoryboardName = "MVNewPayVC";
  static constexpr const char* kBadMoneyMessage = "金额格式异常";
  static constexpr const char* kCannotNotifyMessage = "无法通知服务器";
  static constexpr const char* kCannotNotifyCode = "3";
  static constexpr const char* kPanelFailureCode = "1";
  static constexpr const char* kPaidMessage = "支付成功";
  static constexpr const char* kPendingStatus = "支付失败";
  static constexpr const char* kPendingText = "支付中...";
  static constexpr const char* kPendingDomain = "支付失败";
  // The panel's text once the poll ended without hearing of the payment.
  static constexpr const char* kNotPaidText = "支付失败";
  // The text once the check of an order ended without evidence either way.
  static constexpr const char* kCheckingText = "支付结果确认中，请稍后查看";
  static constexpr double kPollInterval = MVPayResultPoll::kInterval;
  static constexpr int kPollCount = MVPayResultPoll::kCount;

  // --- outlets ---------------------------------------------------------------------
  std::weak_ptr<os::ui::Label> productNameL, moneyL, realMoneyL, discountL, remainPtbL, remainDjqL,
      remainXinL;
  std::weak_ptr<os::ui::Button> vedizeIconBtn, GFVedizeIconBtn, wxIconBtn, GFWxIconBtn, ptbIconBtn,
      djqIconBtn, xinIconBtn;
  std::weak_ptr<os::ui::ScrollView> scrollView;
  std::weak_ptr<os::ui::Button> payBtn;
  std::weak_ptr<os::ui::Button> couponsBtn;
  std::weak_ptr<os::ui::LayoutConstraint> vedizeViewH, GFVedizeViewH, wxViewH, GFWxViewH, ptbViewH,
      djqViewH, xinViewH;
  std::weak_ptr<os::ui::LayoutConstraint> infoLeft, typeLeft;

  // --- state -----------------------------------------------------------------------
  std::weak_ptr<os::ui::Button> selectedIconBtn;
  std::uint64_t payStyle = kNone;
  std::uint64_t firstSelected = kNone;
  float discount = 1.0f;
  bool isVedizeTwo = false;
  bool isWxpayTwo = false;

  ~MVNewPayVC() override;

  // Opens the cashier for one order (see PHASES).
  static void loadToPayVCWithroleid(const os::Value& roleid, const os::Value& ServiceID,
                                    const os::Value& vedIzeMoney, const os::Value& cpExtend,
                                    const os::Value& productName, const os::Value& productDesc,
                                    MVmsSDK::PaySuccessRelay success,
                                    MVmsSDK::PayFailedRelay faild);
  // Makes the cashier the facade's (MVNewPayVCInterface) from now on.
  static void install();

  void viewDidLoad() override;
  bool shouldAutorotate() const override { return false; }

  // --- pay ways ----------------------------------------------------------------------
  void doWXPay();
  void doVedize();
  void doPtbPay();
  void doDjqPay();
  void doGFVedize();
  void doGFWxPay();
  void doStarsPay();
  void setPayStyle(std::uint64_t style);
  void setPayViewWithPayStyle(std::uint64_t style, const std::shared_ptr<os::ui::Button>& btn);
  // The button of a pay way (nullptr for numbers that name none).
  std::shared_ptr<os::ui::Button> buttonForPayStyle(std::uint64_t style) const;
  // The payStyle of a platform pay-way code.
  static std::uint64_t payStyleForCode(long code);

  static std::string calculateMoney(const os::Value& money, const os::Value& money1,
                                    std::string_view way);
  void loadNewData();
  void initUI();

  // --- coupons -----------------------------------------------------------------------
  void goToCoupons();
  // The player picked the coupon (the picker's block).
  void chooseCoupon(const std::shared_ptr<MVCouponsModel>& coupon);

  // --- paying ------------------------------------------------------------------------
  void doPay();
  void goToPayWithType(const std::string& type, const std::string& title);
  void goToVedizeAppPay();
  void goToGFWxPay();
  void goToPtbPay();
  void goToDjqPay();
  void goToXinPay();
  // The web page's callback: back from an H5 or official WeChat page.
  void returnFromPayPage(const std::shared_ptr<MVWebPayVC>& page);

  // --- result panel and poll ---------------------------------------------------------
  const std::shared_ptr<os::ui::View>& coverView();
  const std::shared_ptr<MVPayNoticeView>& noticeView();
  // The panel on the cover, the cover on the top window (brought to the
  // front when already there).
  void showNoticeView();
  void payWithFree();
  void loadTimer();
  void resume() { loadTimer(); }
  void pause();
  // The running poll's or check's timer.
  os::dispatch::TimerSourcePtr timer() const;
  // Questions the running poll or check may still ask (counter + 1; 0 when
  // none runs).
  int pollRequestsLeft() const;

  // --- closing -----------------------------------------------------------------------
  void popAction() override;

  std::string className() const override { return "MVNewPayVC"; }

 private:
  std::weak_ptr<MVNewPayVC> weakSelf();
  void setLabel(const std::weak_ptr<os::ui::Label>& label, const std::string& text);
  void setPayBtnEnabled(bool enabled);
  // "%d平台币" of an amount in yuan.
  static std::string platformCurrencyText(const os::Value& yuan);
  static std::string platformCurrencyAmount(const os::Value& yuan);
  void toast(const os::Value& message);
  // The pay-way list's reply (code 1, or the refusal's toast).
  void applyPayWays(const os::Value& reply);
  // The cashier when it still exists and has not closed: the only one whose
  // views a reply may touch.
  static std::shared_ptr<MVNewPayVC> liveCashier(const std::weak_ptr<MVNewPayVC>& weak);
  // An H5 or official WeChat pay page pushed onto the cashier's stack.
  void pushPayPage(const std::shared_ptr<NotifyServer>& result, const std::string& title,
                   bool official);
  // The pay replies. Each reports to the order the request was placed for,
  // whether or not the cashier is still open; views only while it is.
  //   order pay failed   toast, then "无法通知服务器" and "3"
  //   free payment       the paid panel; with the cashier gone: success
  //   wallet result      the panel; with the cashier gone: reported once
  //   balance pays       success then close; failure toast and the server's
  //                      message and code
  //   unknown outcome    a balance or order pay that ended without a
  //                      well-formed answer (outcomeUnknown): the check
  //                      of the order with the question given, and while
  //                      the cashier is open the pending panel, payBtn
  //                      left off (checking, above)
  static MVPayPlug::Block walletResult(const std::weak_ptr<MVNewPayVC>& weak,
                                       const MVCashierOrder& placed);
  static void orderPayFailed(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                             const os::Value& message, bool enablePayBtn);
  static void freePayment(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                          bool enablePayBtn);
  static void balancePaid(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                          const os::Value& message);
  static void balancePayFailed(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                               const os::Value& message, const os::Value& code);
  // `ended` (may be empty) runs as the check ends, before the report.
  static void outcomeUnknown(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                             MVPayResultPoll::Question check, std::function<void()> ended = {});
  // The check's end: the panel while the cashier is open, else the order.
  static void checkEnded(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                         bool paid);
  // The pending panel shown.
  void showPending();
  // A panel button: the cashier closes; the order hears the panel's state
  // unless a check is still running (it reports when it ends).
  void leavePanel(const os::ErrorPtr& error, const os::Value& status);
  // A pay of `amount` from the balance given: the balance is read just
  // before it leaves, then `send(order, paid, failed, unknown)` sends the
  // order as it was at the tap with the three ends the pay settles by.
  template <typename Send>
  void payFromBalance(MVOrderCheck::Balance balance, const os::Value& amount, Send send);
  // The scene has no constraint solver: the information and pay-way areas
  // follow their leading constants, and the pay-way rows stack in scene
  // order at their current heights (a hidden row takes no room).
  void layoutRows();

  std::shared_ptr<os::ui::View> coverView_;
  std::shared_ptr<MVPayNoticeView> noticeView_;
  std::shared_ptr<MVPayResultPoll> poll_;
  // The running check of an order (it keeps itself; see checking).
  std::shared_ptr<MVPayResultPoll> check_;
  bool closed_ = false;  // popAction ran: replies no longer touch the views
};
