/*
 * Carries a login from the opening of its window to the fade that closes it. Phone and password
 * logins end in loggedIn or loginRefused, and a one-click registration goes on as a password
 * login. After a success the steps follow in a fixed order: the account is stored, the real-name
 * form is shown if the record asks for it, then a notice if one is due, then the sub-account
 * chooser, and the pick there reports the result and closes the window. Each step starts the next,
 * so one that cannot show its page must still pass control on.
 */
#include "platform/account/MVLoginVC.h"

#include <cmath>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/graphics/ImageContext.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "os/ui/Presentation.h"
#include "os/ui/SavedPhotosAlbum.h"
#include "os/ui/Screen.h"
#include "os/ui/Storyboard.h"
#include "platform/account/MVBaseResponse.h"
#include "platform/account/MVLoginFormSupport.h"
#include "platform/account/MVLoginVCInterface.h"
#include "platform/account/MVNoticeVC.h"
#include "platform/account/NSObject+MVLoginAPI.h"
#include "platform/account/ROZHelperBtnInterface.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVNavigationController.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/ROZMessage.h"
#include "platform/ui/ROZWindowManager.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/hud/MVProgressHUD.h"

OS_RUNTIME_REGISTER(MVLoginVC) {
  os::runtime::ClassBuilder<MVLoginVC>("MVLoginVC", "MVBaseVC")
      .property("oneBtn", &MVLoginVC::oneBtn)
      .property("nowBtn", &MVLoginVC::nowBtn)
      .property("indicator", &MVLoginVC::indicator)
      .property("scrollView", &MVLoginVC::scrollView)
      .property("btnsView", &MVLoginVC::btnsView)
      .property("loginView", &MVLoginVC::loginView)
      .method("doTypeBtnClick:",
              [](MVLoginVC& c, const os::runtime::Arguments& args) {
                // An action that comes without a sender, or from something that is not a button,
                // is ignored.
                auto button = args.empty() ? nullptr : args[0].objectAs<os::ui::Button>();
                if (button) c.doTypeBtnClick(*button);
              })
      .method("quickLogin", [](MVLoginVC& c) { c.quickLogin(); });
}

namespace {

// Remembers the last opened controller without owning it, so current() answers null once that
// controller is gone. A later opening takes the place of an earlier one.
std::weak_ptr<MVLoginVC>& lastOpened() {
  static os::NoDestructor<std::weak_ptr<MVLoginVC>> opened;
  return *opened;
}

std::shared_ptr<os::ui::Storyboard> storyboard(const char* name) {
  return os::ui::Storyboard::storyboardWithName(name, NSString_URLEncode::getSdkBundle());
}

// The login window as the facade's MVLoginVCInterface.
class LoginWindowOpener : public MVLoginVCInterface {
 public:
  void openWithResultSuccess(MVmsSDK::LoginSuccessRelay success,
                             MVmsSDK::LoginFailedRelay failed) override {
    MVLoginVC::loadAlterLoginVCResultSuccess(std::move(success), std::move(failed));
  }
};

// The bar and the button may lie in different parents, so the button's centre is first converted
// to the coordinates of the bar's parent. In a row that starts 20 points to the right there, a
// button centred at 50 puts the bar at 70. Only x changes, and nothing happens while either view
// has no parent.
void centreUnder(const std::shared_ptr<os::ui::View>& bar, const os::ui::View& button) {
  if (!bar || !bar->superview() || !button.superview()) return;
  const os::ui::Point centre =
      button.superview()->convertPointToView(button.center(), bar->superview().get());
  bar->setCenter(os::ui::Point{centre.x, bar->center().y});
}

}  // namespace

// Needs a controller already held by a shared pointer, so it must not be called from a
// constructor.
std::shared_ptr<MVLoginVC> MVLoginVC::self() {
  return std::static_pointer_cast<MVLoginVC>(shared_from_this());
}

std::shared_ptr<MVLoginVC> MVLoginVC::current() { return lastOpened().lock(); }

