/*
 * Runs the Mine page: it requests the profile, keeps the reply in dic_ and fills the outlets from
 * it, and its buttons lead to other pages or to forms laid over a dark cover. Failures end in
 * loadEnded, which leaves dic_ alone. The forms are created on first use, kept for reuse, and
 * report success through blocks that update isBang_ or isRz_ and the labels without a new request.
 * Those two flags then decide which form opens next. Leaving the account is handed to logoutBlock,
 * which the tab bar sets.
 */
#include "platform/usercenter/MVSuUserVC.h"

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/device/Pasteboard.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/runtime/ClassBuilder.h"
#include "os/text/Font.h"
#include "os/ui/AlertController.h"
#include "os/ui/Application.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Presentation.h"
#include "os/ui/Storyboard.h"
#include "os/ui/SystemVersion.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/account/MVLoginFormSupport.h"
#include "platform/account/MVLoginRzView.h"
#include "platform/account/MVLoginWebView.h"
#include "platform/image/UIImageView+MVWebImage.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/NetWorkManager.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVGameBox.h"
#include "platform/ui/MVListLoadFailedView.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/UIButton+MVImageTitleSpacing.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/usercenter/MVChatbotPage.h"
#include "platform/usercenter/MVSuBangView.h"
#include "platform/usercenter/MVSuForgetView.h"
#include "platform/usercenter/MVSuJieView.h"
#include "platform/usercenter/MVSuTabBarVC.h"
#include "platform/usercenter/MVUserCentrePages.h"
#include "platform/usercenter/MVValueText.h"

// Makes outlets and actions reachable by their string names. The strings are looked up at run
// time, so a renamed member needs its string and the scene kept in step; the C++ compiler does not
// check them.
OS_RUNTIME_REGISTER(MVSuUserVC) {
  using C = MVSuUserVC;
  // Adapts a member function that takes the sender. With no argument, or one that does not yield a
  // Button, the action is skipped.
  auto button = [](void (C::*action)(os::ui::Button&)) {
    return [action](C& c, const os::runtime::Arguments& args) {
      auto sender = args.empty() ? nullptr : args[0].objectAs<os::ui::Button>();
      if (sender) (c.*action)(*sender);
    };
  };
  os::runtime::ClassBuilder<C>("MVSuUserVC", "UIViewController")
      .property("scrollView", &C::scrollView)
      .property("onePic", &C::onePic)
      .property("twoPic", &C::twoPic)
      .property("userView", &C::userView)
      .property("iconView", &C::iconView)
      .property("nickL", &C::nickL)
      .property("nameL", &C::nameL)
      .property("ptbL", &C::ptbL)
      .property("djqL", &C::djqL)
      .property("xinL", &C::xinL)
      .property("couponView", &C::couponView)
      .property("btnsView", &C::btnsView)
      .property("infoView", &C::infoView)
      .property("setView", &C::setView)
      .property("couponMoneyL", &C::couponMoneyL)
      .property("couponNumL", &C::couponNumL)
      .property("msgNumL", &C::msgNumL)
      .property("mobileTitleL", &C::mobileTitleL)
      .property("mobileL", &C::mobileL)
      .property("rzL", &C::rzL)
      .property("suspendStatusBtn", &C::suspendStatusBtn)
      .property("autoLoginBtn", &C::autoLoginBtn)
      .property("vipPic", &C::vipPic)
      .property("payPic", &C::payPic)
      .property("payPicLeft", &C::payPicLeft)
      .property("versionL", &C::versionL)
      .method("goBack", [](C& c) { c.goBack(); })
      .method("doLogout", [](C& c) { c.doLogout(); })
      .method("doCopy", [](C& c) { c.doCopy(); })
      .method("doAutoLoginBtnClick:", button(&C::doAutoLoginBtnClick))
      .method("doShowOrHideSuspenBtn:", button(&C::doShowOrHideSuspenBtn))
      .method("goToCouponVc", [](C& c) { c.goToCouponVc(); })
      .method("goToPtbVc", [](C& c) { c.goToPtbVc(); })
      .method("goToBillVc", [](C& c) { c.goToBillVc(); })
      .method("goToStarsVc", [](C& c) { c.goToStarsVc(); })
      .method("goToSubNameVC", [](C& c) { c.goToSubNameVC(); })
      .method("showBangView", [](C& c) { c.showBangView(); })
      .method("goToRz", [](C& c) { c.goToRz(); })
      .method("showForgetView", [](C& c) { c.showForgetView(); });
}

