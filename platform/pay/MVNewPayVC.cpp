/*
 * Runs the cashier from opening to outcome. loadToPayVCWithroleid fills the shared MVCashierOrder
 * and presents the scene; viewDidLoad draws the full price and asks for the pay ways, whose reply
 * sets the discount, the rows and the preselection. Taps on a way or a coupon change payStyle and
 * the prices, and doPay sends the matching request. The pay callbacks carry a weak cashier and a
 * copy of the order, so an outcome still reaches that order's blocks after the cashier has closed.
 * popAction sets closed_, which tells those callbacks to leave the views alone.
 */
#include "platform/pay/MVNewPayVC.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/DecimalNumber.h"
#include "os/runtime/ClassBuilder.h"
#include "os/text/AttributedString.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "os/ui/Screen.h"
#include "os/ui/Storyboard.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Window.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/account/MVNewPayVCInterface.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/MVBaseNav.h"
#include "platform/pay/MVCashierOrder.h"
#include "platform/pay/MVCouponsVC.h"
#include "platform/pay/MVPayMoney.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/pay/PayReplyField.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/hud/MVProgressHUD.h"

// Outlets and actions are registered under these strings, so renaming a C++ member does not change
// the name the runtime knows; the names used by the storyboard scene and these strings have to
// stay equal.
OS_RUNTIME_REGISTER(MVNewPayVC) {
  os::runtime::ClassBuilder<MVNewPayVC>("MVNewPayVC", "MVBaseVC")
      .property("productNameL", &MVNewPayVC::productNameL)
      .property("moneyL", &MVNewPayVC::moneyL)
      .property("realMoneyL", &MVNewPayVC::realMoneyL)
      .property("discountL", &MVNewPayVC::discountL)
      .property("remainPtbL", &MVNewPayVC::remainPtbL)
      .property("remainDjqL", &MVNewPayVC::remainDjqL)
      .property("remainXinL", &MVNewPayVC::remainXinL)
      .property("vedizeIconBtn", &MVNewPayVC::vedizeIconBtn)
      .property("GFVedizeIconBtn", &MVNewPayVC::GFVedizeIconBtn)
      .property("wxIconBtn", &MVNewPayVC::wxIconBtn)
      .property("GFWxIconBtn", &MVNewPayVC::GFWxIconBtn)
      .property("ptbIconBtn", &MVNewPayVC::ptbIconBtn)
      .property("djqIconBtn", &MVNewPayVC::djqIconBtn)
      .property("xinIconBtn", &MVNewPayVC::xinIconBtn)
      .property("scrollView", &MVNewPayVC::scrollView)
      .property("payBtn", &MVNewPayVC::payBtn)
      .property("couponsBtn", &MVNewPayVC::couponsBtn)
      .property("vedizeViewH", &MVNewPayVC::vedizeViewH)
      .property("GFVedizeViewH", &MVNewPayVC::GFVedizeViewH)
      .property("wxViewH", &MVNewPayVC::wxViewH)
      .property("GFWxViewH", &MVNewPayVC::GFWxViewH)
      .property("ptbViewH", &MVNewPayVC::ptbViewH)
      .property("djqViewH", &MVNewPayVC::djqViewH)
      .property("xinViewH", &MVNewPayVC::xinViewH)
      .property("infoLeft", &MVNewPayVC::infoLeft)
      .property("typeLeft", &MVNewPayVC::typeLeft)
      .method("doWXPay", [](MVNewPayVC& c) { c.doWXPay(); })
      .method("doVedize", [](MVNewPayVC& c) { c.doVedize(); })
      .method("doPtbPay", [](MVNewPayVC& c) { c.doPtbPay(); })
      .method("doDjqPay", [](MVNewPayVC& c) { c.doDjqPay(); })
      .method("doGFVedize", [](MVNewPayVC& c) { c.doGFVedize(); })
      .method("doGFWxPay", [](MVNewPayVC& c) { c.doGFWxPay(); })
      .method("doStarsPay", [](MVNewPayVC& c) { c.doStarsPay(); })
      .method("doPay:", [](MVNewPayVC& c) { c.doPay(); })
      .method("goToCoupons:", [](MVNewPayVC& c) { c.goToCoupons(); })
      .method("popAction", [](MVNewPayVC& c) { c.popAction(); });
}

namespace {

using os::Value;

// The reference follows the shared order, which the next opening overwrites; code that finishes
// later takes a copy first, as the pay methods do with placed.
MVCashierOrder& order() { return MVCashierOrder::current(); }

// The facade's way in (MVNewPayVCInterface).
class MVNewPayVCOpener : public MVNewPayVCInterface {
 public:
  void openWithRoleid(const std::string& roleid, const std::string& ServiceID,
                      const std::string& vedIzeMoney, const std::string& cpExtend,
                      const std::string& productName, const std::string& productDesc,
                      MVmsSDK::PaySuccessRelay success, MVmsSDK::PayFailedRelay faild) override {
    MVNewPayVC::loadToPayVCWithroleid(Value(roleid), Value(ServiceID), Value(vedIzeMoney),
                                      Value(cpExtend), Value(productName), Value(productDesc),
                                      std::move(success), std::move(faild));
  }
};

// Money the cashier takes: one or more ASCII digits. (NSString_URLEncode's
// isNumber also lets full stops through, which would open "6.00".)
bool isWholeYuan(const Value& money) {
  // "6" and "100" pass, while "6.00", "-6", an empty text and a number that is not held as text
  // are refused. A result of npos means that no character outside 0 to 9 was found.
  return money.isString() && !money.str().empty() &&
         money.str().find_first_not_of("0123456789") == std::string::npos;
}

std::string text(const Value& value) {
  return value.isString() ? value.str() : os::describe(value);
}

// The screen is wider than high, the system is 11 or later and the key
// window has a bottom safe area: the notched landscape phone.
bool notchedLandscape() {
  const os::ui::Rect screen = os::ui::Screen::mainScreen().bounds();
  if (screen.size.width <= screen.size.height) return false;
  return ROZWindowManager::hasBottomInset();
}

}  // namespace