void MVLoginVC::installAsLoginWindow() {
  MVLoginVCInterface::install(std::make_shared<LoginWindowOpener>());
  MVSuWebVC::setShowFloatingButton([] { ROZHelperBtnInterface::shared()->show(); });
}

// --- opening -----------------------------------------------------------------------

void MVLoginVC::loadAlterLoginVCResultSuccess(MVmsSDK::LoginSuccessRelay success,
                                              MVmsSDK::LoginFailedRelay failed) {
  // The floating button stays away while the window is up; loginSuccessLogintime brings it back
  // unless isHideSuspend is set.
  ROZHelperBtnInterface::shared()->hide();
  auto scenes = storyboard("MVUserShow");
  auto vc = scenes ? std::dynamic_pointer_cast<MVLoginVC>(
                         scenes->instantiateViewControllerWithIdentifier("MVLoginVC"))
                   : nullptr;
  if (!vc) {
    os::log("MVLoginVC: the scene MVUserShow/MVLoginVC could not be loaded");
    return;
  }
  // Set before the window gets its root controller, because viewDidLoad may start an automatic
  // login whose outcome is reported through these blocks.
  vc->SuccessBlock = std::move(success);
  vc->FailedBlock = std::move(failed);
  lastOpened() = vc;

  const os::ui::Rect screen = os::ui::Screen::mainScreen().bounds();
  auto window = std::make_shared<os::ui::Window>(screen);
  window->setRootViewController(std::make_shared<MVNavigationController>(vc));
  window->setFrame(screen);
  // Closes a ring of owners: the window holds the navigation controller, that holds vc, and vc
  // holds the window. Nothing else has to keep the window, and goBackToPreviousWindow must break
  // the ring or it would never be freed.
  vc->keyWindow = window;
  window->setHidden(false);
  // Starts fully transparent and darkens to half black, so the game stays visible behind the
  // panel.
  window->setBackgroundColor(os::ui::Color::colorWithWhite(0, 0));
  os::ui::View::animateWithDuration(kDimDuration, [window] {
    window->setBackgroundColor(os::ui::Color::colorWithWhite(0, 0.5));
  });
}

// --- views -------------------------------------------------------------------------

std::shared_ptr<MVQuickLoginView> MVLoginVC::quickView() {
  // When the nib cannot be loaded a directly constructed view takes its place, so unlike the other
  // view getters this one never answers null.
  if (!quickView_) {
    quickView_ = UIView_Extension::ViewFromXib<MVQuickLoginView>("MVQuickLoginView");
    if (!quickView_) quickView_ = std::make_shared<MVQuickLoginView>();
    quickView_->setFrame(os::ui::Rect(0, 0, 300, 270));
  }
  return quickView_;
}

std::shared_ptr<MVPhoneLoginView> MVLoginVC::phoneView() {
  // Made on first use and then kept; after a failed load the member stays null, so the next call
  // tries again. The blocks hold the controller weakly because it owns the form, and a strong
  // capture would keep both alive after the window has closed.
  if (!phoneView_) {
    phoneView_ = UIView_Extension::ViewFromXib<MVPhoneLoginView>("MVPhoneLoginView");
    if (!phoneView_) return nullptr;
    phoneView_->setFrame(os::ui::Rect(0, 0, 300, 270));
    std::weak_ptr<MVLoginVC> weak = self();
    phoneView_->loginBlock = [weak](const std::string& number, const std::string& code) {
      if (auto vc = weak.lock()) vc->phoneLoginWithNumber(number, code);
    };
    phoneView_->protocolBlock = [weak] {
      if (auto vc = weak.lock()) vc->goToProtocalVc();
    };
  }
  return phoneView_;
}