namespace {

const char* const kGrey = "#999999";

// Callers must name T, as in with<os::ui::Label>(...): a lambda is not a std::function, so the
// type cannot be deduced from it. An outlet that is gone is skipped.
template <class T>
void with(const std::weak_ptr<T>& outlet, const std::function<void(T&)>& apply) {
  if (auto view = outlet.lock()) apply(*view);
}

void setText(const std::weak_ptr<os::ui::Label>& label, const std::string& text) {
  if (auto l = label.lock()) l->setText(text);
}

os::graphics::Color darkGrey() { return os::graphics::Color::darkGrayColor(); }

using mvuc::orEmpty;
using mvuc::textOf;

// Tells a usable picture address from an absent value, an explicit null and an empty text, so
// setUpUI can hide the picture for all three.
bool isNonEmptyText(const os::Value& value) {
  return !value.isNil() && !value.isNull() && !os::describe(value).empty();
}

}  // namespace

// --- loading and appearing -----------------------------------------------------------------

void MVSuUserVC::viewDidLoad() {
  ViewController::viewDidLoad();
  if (auto scroll = scrollView.lock()) {
    // The adjustment behaviour exists from iOS 11; the automaticallyAdjustsScrollViewInsets switch
    // below is the older way to the same end. Both keep the system from shifting the content down
    // under the bars.
    if (os::ui::systemVersionAtLeast("11.0")) {
      scroll->setContentInsetAdjustmentBehavior(
          os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    }
  }
  os::ui::extras(*this).automaticallyAdjustsScrollViewInsets = false;
  setText(versionL, kMVPlatformVersion);
  if (auto pic = onePic.lock()) {
    pic->setImage(
        UIImage_MVColor::imageWithColor(UIColor_XTExtention::colorWithHexString("#6036E7")));
  }
  if (auto button = autoLoginBtn.lock()) {
    // The store holds the negative and the button shows the positive: isNotAutoLogin false gives a
    // selected button.
    button->setSelected(!ShareVale::sharedInstance().isNotAutoLogin());
  }
  if (auto pic = payPic.lock()) {
    // The picture's recogniser holds the closure, so a strong capture would tie the page to its
    // own subview.
    std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
    // Image views ignore touches by default, so the tap below would not arrive without this.
    pic->setUserInteractionEnabled(true);
    pic->addGestureRecognizer(
        std::make_shared<os::ui::TapGestureRecognizer>([weak](os::ui::GestureRecognizer&) {
          if (auto self = weak.lock()) self->goToWebVc();
        }));
  }
  loadData();
}

void MVSuUserVC::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (auto nav = os::ui::navigationController(*this)) nav->setNavigationBarHidden(true, animated);
  // The first appearance follows viewDidLoad, which has already sent the request, so it just sets
  // the flag. Later appearances, such as the return from a pushed page, load again to refresh
  // balances and badges.
  if (!isFirst_) {
    isFirst_ = true;
    return;
  }
  loadData();
}

void MVSuUserVC::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  // Gives the bar back to the page that comes next in the same navigation controller, since
  // viewWillAppear hid it for this page.
  if (auto nav = os::ui::navigationController(*this)) nav->setNavigationBarHidden(false, animated);
}