MVNewPayVC::~MVNewPayVC() = default;

std::weak_ptr<MVNewPayVC> MVNewPayVC::weakSelf() {
  // Callbacks capture this instead of a strong pointer, so an outstanding request does not keep
  // the cashier alive. It needs a shared_ptr to own the controller already and so cannot be used
  // in the constructor.
  return std::static_pointer_cast<MVNewPayVC>(shared_from_this());
}

void MVNewPayVC::install() { MVNewPayVCInterface::install(std::make_shared<MVNewPayVCOpener>()); }

// --- opening -----------------------------------------------------------------------------

void MVNewPayVC::loadToPayVCWithroleid(const Value& roleid, const Value& ServiceID,
                                       const Value& vedIzeMoney, const Value& cpExtend,
                                       const Value& productName, const Value& productDesc,
                                       MVmsSDK::PaySuccessRelay success,
                                       MVmsSDK::PayFailedRelay faild) {
  auto& o = order();
  o.roleid = roleid;
  o.serviceID = ServiceID;
  o.money = vedIzeMoney;
  // Both prices start at the full amount, so they are filled before initUI applies the discount
  // and before a coupon is chosen.
  o.realMoney = vedIzeMoney;
  o.couponDeductedMoney = vedIzeMoney;
  // A new order has no coupon yet, also when the last cashier went away
  // without closing (popAction) and so kept its pick.
  o.couponId = Value();
  o.cpExtend = cpExtend;
  o.productName = productName;
  o.productDesc = productDesc;
  o.success = std::move(success);
  o.faild = std::move(faild);
  // The check comes before anything is hidden or presented, so a refused amount leaves the screen
  // as it was apart from the message.
  if (!isWholeYuan(vedIzeMoney)) {
    ROZMessage::showMessage(Value(kBadMoneyMessage));
    return;
  }
  ROZHelperBtnInterface::shared()->hide();

  os::ErrorPtr error;
  auto storyboard = os::ui::Storyboard::storyboardWithName(
      kStoryboardName, NSString_URLEncode::getSdkBundle(), &error);
  auto cashier =
      storyboard ? std::dynamic_pointer_cast<MVNewPayVC>(
                       storyboard->instantiateViewControllerWithIdentifier("MVNewPayVC", &error))
                 : nullptr;
  if (!cashier) {
    os::log("MVNewPayVC: no cashier scene: %@", error ? Value(error->description()) : Value());
    return;
  }
  // The cashier needs a navigation controller around it: pushPayPage pushes the web pay pages
  // there, and returnFromPayPage pops them again.
  auto nav = std::make_shared<MVBaseNav>(cashier);
  os::ui::extras(*nav).modalPresentationStyle = os::ui::ModalPresentationStyle::FullScreen;
  auto key = os::ui::Application::sharedInstance().keyWindow();
  auto root = key ? key->rootViewController() : nullptr;
  if (!root) {
    os::log("MVNewPayVC: no key window root controller to present from");
    return;
  }
  os::ui::presentViewController(*root, nav, true);
}

void MVNewPayVC::viewDidLoad() {
  MVBaseVC::viewDidLoad();
  const double margin = notchedLandscape() ? 30 : 15;
  if (auto c = infoLeft.lock()) c->setConstant(margin);
  if (auto c = typeLeft.lock()) c->setConstant(margin);
  SetBarTitleViewWithTitle("充值中心", UIImage_MVColor::sdkImageNamed("mer_pay_titleIcon"));
  // A factor of 1 means no discount. It must be set before initUI, which multiplies the price by
  // it, and holds until applyPayWays reads the reply's discount.
  discount = 1.0f;
  initUI();
  layoutRows();
  loadNewData();
}

// Applies the constraint constants to frames: the two margins become the x of their items, then
// the pay rows are stacked without gaps from the topmost one down. It has to run again after a
// height changes, as applyPayWays does. Rows of height 50, 0 and 50 starting at y 10 end up at 10,
// 60 and 60, so a collapsed row leaves no hole.
void MVNewPayVC::layoutRows() {
  for (const auto* margin : {&infoLeft, &typeLeft}) {
    auto c = margin->lock();
    auto item = c ? c->firstItem() : nullptr;
    if (!item) continue;
    os::ui::Rect frame = item->frame();
    frame.origin.x = c->constant();
    item->setFrame(frame);
  }
  std::vector<os::ui::ViewPtr> rows;
  for (const auto* height :
       {&vedizeViewH, &GFVedizeViewH, &wxViewH, &GFWxViewH, &ptbViewH, &djqViewH, &xinViewH}) {
    auto c = height->lock();
    if (auto row = c ? c->firstItem() : nullptr) rows.push_back(row);
  }
  if (rows.empty()) return;
  // The order on screen is taken from the present y, not from the outlet list above. The stable
  // sort keeps the list's order for equal values, which occur once a collapsed row shares its y
  // with the next one.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const os::ui::ViewPtr& a, const os::ui::ViewPtr& b) {
                     return a->frame().origin.y < b->frame().origin.y;
                   });
  double y = rows.front()->frame().origin.y;
  for (auto& row : rows) {
    os::ui::Rect frame = row->frame();
    frame.origin.y = y;
    row->setFrame(frame);
    y += frame.size.height;
  }
}

