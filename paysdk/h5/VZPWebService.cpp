/*
 * Runs the cashier from opening to close. An opening marks the user agent, lets a new page judge
 * the address, and then either pushes that page or builds the mask and navigation controller and
 * slides them in. A close slides the pages out, and its completion cleans up before the delegate
 * is told. The control methods act on the page on top of the stack. The phase, the saved status
 * bar style and the agent last read tie the opening to its clean-up.
 */
#include "paysdk/h5/VZPWebService.h"

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/UserDefaults.h"
#include "os/graphics/Color.h"
#include "os/ui/Application.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/Window.h"
#include "os/web/LegacyWebView.h"
#include "paysdk/MMPTools.h"
#include "paysdk/h5/VZPWebVC.h"

namespace {

// A value that is not a string counts as empty, which lets the caller fall back to another key.
std::string infoText(const os::Value& info, const char* key) {
  os::Value value = info[key];
  return value.isString() ? value.str() : std::string();
}

}  // namespace

VZPWebService::VZPWebService(std::string bundleName, std::string sdkVersion)
    : bundleName_(std::move(bundleName)), sdkVersion_(std::move(sdkVersion)) {}

// Released while open, the service still puts everything back, but the delegate hears nothing.
VZPWebService::~VZPWebService() { cleanAndRecovery(); }

// --- opening ---------------------------------------------------------------------

bool VZPWebService::openWithUrl(const std::string& url, const std::string& method,
                                const std::string& title, std::int64_t h5mode) {
  // The mark is registered before the page is made, so that the page's own requests carry it.
  changeSDKUA();
  auto page = VZPWebVC::make(weakSelf());
  if (!page->openWithUrl(url, method, title, h5mode)) {
    // An open cashier keeps its mark for the pages it still shows.
    if (phase_ == Phase::Closed) resumeSDKUA();
    return false;
  }
  // A further page joins the open stack and leaves here, so the status bar style saved by the
  // first opening is not overwritten with the default style set since.
  if (naviVC_) {
    naviVC_->pushViewController(page, true);
    return true;
  }

  auto window = MMPTools::keyWindow();
  if (!maskView_) {
    maskView_ = std::make_shared<os::ui::View>(page->view()->frame());
    maskView_->setBackgroundColor(os::graphics::Color::clearColor());
  }
  // The mask is added before the navigation view and so lies beneath it.
  if (!maskView_->superview() && window) window->addSubview(maskView_);

  naviVC_ = std::make_shared<os::ui::NavigationController>(page);
  naviVC_->navigationBar()->setBackgroundImage(MMPTools::imageWithColor(
      os::graphics::Color::colorWithWhite(1, kBarWhiteAlpha), os::ui::Size{1, 1}));

  window = MMPTools::keyWindow();
  const os::ui::Rect windowFrame = window ? window->frame() : os::ui::Rect();
  const double width = windowFrame.size.width;
  const double height = windowFrame.size.height;
  auto naviView = naviVC_->view();
  // The slide starts one window height down: in a 320 × 480 window the view goes from y 480 to the
  // window's own frame.
  naviView->setFrame({0, height, width, height});
  if (window) window->addSubview(naviView);
  os::ui::View::animateWithDuration(kSlideDuration,
                                    [naviView, windowFrame] { naviView->setFrame(windowFrame); });

  auto& application = os::ui::Application::sharedInstance();
  statusBarHidden_ = application.isStatusBarHidden();
  // With a hidden status bar no style is saved or changed, so the clean-up must not restore one
  // either.
  restoreStatusBarStyle_ = !statusBarHidden_;
  if (!statusBarHidden_) {
    statusBarStyle_ = application.statusBarStyle();
    application.setStatusBarStyle(os::ui::StatusBarStyle::Default);
  }
  if (h5mode == 1) naviVC_->setNavigationBarHidden(true);
  phase_ = Phase::Open;
  return true;
}

// --- closing -----------------------------------------------------------------------

void VZPWebService::closeWithResult(const os::Value& result) {
  // Only the first exit of an opening passes; this keeps the delegate to one close.
  if (phase_ != Phase::Open) return;
  phase_ = Phase::Closing;
  auto naviView = naviVC_ ? naviVC_->view() : nullptr;
  // The completion holds the service weakly, so a slide still running does not keep a released
  // service alive.
  std::weak_ptr<VZPWebService> weak = weakSelf();
  os::ui::View::animateWithDuration(
      kSlideDuration,
      [naviView] {
        if (!naviView) return;
        const os::ui::Rect frame = naviView->frame();
        naviView->setFrame(
            {frame.origin.x, frame.size.height, frame.size.width, frame.size.height});
      },
      [weak, result](bool) {
        if (auto self = weak.lock()) self->onServiceClosed(result);
      });
}