void MVSuUserVC::viewDidLayoutSubviews() {
  ViewController::viewDidLayoutSubviews();
  // Layout can run many times. Without this guard each pass would add another target to the
  // shortcuts, and one tap would then open a page several times.
  if (isLayout_) return;
  if (auto user = userView.lock()) setShadowWithCornerRadius(*user, 10, 3, os::ui::Size{0, 2});
  for (const auto& panel : {couponView, btnsView, infoView, setView}) {
    if (auto view = panel.lock()) setShadowWithRadius(*view, 10);
  }
  if (auto buttons = btnsView.lock()) {
    std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
    // The tags are the link to goToOtherVC, which switches on the same numbers. A tag with no
    // button in the scene is passed over.
    for (long tag = 10; tag <= 13; ++tag) {
      auto shortcut = std::dynamic_pointer_cast<os::ui::Button>(buttons->viewWithTag(tag));
      if (!shortcut) continue;
      shortcut->addTarget(
          this,
          [weak](os::ui::Control& sender, const os::ui::Event*) {
            if (auto self = weak.lock()) self->goToOtherVC(sender.tag());
          },
          os::ui::kControlEventTouchUpInside);
      layoutButtonWithEdgeInsetsStyle(*shortcut, MVButtonEdgeInsetsStyleTop, 4);
    }
  }
  isLayout_ = true;
}

// Called from viewDidLoad and from later appearances, so two requests can overlap; whichever good
// reply comes last fills the page.
void MVSuUserVC::loadData() {
  auto& store = ShareVale::sharedInstance();
  os::Value body = os::Value::dict({{"username", orEmpty(store.userName())},
                                    {"appid", orEmpty(store.appID())},
                                    {"gid", orEmpty(store.gameID())},
                                    {"cpsId", orEmpty(store.chanelid())}});
  // The reply may arrive after the page has closed. The weak pointer lets the page go and turns a
  // late reply into nothing.
  std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
  NetWorkManager::sharedInstance().PostCouponURL(
      kMVAPIMine, body,
      [weak](const os::Value& reply) {
        if (auto self = weak.lock()) self->takeIndexReply(reply);
      },
      [weak](const os::ErrorPtr&) {
        if (auto self = weak.lock()) self->loadEnded(os::Value("服务器错误"));
      });
}

// Shared end for a transport error and for a reply that reports failure. The last argument is true
// until a good reply has filled dic_; after that a failed refresh leaves the earlier profile on
// the labels.
void MVSuUserVC::loadEnded(const os::Value& text) {
  toast(text);
  // A page that never had its profile keeps the text.
  MVListLoadFailedView::loadEnded(*view(), os::describe(text), dic_.isNil());
}

void MVSuUserVC::takeIndexReply(const os::Value& reply) {
  // "a" is the result code, with 1 for success, "b" the failure text and "c" the profile. A
  // failure without usable text falls back to the general server message.
  if (MVBaseResponse::intField(reply, "a") != 1) {
    loadEnded(MVBaseResponse::failureText(reply, "b", "服务器错误"));
    return;
  }
  // Must be stored before setUpUI, which reads dic_ itself, as does setIsBang when it fetches the
  // number.
  dic_ = reply["c"];
  MVListLoadFailedView::rowsTaken(*view());
  setUpUI();
}

