/*
 * Builds an image button, wires its action and backgrounds, sizes it and wraps it in a bar item.
 */
#include "platform/ui/UIBarButtonItem+Extension.h"

std::shared_ptr<os::ui::BarButtonItem> UIBarButtonItem_Extension::itemWithTarget(
    const void* target, os::ui::Control::Action action, const std::string& image,
    const std::string& highImage, os::ui::Size size) {
  auto button = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  button->addTarget(target, std::move(action), os::ui::kControlEventTouchUpInside);
  button->setBackgroundImage(os::ui::Image::imageNamed(image), os::ui::kControlStateNormal);
  button->setBackgroundImage(os::ui::Image::imageNamed(highImage),
                             os::ui::kControlStateHighlighted);
  os::ui::Size buttonSize = size;
  // Only the width is tested: a size of 0 by 44 also takes the image's own size, and the 44 is
  // dropped. Without a normal image the button gets an empty frame.
  if (size.width == 0) {
    auto current = button->currentBackgroundImage();
    buttonSize = current ? current->size() : os::ui::Size{};
  }
  button->setFrame(os::ui::Rect(button->frame().origin, buttonSize));
  return std::make_shared<os::ui::BarButtonItem>(button);
}