std::shared_ptr<MVPwdLoginView> MVLoginVC::pwdView() {
  if (!pwdView_) {
    pwdView_ = UIView_Extension::ViewFromXib<MVPwdLoginView>("MVPwdLoginView");
    if (!pwdView_) return nullptr;
    // The second page of the pager: the forms are 300 wide and stand side by side at 0, 300 and
    // 600.
    pwdView_->setFrame(os::ui::Rect(300, 0, 300, 270));
    // Handed over once, when the form is made, so the panel outlet must be connected before the
    // first call.
    pwdView_->loginView = loginView;
    std::weak_ptr<MVLoginVC> weak = self();
    pwdView_->loginBlock = [weak](const std::string& userName, const std::string& password) {
      if (auto vc = weak.lock()) vc->pwdLoginWithName(os::Value(userName), os::Value(password));
    };
  }
  return pwdView_;
}

std::shared_ptr<MVRandomLoginView> MVLoginVC::randomView() {
  if (!randomView_) {
    randomView_ = UIView_Extension::ViewFromXib<MVRandomLoginView>("MVRandomLoginView");
    if (!randomView_) return nullptr;
    randomView_->setFrame(os::ui::Rect(600, 0, 300, 270));
    std::weak_ptr<MVLoginVC> weak = self();
    randomView_->loginBlock = [weak](const std::string& userName, const std::string& password) {
      if (auto vc = weak.lock()) vc->doRegisterWithName(userName, password);
    };
    randomView_->protocolBlock = [weak] {
      if (auto vc = weak.lock()) vc->goToProtocalVc();
    };
  }
  return randomView_;
}

std::shared_ptr<MVLoginRzView> MVLoginVC::rzView() {
  if (!rzView_) {
    rzView_ = UIView_Extension::ViewFromXib<MVLoginRzView>("MVLoginRzView");
    if (!rzView_) return nullptr;
    rzView_->setFrame(os::ui::Rect(0, 0, 300, 310));
    std::weak_ptr<MVLoginVC> weak = self();
    // Takes up the chain where initGameView left it to the form. The panel stays hidden from here
    // until goToSuNameVC shows it with the chooser.
    rzView_->rzBlock = [weak] {
      auto vc = weak.lock();
      if (!vc) return;
      if (auto panel = vc->loginView.lock()) panel->setHidden(true);
      vc->ShowOrHideNotice();
    };
    rzView_->goToDetail = [weak] {
      if (auto vc = weak.lock()) vc->goToDetailWebVc();
    };
    rzView_->goToReceive = [weak](const std::string& url) {
      if (auto vc = weak.lock()) vc->goToReceiveWebVcWithUrl(url);
    };
  }
  return rzView_;
}

std::shared_ptr<MVSubView> MVLoginVC::subNameView() {
  if (!subNameView_) {
    subNameView_ = UIView_Extension::ViewFromXib<MVSubView>("MVSubView");
    if (!subNameView_) return nullptr;
    subNameView_->myVC = std::static_pointer_cast<os::ui::ViewController>(self());
    std::weak_ptr<MVLoginVC> weak = self();
    subNameView_->loginBlock = [weak](const std::shared_ptr<MVSubViewModel>& model) {
      if (auto vc = weak.lock()) vc->callBackLoginWithModel(model);
    };
  }
  return subNameView_;
}

std::shared_ptr<MVLoginWebView> MVLoginVC::webView() {
  // One panel serves both the detail page and the reward page, so whoever shows it has to set its
  // name, address and "more" flag again.
  if (!webView_) webView_ = UIView_Extension::ViewFromXib<MVLoginWebView>("MVLoginWebView");
  return webView_;
}

// --- loading and appearing ---------------------------------------------------------