// Copies the stored profile to the outlets and touches no network except for pictures. Outlets
// that are gone are skipped one by one, so a scene lacking one label still shows the others.
void MVSuUserVC::setUpUI() {
  const os::Value info = dic_["uinfo"];
  const os::Value coupon = dic_["coupon"];
  if (auto icon = iconView.lock()) {
    MV_setImageWithURL(icon, info["avatar"], UIImage_MVColor::sdkImageNamed("mv_noPic.png"));
  }
  const os::Value vip = info["vippic"];
  if (isNonEmptyText(vip)) {
    if (auto pic = vipPic.lock()) {
      pic->setHidden(false);
      MV_setImageWithURL(pic, vip, nullptr);
    }
    // Makes room for the rank picture: with one, payPic starts at 60, and without one it moves
    // back to 5. Both branches set the constant and the hidden state, since a reload can go from
    // one case to the other.
    if (auto left = payPicLeft.lock()) left->setConstant(60);
  } else {
    with<os::ui::ImageView>(vipPic, [](os::ui::ImageView& pic) { pic.setHidden(true); });
    if (auto left = payPicLeft.lock()) left->setConstant(5);
  }
  if (auto pic = payPic.lock()) MV_setImageWithURL(pic, info["paypic"], nullptr);
  const std::string nick = textOf(info["nicename"]);
  // The placeholder appears when the nickname comes out empty, so the label does not collapse to a
  // blank.
  setText(nickL, nick.empty() ? "昵称" : nick);
  setText(nameL, "账号：" + textOf(info["user_login"]));
  setText(ptbL, textOf(info["money"]));
  setText(djqL, textOf(info["djq"]));
  setText(xinL, textOf(info["starcoin"]));
  // Goes through the setter so that the flag, the texts and the colour change together; the same
  // setter is used by the forms' success blocks.
  setIsBang(info["ismobile"].boolValue());
  setIsRz(info["id_card"].boolValue());
  if (auto badge = msgNumL.lock()) {
    const os::Value unread = info["weidu"];
    // Zero and anything below it hide the badge, while 3 shows "3". The badge has to be unhidden
    // again here, because the message page's block may have hidden it.
    if (unread.intValue() < 1) {
      badge->setHidden(true);
    } else {
      badge->setHidden(false);
      badge->setText(textOf(unread));
    }
  }
  if (auto money = couponMoneyL.lock()) {
    money->setAttributedText(NSString_URLEncode::getPriceAttribute(
        "￥" + textOf(coupon["money"]),
        os::text::Font::systemFontOfSize(14, os::text::kFontWeightMedium)));
  }
  // A count of 3 gives "共3张".
  setText(couponNumL, "共" + textOf(coupon["count"]) + "张");
}

// Sets the flag that showBangView tests and the labels that go with it. The bound branch takes the
// number from dic_, the last loaded profile, so a caller with a newer number must write it
// afterwards.
void MVSuUserVC::setIsBang(bool bound) {
  isBang_ = bound;
  if (bound) {
    setText(mobileTitleL, "更换手机号");
    setText(mobileL, textOf(dic_["uinfo"]["mobile"]));
    with<os::ui::Label>(mobileL, [](os::ui::Label& l) { l.setTextColor(darkGrey()); });
  } else {
    setText(mobileTitleL, "手机绑定");
    // showForgetView compares the label with this same constant, so the text is a state as well as
    // a display.
    setText(mobileL, kUnbound);
    with<os::ui::Label>(mobileL, [](os::ui::Label& l) {
      l.setTextColor(UIColor_XTExtention::colorWithHexString(kGrey));
    });
  }
}

// Called with the server's value on each load and with true after the form succeeds. From then on
// goToRz does nothing.
void MVSuUserVC::setIsRz(bool verified) {
  isRz_ = verified;
  setText(rzL, verified ? "已认证" : "未认证");
  with<os::ui::Label>(rzL, [verified](os::ui::Label& l) {
    l.setTextColor(verified ? darkGrey() : UIColor_XTExtention::colorWithHexString(kGrey));
  });
}

// --- entries ---------------------------------------------------------------------------------

void MVSuUserVC::push(const os::ui::ViewControllerPtr& page) {
  // Callers pass a factory's result straight in, so a page that was not made ends here, as does a
  // page outside a navigation controller.
  if (!page) return;
  if (auto nav = os::ui::navigationController(*this)) nav->pushViewController(page, true);
}

