/*
 * Builds the user centre's tab bar at view load: one storyboard instance supplies the Mine page
 * and the two web pages, while MVUserCentrePages supplies the other two. The web addresses are
 * assembled from the ShareVale session at that moment, so a later change of session value does not
 * reach an open tab bar. Logout runs from the Mine page's block through isShouldDismiss to the
 * overridden dismissal, which tests that flag. The flag therefore has to be set before the
 * dismissal is sent.
 */
#include "platform/usercenter/MVSuTabBarVC.h"

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/device/AdvertisingIdentifierManager.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Presentation.h"
#include "os/ui/Storyboard.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarItem.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/net/ShareVale.h"
#include "platform/ui/MVNavigationController.h"
#include "platform/ui/MVSuWebVC.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/usercenter/MVSuUserVC.h"
#include "platform/usercenter/MVUserCentrePages.h"

namespace {

// A value as one query component (empty for a missing one).
std::string queryComponent(const os::Value& value) {
  return NSString_URLEncode::queryComponent(value);
}

// AlwaysOriginal keeps the bar's blue tint from recolouring the icon. A name with no image gives
// null, which is passed on to the tab item as it is.
os::graphics::ImagePtr originalImage(const std::string& name) {
  auto image = UIImage_MVColor::sdkImageNamed(name);
  return image ? image->imageWithRenderingMode(os::graphics::ImageRenderingMode::AlwaysOriginal)
               : nullptr;
}

std::shared_ptr<MVSuWebVC> webPage(const os::ui::StoryboardPtr& scenes, const char* name,
                                   std::string url) {
  auto page = scenes ? std::dynamic_pointer_cast<MVSuWebVC>(
                           scenes->instantiateViewControllerWithIdentifier("MVSuWebVC"))
                     : nullptr;
  // Covers both a storyboard that did not load and a scene of another class. The null result
  // becomes an empty tab in addChildVcs.
  if (!page) {
    os::log("MVSuTabBarVC: no scene MVSuWebVC, tab %s left empty", name);
    return nullptr;
  }
  page->name = name;
  page->url = std::move(url);
  return page;
}

}  // namespace

std::string MVSuTabBarVC::tasksAddress(const std::string& timeStamp) {
  auto& store = ShareVale::sharedInstance();
  const os::Value userName = store.userName();
  // The sign is computed over the unescaped user name, while the address carries the escaped one.
  // For the name "a&b" the digest covers "a&b" and the address holds "a%26b". Escaping before
  // signing would change the digest.
  const std::string sign = NSString_URLEncode::md5String(
      os::format("username=%@&appkey=%@&logintime=%@", userName, kTasksAppKey, timeStamp));
  const std::string adId =
      os::device::AdvertisingIdentifierManager::sharedManager()->advertisingIdentifier();
  return os::format("%@%@?username=%@&device=ios&imel=%@&gameid=%@&logintime=%@&sign=%@",
                    MVEndpointTable::apiBaseURL(), kTasksPath, queryComponent(userName),
                    queryComponent(os::Value(adId)), queryComponent(store.gameID()),
                    queryComponent(os::Value(timeStamp)), sign);
}

std::string MVSuTabBarVC::customerServiceAddress() {
  auto& store = ShareVale::sharedInstance();
  return os::format("%@%@?username=%@&type=ios&cpsId=%@&appid=%@", MVEndpointTable::apiBaseURL(),
                    kCustomerServicePath, queryComponent(store.userName()),
                    queryComponent(store.chanelid()), queryComponent(store.appID()));
}

void MVSuTabBarVC::viewDidLoad() {
  TabBarController::viewDidLoad();
  auto bar = tabBar();
  bar->setBackgroundImage(UIImage_MVColor::imageWithColor(os::graphics::Color::whiteColor()));
  bar->setShadowImage(UIImage_MVColor::imageWithColor(
      os::graphics::Color::colorWithRed(250 / 255.0, 250 / 255.0, 250 / 255.0, 1)));
  bar->setTintColor(UIColor_XTExtention::colorWithHexString("#4988FD"));
  view()->setBackgroundColor(os::graphics::Color::whiteColor());
  addChildVcs();
}

