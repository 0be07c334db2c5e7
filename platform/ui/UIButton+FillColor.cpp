/*
 * Turns a colour into an image through UIImage_MVColor and installs it as the button's background
 * for the given state.
 */
#include "platform/ui/UIButton+FillColor.h"
#include "platform/ui/UIImage+MVColor.h"

void setBackgroundColor(os::ui::Button& button, const os::ui::Color& color,
                        os::ui::ControlState state) {
  button.setBackgroundImage(UIButton_FillColor::imageWithColor(color), state);
}

os::ui::ImagePtr UIButton_FillColor::imageWithColor(const os::ui::Color& color) {
  return UIImage_MVColor::imageWithColor(color);
}
