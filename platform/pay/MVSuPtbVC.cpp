/*
 * Fills the top-up page once, keeps one amount and one pay channel chosen, and runs the payment.
 * The chosen amount is either the button held weakly in priceBtn or, when that is empty, the text
 * of priceF; doPay reads them afresh and then branches on nowBtn. Both channels answer through
 * blocks that hold the page weakly, hide the progress view first and end in a toast, a pushed web
 * page or paySuccess. paySuccess queues doCheckPtb, which asks the server for the balance, shows
 * it and passes it to the presenter's block.
 */
#include "platform/pay/MVSuPtbVC.h"

#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "platform/pay/MVPayPlug.h"
#include "platform/pay/MVWebPayVC.h"
#include "platform/pay/NSObject+MVPayAPI.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIImageView+MVExtension.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/hud/MVProgressHUD.h"

namespace {

// Yields null when the action came without arguments. Both handlers accept null:
// doSelectedPriceBtn still clears the typed amount and then stops, payTypeBtnClick stops at once.
std::shared_ptr<os::ui::Button> senderButton(const os::runtime::Arguments& args) {
  return args.empty() ? nullptr : args[0].objectAs<os::ui::Button>();
}

}  // namespace

OS_RUNTIME_REGISTER(MVSuPtbVC) {
  // The strings are the names by which the runtime finds these members, so a C++ member can be
  // renamed freely, but a changed string breaks whoever looks the member up by its name.
  os::runtime::ClassBuilder<MVSuPtbVC>("MVSuPtbVC", "UIViewController")
      .property("iconView", &MVSuPtbVC::iconView)
      .property("nameL", &MVSuPtbVC::nameL)
      .property("ptbL", &MVSuPtbVC::ptbL)
      .property("nowBtn", &MVSuPtbVC::nowBtn)
      .property("vedizeBtn", &MVSuPtbVC::vedizeBtn)
      .property("vedizeIcon", &MVSuPtbVC::vedizeIcon)
      .property("wxIcon", &MVSuPtbVC::wxIcon)
      .property("zidView", &MVSuPtbVC::zidView)
      .property("wxView", &MVSuPtbVC::wxView)
      .property("moneyView", &MVSuPtbVC::moneyView)
      .property("priceView", &MVSuPtbVC::priceView)
      .property("priceBtn", &MVSuPtbVC::priceBtn)
      .property("priceF", &MVSuPtbVC::priceF)
      .property("dataDic", &MVSuPtbVC::dataDic, "NSDictionary")
      .property("money", &MVSuPtbVC::money)
      .method("doSelectedPriceBtn:",
              [](MVSuPtbVC& c, const os::runtime::Arguments& args) {
                c.doSelectedPriceBtn(senderButton(args));
              })
      .method("payTypeBtnClick:",
              [](MVSuPtbVC& c, const os::runtime::Arguments& args) {
                c.payTypeBtnClick(senderButton(args));
              })
      .method("doPay", [](MVSuPtbVC& c) { c.doPay(); })
      .method("paySuccess", [](MVSuPtbVC& c) { c.paySuccess(); });
}

namespace {

const os::ui::Color& selectedBorder() {
  static const os::ui::Color color = UIColor_XTExtention::colorWithHexString("#6137E7");
  return color;
}

// The divisors must stay floating point: 220 / 255.0 is about 0.863, while the integer division
// 220 / 255 would give 0 and turn the grey border black.
const os::ui::Color& normalBorder() {
  static const os::ui::Color color =
      os::ui::Color::colorWithRed(220 / 255.0, 220 / 255.0, 220 / 255.0);
  return color;
}

void setBorder(const std::shared_ptr<os::ui::Button>& button, const os::ui::Color& color) {
  if (button) button->layer()->setBorderColor(color);
}

}  // namespace

// Needs a page already owned by a shared_ptr, so it cannot be used from a constructor. Blocks lock
// the result when they run and give up if the page has gone.
std::weak_ptr<MVSuPtbVC> MVSuPtbVC::weakSelf() {
  return std::static_pointer_cast<MVSuPtbVC>(shared_from_this());
}

void MVSuPtbVC::viewDidLoad() { ViewController::viewDidLoad(); }

// The page appears again when the WeChat page above it is popped. Without the flag that second
// call would run _initUI again and throw the player's amount and channel back to the defaults.
void MVSuPtbVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (isFilled) return;
  isFilled = true;
  _initUI();
}

// Layout can run many times in a page's life; the flag keeps the shadows to the first pass, so
// they are not applied again and again.
void MVSuPtbVC::viewWillLayoutSubviews() {
  ViewController::viewWillLayoutSubviews();
  if (isLayout) return;
  for (const auto& weak : {moneyView, zidView, wxView}) {
    if (auto v = weak.lock()) setShadowWithCornerRadius(*v, 5, 5, os::ui::Size{0, 0});
  }
  isLayout = true;
}