// Runs once, from viewDidLoad. The order of the table below is the order of the tabs.
void MVSuTabBarVC::addChildVcs() {
  auto scenes =
      os::ui::Storyboard::storyboardWithName(kStoryboard, NSString_URLEncode::getSdkBundle());
  auto pages = MVUserCentrePages::shared();

  auto mine = scenes ? std::dynamic_pointer_cast<MVSuUserVC>(
                           scenes->instantiateViewControllerWithIdentifier("MVSuUserVC"))
                     : nullptr;
  if (mine) {
    // The tab bar owns the Mine page through tabs_ and its navigation controller, and the page
    // owns this block. A strong capture would close that ring and keep them all alive.
    std::weak_ptr<MVSuTabBarVC> weak =
        std::static_pointer_cast<MVSuTabBarVC>(weak_from_this().lock());
    mine->logoutBlock = [weak] {
      auto self = weak.lock();
      if (!self) return;
      // Has to come before the dismissal: with nothing presented on the tab bar, the override
      // below drops a dismissal while this flag is false.
      self->isShouldDismiss = true;
      if (self->logoutBlock) self->logoutBlock();
      os::ui::dismissViewControllerAnimated(*self, true);
    };
  } else {
    os::log("MVSuTabBarVC: no scene MVSuUserVC, tab 我的 left empty");
  }
  // Taken once and passed in, so that logintime in the address and the time inside the sign are
  // the same second.
  const std::string timeStamp = NSString_URLEncode::getNowTimeTimestamp();

  struct Tab {
    os::ui::ViewControllerPtr page;
    const char* title;
    const char* image;
    const char* selectedImage;
  };
  const Tab tabs[] = {
      {mine, "我的", "mv_tabbar_one0", "mv_tabbar_one1"},
      {pages->makeWelfareVC(), "福利", "mv_tabbar_two0", "mv_tabbar_two1"},
      {webPage(scenes, "任务", tasksAddress(timeStamp)), "任务", "mv_tabbar_three0",
       "mv_tabbar_three1"},
      {pages->makeStrategyVC(), "攻略", "mv_tabbar_four0", "mv_tabbar_four1"},
      {webPage(scenes, "客服", customerServiceAddress()), "客服", "mv_tabbar_five0",
       "mv_tabbar_five1"},
  };
  // A page that could not be made is replaced by a plain controller, so the later tabs keep their
  // positions: without the tasks page, "客服" is still at index 4.
  for (const auto& tab : tabs) {
    addChildViewController(tab.page ? tab.page : std::make_shared<os::ui::ViewController>(),
                           tab.title, tab.image, tab.selectedImage);
  }
}

void MVSuTabBarVC::addChildViewController(const os::ui::ViewControllerPtr& controller,
                                          const std::string& title, const std::string& image,
                                          const std::string& selectedImage) {
  auto item = os::ui::tabBarItem(*controller);
  item->setImage(originalImage(image));
  item->setSelectedImage(originalImage(selectedImage));
  item->setTitle(title);
  controller->setTitle(title);
  auto nav = std::make_shared<MVNavigationController>(controller);
  // tabs_ holds the full list because setViewControllers is given the whole set on each call, not
  // just the new tab.
  tabs_.push_back(nav);
  setViewControllers(tabs_);
}

void MVSuTabBarVC::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  OS_DCHECK_ON_MAIN();
  // Either condition is enough. A presented controller lets its own closing through with the flag
  // still false; a logout lets the tab bar itself go with nothing presented.
  if (os::ui::presentedViewController(*this) || isShouldDismiss) {
    TabBarController::dismissViewControllerAnimated(animated, std::move(completion));
    return;
  }
  os::log("MVSuTabBarVC: dismissal dropped (no logout, nothing presented)");
}
