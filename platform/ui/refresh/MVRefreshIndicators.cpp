/*
 * Builds the arrow and spinner subviews of a refresh control and later puts both on one centre, so
 * that either can take the other's place. A view with layout constraints of its own is not moved,
 * but the arrow is tinted in any case.
 */
#include "platform/ui/refresh/MVRefreshIndicators.h"

#include "os/ui/LayoutConstraint.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/NSBundle+MVRefresh.h"

std::shared_ptr<os::ui::ImageView> MVRefreshIndicators::makeArrow(os::ui::View& control) {
  auto arrow = std::make_shared<os::ui::ImageView>(MV_arrowImage());
  control.addSubview(arrow);
  return arrow;
}

std::shared_ptr<os::ui::ActivityIndicatorView> MVRefreshIndicators::makeSpinner(
    os::ui::View& control, std::int64_t style) {
  auto spinner = std::make_shared<os::ui::ActivityIndicatorView>(
      static_cast<os::ui::ActivityIndicatorViewStyle>(style));
  spinner->setHidesWhenStopped(true);
  control.addSubview(spinner);
  return spinner;
}

void MVRefreshIndicators::place(os::ui::ImageView& arrow, os::ui::ActivityIndicatorView& spinner,
                                os::ui::Point center, const os::ui::Label& label) {
  if (os::ui::LayoutConstraint::constraintsOf(arrow).empty()) {
    // Without an image the arrow gets a size of zero, so a control whose arrow image could not be
    // loaded still lays out.
    os::ui::Size size = arrow.image() ? arrow.image()->size() : os::ui::Size{};
    setSize(arrow, size);
    arrow.setCenter(center);
  }
  if (os::ui::LayoutConstraint::constraintsOf(spinner).empty()) spinner.setCenter(center);
  arrow.setTintColor(label.textColor());
}
