// UIButton(FillColor): a one-colour background per control state.
#pragma once

#include "os/ui/Button.h"

// The button's background image for the state becomes a 1 × 1 image of the
// colour, stretched over the whole button.
void setBackgroundColor(os::ui::Button& button, const os::ui::Color& color,
                        os::ui::ControlState state);

struct UIButton_FillColor {
  // The same 1 × 1 point image as UIImage_MVColor::imageWithColor.
  static os::ui::ImagePtr imageWithColor(const os::ui::Color& color);
};