// Serves the shortcuts wired in viewDidLayoutSubviews. Tags 10, 11 and 12 have their own cases; 13
// reaches the default branch and opens the orders page.
void MVSuUserVC::goToOtherVC(long tag) {
  switch (tag) {
    case 10:
      MVGameBox::open();
      return;
    case 11: {
      std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
      push(MVUserCentrePages::shared()->makeUserMsgVC([weak] {
        auto self = weak.lock();
        auto badge = self ? self->msgNumL.lock() : nullptr;
        if (!badge) return;
        // Counts down from the label's text rather than from dic_, so repeated calls add up: "3"
        // becomes "2", then "1". From "1" the text becomes "0" and the badge is hidden. The next
        // load replaces it with the server's count.
        const long n = os::Value(badge->text()).intValue();
        badge->setText(std::to_string(n - 1));
        if (n == 1) badge->setHidden(true);
      }));
      return;
    }
    case 12: {
      auto scenes = os::ui::Storyboard::storyboardWithName(MVSuTabBarVC::kStoryboard,
                                                           NSString_URLEncode::getSdkBundle());
      auto page = scenes ? std::dynamic_pointer_cast<MVSuWebVC>(
                               scenes->instantiateViewControllerWithIdentifier("MVSuWebVC"))
                         : nullptr;
      if (!page) return;
      page->name = "智能客服";
      page->isShowSuperVc = true;
      // The address is built on each tap, so it follows the session values of that moment.
      page->url = MVChatbotPage::address();
      push(page);
      return;
    }
    default:
      push(MVUserCentrePages::shared()->makeOrderVC());
  }
}

void MVSuUserVC::goToCouponVc() { push(MVUserCentrePages::shared()->makeCouponVC()); }
// Three entries share one factory and differ in its two flags: (true, false) here, (false, false)
// for the bill and (false, true) for the stars.
void MVSuUserVC::goToPtbVc() { push(MVUserCentrePages::shared()->makeBillVC(true, false)); }
void MVSuUserVC::goToBillVc() { push(MVUserCentrePages::shared()->makeBillVC(false, false)); }
void MVSuUserVC::goToStarsVc() { push(MVUserCentrePages::shared()->makeBillVC(false, true)); }

void MVSuUserVC::goToSubNameVC() {
  std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
  const os::Value avatar = dic_["uinfo"]["avatar"];
  // An absent avatar is passed as an empty string rather than as the description of a nil value.
  // The block given with it runs the same logoutBlock as doLogout, so logging out from that page
  // also closes the tab bar.
  push(MVUserCentrePages::shared()->makeSubNameVC(avatar.isNil() ? "" : os::describe(avatar),
                                                  [weak] {
                                                    auto self = weak.lock();
                                                    if (self && self->logoutBlock) {
                                                      self->logoutBlock();
                                                    }
                                                  }));
}

// Reached by a tap on payPic, through the recogniser added in viewDidLoad. Opens a fixed page that
// takes no user values.
void MVSuUserVC::goToWebVc() {
  auto scenes = os::ui::Storyboard::storyboardWithName(MVSuTabBarVC::kStoryboard,
                                                       NSString_URLEncode::getSdkBundle());
  auto page = scenes ? std::dynamic_pointer_cast<MVSuWebVC>(
                           scenes->instantiateViewControllerWithIdentifier("MVSuWebVC"))
                     : nullptr;
  if (!page) return;
  page->name = "用户头衔等级说明";
  page->url = MVEndpointTable::apiBaseURL() + "Agreement/tx";
  page->isShowSuperVc = true;
  push(page);
}

// --- forms on the cover ----------------------------------------------------------------------

std::shared_ptr<os::ui::View> MVSuUserVC::coverView() {
  // Created on first use, when the view's frame is known, and kept. All the forms share this one
  // cover, and its alpha applies to the background colour, so the form on top stays fully opaque.
  if (!coverView_) {
    coverView_ = std::make_shared<os::ui::View>(view()->frame());
    coverView_->setBackgroundColor(
        os::graphics::Color::blackColor().colorWithAlphaComponent(kCoverAlpha));
    coverView_->setAccessibilityIdentifier("MVSuUserVC.cover");
  }
  return coverView_;
}