// --- pay ways ------------------------------------------------------------------------------

std::uint64_t MVNewPayVC::payStyleForCode(long code) {
  // Maps a code of the reply to a style. Codes without a case keep their number, so 4 becomes
  // style 4, and negative ones give kNone because the cast to an unsigned type would turn them
  // into huge values. The second-route codes share the style of the first route; isVedizeTwo and
  // isWxpayTwo remember the route.
  switch (code) {
    case 1:
      return kPlatformCurrency;
    case 3:
      return kWxH5;
    case kVedizeSecondRouteCode:
      return kVedizeApp;
    case kWxSecondRouteCode:
      return kOfficialWx;
    default:
      return code < 0 ? kNone : static_cast<std::uint64_t>(code);
  }
}

std::shared_ptr<os::ui::Button> MVNewPayVC::buttonForPayStyle(std::uint64_t style) const {
  switch (style) {
    case kWxH5:
      return wxIconBtn.lock();
    case kVedizeH5:
      return vedizeIconBtn.lock();
    case kPlatformCurrency:
      return ptbIconBtn.lock();
    case kVoucher:
      return djqIconBtn.lock();
    case kVedizeApp:
      return GFVedizeIconBtn.lock();
    case kOfficialWx:
      return GFWxIconBtn.lock();
    case kStarCoins:
      return xinIconBtn.lock();
    default:
      return nullptr;
  }
}

// This action and its siblings below select a way without sending anything; the request leaves
// when doPay reads payStyle.
void MVNewPayVC::doWXPay() {
  os::log("微信H5");
  setPayStyle(kWxH5);
}
void MVNewPayVC::doVedize() {
  os::log("支付宝H5");
  setPayStyle(kVedizeH5);
}
void MVNewPayVC::doPtbPay() {
  os::log("平台币");
  setPayStyle(kPlatformCurrency);
}
void MVNewPayVC::doDjqPay() {
  os::log("代金券支付");
  setPayStyle(kVoucher);
}
void MVNewPayVC::doGFVedize() {
  os::log("支付宝APP");
  setPayStyle(kVedizeApp);
}
void MVNewPayVC::doGFWxPay() {
  os::log("官方微信H5");
  setPayStyle(kOfficialWx);
}
void MVNewPayVC::doStarsPay() {
  os::log("星币支付");
  setPayStyle(kStarCoins);
}

void MVNewPayVC::setPayStyle(std::uint64_t style) {
  // The style is stored even when it has no button, so doPay then falls into its default branch
  // and sends nothing. The range test relies on the styles with a button between kWxH5 and
  // kOfficialWx being consecutive; kStarCoins is tested by itself.
  payStyle = style;
  if ((style >= kWxH5 && style <= kOfficialWx) || style == kStarCoins) {
    setPayViewWithPayStyle(style, buttonForPayStyle(style));
  }
}

void MVNewPayVC::setPayViewWithPayStyle(std::uint64_t style,
                                        const std::shared_ptr<os::ui::Button>& btn) {
  auto previous = selectedIconBtn.lock();
  // Tapping the selected way again changes nothing. For this reason chooseCoupon has to refresh
  // realMoneyL itself instead of going through this method.
  if (btn == previous) return;
  const auto& o = order();
  if (style == kPlatformCurrency) {
    setLabel(realMoneyL, platformCurrencyText(o.realMoney));
    setLabel(discountL, MVPayMoney::discountLabel(discount));
  } else if (style == kVoucher || style == kStarCoins) {
    // Vouchers and star coins are charged the coupon-deducted amount without the discount, the
    // same field goToDjqPay and goToXinPay send, so the discount label is blank here.
    setLabel(realMoneyL, os::format("%@元", o.couponDeductedMoney));
    setLabel(discountL, "");
  } else {
    setLabel(realMoneyL, os::format("%@元", o.realMoney));
    setLabel(discountL, MVPayMoney::discountLabel(discount));
  }
  if (btn) btn->setSelected(true);
  if (previous) previous->setSelected(false);
  selectedIconBtn = btn;
}

std::string MVNewPayVC::calculateMoney(const Value& money, const Value& money1,
                                       std::string_view way) {
  return MVPayMoney::calculateMoney(money, money1, way);
}

void MVNewPayVC::loadNewData() {
  // The progress view goes up before the request and both callbacks take it down, as does
  // popAction when the cashier closes in between.
  MVProgressHUD::showHUDAddedTo(view(), true);
  auto weak = weakSelf();
  NSObject_MVPayAPI::cashierPayWaysWithSuccess(
      *this,
      [weak](const Value& reply) {
        auto self = weak.lock();
        if (!self) return;
        MVProgressHUD::hideHUDForView(self->view(), true);
        self->applyPayWays(reply);
      },
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        MVProgressHUD::hideHUDForView(self->view(), true);
        // Without a list the rows stay as viewDidLoad laid them out, and kVedizeH5 is preselected
        // so that doPay still has a way to use.
        self->setPayStyle(kVedizeH5);
      });
}

