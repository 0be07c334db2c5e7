/*
 * Runs one web page of the user centre. viewDidLoad fills the bar and starts the load, the web
 * view then asks webView_shouldStartLoadWithRequest about its requests, and goBack picks between
 * page history, a pop and closing the whole centre. closeUserCentre is static and takes a plain
 * view controller, so other screens can use it. How the floating button is shown is process-wide
 * state behind a mutex, read when a dismissal ends. name, url and isShowMore must be set before
 * the view loads, because viewDidLoad reads them once.
 */
#include "platform/ui/MVSuWebVC.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/URL.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/net/URLRequest.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Presentation.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVGameBox.h"
#include "platform/ui/UIImage+MVColor.h"

OS_RUNTIME_REGISTER(MVSuWebVC) {
  os::runtime::ClassBuilder<MVSuWebVC>("MVSuWebVC", "UIViewController")
      .property("name", &MVSuWebVC::name)
      .property("url", &MVSuWebVC::url)
      .property("isShowSuperVc", &MVSuWebVC::isShowSuperVc)
      .property("isShowMore", &MVSuWebVC::isShowMore)
      .property("webView", &MVSuWebVC::webView)
      .method("goBack", [](MVSuWebVC& c) { c.goBack(); })
      .method("goToSafari", [](MVSuWebVC& c) { c.goToSafari(); });
}

namespace {

struct FloatingButton {
  std::mutex mutex;
  std::function<void()> show;
};

// Made on first use and never destroyed, so a dismissal that ends during process exit still finds
// the mutex.
FloatingButton& floatingButton() {
  static os::NoDestructor<FloatingButton> button;
  return *button;
}

void openWithSystem(const std::string& address) {
  // An address that does not parse opens nothing.
  auto url = os::URL::parse(address);
  if (url) os::ui::Application::sharedInstance().openURL(url);
}

std::shared_ptr<os::ui::Button> barButton(const char* imageName, const char* identifier) {
  auto button = std::make_shared<os::ui::Button>(os::ui::Rect(0, 0, 25, 25));
  button->setImage(UIImage_MVColor::sdkImageNamed(imageName), os::ui::kControlStateNormal);
  button->setAccessibilityIdentifier(identifier);
  return button;
}

// The address as the log shows it: scheme, host, port and path. The query,
// the fragment and any user or password stay out of the log: the user
// centre's addresses carry the session id and a signature there.
std::string addressForLog(const os::URLPtr& url) {
  if (!url) return std::string();
  std::string text = url->scheme();
  if (!text.empty()) text += ":";
  const std::string host = url->host();
  if (!host.empty() || text == "http:" || text == "https:") {
    text += "//" + host;
    if (auto port = url->port()) text += ":" + std::to_string(*port);
  }
  return text + url->percentEncodedPath();
}

bool isWebScheme(const os::URLPtr& url) {
  if (!url) return false;
  std::string scheme = url->scheme();
  // Schemes compare without regard to case, so "HTTP" must pass like "http". The unsigned char
  // parameter matters: tolower is undefined for negative values.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https";
}

}  // namespace

void MVSuWebVC::setShowFloatingButton(std::function<void()> show) {
  std::lock_guard lock(floatingButton().mutex);
  floatingButton().show = std::move(show);
}

void MVSuWebVC::closeUserCentre(os::ui::ViewController& controller) {
  OS_DCHECK_ON_MAIN();
  auto nav = os::ui::navigationController(controller);
  // Dismissing the navigation controller takes all its pages along; a controller that has none is
  // dismissed itself.
  os::ui::ViewController& closing = nav ? static_cast<os::ui::ViewController&>(*nav) : controller;
  os::ui::dismissViewControllerAnimated(closing, true, [] {
    // Read when the dismissal ends, so a switch changed during the animation still counts.
    if (ShareVale::sharedInstance().isHideSuspend) return;
    std::function<void()> show;
    {
      std::lock_guard lock(floatingButton().mutex);
      // Copied under the lock and called after it is released: std::mutex is not recursive, so a
      // callback that installs another one would otherwise deadlock.
      show = floatingButton().show;
    }
    if (show) {
      show();
    } else {
      os::log("MVSuWebVC: no floating button installed, show ignored");
    }
  });
}