// Loads the form and wires it once; later calls return the same object with whatever state it has
// kept.
std::shared_ptr<MVLoginRzView> MVSuUserVC::rzView() {
  if (!rzView_) {
    rzView_ = UIView_Extension::ViewFromXib<MVLoginRzView>("MVLoginRzView");
    // A nib that fails to load is not remembered: the next call tries again, and showOnCover
    // ignores the null.
    if (!rzView_) return nullptr;
    auto cover = coverView();
    // The centre is given in the cover's own coordinates, as the form becomes its subview: a cover
    // of 320 by 480 puts it at 160, 240.
    rzView_->setCenter(os::ui::Point{width(*cover) / 2, height(*cover) / 2});
    rzView_->isShowCover = true;
    // The page owns the form and the form owns these blocks, so each of them holds the page weakly
    // to avoid a cycle.
    std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
    rzView_->rzBlock = [weak] {
      if (auto self = weak.lock()) {
        self->toast(os::Value("认证成功"));
        self->setIsRz(true);
      }
    };
    rzView_->goToDetail = [weak] {
      if (auto self = weak.lock()) self->goToDetailWebVc();
    };
    rzView_->goToReceive = [weak](const std::string& url) {
      if (auto self = weak.lock()) self->goToReceiveWebVcWithUrl(url);
    };
  }
  return rzView_;
}

std::shared_ptr<MVSuForgetView> MVSuUserVC::forgetView() {
  if (!forgetView_) {
    forgetView_ = UIView_Extension::ViewFromXib<MVSuForgetView>("MVSuForgetView");
    if (!forgetView_) return nullptr;
    // Calling coverView() here also creates the cover if this is the first form to be opened.
    forgetView_->setCenter(coverView()->center());
    forgetView_->isShowCover = true;
  }
  return forgetView_;
}

std::shared_ptr<MVSuBangView> MVSuUserVC::bangView() {
  if (!bangView_) {
    bangView_ = UIView_Extension::ViewFromXib<MVSuBangView>("MVSuBangView");
    if (!bangView_) return nullptr;
    bangView_->setCenter(coverView()->center());
    std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
    // The form hands back the number it has just bound, so the page can show it without asking the
    // server again.
    bangView_->backBlock = [weak](const std::string& phone) {
      auto self = weak.lock();
      if (!self) return;
      self->toast(os::Value("绑定成功"));
      self->setIsBang(true);
      // Must follow setIsBang(true), which writes the number from the last loaded profile. In the
      // other order that older value would cover the new one.
      setText(self->mobileL, phone);
    };
  }
  return bangView_;
}

std::shared_ptr<MVSuJieView> MVSuUserVC::jieView() {
  if (!jieView_) {
    jieView_ = UIView_Extension::ViewFromXib<MVSuJieView>("MVSuJieView");
    if (!jieView_) return nullptr;
    jieView_->setCenter(coverView()->center());
    std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
    jieView_->backBlock = [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->toast(os::Value("解绑成功"));
      // Puts the unbound text back on the label, so the next showBangView offers binding and
      // showForgetView asks for a number first.
      self->setIsBang(false);
    };
  }
  return jieView_;
}

std::shared_ptr<MVLoginWebView> MVSuUserVC::webView() {
  // Shared by the detail and the reward pages, which both show in this one panel.
  if (!webView_) webView_ = UIView_Extension::ViewFromXib<MVLoginWebView>("MVLoginWebView");
  return webView_;
}

void MVSuUserVC::showOnCover(const os::ui::ViewPtr& form) {
  // The form is tested before the cover is placed. Otherwise a form that failed to load would
  // leave a dark layer over the page with nothing on it to close.
  if (!form) return;
  auto cover = coverView();
  cover->addSubview(form);
  view()->addSubview(cover);
}

void MVSuUserVC::showBangView() {
  // A bound number has to be released first, so "更换手机号" leads to the unbinding form. After that
  // succeeds, the same entry opens the binding form.
  if (isBang_) {
    showOnCover(jieView());
  } else {
    showOnCover(bangView());
  }
}

void MVSuUserVC::goToRz() {
  if (isRz_) return;
  showOnCover(rzView());
}