// Takes over the pay-way reply in an order that matters: discount is read before initUI multiplies
// by it, row heights are collapsed before layoutRows stacks them, and initUI stores the discounted
// realMoney before setPayStyle puts it in the label. A reply whose code is not 1 changes none of
// this.
void MVNewPayVC::applyPayWays(const Value& reply) {
  if (reply["code"].intValue() != 1) {
    // The server's message, or the platform's text when it gave none.
    toast(MVBaseResponse::failureText(reply, "msg", NSObject_MVPayAPI::kServerError));
    return;
  }
  const Value data = reply["data"];
  // The codes of the rows; a row whose "z" is null or of another kind than
  // text or number is no way at all.
  std::vector<long> ways;
  bool anyKnown = false;
  for (const Value& way : data.isArray() ? data.items() : std::vector<Value>()) {
    const Value z = way["z"];
    if (!z.isString() && !z.isNumber()) continue;
    const long code = static_cast<long>(z.integerValue());
    const std::uint64_t style = payStyleForCode(code);
    anyKnown = anyKnown || (style >= kWxH5 && style <= kOfficialWx) || style == kStarCoins;
    ways.push_back(code);
  }
  // The first row kept above decides the preselection, so the order of the reply matters.
  firstSelected = ways.empty() ? kNone : payStyleForCode(ways.front());
  // The platform currency is shown without decimals, rounded by the format, so 12.6 reads 13; the
  // other two balances keep two decimals.
  setLabel(remainPtbL,
           os::format("（余额:%.f平台币）", static_cast<float>(reply["ttb"].doubleValue())));
  setLabel(remainDjqL,
           os::format("（余额:%.2f元）", static_cast<float>(reply["djq"].doubleValue())));
  setLabel(remainXinL,
           os::format("（余额:%.2f元）", static_cast<float>(reply["xingbi"].doubleValue())));
  discount = MVPayMoney::discountFromReply(reply["discount"]);

  std::set<long> offered;
  for (const long code : ways) {
    offered.insert(code);
    // A route flag changes when a code of its pair appears, and the last one wins: 5 followed by
    // kVedizeSecondRouteCode leaves isVedizeTwo true, the reverse leaves it false. Without either
    // code the flag keeps its value.
    if (code == 5 || code == kVedizeSecondRouteCode) isVedizeTwo = code == kVedizeSecondRouteCode;
    if (code == 6 || code == kWxSecondRouteCode) isWxpayTwo = code == kWxSecondRouteCode;
  }
  // A row stays when at least one of its codes was offered. With just 3 and 5 in the list, wxViewH
  // and GFVedizeViewH keep their heights and the other five become 0.
  const auto hideUnless = [&](const std::weak_ptr<os::ui::LayoutConstraint>& row,
                              std::initializer_list<long> codes) {
    for (long code : codes) {
      if (offered.count(code)) return;
    }
    if (auto c = row.lock()) c->setConstant(0);
  };
  hideUnless(wxViewH, {3});
  hideUnless(vedizeViewH, {2});
  hideUnless(ptbViewH, {1});
  hideUnless(djqViewH, {4});
  hideUnless(GFVedizeViewH, {5, kVedizeSecondRouteCode});
  hideUnless(GFWxViewH, {6, kWxSecondRouteCode});
  hideUnless(xinViewH, {10});
  layoutRows();
  initUI();
  setPayStyle(firstSelected);
  if (!anyKnown) {
    // Nothing to pay with: say so, and nothing to tap.
    os::log("MVNewPayVC: a pay-way list without a way this cashier has");
    toast(Value(NSObject_MVPayAPI::kServerError));
    setPayBtnEnabled(false);
  }
}

void MVNewPayVC::initUI() {
  auto& o = order();
  setLabel(productNameL, MVBaseResponse::labelText(o.productName));
  if (auto label = moneyL.lock()) {
    label->setAttributedText(os::text::AttributedString(
        os::format("%@元", o.money), {{os::text::kStrikethroughStyleAttributeName, 1}}));
  }
  // The product is worked out from money and not from the previous realMoney, so a second call
  // does not apply the discount twice. With 7 yuan and a factor of 0.88 the result is 6.16.
  o.realMoney =
      Value(calculateMoney(o.money, Value(MVPayMoney::discountFactorText(discount)), "*"));
  setLabel(realMoneyL, os::format("%@元", o.realMoney));
  setLabel(discountL, MVPayMoney::discountLabel(discount));
}

// --- coupons -------------------------------------------------------------------------------

void MVNewPayVC::goToCoupons() {
  os::ErrorPtr error;
  auto storyboard = os::ui::Storyboard::storyboardWithName(
      kStoryboardName, NSString_URLEncode::getSdkBundle(), &error);
  auto picker =
      storyboard ? std::dynamic_pointer_cast<MVCouponsVC>(
                       storyboard->instantiateViewControllerWithIdentifier("MVCouponsVC", &error))
                 : nullptr;
  if (!picker) {
    os::log("MVNewPayVC: no coupon picker scene: %@",
            error ? Value(error->description()) : Value());
    return;
  }
  // The picker is given the full price, and before it is presented, because its first appearance
  // sends the request with this amount.
  picker->money = text(order().money);
  auto weak = weakSelf();
  picker->couponsBlock = [weak](const std::shared_ptr<MVCouponsModel>& coupon) {
    if (auto self = weak.lock()) self->chooseCoupon(coupon);
  };
  auto& extras = os::ui::extras(*picker);
  extras.modalPresentationStyle = os::ui::ModalPresentationStyle::OverCurrentContext;
  extras.modalTransitionStyle = os::ui::ModalTransitionStyle::CrossDissolve;
  os::ui::presentViewController(*this, picker, true);
}

