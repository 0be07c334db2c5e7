/*
 * Builds a row of equal-width buttons once, then recolours them in place whenever the selection
 * moves. Taps and programmatic selection both end in markTag, which finds views by tag and relies
 * on the four colours stored by setItemsWithTitle; only the tap path goes on to the delegate.
 */
#include "platform/ui/MVTab.h"

#include <limits>

#include "os/text/Font.h"

using os::ui::Color;
using os::ui::Rect;

MVTab::MVTab(const Rect& frame, double lineWidth, Color lineColor)
    : View(frame), lineWidth_(lineWidth), lineColor_(lineColor) {
  setClipsToBounds(true);
  layer()->setBorderWidth(lineWidth);
  layer()->setBorderColor(lineColor);
}

void MVTab::setItemsWithTitle(const std::vector<std::string>& titles, Color normalItemColor,
                              Color selectItemColor, Color normalTitleColor, Color selectTitleColor,
                              double titleTextSize, long selectItemNumber) {
  normalItemColor_ = normalItemColor;
  selectItemColor_ = selectItemColor;
  normalTitleColor_ = normalTitleColor;
  selectTitleColor_ = selectTitleColor;
  const std::size_t n = titles.size();
  // An empty list leaves before the division by n below, with the colours already stored.
  if (n == 0) return;
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  const double u = w / static_cast<double>(n);
  // Each button belongs to the tab, so an action holding the tab strongly would form a cycle.
  // shared_from_this also needs the tab to be owned by a shared_ptr already.
  std::weak_ptr<MVTab> weak = std::static_pointer_cast<MVTab>(shared_from_this());
  for (std::size_t i = 0; i < n; ++i) {
    auto button = os::ui::Button::buttonWithType(os::ui::ButtonType::Custom);
    button->setFrame(Rect(u * static_cast<double>(i), 0, u, h));
    button->setTitle(titles[i], os::ui::kControlStateNormal);
    button->titleLabel()->setFont(os::text::Font::systemFontOfSize(titleTextSize));
    button->setTag(kFirstItemTag + static_cast<long>(i));
    const bool selected = static_cast<long>(i) == selectItemNumber;
    button->setTitleColor(selected ? selectTitleColor : normalTitleColor,
                          os::ui::kControlStateNormal);
    button->setBackgroundColor(selected ? selectItemColor : normalItemColor);
    button->addTarget(
        this,
        [weak](os::ui::Control& sender, const os::ui::Event*) {
          auto tab = weak.lock();
          auto* b = dynamic_cast<os::ui::Button*>(&sender);
          if (tab && b) tab->clickedButton(*b);
        },
        os::ui::kControlEventTouchUpInside);
    addSubview(button);
  }
  // Added after the buttons, so the lines lie on top of them. With width 300, three titles and
  // line width 1, the first starts at 100 - 0.5 = 99.5.
  for (std::size_t k = 1; k < n; ++k) {
    auto line = std::make_shared<os::ui::View>(
        Rect(u * static_cast<double>(k) - lineWidth_ / 2, 0, lineWidth_, h));
    line->setBackgroundColor(lineColor_);
    addSubview(line);
  }
}

void MVTab::markTag(long tag) {
  for (const auto& view : subviews()) {
    // Separators have tag 0 and are skipped, which keeps their line colour.
    if (view->tag() < kFirstItemTag) continue;
    const bool selected = view->tag() == tag;
    if (auto* button = dynamic_cast<os::ui::Button*>(view.get())) {
      button->setTitleColor(selected ? selectTitleColor_ : normalTitleColor_,
                            os::ui::kControlStateNormal);
    }
    view->setBackgroundColor(selected ? selectItemColor_ : normalItemColor_);
  }
}

void MVTab::clickedButton(os::ui::Button& button) {
  const long item = button.tag() - kFirstItemTag;
  // Marking comes first, so the delegate already sees the new selection.
  markTag(button.tag());
  if (auto d = delegate()) d->tab_didSelectedItemNumber(*this, item);
}

void MVTab::setTabStateIndex(unsigned long index) {
  // Largest index that can be added to kFirstItemTag without overflowing long. Anything above it
  // becomes -1, which matches no button, so all turn normal.
  constexpr auto kLast =
      static_cast<unsigned long>(std::numeric_limits<long>::max() - kFirstItemTag);
  markTag(index <= kLast ? kFirstItemTag + static_cast<long>(index) : -1);
}
