/*
 * Loads scenes and cell nibs by name from the SDK bundle. The untyped instantiate does the
 * reading, and the typed one in the header casts its result, which webPage builds on.
 */
#include "platform/usercenter/MVUserCentreScenes.h"

#include "os/ui/Nib.h"
#include "os/ui/Storyboard.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/usercenter/MVSuTabBarVC.h"

os::ui::ViewControllerPtr MVUserCentreScenes::instantiate(const std::string& identifier) {
  auto scenes = os::ui::Storyboard::storyboardWithName(MVSuTabBarVC::kStoryboard,
                                                       NSString_URLEncode::getSdkBundle());
  return scenes ? scenes->instantiateViewControllerWithIdentifier(identifier) : nullptr;
}

std::shared_ptr<MVSuWebVC> MVUserCentreScenes::webPage(const std::string& name,
                                                       const std::string& url) {
  auto page = instantiate<MVSuWebVC>("MVSuWebVC");
  // A scene of another class also ends here, since the typed instantiate then gives null.
  if (!page) return nullptr;
  page->name = name;
  page->url = url;
  page->isShowSuperVc = true;
  return page;
}

void MVUserCentreScenes::registerCellNib(os::ui::TableView& table, const std::string& name) {
  if (auto nib = os::ui::Nib::nibWithNibName(name, NSString_URLEncode::getSdkBundle())) {
    // One name serves as nib name and reuse identifier, so a cell must dequeue with its nib's
    // name. An unreadable nib registers nothing.
    table.registerNib(nib->viewFactory(), name);
  }
}