void MVNewPayVC::chooseCoupon(const std::shared_ptr<MVCouponsModel>& coupon) {
  if (!coupon) return;
  auto& o = order();
  // The prices are worked out before anything is stored, so a coupon with bad amounts leaves the
  // order, the button title and the labels untouched. pay_money is not passed into the price but
  // appears in the title, so it has to be a number too.
  const auto price = MVPayMoney::priceWithCoupon(o.money, coupon->coupon_money, discount);
  if (!price || os::foundation::DecimalNumber::decimalNumberWithValue(coupon->pay_money).isNaN()) {
    // Amounts that are no numbers: the coupon is ignored, the price stays.
    os::log("MVNewPayVC: coupon %@ ignored: its amounts are no numbers", coupon->cid);
    return;
  }
  o.couponId = coupon->cid;
  if (auto button = couponsBtn.lock()) {
    button->setTitle(os::displayFormat("满%@减%@", coupon->pay_money, coupon->coupon_money),
                     os::ui::kControlStateNormal);
  }
  o.couponDeductedMoney = Value(price->couponDeductedMoney);
  o.realMoney = Value(price->realMoney);
  // The same choice of amount as in setPayViewWithPayStyle; the two have to change together, or
  // the label would show another price than the one doPay sends.
  if (payStyle == kPlatformCurrency) {
    setLabel(realMoneyL, platformCurrencyText(o.realMoney));
  } else if (payStyle == kVoucher || payStyle == kStarCoins) {
    setLabel(realMoneyL, os::format("%@元", o.couponDeductedMoney));
  } else {
    setLabel(realMoneyL, os::format("%@元", o.realMoney));
  }
}

// --- paying --------------------------------------------------------------------------------

void MVNewPayVC::doPay() {
  switch (payStyle) {
    case kWxH5:
      goToPayWithType("wx", "微信支付");
      break;
    case kVedizeH5:
      goToPayWithType("zfb", "支付宝支付");
      break;
    case kPlatformCurrency:
      goToPtbPay();
      break;
    case kVoucher:
      goToDjqPay();
      break;
    case kVedizeApp:
      goToVedizeAppPay();
      break;
    case kOfficialWx:
      goToGFWxPay();
      break;
    case kStarCoins:
      goToXinPay();
      break;
    default:
      break;
  }
}

namespace {

// A pay page or wallet order that arrives after the cashier closed is not
// opened: the player left before paying, so the order ends as a cancelled
// payment with the panel's failure code, and the game hears it.
void reportAbandoned(const MVCashierOrder& placed, const char* what) {
  os::log("MVNewPayVC: %@ arrived after the cashier closed: reported as cancelled", Value(what));
  placed.reportFailure(Value(MVPayPlug::kCancelledMessage), Value(MVNewPayVC::kPanelFailureCode));
}

}  // namespace

std::shared_ptr<MVNewPayVC> MVNewPayVC::liveCashier(const std::weak_ptr<MVNewPayVC>& weak) {
  auto self = weak.lock();
  // A closed cashier may still exist while something holds it, so closed_ is tested besides the
  // weak pointer.
  return self && !self->closed_ ? self : nullptr;
}

// Orders an H5 pay page for the given type and opens it under the given title. The four callbacks
// cover, in this order, a page, a refusal, an order with nothing to pay and an unknown outcome.
void MVNewPayVC::goToPayWithType(const std::string& type, const std::string& title) {
  // Disabled before the request leaves, so a second tap during the wait does not place another
  // order.
  setPayBtnEnabled(false);
  const auto& o = order();
  const MVCashierOrder placed = o;
  auto weak = weakSelf();
  // One number goes into both the request and the later check, so the check asks about exactly
  // this payment.
  const Value orderNumber(NSString_URLEncode::getOrderNumber());
  NSObject_MVPayAPI::doH5PayWithMoney(
      *this, o.money, o.realMoney, o.couponId, orderNumber,
      Value(MVPayMoney::discountText(discount)), Value(type), o.roleid, o.serviceID, o.productName,
      o.productDesc, o.cpExtend,
      [weak, placed, title](std::shared_ptr<NotifyServer> result) {
        if (auto self = liveCashier(weak)) {
          self->pushPayPage(result, title, false);
        } else {
          reportAbandoned(placed, "an H5 pay page");
        }
      },
      // payBtn stays disabled after an H5 failure.
      [weak, placed](const Value& message) { orderPayFailed(weak, placed, message, false); },
      [weak, placed] { freePayment(weak, placed, false); },
      [weak, placed, orderNumber](const os::ErrorPtr&) {
        outcomeUnknown(weak, placed, MVOrderCheck::orderPaid(orderNumber));
      });
}

// Works like goToPayWithType, but the reply carries wallet data instead of a page, and isVedizeTwo
// picks the request path. A failure or a free order gives payBtn back here, which the H5 way does
// not do.
void MVNewPayVC::goToVedizeAppPay() {
  setPayBtnEnabled(false);
  const auto& o = order();
  const MVCashierOrder placed = o;
  auto weak = weakSelf();
  const Value orderNumber(NSString_URLEncode::getOrderNumber());
  NSObject_MVPayAPI::doVedizeAppPayWithMoney(
      *this, o.money, o.realMoney, o.couponId, orderNumber,
      Value(MVPayMoney::discountText(discount)), o.roleid, o.serviceID, o.productName,
      o.productDesc, o.cpExtend, isVedizeTwo ? "Vedizeappother/apppayios" : "Vedizeapp/apppayios",
      [weak, placed](std::shared_ptr<VedizeInfo> info) {
        if (!liveCashier(weak)) {
          // The wallet is not launched for a player who has left.
          reportAbandoned(placed, "a wallet order");
          return;
        }
        // The bridge is one shared object, so the order data and the pay way are set for this
        // payment before doPay starts it.
        auto& plug = MVPayPlug::sharedInstance();
        plug.setVedizeInfo(std::move(info));
        plug.setPayWay(MVPayPlug::kPayWayVedize);
        plug.doPay(walletResult(weak, placed));
      },
      [weak, placed](const Value& message) { orderPayFailed(weak, placed, message, true); },
      [weak, placed] { freePayment(weak, placed, true); },
      [weak, placed, orderNumber](const os::ErrorPtr&) {
        outcomeUnknown(weak, placed, MVOrderCheck::orderPaid(orderNumber));
      });
}