void MVSuPtbVC::_initUI() {
  os::ui::navigationItem(*this)->setTitle("平台币充值");
  auto prices = priceView.lock();
  // Visits tags 10 to 15, the same six positions as pricesArr below. Only tag 10 gets the selected
  // border, which must agree with money and priceBtn as set further down. Without a priceView each
  // button is null and setBorder does nothing.
  for (long tag = kFirstPriceTag; tag < kFirstPriceTag + 6; ++tag) {
    auto button =
        prices ? std::dynamic_pointer_cast<os::ui::Button>(prices->viewWithTag(tag)) : nullptr;
    setBorder(button, tag == kFirstPriceTag ? selectedBorder() : normalBorder());
  }
  if (auto icon = iconView.lock()) {
    const os::Value avatar = dataDic["avatar"];
    setGameIconWithUrlStr(icon, avatar.isString() ? avatar.str() : "", "mv_noPic.png");
  }
  if (auto label = nameL.lock()) {
    // A session without a name shows none (not "(null)").
    const os::Value name = ShareVale::sharedInstance().userName();
    label->setText(MVBaseResponse::labelText(name));
  }
  if (auto label = ptbL.lock()) label->setText(MVBaseResponse::labelText(dataDic["money"]));
  if (auto field = priceF.lock()) {
    // The cast goes down to MVSuPtbVC first because TextFieldDelegate is a separate base class: a
    // static cast cannot cross directly from the controller base to it.
    field->setDelegate(std::static_pointer_cast<os::ui::TextFieldDelegate>(
        std::static_pointer_cast<MVSuPtbVC>(shared_from_this())));
  }
  nowBtn = vedizeBtn;
  // The order is tied to the button tags: entry i belongs to the button tagged kFirstPriceTag + i.
  // Adding or moving an amount means changing the tags and the loop above with it.
  pricesArr = {"10", "30", "50", "100", "500", "1000"};
  money = "10";
  priceBtn = prices ? std::dynamic_pointer_cast<os::ui::Button>(prices->viewWithTag(kFirstPriceTag))
                    : nullptr;
  // No payment has happened here. The call only fetches the current balance, which replaces the
  // figure from dataDic once the reply arrives.
  paySuccess();
}

void MVSuPtbVC::doSelectedPriceBtn(const std::shared_ptr<os::ui::Button>& button) {
  // The typed amount is dropped before the button is looked at, so it also goes when the tapped
  // button is already the chosen one. That keeps a typed amount and a chosen button from standing
  // side by side.
  if (auto field = priceF.lock()) {
    if (field->isFirstResponder()) field->resignFirstResponder();
    if (!field->text().empty()) field->setText("");
  }
  if (!button || button == priceBtn.lock()) return;
  setBorder(button, selectedBorder());
  setBorder(priceBtn.lock(), normalBorder());
  priceBtn = button;
  // Turns the tag into a position: tag 13 gives index 3, so money becomes "100". A tag outside 10
  // to 15 leaves money as it was.
  const long index = button->tag() - kFirstPriceTag;
  if (index >= 0 && index < static_cast<long>(pricesArr.size())) {
    money = pricesArr[static_cast<std::size_t>(index)];
  }
}

// Emptying priceBtn is what switches doPay over to the typed amount. It also lets the same button
// be chosen again later, since doSelectedPriceBtn ignores a tap only on the button still held
// there.
void MVSuPtbVC::textFieldDidBeginEditing(os::ui::TextField&) {
  setBorder(priceBtn.lock(), normalBorder());
  priceBtn.reset();
}

