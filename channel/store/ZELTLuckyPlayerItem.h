// ZELTLuckyPlayerItem: the 85 x 85 gift tile of the gift pop-ups, the
// voucher tab and the free-video reward: a light backdrop, the gift's icon
// (a remote picture) and "name*amount" along the bottom, growing upwards
// over the picture when it takes more lines, as far as the tile's top.
// Main queue.
#pragma once

#include <memory>

#include "channel/store/ZELTFixedGiftModel.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

class ZELTLuckyPlayerItem : public os::ui::View {
 public:
  static constexpr double kSide = 85;

  // A tile with its backdrop, icon and label (init, then p_setUI).
  static std::shared_ptr<ZELTLuckyPlayerItem> make();
  ZELTLuckyPlayerItem();

  // Keeps the model, starts loading its icon and lays out "name*amount".
  void setModel(std::shared_ptr<ZELTFixedGiftModel> model);
  const std::shared_ptr<ZELTFixedGiftModel>& model() const { return model_; }

  const std::shared_ptr<os::ui::View>& backbg() const { return backbg_; }
  const std::shared_ptr<os::ui::ImageView>& icon() const { return icon_; }
  const std::shared_ptr<os::ui::Label>& name() const { return name_; }

  std::string className() const override { return "ZELTLuckyPlayerItem"; }

 private:
  void p_setUI();

  std::shared_ptr<ZELTFixedGiftModel> model_;
  std::shared_ptr<os::ui::View> backbg_;
  std::shared_ptr<os::ui::ImageView> icon_;
  std::shared_ptr<os::ui::Label> name_;
};