void MVNewPayVC::goToGFWxPay() {
  setPayBtnEnabled(false);
  const auto& o = order();
  const MVCashierOrder placed = o;
  auto weak = weakSelf();
  const Value orderNumber(NSString_URLEncode::getOrderNumber());
  NSObject_MVPayAPI::doWxPayWithMoney(
      *this, o.money, o.realMoney, o.couponId, orderNumber,
      Value(MVPayMoney::discountText(discount)), o.roleid, o.serviceID, o.productName,
      o.productDesc, o.cpExtend, isWxpayTwo ? "Wxh5other/h5pay" : "wxh5/h5pay",
      [weak, placed](std::shared_ptr<NotifyServer> result) {
        if (auto self = liveCashier(weak)) {
          self->pushPayPage(result, "微信支付", true);
        } else {
          reportAbandoned(placed, "an official WeChat pay page");
        }
      },
      [weak, placed](const Value& message) { orderPayFailed(weak, placed, message, true); },
      [weak, placed] { freePayment(weak, placed, true); },
      [weak, placed, orderNumber](const os::ErrorPtr&) {
        outcomeUnknown(weak, placed, MVOrderCheck::orderPaid(orderNumber));
      });
}

void MVNewPayVC::pushPayPage(const std::shared_ptr<NotifyServer>& result, const std::string& title,
                             bool official) {
  auto page = std::make_shared<MVWebPayVC>();
  page->url = result ? text(result->url) : std::string();
  page->isGFWXH5 = official;
  page->setTitle(title);
  auto weak = weakSelf();
  page->webViewCallBack = [weak](const std::shared_ptr<MVWebPayVC>& shown) {
    // The page can call back after the cashier has closed; then no poll may start and no panel may
    // appear.
    if (auto cashier = liveCashier(weak)) cashier->returnFromPayPage(shown);
  };
  if (auto nav = os::ui::navigationController(*this)) nav->pushViewController(page, true);
}

MVPayPlug::Block MVNewPayVC::walletResult(const std::weak_ptr<MVNewPayVC>& weak,
                                          const MVCashierOrder& placed) {
  // The bridge keeps the block and hands it every later result too: the
  // order is reported at most once from here.
  auto settled = std::make_shared<bool>(false);
  // settled is shared by all copies of the block, which a plain captured bool would not be. A
  // result shown in the panel sets it too, because the panel's buttons report that order and a
  // result arriving after the close must not report it again.
  return [weak, placed, settled](std::uint64_t, const Value& message, const os::ErrorPtr& error) {
    if (auto self = liveCashier(weak)) {
      // The panel shows it; its buttons report it.
      *settled = true;
      self->noticeView()->setState(error, message, message);
      self->showNoticeView();
      return;
    }
    if (*settled) {
      os::log("MVNewPayVC: a wallet result after the order was settled is ignored: %@", message);
      return;
    }
    *settled = true;
    if (error) {
      placed.reportFailure(message, Value(kPanelFailureCode));
    } else {
      placed.reportSuccess(message);
    }
  };
}

// The player reads the server's message, while the caller gets the fixed kCannotNotifyMessage and
// kCannotNotifyCode. The report does not depend on the cashier being open.
void MVNewPayVC::orderPayFailed(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                                const Value& message, bool enablePayBtn) {
  if (auto self = liveCashier(weak)) {
    if (enablePayBtn) self->setPayBtnEnabled(true);
    self->toast(message);
  }
  placed.reportFailure(Value(kCannotNotifyMessage), Value(kCannotNotifyCode));
}

void MVNewPayVC::freePayment(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                             bool enablePayBtn) {
  // An open cashier shows the paid panel and the report waits for its buttons; reporting here as
  // well would tell the game twice.
  if (auto self = liveCashier(weak)) {
    if (enablePayBtn) self->setPayBtnEnabled(true);
    self->payWithFree();
    return;
  }
  // Nothing to pay: the order counts as paid, as the panel would have said.
  placed.reportSuccess(Value(kPaidMessage));
}

// What the balance pays do with their reply: success reports and then
// closes the cashier; a failure is toasted, payBtn comes back and the caller
// hears the server's message and code. The report is made whether or not
// the cashier is still open; its views only while it is.
void MVNewPayVC::balancePaid(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                             const Value& message) {
  placed.reportSuccess(message);
  if (auto self = liveCashier(weak)) self->popAction();
}

void MVNewPayVC::balancePayFailed(const std::weak_ptr<MVNewPayVC>& weak,
                                  const MVCashierOrder& placed, const Value& message,
                                  const Value& code) {
  if (auto self = liveCashier(weak)) {
    self->toast(message);
    self->setPayBtnEnabled(true);
  }
  placed.reportFailure(message, code);
}

// Follows up a pay whose request did not tell its outcome, by polling the question given in check.
// ended runs before the outcome is handled, whichever way the poll ends, so the balance pays can
// settle their pay object first.
void MVNewPayVC::outcomeUnknown(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                                MVPayResultPoll::Question check, std::function<void()> ended) {
  // The check keeps itself to its end, the cashier open or not.
  auto running = MVPayResultPoll::start(
      std::move(check),
      [weak, placed, ended] {
        if (ended) ended();
        checkEnded(weak, placed, true);
      },
      [weak, placed, ended] {
        if (ended) ended();
        checkEnded(weak, placed, false);
      });
  running->detach();
  if (auto self = liveCashier(weak)) {
    // The pending panel; payBtn stays off: a second tap could pay again.
    self->check_ = running;
    // The panel appears after check_ is set, so a tap on it finds a check running and leavePanel
    // leaves the report to that check.
    self->showPending();
  }
}

