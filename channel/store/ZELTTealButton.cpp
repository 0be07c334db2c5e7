/*
 * Builds a new button on each call with the store's shared look, leaving the tap action and the
 * placing in a parent to the caller.
 */
#include "channel/store/ZELTTealButton.h"

#include "channel/store/ZELTStoreColors.h"
#include "os/text/Font.h"

std::shared_ptr<os::ui::Button> ZELTTealButton(const os::ui::Rect& frame,
                                               const std::string& title) {
  auto button = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setTitle(title, os::ui::kControlStateNormal);
  button->setTitleColor(os::ui::Color::whiteColor(), os::ui::kControlStateNormal);
  button->titleLabel()->setFont(os::text::Font::boldSystemFontOfSize(14));
  button->setBackgroundColor(ZELTStoreColors::teal());
  button->layer()->setCornerRadius(8);
  // Keeps the button's content inside the rounded corners set above.
  button->setClipsToBounds(true);
  return button;
}