std::shared_ptr<os::ui::Button> MVSuWebVC::backBtn() {
  if (!backBtn_) {
    backBtn_ = barButton("MV_nav_back.png", "MV_nav_back");
    // The page owns the button and the button owns this handler; a strong reference would close a
    // cycle and keep the page alive. shared_from_this needs the page to be held by a shared_ptr
    // already.
    std::weak_ptr<MVSuWebVC> weak = std::static_pointer_cast<MVSuWebVC>(shared_from_this());
    backBtn_->addTarget(
        this,
        [weak](os::ui::Control&, const os::ui::Event*) {
          if (auto self = weak.lock()) self->goBack();
        },
        os::ui::kControlEventTouchUpInside);
  }
  return backBtn_;
}

std::shared_ptr<os::ui::Button> MVSuWebVC::moreBtn() {
  if (!moreBtn_) {
    moreBtn_ = barButton("mv_tab_webMore.png", "mv_tab_webMore");
    std::weak_ptr<MVSuWebVC> weak = std::static_pointer_cast<MVSuWebVC>(shared_from_this());
    moreBtn_->addTarget(
        this,
        [weak](os::ui::Control&, const os::ui::Event*) {
          if (auto self = weak.lock()) self->goToSafari();
        },
        os::ui::kControlEventTouchUpInside);
  }
  return moreBtn_;
}

void MVSuWebVC::viewDidLoad() {
  OS_DCHECK_ON_MAIN();
  ViewController::viewDidLoad();
  auto item = os::ui::navigationItem(*this);
  item->setLeftBarButtonItem(std::make_shared<os::ui::BarButtonItem>(backBtn()));
  item->setTitle(name);
  // Nothing in this class assigns webView, so it has to be connected before this point; without it
  // the page gets its title and buttons but loads nothing.
  if (auto web = webView.lock()) {
    // An address that does not parse loads nothing: an empty page.
    if (auto address = os::URL::parse(url)) {
      web->loadRequest(os::net::URLRequest::requestWithURL(address));
    }
  }
  if (isShowMore) item->setRightBarButtonItem(std::make_shared<os::ui::BarButtonItem>(moreBtn()));
}

void MVSuWebVC::goBack() {
  OS_DCHECK_ON_MAIN();
  auto web = webView.lock();
  // History comes first whichever way the page was opened, so isShowSuperVc counts only once the
  // web view is at its first page.
  if (web && web->canGoBack()) {
    web->goBack();
  } else if (isShowSuperVc) {
    if (auto nav = os::ui::navigationController(*this)) nav->popViewControllerAnimated(true);
  } else {
    closeUserCentre(*this);
  }
}

// Opens the address the page was given, not the one the user has since browsed to.
void MVSuWebVC::goToSafari() { openWithSystem(url); }

bool MVSuWebVC::webView_shouldStartLoadWithRequest(const os::web::LegacyWebViewPtr&,
                                                   const os::net::URLRequest& request,
                                                   os::web::LegacyNavigationType) {
  OS_DCHECK_ON_MAIN();
  const os::URLPtr url = request.URL();
  const std::string address = url ? url->absoluteString() : std::string();
  os::log("url str = %@", os::Value(addressForLog(url)));
  if (address.find(kBoxPageMarker) != std::string::npos) {
    MVGameBox::open();
    return false;
  }
  // Only web pages: a page must not lead the view to local files or to
  // other applications' addresses.
  if (!isWebScheme(url)) {
    os::log("MVSuWebVC: refused a load of a \"%@\" address", os::Value(url ? url->scheme() : ""));
    return false;
  }
  return true;
}

void MVSuWebVC::webViewDidStartLoad(const os::web::LegacyWebViewPtr&) { os::log("开始加载"); }

void MVSuWebVC::webViewDidFinishLoad(const os::web::LegacyWebViewPtr&) {}

void MVSuWebVC::webView_didFailLoadWithError(const os::web::LegacyWebViewPtr&,
                                             const os::ErrorPtr&) {
  os::log("加载失败");
}
