/*
 * Makes the refresh controls' text label and measures how wide its text is.
 */
#include "os/text/StringDrawing.h"
#include "platform/ui/refresh/UILabel+MVRefresh.h"

std::shared_ptr<os::ui::Label> MV_label() {
  auto label = std::make_shared<os::ui::Label>();
  label->setFont(os::text::Font::boldSystemFontOfSize(14));
  label->setTextColor(os::ui::Color::colorWithRed(90 / 255.0, 90 / 255.0, 90 / 255.0, 1.0));
  // The width follows the superview's when that is resized, and the centred text stays in the
  // middle.
  label->setAutoresizingMask(os::ui::kAutoresizingFlexibleWidth);
  label->setTextAlignment(os::ui::TextAlignment::Center);
  label->setBackgroundColor(os::ui::Color::clearColor());
  return label;
}

double MV_textWith(const os::ui::Label& label) {
  if (label.text().empty()) return 0.0;
  // Only the font is passed on, so the label's frame and alignment do not affect the width.
  os::text::Attributes attributes{{os::text::kFontAttributeName, label.font()}};
  // A size of 0 is no limit (the largest float would overflow the text
  // system's fixed-point units).
  return os::text::boundingRectWithSize(label.text(), os::ui::Size{0, 0},
                                        os::text::kStringDrawingUsesLineFragmentOrigin, attributes)
      .size.width;
}
