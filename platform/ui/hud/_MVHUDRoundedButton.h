// _MVHUDRoundedButton: the pill-shaped bordered button under the HUD's texts
// (shared by MVProgressHUDRoundedButton and sd_LGProgressHUDRoundedButton).
// Border 1 pt in the title colour; corner radius half the height, rounded
// up; the background shows the selected title colour at alpha 0.1 while
// highlighted. It takes space (intrinsic size: its own + 20 in width) only
// with a registered control event, and in the newer class also a title.
#pragma once

#include "os/ui/Button.h"

class _MVHUDRoundedButton : public os::ui::Button {
 public:
  void layoutSubviews() override;
  os::ui::Size intrinsicContentSize() const override;
  void setTitleColor(std::optional<os::ui::Color> color, os::ui::ControlState state) override;
  void setHighlighted(bool highlighted) override;

 protected:
  _MVHUDRoundedButton(const os::ui::Rect& frame, bool sizeNeedsTitle);

 private:
  bool sizeNeedsTitle_;
};