void MVLoginVC::viewDidLoad() {
  MVBaseVC::viewDidLoad();
  view()->setBackgroundColor(os::ui::Color::clearColor());
  // The first tab counts as the current one from the start, so the first tap on another tab has
  // something to deselect.
  nowBtn = oneBtn;
  if (auto one = oneBtn.lock()) centreUnder(indicator.lock(), *one);
  if (auto panel = loginView.lock()) {
    // The panel waits kPanelOffset above its place until viewDidAppear springs it down.
    panel->setTransform(os::graphics::makeTranslation(0, -kPanelOffset));
    panel->layer()->setCornerRadius(8);
    panel->setClipsToBounds(true);
  }
  if (auto pager = scrollView.lock()) {
    // Three pages of 300 points make 900; a content height of 0 leaves nothing to scroll
    // vertically.
    pager->setContentSize(os::ui::Size{900, 0});
    pager->setPagingEnabled(true);
    pager->setBounces(false);
    pager->setDelegate(std::static_pointer_cast<os::ui::ScrollViewDelegate>(self()));
    for (os::ui::ViewPtr form : {os::ui::ViewPtr(phoneView()), os::ui::ViewPtr(pwdView()),
                                 os::ui::ViewPtr(randomView())}) {
      // A form whose nib is missing leaves its page empty; the others keep their places, since
      // each has its own fixed frame.
      if (form) pager->addSubview(form);
    }
  }
  auto& store = ShareVale::sharedInstance();
  // Style 1 is what loggedIn stores, so after one successful login the next window logs in with
  // the stored name and password, unless isNotAutoLogin is set. This comes last because the login
  // puts its progress view on the panel.
  if (store.loginStyle() == 1 && !store.isNotAutoLogin()) {
    pwdLoginWithName(store.userName(), store.passWord());
  }
}

void MVLoginVC::viewWillAppear(bool animated) {
  MVBaseVC::viewWillAppear(animated);
  hiddenNavBar(true);
}

void MVLoginVC::viewDidAppear(bool animated) {
  MVBaseVC::viewDidAppear(animated);
  auto panel = loginView.lock();
  if (!panel) return;
  // Runs at each appearance, but on the way back from a pushed page the transform is already the
  // identity and nothing moves.
  os::ui::View::animateWithDuration(kSpringInDuration, 0, 0.6, 0.8, 0, [panel] {
    panel->setTransform(os::graphics::AffineTransform{});
  });
}

void MVLoginVC::viewWillDisappear(bool animated) {
  MVBaseVC::viewWillDisappear(animated);
  // The bar is hidden only while this controller is in front, so a page pushed over it, such as
  // the agreement, has its bar and a way back.
  hiddenNavBar(false);
}

void MVLoginVC::viewDidLayoutSubviews() {
  MVBaseVC::viewDidLayoutSubviews();
  // The panel sits in the middle of the screen whatever its size.
  if (auto panel = loginView.lock()) {
    // The centre is set and not the frame, because the panel may still carry the opening
    // translation, which a centre does not depend on.
    const os::ui::Rect bounds = view()->bounds();
    panel->setCenter(os::ui::Point{bounds.size.width / 2, bounds.size.height / 2});
  }
}

// --- tabs --------------------------------------------------------------------------

void MVLoginVC::doTypeBtnClick(os::ui::Button& button) {
  // Tapping the current tab does nothing, and neither does a swipe that comes to rest on the page
  // it started from.
  if (button.isSelected()) return;
  centreUnder(indicator.lock(), button);
  button.setSelected(true);
  // nowBtn can be this very button when the first tab was current but not marked selected; without
  // the comparison it would be deselected again at once.
  if (auto old = nowBtn.lock(); old && old.get() != &button) old->setSelected(false);
  nowBtn = std::static_pointer_cast<os::ui::Button>(button.shared_from_this());
  if (auto pager = scrollView.lock()) {
    // The tabs' tags start at 10, so tag 12 is page 2, and with a pager 300 wide the offset
    // becomes 600.
    const double page = static_cast<double>(button.tag() - 10);
    pager->setContentOffset(
        os::ui::Point{pager->bounds().size.width * page, pager->contentOffset().y}, false);
  }
}