void MVNewPayVC::checkEnded(const std::weak_ptr<MVNewPayVC>& weak, const MVCashierOrder& placed,
                            bool paid) {
  // With check_ set the cashier is still waiting on its panel, which is then updated. check_ is
  // cleared before the new state is shown, so leavePanel sees no running check and makes the
  // report. After popAction there is no panel to wait for, and the outcome goes to the placed
  // order directly.
  if (auto self = liveCashier(weak); self && self->check_) {
    // The panel shows what the check found; its buttons report it.
    self->check_ = nullptr;
    if (paid) {
      self->noticeView()->setState(nullptr, Value(kPaidMessage), Value(kPaidMessage));
    } else {
      self->noticeView()->setState(os::Error::make(kPendingDomain, 1), Value(kPendingStatus),
                                   Value(kCheckingText));
    }
    return;
  }
  if (paid) {
    placed.reportSuccess(Value(kPaidMessage));
    return;
  }
  ROZMessage::showMessage(Value(kCheckingText));
  placed.reportFailure(Value(kPendingStatus), Value(kPanelFailureCode));
}

// The balance pays: the balance is read just before the pay leaves (the
// check's "before", MVOrderCheck), then the pay is sent with the order as
// it was at the tap. Its answer settles the pay; an unknown outcome starts
// the check of this pay alone.
void MVNewPayVC::goToPtbPay() {
  // The amounts are converted at the tap, so a later change of the shared order cannot alter them.
  // Both are texts in platform currency, unlike the yuan amounts of the other pays.
  const MVCashierOrder tapped = order();
  const Value money(platformCurrencyAmount(tapped.money));
  const Value amount(platformCurrencyAmount(tapped.realMoney));
  const Value orderNumber(NSString_URLEncode::getOrderNumber());
  const Value discountText(MVPayMoney::discountText(discount));
  payFromBalance(MVOrderCheck::Balance::PlatformCurrency, amount,
                 [money, amount, orderNumber, discountText](const MVCashierOrder& placed, auto paid,
                                                            auto failed, auto unknown) {
                   // A plain Object is passed first where the page pays pass the cashier, since
                   // the send waits for the balance reading and the cashier may be gone by then.
                   NSObject_MVPayAPI::doPtbPayWithMoney(
                       os::Object(), money, amount, placed.couponId, orderNumber, discountText,
                       placed.roleid, placed.serviceID, placed.productName, placed.productDesc,
                       placed.cpExtend, std::move(paid), std::move(failed), std::move(unknown));
                 });
}

// Common path of the balance pays. send gets the placed order and three callbacks for paid, failed
// and unknown, which share the pay object through their captures. A definite answer settles pay at
// once; an unknown one hands the settling to outcomeUnknown, so pay stays unsettled while its
// check is still asking.
template <typename Send>
void MVNewPayVC::payFromBalance(MVOrderCheck::Balance balance, const Value& amount, Send send) {
  setPayBtnEnabled(false);
  const MVCashierOrder placed = order();
  auto weak = weakSelf();
  auto pay = MVOrderCheck::balancePay(balance, amount);
  pay->readBeforeThenSend([send, weak, placed, pay] {
    send(
        placed,
        [weak, placed, pay](const auto& result) {
          pay->settle();
          balancePaid(weak, placed, result ? result->mesage : Value());
        },
        [weak, placed, pay](const Value& message, const Value& code) {
          pay->settle();
          balancePayFailed(weak, placed, message, code);
        },
        [weak, placed, pay](const os::ErrorPtr&) {
          outcomeUnknown(weak, placed, pay->paid(), [pay] { pay->settle(); });
        });
  });
}

namespace {

// The voucher and star-coin pays send the order's own fields through the
// request given (NSObject_MVPayAPI's).
template <typename Request>
auto orderFieldsThrough(Request request) {
  // Binds a request function to the field order the two pays share. The price sent is
  // couponDeductedMoney, and neither an order number nor a discount text goes along.
  return [request](const MVCashierOrder& placed, auto paid, auto failed, auto unknown) {
    request(os::Object(), placed.money, placed.couponDeductedMoney, placed.couponId, placed.roleid,
            placed.serviceID, placed.productName, placed.productDesc, placed.cpExtend,
            std::move(paid), std::move(failed), std::move(unknown));
  };
}

}  // namespace

void MVNewPayVC::goToDjqPay() {
  payFromBalance(MVOrderCheck::Balance::Vouchers, order().couponDeductedMoney,
                 orderFieldsThrough(&NSObject_MVPayAPI::doDjqPayWithMoney));
}

void MVNewPayVC::goToXinPay() {
  payFromBalance(MVOrderCheck::Balance::StarCoins, order().couponDeductedMoney,
                 orderFieldsThrough(&NSObject_MVPayAPI::doStarsPayWithMoney));
}

void MVNewPayVC::returnFromPayPage(const std::shared_ptr<MVWebPayVC>&) {
  // Leaving the page says nothing about whether the player paid. The pending panel comes first,
  // and loadTimer then asks for the outcome and replaces the panel's state when the poll ends.
  setPayBtnEnabled(true);
  if (auto nav = os::ui::navigationController(*this)) nav->popViewControllerAnimated(true);
  showPending();
  loadTimer();
}

void MVNewPayVC::showPending() {
  // The pending state carries an error, so leaving the panel during a poll reports a failure;
  // during a check leavePanel makes no report.
  noticeView()->setState(os::Error::make(kPendingDomain, 1), Value(kPendingStatus),
                         Value(kPendingText));
  showNoticeView();
}

