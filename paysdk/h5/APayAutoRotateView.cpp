/*
 * Maps status-bar orientations to angles and keeps a view placed when the interface turns. Layout
 * and the orientation notification both lead to doAutoRotateView, while the subclass hook follows
 * only the notification. The enable switch is read at each call, so turning it off leaves the last
 * centre or transform as it was.
 */
#include "paysdk/h5/APayAutoRotateView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "os/graphics/Geometry.h"
#include "os/ui/Application.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Window.h"
#include "paysdk/MMPTools.h"

double APayRotationAngle(os::ui::InterfaceOrientation orientation) {
  switch (orientation) {
    case os::ui::kInterfaceOrientationPortraitUpsideDown:
      return std::numbers::pi;
    case os::ui::kInterfaceOrientationLandscapeRight:
      return std::numbers::pi / 2;
    case os::ui::kInterfaceOrientationLandscapeLeft:
      return 3 * std::numbers::pi / 2;
    default:
      return 0;
  }
}

APayAutoRotateView::APayAutoRotateView(const os::ui::Rect& frame) : os::ui::View(frame) {
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      this, os::ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
      [this](const os::foundation::Notification& notification) {
        doOrientationChanged(notification);
      });
}

APayAutoRotateView::~APayAutoRotateView() {
  // The registered block holds a bare this, so it must be gone before the object is.
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void APayAutoRotateView::layoutSubviews() {
  os::ui::View::layoutSubviews();
  doAutoRotateView();
}

void APayAutoRotateView::doOrientationChanged(const os::foundation::Notification&) {
  // This check is needed besides the one in doAutoRotateView, which would not hold back the hook.
  if (!enableAutoRotate_) return;
  doAutoRotateView();
  doAutoRotateChanged();
}

void APayAutoRotateView::doAutoRotateView() {
  if (!enableAutoRotate_) return;
  if (os::ui::systemVersionAtLeast("8")) {
    if (auto window = MMPTools::keyWindow()) {
      // A centre is given in the superview's coordinates, so the window's midpoint suits a view
      // whose superview is the window or shares its origin. With no key window the centre stays as
      // it is.
      const os::ui::Rect bounds = window->bounds();
      setCenter({os::graphics::midX(bounds), os::graphics::midY(bounds)});
    }
    return;
  }
  setTransform(os::graphics::makeRotation(
      APayRotationAngle(os::ui::Application::sharedInstance().statusBarOrientation())));
}

os::ui::Rect APayAutoRotateView::getMainViewRect(os::ui::InterfaceOrientation orientation) const {
  auto parent = superview();
  const os::ui::Rect frame = parent ? parent->frame() : os::ui::Rect();
  // Sorting the sides makes the result independent of how the superview is turned now: 320 × 568
  // and 568 × 320 both give 568 × 320 for landscape and 320 × 568 otherwise. The origin stays the
  // superview's.
  const double longer = std::max(frame.size.width, frame.size.height);
  const double shorter = std::min(frame.size.width, frame.size.height);
  os::ui::Rect rect = frame;
  if (os::ui::isLandscape(orientation)) {
    rect.size = {longer, shorter};
  } else {
    rect.size = {shorter, longer};
  }
  if (!os::ui::systemVersionAtLeast("7")) rect.size.width += 64;
  return rect;
}