void MVLoginVC::pagerCameToRest(os::ui::ScrollView& pager) {
  const double width = pager.bounds().size.width;
  // A pager not yet laid out has no width, and dividing by it would give no usable page.
  if (width <= 0) return;
  // The reverse of the tab's sum: an offset of 300 in a pager 300 wide is page 1, so the button
  // tagged 11 is looked for. If no button has that tag, the tabs stay as they are.
  const long page = static_cast<long>(std::floor(pager.contentOffset().x / width));
  auto buttons = btnsView.lock();
  if (!buttons) return;
  if (auto button = std::dynamic_pointer_cast<os::ui::Button>(buttons->viewWithTag(page + 10))) {
    doTypeBtnClick(*button);
  }
}

void MVLoginVC::scrollViewDidEndDecelerating(os::ui::ScrollView& pager) { pagerCameToRest(pager); }

void MVLoginVC::scrollViewDidEndDragging(os::ui::ScrollView& pager, bool willDecelerate) {
  // A drag released without a glide sends no end of deceleration, so it is handled here; with a
  // glide the offset is not final yet and the other callback takes over.
  if (!willDecelerate) pagerCameToRest(pager);
}

// --- logging in --------------------------------------------------------------------

void MVLoginVC::quickLogin() {
  auto& store = ShareVale::sharedInstance();
  // The same login as the automatic one, but made on demand, whatever the stored login style says.
  pwdLoginWithName(store.userName(), store.passWord());
}

void MVLoginVC::phoneLoginWithNumber(const std::string& number, const std::string& code) {
  // A refusal takes the progress view down in loginRefused; after a success the reply to the
  // notice request does.
  MVProgressHUD::showHUDAddedTo(loginView.lock(), true);
  std::weak_ptr<MVLoginVC> weak = self();
  NSObject_MVLoginAPI::doPhoneYzmLoginWithNumber(
      *this, os::Value(number), os::Value(code),
      [weak](std::shared_ptr<LoginResult> result) {
        if (auto vc = weak.lock()) vc->loggedIn(result);
      },
      [weak](const os::Value& message, const os::Value& code) {
        if (auto vc = weak.lock()) vc->loginRefused(message, code);
      });
}

void MVLoginVC::pwdLoginWithName(const os::Value& userName, const os::Value& password) {
  // The typed pair, the stored pair and a freshly registered pair all come through here, so the
  // progress view and both outcomes are handled alike for them.
  MVProgressHUD::showHUDAddedTo(loginView.lock(), true);
  std::weak_ptr<MVLoginVC> weak = self();
  NSObject_MVLoginAPI::LonginWithUsername(
      *this, userName, password,
      [weak](std::shared_ptr<LoginResult> result) {
        if (auto vc = weak.lock()) vc->loggedIn(result);
      },
      [weak](const os::Value& message, const os::Value& code) {
        if (auto vc = weak.lock()) vc->loginRefused(message, code);
      });
}

void MVLoginVC::loggedIn(const std::shared_ptr<LoginResult>& result) {
  if (!result) return;
  auto& store = ShareVale::sharedInstance();
  // The record names its account (the login requests see to it); a field
  // the reply left out, or held as no text, leaves the stored value.
  store.setUserName(result->userName);
  if (!result->urserPwd.isNil()) store.setPassWord(result->urserPwd);
  if (!result->sid.isNil()) store.setSid(result->sid);
  if (!result->isck.isNil()) store.setIsRz(result->isck);
  // Also set after an SMS login, since both kinds of login end here.
  store.setLoginStyle(1);
  // Kept in the member because the delayed step reads it from there; if a second login succeeds
  // before the delay is over, the step works with the newer record.
  loginData = result;
  // keyWindow keeps the window until it closes, so the delayed steps and the
  // notice reply hold it weakly: a step due after the window closed (a
  // second login's gate, say) finds nothing to act on.
  std::weak_ptr<MVLoginVC> weak = self();
  os::dispatch::mainQueue()->after(kGateDelay, [weak] {
    if (auto vc = weak.lock()) vc->initGameView();
  });
}

