// APayAutoRotateImageView: an image view that turns itself by the angle of
// the status-bar orientation (APayRotationAngle) at every layout and every
// orientation change, on every system version. Main queue only.
#pragma once

#include "os/foundation/NotificationCenter.h"
#include "os/ui/ImageView.h"

class APayAutoRotateImageView : public os::ui::ImageView {
 public:
  explicit APayAutoRotateImageView(const os::ui::Rect& frame = os::ui::Rect());
  ~APayAutoRotateImageView() override;

  void layoutSubviews() override;
  void doOrientationChanged(const os::foundation::Notification& notification);
  virtual void doAutoRotateChanged() {}
  virtual void doAutoRotateView();

  std::string className() const override { return "APayAutoRotateImageView"; }
};
