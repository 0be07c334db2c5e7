// ZELTTurnFiveGiftPopView: the result of a five-spin: one slot per prize won
// (picture and "name*amount"), a get button and a close button, both
// closing. ZELTVETurnFiveGiftPopView is its portrait twin (two prizes on
// top, three below). In the middle of the key window over a dimming cover;
// closing runs the close block, then removes the pop-up in the next
// main-queue turn. Main queue.
#pragma once

#include <functional>
#include <memory>

#include "channel/store/ZELTStoreScreen.h"
#include "channel/store/ZELTTurnFiveGiftPopMetrics.h"
#include "os/base/Value.h"

class ZELTTurnFiveGiftPopView : public ZELTStoreScreen {
 public:
  static std::shared_ptr<ZELTTurnFiveGiftPopView> make();
  ZELTTurnFiveGiftPopView() : ZELTTurnFiveGiftPopView(ZELTStoreLayout::Landscape) {}

  void setCloseBlock(std::function<void()> closeBlock) {
    setScreenCloseBlock(std::move(closeBlock));
  }
  // Keeps the prize dictionaries and adds a slot for each (none for an
  // empty array or anything that is no array).
  void setProp_listArray(const os::Value& prizes);
  const os::Value& prop_listArray() const { return prop_listArray_; }
  void show();
  void closeClick();

  // The slots added, in prize order.
  const std::vector<os::ui::ViewPtr>& slots() const { return slots_; }
  ZELTStoreLayout layout() const { return layout_; }
  std::string className() const override { return "ZELTTurnFiveGiftPopView"; }

 protected:
  explicit ZELTTurnFiveGiftPopView(ZELTStoreLayout layout);
  void build();

 private:
  ZELTStoreLayout layout_;
  ZELTTurnFiveGiftPopMetrics metrics_;
  os::Value prop_listArray_ = os::Value::array({});
  std::vector<os::ui::ViewPtr> slots_;
};