void MVLoginVC::loginRefused(const os::Value& message, const os::Value& code) {
  auto panel = loginView.lock();
  MVProgressHUD::hideHUDForView(panel, true);
  ROZMessage::showMessage(message, panel);
  // The window stays open after a refusal, so the player can try again and FailedBlock may be
  // called more than once.
  loginFailedMessage(message, code);
}

void MVLoginVC::loginFailedMessage(const os::Value& message, const os::Value& code) {
  if (FailedBlock) FailedBlock(message, code);
}

// --- one-click registration --------------------------------------------------------

void MVLoginVC::doRegisterWithName(const std::string& userName, const std::string& password) {
  MVProgressHUD::showHUDAddedTo(loginView.lock(), true);
  std::weak_ptr<MVLoginVC> weak = self();
  NSObject_MVLoginAPI::registerNewWithUsername(
      *this, os::Value(userName), os::Value(password),
      [weak, userName, password](std::shared_ptr<RegisterResult>) {
        auto vc = weak.lock();
        if (!vc) return;
        MVProgressHUD::hideHUDForView(vc->loginView.lock(), true);
        // Kept in the members because the login comes only after the picture has been saved or has
        // failed to save.
        vc->name = userName;
        vc->pwd = password;
        vc->loadImageFinished(vc->captureImageFromView(ROZWindowManager::topWindow()));
      },
      [weak](const os::Value& message) {
        auto vc = weak.lock();
        if (!vc) return;
        auto panel = vc->loginView.lock();
        MVProgressHUD::hideHUDForView(panel, true);
        ROZMessage::showMessage(message, panel);
        // A failed registration brings only a message, so a fixed code fills the second argument
        // of the failure relay.
        vc->loginFailedMessage(message, os::Value(kRegisterFailedCode));
      });
}

os::ui::ImagePtr MVLoginVC::captureImageFromView(const os::ui::ViewPtr& view) {
  if (!view) return nullptr;
  auto key = os::ui::Application::sharedInstance().keyWindow();
  // The picture takes the size of the key window, or of the view when there is none; whatever part
  // of the view lies beyond that size is cut off.
  const os::ui::Size size = key ? key->bounds().size : view->bounds().size;
  os::graphics::beginImageContextWithOptions(size, true, os::ui::Screen::mainScreen().scale());
  auto context = os::graphics::getCurrentContext();
  if (context) view->layer()->renderInContext(*context);
  auto image = os::graphics::getImageFromCurrentImageContext();
  // Pairs with the begin call above and so stands outside the check for a context; left out, the
  // image context would stay current for later drawing.
  os::graphics::endImageContext();
  return image;
}

void MVLoginVC::loadImageFinished(const os::ui::ImagePtr& image) {
  std::weak_ptr<MVLoginVC> weak = self();
  os::ui::ImageWriteToSavedPhotosAlbum(
      image, [weak](const os::graphics::ImagePtr&, const os::ErrorPtr& error) {
        auto vc = weak.lock();
        if (!vc) return;
        // The login follows either way: at once when the picture could not be saved, otherwise
        // kGateDelay after the message. A failed save therefore does not hold up a new account.
        if (error) {
          vc->pwdLoginWithName(os::Value(vc->name), os::Value(vc->pwd));
          return;
        }
        ROZMessage::showMessage(os::Value(kScreenshotSaved), vc->view());
        os::dispatch::mainQueue()->after(kGateDelay, [weak] {
          if (auto owner = weak.lock()) {
            owner->pwdLoginWithName(os::Value(owner->name), os::Value(owner->pwd));
          }
        });
      });
}

// --- real name, notice, chooser ----------------------------------------------------

void MVLoginVC::initGameView() {
  if (loginData && loginData->rz.intValue() == 1) {
    auto form = rzView();
    auto panel = loginView.lock();
    // If the form or the panel is missing, control falls through to the notice step, so the login
    // can still finish. When the form is shown, its rzBlock takes that step later.
    if (form && panel) {
      form->setLoginData(loginData);
      panel->addSubview(form);
      return;
    }
  }
  ShowOrHideNotice();
}

