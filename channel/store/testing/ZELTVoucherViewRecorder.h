// Recording double of the voucher tab, for tests: a maker that makes
// recording tabs and keeps every tab it made, in order. Each tab keeps every
// role-context text it was given, in order, and its close block; close() runs
// the block as the real tab does after a free-video claim.
//
// Use on the main queue (as the hall does).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/store/ZELTVoucherViewInterface.h"
#include "os/ui/View.h"

struct ZELTRecordingVoucherView : ZELTVoucherViewInterface {
  std::shared_ptr<os::ui::View> tab = std::make_shared<os::ui::View>();
  std::vector<std::string> userInfos;
  std::function<void()> closeBlock;
  std::shared_ptr<os::ui::View> view() override { return tab; }
  void setUserInfo(const std::string& v) override { userInfos.push_back(v); }
  void setCloseBlock(std::function<void()> block) override { closeBlock = std::move(block); }
  // A free-video gift was claimed: the tab runs its close block.
  void close() {
    if (closeBlock) closeBlock();
  }
};

class ZELTVoucherViewRecorder {
 public:
  std::vector<std::shared_ptr<ZELTRecordingVoucherView>> made;

  // A maker for ZELTStoreScreenFactory::setVoucherViewMaker. The recorder
  // must outlive the halls made with it.
  ZELTVoucherViewMaker maker() {
    return [this]() -> std::shared_ptr<ZELTVoucherViewInterface> {
      made.push_back(std::make_shared<ZELTRecordingVoucherView>());
      return made.back();
    };
  }
};
