// ZELTFixBtn: the gift chip, a small square button showing a gift item: its
// icon (aspect fit), its count in the top right corner and its name along
// the bottom edge. Its subviews are placed only when it is given a model, from
// its size at that moment, so a caller gives the frame first and the model
// second. An empty model (no name) is an empty slot: the "fixbtnbg" artwork,
// no texts, no load. Main queue.
#pragma once

#include <memory>

#include "channel/store/ZELTFixedGiftModel.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

class ZELTFixBtn : public os::ui::Button {
 public:
  // A chip with its subviews (views are made with make(): a view adds
  // subviews only once something holds it).
  static std::shared_ptr<ZELTFixBtn> make(const os::ui::Rect& frame = os::ui::Rect());
  explicit ZELTFixBtn(const os::ui::Rect& frame = os::ui::Rect());

  // Made on first access.
  std::shared_ptr<os::ui::ImageView> icon();
  std::shared_ptr<os::ui::Label> name();
  std::shared_ptr<os::ui::Label> num();

  const std::shared_ptr<ZELTFixedGiftModel>& model() const { return model_; }
  // Keeps and shows the gift; a named gift's icon is loaded anew (the picture
  // shown stays until the load ends).
  void setModel(std::shared_ptr<ZELTFixedGiftModel> model);

  std::string className() const override { return "ZELTFixBtn"; }

 private:
  void p_setUI();

  std::shared_ptr<os::ui::ImageView> icon_;
  std::shared_ptr<os::ui::Label> name_;
  std::shared_ptr<os::ui::Label> num_;
  std::shared_ptr<ZELTFixedGiftModel> model_;
  bool built_ = false;
};