void MVLoginVC::ShowOrHideNotice() {
  std::weak_ptr<MVLoginVC> owner = self();
  NSObject_MVLoginAPI::GetNoticeWithSuccess(
      *this,
      [owner](std::shared_ptr<GetNotice> notice) {
        auto vc = owner.lock();
        if (!vc) return;
        auto panel = vc->loginView.lock();
        // Hidden so that it does not stand beside the notice; each way out of this reply ends in
        // goToSuNameVC, which shows it again.
        if (panel) panel->setHidden(true);
        MVProgressHUD::hideHUDForView(panel, true);
        auto& store = ShareVale::sharedInstance();
        // Status 1 makes a notice due at each login, any other status only when its id differs
        // from the stored one. With id 7 stored, a notice 7 of status 0 is passed over, a notice 8
        // is shown, and a notice 7 of status 1 is shown again.
        const bool due =
            notice && (os::Value(notice->status).intValue() == 1 ||
                       os::describe(notice->noticeId) != os::describe(store.noticeId()));
        // Only a notice with a text to show is shown (the JSON null, or
        // content of no text kind, is none).
        const bool show = due && (notice->content.isString() || notice->content.isNumber());
        if (!show) {
          vc->goToSuNameVC();
          return;
        }
        // From here on the notice counts as seen. A nil id leaves the stored one in place.
        if (!notice->noticeId.isNil()) store.setNoticeId(notice->noticeId);
        auto scenes = storyboard("MVUserShow");
        auto noticeVC = scenes ? std::dynamic_pointer_cast<MVNoticeVC>(
                                     scenes->instantiateViewControllerWithIdentifier("MVNoticeVC"))
                               : nullptr;
        // Without the notice page the login goes straight on to the chooser.
        if (!noticeVC) {
          vc->goToSuNameVC();
          return;
        }
        // The controller will own the notice page as a child, and the page owns this block, so a
        // strong capture would form a ring. The page itself comes in as the block's argument for
        // the same reason.
        std::weak_ptr<MVLoginVC> weak = vc;
        noticeVC->noticeHiddenBlock = [weak](MVNoticeVC& shown) {
          if (auto v = shown.viewIfLoaded()) v->removeFromSuperview();
          shown.removeFromParentViewController();
          if (auto owner = weak.lock()) owner->goToSuNameVC();
        };
        vc->view()->addSubview(noticeVC->view());
        // Looked up only after view() has been called, since loading the view is what connects
        // this outlet.
        if (auto text = noticeVC->textView.lock()) {
          text->setText(MVBaseResponse::labelText(notice->content));
        }
        vc->addChildViewController(noticeVC);
      },
      [owner](const os::Value&, const os::Value&) {
        auto vc = owner.lock();
        if (!vc) return;
        // A failed notice request does not stop the login; its message is dropped and the chooser
        // comes next.
        MVProgressHUD::hideHUDForView(vc->loginView.lock(), true);
        vc->goToSuNameVC();
      });
}

void MVLoginVC::goToSuNameVC() {
  auto chooser = subNameView();
  auto panel = loginView.lock();
  if (chooser) {
    // Loaded at each call, because the chooser is kept and may still hold the list of an earlier
    // login.
    chooser->loadData();
    if (panel) {
      chooser->setFrame(
          os::ui::Rect(0, 0, panel->bounds().size.width, panel->bounds().size.height));
      panel->addSubview(chooser);
    }
  }
  // Shown again even when the chooser could not be made, since the real-name and notice steps may
  // have hidden the panel.
  if (panel) panel->setHidden(false);
}

