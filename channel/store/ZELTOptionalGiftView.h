// ZELTOptionalGiftView: the custom-pack chooser: the optional gifts still
// free, three chips to a row, on a teal card over a dimming cover in the
// middle of the key window. A tap on a gift removes cover and card, then
// runs the choose block with the gift; there is no other way out for the
// player (the cell that opened it dismisses it when it is configured again).
// Main queue.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "channel/store/ZELTFixBtn.h"
#include "channel/store/ZELTFixedGiftModel.h"
#include "channel/store/ZELTStoreScreen.h"

class ZELTOptionalGiftView : public ZELTStoreScreen {
 public:
  using ChooseBlock = std::function<void(const std::shared_ptr<ZELTFixedGiftModel>&)>;

  ZELTOptionalGiftView();

  void setGiftArray(std::vector<std::shared_ptr<ZELTFixedGiftModel>> gifts) {
    giftArray_ = std::move(gifts);
  }
  const std::vector<std::shared_ptr<ZELTFixedGiftModel>>& giftArray() const { return giftArray_; }
  void setChooseBlock(ChooseBlock block) { chooseBlock_ = std::move(block); }
  void show();
  // A gift chip's action.
  void ClickBtn(ZELTFixBtn& chip);
  // Removes cover and card without a pick (spelled so).
  void dissmiss();

  void layoutSubviews() override;
  std::string className() const override { return "ZELTOptionalGiftView"; }

 private:
  std::vector<std::shared_ptr<ZELTFixedGiftModel>> giftArray_;
  ChooseBlock chooseBlock_;
  bool chipsBuilt_ = false;
};
