// ZELTVoucherViewInterface: what the activity hall asks of its voucher tab
// (ZELTVoucherView, one class for both hall twins). The hall makes the tab
// while it is built, through the maker the store layer installs
// (ZELTStoreScreenFactory::setVoucherViewMaker), places its view on its
// panel, hidden, hands it the role-context JSON (twice per opening: once from
// the hall's setUserInfo, once from its show) and gives it a close block that
// closes the whole hall. Main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace os::ui {
class View;
}  // namespace os::ui

class ZELTVoucherViewInterface {
 public:
  virtual ~ZELTVoucherViewInterface() = default;

  // The tab itself, for the hall to place, show and hide.
  virtual std::shared_ptr<os::ui::View> view() = 0;
  // The role-context JSON text; each call starts the tab's daily-gift load.
  virtual void setUserInfo(const std::string& userInfo) = 0;
  // Run by the tab when the player has claimed a free-video gift; the hall's
  // block closes the hall.
  virtual void setCloseBlock(std::function<void()> closeBlock) = 0;
};

// Makes a new voucher tab (one per hall); an empty maker, or one answering
// nullptr, leaves the hall's voucher page empty.
using ZELTVoucherViewMaker = std::function<std::shared_ptr<ZELTVoucherViewInterface>()>;