void MVSuUserVC::showForgetView() {
  auto label = mobileL.lock();
  // Reads the label, not isBang_. If the label is gone the test is passed over and the form opens.
  if (label && label->text() == kUnbound) {
    toast(os::Value("请先绑定手机号"));
    return;
  }
  showOnCover(forgetView());
}

void MVSuUserVC::goToDetailWebVc() {
  auto panel = webView();
  auto form = rzView();
  // Both parts are needed: the panel shows the page and the form is the one it was opened from.
  // rzView() returns the existing form, as this is reached from that form's own block.
  if (panel && form) mvlogin::showRealNameDetail(*panel, *form);
}

void MVSuUserVC::goToReceiveWebVcWithUrl(const std::string& url) {
  auto panel = webView();
  auto form = rzView();
  // Differs from the detail page in that the address comes from the form's block.
  if (panel && form) mvlogin::showRealNameReward(*panel, *form, url);
}

// --- switches, copy, close, logout -----------------------------------------------------------

void MVSuUserVC::doAutoLoginBtnClick(os::ui::Button& sender) {
  // The button is flipped first and the store then takes the opposite of the new state: from
  // unselected it becomes selected, and isNotAutoLogin is stored as false.
  sender.setSelected(!sender.isSelected());
  ShareVale::sharedInstance().setIsNotAutoLogin(!sender.isSelected());
}

void MVSuUserVC::doShowOrHideSuspenBtn(os::ui::Button& sender) {
  // Switching off asks first, so the button stays selected here and changes when the user
  // confirms.
  if (sender.isSelected()) {
    doShowAlterWarnUser();
  } else {
    sender.setSelected(true);
  }
}

void MVSuUserVC::doShowAlterWarnUser() {
  auto alert = os::ui::AlertController::alertControllerWithTitle(
      "温馨提示", "确定关闭悬浮窗？关闭后需要重新启动游戏才能显示悬浮窗",
      os::ui::AlertControllerStyle::Alert);
  std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
  // The button and the setting change together, and just on confirmation. Cancel has no handler,
  // so both stay as they were.
  alert->addAction(os::ui::AlertAction::actionWithTitle(
      "确定", os::ui::AlertActionStyle::Default, [weak](os::ui::AlertAction&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto button = self->suspendStatusBtn.lock()) button->setSelected(false);
        // Read when the user centre closes: with it set, closing from a tab leaves the floating
        // button hidden.
        ShareVale::sharedInstance().isHideSuspend = true;
      }));
  alert->addAction(
      os::ui::AlertAction::actionWithTitle("取消", os::ui::AlertActionStyle::Cancel, nullptr));
  os::ui::presentViewController(*this, alert, true);
}

void MVSuUserVC::doCopy() {
  const os::Value login = dic_["uinfo"]["user_login"];
  // An absent account is passed as an empty optional, so that the description of a nil value does
  // not end up as pasteboard text.
  os::device::Pasteboard::generalPasteboard()->setString(
      login.isNil() ? std::optional<std::string>()
                    : std::optional<std::string>(os::describe(login)));
  std::weak_ptr<MVSuUserVC> weak = std::static_pointer_cast<MVSuUserVC>(shared_from_this());
  // The delayed block holds the page weakly, so closing the page within the delay drops the
  // message instead of keeping the page alive for it.
  os::dispatch::mainQueue()->after(kCopyToastDelay, [weak] {
    if (auto self = weak.lock()) self->toast(os::Value("账号复制成功"));
  });
}

// Closing without logging out: it leaves logoutBlock and the tab bar's isShouldDismiss untouched.
void MVSuUserVC::goBack() { MVSuWebVC::closeUserCentre(*this); }

void MVSuUserVC::doLogout() {
  // The page does not dismiss itself or clear any session value. Whoever sets the block does the
  // rest, and with no block the tap has no effect.
  if (logoutBlock) logoutBlock();
}

// Messages are placed on this page's own view, so they belong to the page and not to the window.
void MVSuUserVC::toast(const os::Value& text) { ROZMessage::showMessage(text, view()); }