// The views are gone and the phase is Closed before the delegate is called, so it may open the
// cashier again from its callback.
void VZPWebService::onServiceClosed(const os::Value& result) {
  cleanAndRecovery();
  phase_ = Phase::Closed;
  if (auto delegate = delegate_.lock()) delegate->webService_closeWithParams(*this, result);
}

// Each part is undone only if it was set up, and its flag or pointer is then cleared. The
// destructor calls this too, so it must not use weakSelf, which needs a living owner.
void VZPWebService::cleanAndRecovery() {
  if (restoreStatusBarStyle_) {
    os::ui::Application::sharedInstance().setStatusBarStyle(statusBarStyle_);
    restoreStatusBarStyle_ = false;
  }
  if (naviVC_) {
    // Asking for the view only if loaded avoids creating one just to remove it.
    if (auto view = naviVC_->viewIfLoaded(); view && view->superview()) view->removeFromSuperview();
    naviVC_.reset();
  }
  if (maskView_) {
    if (maskView_->superview()) maskView_->removeFromSuperview();
    maskView_.reset();
  }
  resumeSDKUA();
}

// --- the user-agent mark -------------------------------------------------------------

void VZPWebService::changeSDKUA() {
  auto scratch = os::web::LegacyWebView::make();
  userAgent_ = scratch->stringByEvaluatingJavaScriptFromString("navigator.userAgent");
  if (userAgent_.empty() || userAgent_.find(kUserAgentMarker) != std::string::npos) return;

  std::string identifier, version;
  const os::Value& info = os::foundation::Bundle::mainBundle()->infoDictionary();
  if (info.isDict()) {
    identifier = infoText(info, "CFBundleIdentifier");
    version = infoText(info, "CFBundleShortVersionString");
    if (version.empty()) version = infoText(info, "CFBundleVersion");
  }
  const std::string marked =
      os::format(kUserAgentMarkFormat, userAgent_, identifier, version, sdkVersion_);
  os::foundation::UserDefaults::standardUserDefaults()->registerDefaults(
      os::Value::dict({{kUserAgentKey, os::Value(marked)}}));
}

// Cuts from the blank before the mark: in "Agent/2 VedizeSDK(a/b/c)" the mark is found at 8, so
// the first 7 characters, "Agent/2", remain. This also covers a second opening, which reads the
// agent with the mark in it. Nothing is registered if no agent was read.
void VZPWebService::resumeSDKUA() {
  if (userAgent_.empty()) return;
  const std::size_t marker = userAgent_.find(kUserAgentMarker);
  if (marker != std::string::npos) {
    // The mark starts with a blank; an agent that is only the mark is
    // restored as the empty text (web views then use the system's).
    userAgent_ = marker == 0 ? std::string() : userAgent_.substr(0, marker - 1);
  }
  os::foundation::UserDefaults::standardUserDefaults()->registerDefaults(
      os::Value::dict({{kUserAgentKey, os::Value(userAgent_)}}));
}

// --- the control surface ---------------------------------------------------------------

std::shared_ptr<VZPWebVC> VZPWebService::currentWebVC() const {
  if (!naviVC_) return nullptr;
  return std::dynamic_pointer_cast<VZPWebVC>(naviVC_->topViewController());
}

// The page gets the first say; without one, the service handles the step itself.
void VZPWebService::back() {
  if (auto page = currentWebVC()) {
    page->back();
  } else {
    onServiceBack();
  }
}

// The last page is not popped but closes the cashier with a nil result; with two or more, only the
// top one goes.
void VZPWebService::onServiceBack() {
  if (!naviVC_ || naviVC_->viewControllers().size() < 2) {
    closeWithResult(os::Value());
    return;
  }
  naviVC_->popViewControllerAnimated(true);
}

void VZPWebService::refresh() {
  if (auto page = currentWebVC()) page->refresh();
}

void VZPWebService::setTitle(const std::string& title) {
  if (auto page = currentWebVC()) page->setTitle(title);
}

void VZPWebService::setToolbarHidden(bool hidden) {
  auto page = currentWebVC();
  if (!page) return;
  if (hidden) {
    page->hideToolbar();
  } else {
    page->showToolbar();
  }
}

void VZPWebService::setBackButtonHidden(bool hidden) {
  if (auto page = currentWebVC()) page->showBackButton(!hidden);
}

void VZPWebService::setRefreshButtonHidden(bool hidden) {
  if (auto page = currentWebVC()) page->showRefreshButton(!hidden);
}

std::string VZPWebService::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  if (auto page = currentWebVC(); page && page->webView()) {
    return page->webView()->stringByEvaluatingJavaScriptFromString(script);
  }
  return os::web::LegacyWebView::make()->stringByEvaluatingJavaScriptFromString(script);
}