// --- result panel and poll -------------------------------------------------------------------

const std::shared_ptr<os::ui::View>& MVNewPayVC::coverView() {
  if (!coverView_) {
    coverView_ = std::make_shared<os::ui::View>(view()->frame());
    coverView_->setBackgroundColor(os::ui::Color::colorWithWhite(0, 0.2));
  }
  return coverView_;
}

const std::shared_ptr<MVPayNoticeView>& MVNewPayVC::noticeView() {
  if (!noticeView_) {
    noticeView_ = MVPayNoticeView::ViewFromXib();
    if (!noticeView_) {
      // Without its nib the panel is a bare box, still able to report.
      noticeView_ = std::make_shared<MVPayNoticeView>(os::ui::Rect(0, 0, 280, 160));
    }
    // The panel is centred once, when it is made: bounds of 800 by 400 give the point 400, 200.
    const os::ui::Rect bounds = view()->bounds();
    noticeView_->setCenter(os::ui::Point{bounds.size.width * 0.5, bounds.size.height * 0.5});
    auto weak = weakSelf();
    // The cashier owns the panel and the panel owns this block, so a strong capture would keep
    // both alive for good.
    noticeView_->goToGameBlock = [weak](const os::ErrorPtr& error, const Value& status) {
      if (auto self = weak.lock()) self->leavePanel(error, status);
    };
    noticeView_->goToApplyBlock = [weak](const os::ErrorPtr& error, const Value& status) {
      auto self = weak.lock();
      if (!self) return;
      self->leavePanel(error, status);
      MVCouponsVC::openGameBox();
    };
  }
  return noticeView_;
}

void MVNewPayVC::leavePanel(const os::ErrorPtr& error, const Value& status) {
  // Read before popAction, which clears check_; afterwards a running check could no longer be told
  // from none, and the order would be reported here and again when the check ends.
  const bool checking = check_ != nullptr;
  // The cover lies in the top window and not in the cashier's view, so it has to be taken away
  // separately from the cashier.
  coverView()->removeFromSuperview();
  popAction();
  if (checking) return;  // the check tells the order when it ends
  // popAction clears the prices and the coupon id but keeps the blocks and money, so the order can
  // still report here.
  if (error) {
    order().reportFailure(status, Value(kPanelFailureCode));
  } else {
    order().reportSuccess(status);
  }
}

void MVNewPayVC::showNoticeView() {
  coverView()->addSubview(noticeView());
  auto top = ROZWindowManager::topWindow();
  if (!top) {
    os::log("MVNewPayVC: no top window for the result panel");
    return;
  }
  top->addSubview(coverView());
}

void MVNewPayVC::payWithFree() {
  noticeView()->setState(nullptr, Value(kPaidMessage), Value(kPaidMessage));
  showNoticeView();
}

void MVNewPayVC::loadTimer() {
  // A poll already running is cancelled first, so two polls do not compete for the panel.
  pause();
  auto weak = weakSelf();
  poll_ = MVPayResultPoll::start(
      MVPayResultPoll::playerPaid(),
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->noticeView()->setState(nullptr, Value(kPaidMessage), Value(kPaidMessage));
        self->poll_ = nullptr;
      },
      // Unheard: the panel shows that the payment did not arrive; its
      // buttons report the failure, as they did while it was pending.
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->noticeView()->setState(os::Error::make(kPendingDomain, 1), Value(kPendingStatus),
                                     Value(kNotPaidText));
        self->poll_ = nullptr;
      });
}

void MVNewPayVC::pause() {
  if (!poll_) return;
  poll_->cancel();
  poll_ = nullptr;
}

os::dispatch::TimerSourcePtr MVNewPayVC::timer() const {
  if (poll_) return poll_->timer();
  return check_ ? check_->timer() : nullptr;
}

int MVNewPayVC::pollRequestsLeft() const {
  if (poll_) return poll_->requestsLeft();
  return check_ ? check_->requestsLeft() : 0;
}

// --- closing -------------------------------------------------------------------------------

void MVNewPayVC::popAction() {
  // Set first, so that a pay callback arriving from here on finds no live cashier. The prices can
  // be cleared below because requests under way carry their own copy of the order. The base
  // class's popAction comes last, after the cashier's own state is settled.
  closed_ = true;
  hiddenLeftBtn();
  MVProgressHUD::hideHUDForView(view(), true);
  // Gives back the helper button hidden at opening, unless isHideSuspend is set.
  if (!ShareVale::sharedInstance().isHideSuspend) ROZHelperBtnInterface::shared()->show();
  order().clearPrices();
  pause();
  check_ = nullptr;  // a running check goes on and reports to its order
  MVBaseVC::popAction();
}

// --- helpers -------------------------------------------------------------------------------

void MVNewPayVC::setLabel(const std::weak_ptr<os::ui::Label>& label, const std::string& value) {
  if (auto l = label.lock()) l->setText(value);
}

void MVNewPayVC::setPayBtnEnabled(bool enabled) {
  if (auto button = payBtn.lock()) button->setEnabled(enabled);
}

std::string MVNewPayVC::platformCurrencyAmount(const Value& yuan) {
  // An amount that cannot be converted reads "0", since value_or supplies the zero.
  return os::format("%d", static_cast<long long>(MVPayMoney::platformCurrency(yuan).value_or(0)));
}

std::string MVNewPayVC::platformCurrencyText(const Value& yuan) {
  return platformCurrencyAmount(yuan) + "平台币";
}

void MVNewPayVC::toast(const Value& message) { ROZMessage::showMessage(message, view()); }