bool MVSuPtbVC::textFieldShouldReturn(os::ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

// A touch on the page puts the keyboard away. viewIfLoaded keeps the touch from creating a view
// just for that.
void MVSuPtbVC::touchesBegan(const os::ui::TouchSet&, const os::ui::Event*) {
  if (auto v = viewIfLoaded()) v->endEditing(true);
}

void MVSuPtbVC::payTypeBtnClick(const std::shared_ptr<os::ui::Button>& button) {
  auto now = nowBtn.lock();
  // A tap on the current channel changes nothing, so one channel stays chosen and cannot be
  // switched off by a second tap.
  if (!button || button == now) return;
  button->setSelected(true);
  if (now) now->setSelected(false);
  const bool vedize = button == vedizeBtn.lock();
  const auto selected = UIImage_MVColor::sdkImageNamed("mer_pay_btnSelectedBg.png");
  const auto normal = UIImage_MVColor::sdkImageNamed("mer_pay_btnNormalBg.png");
  if (auto icon = vedizeIcon.lock()) icon->setImage(vedize ? selected : normal);
  if (auto icon = wxIcon.lock()) icon->setImage(vedize ? normal : selected);
  // Moved last, because the lines above still need the previous button to deselect it. doPay later
  // decides the channel by comparing this button with vedizeBtn.
  nowBtn = button;
}

void MVSuPtbVC::doPay() {
  view()->endEditing(true);
  // A held button wins over the text field. Tag 14 gives index 4, so "500" is sent.
  if (auto button = priceBtn.lock()) {
    const long index = button->tag() - kFirstPriceTag;
    if (index >= 0 && index < static_cast<long>(pricesArr.size())) {
      money = pricesArr[static_cast<std::size_t>(index)];
    }
  } else {
    auto field = priceF.lock();
    const std::string typed = field ? field->text() : "";
    // Digits only (NSString_URLEncode's isNumber also lets full stops in).
    if (typed.empty() || typed.find_first_not_of("0123456789") != std::string::npos) {
      toast(os::Value(kBadAmountMessage));
      return;
    }
    money = os::format("%.1f", os::Value(typed));
  }
  // Shown only after the amount is accepted, so the early return above leaves no progress view
  // behind. Each of the four result blocks below has to hide it.
  MVProgressHUD::showHUDAddedTo(view(), true);
  auto weak = weakSelf();
  if (nowBtn.lock() == vedizeBtn.lock()) {
    NSObject_MVPayAPI::doBuyPtbByVedizeWithMoney(
        *this, os::Value(money),
        [weak](std::shared_ptr<VedizeInfo> info) {
          auto self = weak.lock();
          if (!self) return;
          MVProgressHUD::hideHUDForView(self->view(), true);
          auto& plug = MVPayPlug::sharedInstance();
          plug.setPayWay(MVPayPlug::kPayWayVedize);
          plug.setVedizeInfo(std::move(info));
          // Captures the weak pointer again instead of self, so the page is not kept alive while
          // the player is away in the payment application.
          plug.doPay([weak](std::uint64_t, const os::Value& message, const os::ErrorPtr&) {
            auto page = weak.lock();
            if (!page) return;
            page->toast(message);
            // The balance is asked for again only when the message is exactly kPaidMessage; other
            // outcomes are just toasted.
            if (message.isString() && message.str() == kPaidMessage) page->paySuccess();
          });
        },
        [weak](const os::Value& message) {
          auto self = weak.lock();
          if (!self) return;
          MVProgressHUD::hideHUDForView(self->view(), true);
          self->toast(message);
        });
    return;
  }
  NSObject_MVPayAPI::doBuyPtbByWxWithMoney(
      *this, os::Value(money),
      [weak](std::shared_ptr<NotifyServer> result) {
        auto self = weak.lock();
        if (!self) return;
        MVProgressHUD::hideHUDForView(self->view(), true);
        auto page = std::make_shared<MVWebPayVC>();
        // The address and the flag must be set before the push, because the page reads both as
        // soon as its view loads.
        page->url = result && result->url.isString()
                        ? result->url.str()
                        : os::describe(result ? result->url : os::Value());
        page->isGFWXH5 = true;
        page->setTitle("微信支付");
        // The web page arrives as an argument and is not captured. Capturing it would make the
        // page own a block that owns the page, and it would never be destroyed.
        page->webViewCallBack = [weak](const std::shared_ptr<MVWebPayVC>& shown) {
          auto owner = weak.lock();
          if (!owner) return;
          if (auto nav = os::ui::navigationController(*shown)) nav->popViewControllerAnimated(true);
          owner->paySuccess();
        };
        if (auto nav = os::ui::navigationController(*self)) nav->pushViewController(page, true);
      },
      [weak](const os::Value& message) {
        auto self = weak.lock();
        if (!self) return;
        MVProgressHUD::hideHUDForView(self->view(), true);
        self->toast(message);
      });
}

// Goes through the main queue, so the request starts after the current call has finished, and only
// if the page still exists by then.
void MVSuPtbVC::paySuccess() {
  auto weak = weakSelf();
  os::dispatch::mainQueue()->async([weak] {
    if (auto self = weak.lock()) self->doCheckPtb();
  });
}

void MVSuPtbVC::doCheckPtb() {
  auto& store = ShareVale::sharedInstance();
  auto weak = weakSelf();
  NetWorkManager::sharedInstance().PostCouponURL(
      "Ttbpay/getTTB",
      os::Value::dict({{"z", store.appID().isNil() ? os::Value("") : store.appID()},
                       {"b", store.userName().isNil() ? os::Value("") : store.userName()}}),
      [weak](const os::Value& reply) {
        auto self = weak.lock();
        // A reply whose "z" is not 1 leaves the old balance in place without a message, as does a
        // failed request below.
        if (!self || reply["z"].intValue() != 1) return;
        const os::Value balance = reply["b"];
        if (auto label = self->ptbL.lock()) label->setText(MVBaseResponse::labelText(balance));
        // The block gets the raw value from the reply, not the label's text, and runs after this
        // page has updated its own label.
        if (auto block = self->doRefreshBlock) block(balance);
      },
      [](const os::ErrorPtr&) {});
}

void MVSuPtbVC::toast(const os::Value& message) { ROZMessage::showMessage(message, view()); }
