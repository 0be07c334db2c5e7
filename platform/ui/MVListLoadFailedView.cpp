/*
 * Keeps a text label on a page without storing a pointer to it: the label is found again by its
 * tag, so repeated loads reuse one label and rowsTaken can remove it.
 */
#include "platform/ui/MVListLoadFailedView.h"

#include "os/text/Font.h"

std::shared_ptr<os::ui::Label> MVListLoadFailedView::shown(const os::ui::View& page) {
  for (const auto& sub : page.subviews()) {
    if (sub->tag() != kTag) continue;
    // A view of another class with the same tag is passed over.
    if (auto label = std::dynamic_pointer_cast<os::ui::Label>(sub)) return label;
  }
  return nullptr;
}

void MVListLoadFailedView::loadEnded(os::ui::View& page, const std::string& text, bool listEmpty) {
  if (!listEmpty) {
    rowsTaken(page);
    return;
  }
  auto label = shown(page);
  if (!label) {
    label = std::make_shared<os::ui::Label>();
    label->setTag(kTag);
    label->setTextColor(os::ui::Color::darkGrayColor());
    label->setTextAlignment(os::text::TextAlignment::Center);
    label->setFont(os::text::Font::systemFontOfSize(14));
    label->setNumberOfLines(0);
    page.addSubview(label);
  }
  const os::ui::Rect bounds = page.bounds();
  // On a page of 300 by 400 this gives (20, 170, 260, 60).
  label->setFrame(os::ui::Rect(20, bounds.size.height / 2 - 30, bounds.size.width - 40, 60));
  label->setText(text);
}

void MVListLoadFailedView::rowsTaken(os::ui::View& page) {
  if (auto label = shown(page)) label->removeFromSuperview();
}