void MVLoginVC::callBackLoginWithModel(const std::shared_ptr<MVSubViewModel>& model) {
  if (!model) return;
  ShareVale::sharedInstance().setSubUserName(model->username);
  auto panel = loginView.lock();
  // Held strongly, unlike in the network replies: the result must be reported after the animation,
  // so the controller has to last until then.
  auto vc = self();
  os::ui::View::animateWithDuration(
      kSpringOutDuration, 0, 0.75, 0, os::ui::kAnimationOptionCurveEaseIn,
      [panel] {
        // A positive offset, so the panel leaves downwards, opposite to the side it came in from.
        if (panel) panel->setTransform(os::graphics::makeTranslation(0, kPanelOffset));
      },
      [vc, model](bool) {
        vc->loginSuccessLogintime(model->login_time, model->username, model->sign, vc->loginData);
      });
}

// --- the result --------------------------------------------------------------------

void MVLoginVC::loginSuccessLogintime(const os::Value& loginTime, const os::Value& userName,
                                      const os::Value& sign,
                                      const std::shared_ptr<LoginResult>& data) {
  // Replaces the value loggedIn stored from isck; without a record it becomes nil, and the success
  // relay gets that same value.
  const os::Value rzStatus = data ? data->rzStatus : os::Value();
  ShareVale::sharedInstance().setIsRz(rzStatus);
  // Called while the window is still up; the closing fade starts only at the end of this method.
  if (SuccessBlock) SuccessBlock(loginTime, userName, sign, rzStatus);
  auto button = ROZHelperBtnInterface::shared();
  if (!ShareVale::sharedInstance().isHideSuspend) button->show();
  // The button gets its failure block and record before its timer starts, and also when it is not
  // shown.
  button->setFailedBlock(FailedBlock);
  button->setLoginData(data);
  button->startTimer();
  goBackToPreviousWindow();
}

void MVLoginVC::goBackToPreviousWindow() {
  auto window = keyWindow;
  // keyWindow is null once the window has closed, so a later call does nothing.
  if (!window) return;
  auto vc = self();
  os::ui::View::animateWithDuration(
      kCloseDuration, [window] { window->setBackgroundColor(os::ui::Color::clearColor()); },
      [vc, window](bool) {
        window->setHidden(true);
        // Breaks the ring of owners made at opening. Until this block is destroyed its own two
        // pointers still hold the controller and the window, so neither is freed in the middle of
        // the work here.
        vc->keyWindow = nullptr;
        os::log("SDK登录后的游戏显示window = %@", os::Value(ROZWindowManager::topWindow()));
        std::vector<os::Value> windows;
        for (const auto& w : os::ui::Application::sharedInstance().windows()) {
          windows.emplace_back(w);
        }
        os::log("登录完成的windows = %@", os::Value::array(std::move(windows)));
      });
}

// --- pages -------------------------------------------------------------------------

void MVLoginVC::goToProtocalVc() {
  auto scenes = storyboard("MVSuTabBarVC");
  auto page = scenes ? std::dynamic_pointer_cast<MVSuWebVC>(
                           scenes->instantiateViewControllerWithIdentifier("MVSuWebVC"))
                     : nullptr;
  // Without the scene the tap does nothing and the login form stays in place.
  if (!page) return;
  page->name = "用户协议";
  page->url = MVEndpointTable::apiBaseURL() + "Agreement/xieyi";
  page->isShowSuperVc = true;
  // Pushed on the login window's own navigation controller, so the forms and their typed text are
  // still there on return.
  if (auto nav = os::ui::navigationController(*this)) nav->pushViewController(page, true);
}

void MVLoginVC::goToDetailWebVc() {
  auto panel = webView();
  auto form = rzView();
  // The page is added inside the real-name form, so it covers the form and leaves the screen with
  // it.
  if (panel && form) mvlogin::showRealNameDetail(*panel, *form);
}

void MVLoginVC::goToReceiveWebVcWithUrl(const std::string& url) {
  auto panel = webView();
  auto form = rzView();
  // The address comes from the form's block and is passed on unchanged; nothing is shown when
  // either nib is missing.
  if (panel && form) mvlogin::showRealNameReward(*panel, *form, url);
}
