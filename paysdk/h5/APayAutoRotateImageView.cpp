/*
 * Sets a rotation transform from the current status-bar orientation, both at layout and when the
 * orientation notification arrives; the doAutoRotateChanged hook follows only the notification.
 * The observer's block captures the bare object, so the destructor has to remove it.
 */
#include "paysdk/h5/APayAutoRotateImageView.h"

#include "os/graphics/Geometry.h"
#include "os/ui/Application.h"
#include "paysdk/h5/APayAutoRotateView.h"

APayAutoRotateImageView::APayAutoRotateImageView(const os::ui::Rect& frame)
    : os::ui::ImageView(frame) {
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      this, os::ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr,
      [this](const os::foundation::Notification& notification) {
        doOrientationChanged(notification);
      });
}

APayAutoRotateImageView::~APayAutoRotateImageView() {
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void APayAutoRotateImageView::layoutSubviews() {
  os::ui::ImageView::layoutSubviews();
  doAutoRotateView();
}

void APayAutoRotateImageView::doOrientationChanged(const os::foundation::Notification&) {
  doAutoRotateView();
  doAutoRotateChanged();
}

void APayAutoRotateImageView::doAutoRotateView() {
  // The angle is absolute, not added to the last one, so repeated layouts do not turn the image
  // further.
  setTransform(os::graphics::makeRotation(
      APayRotationAngle(os::ui::Application::sharedInstance().statusBarOrientation())));
}
