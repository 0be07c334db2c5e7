// APayAutoRotateView: a view that keeps itself in place when the interface
// turns. From system version 8 the system turns the window's contents, so
// the view only re-centres on the key window; below 8 it turns itself by the
// angle of the status-bar orientation (kAPayRotationAngles). It observes the
// status-bar orientation change from its making until it goes away.
//
// Main queue only (views, and the orientation notification is posted there).
#pragma once

#include <memory>

#include "os/foundation/NotificationCenter.h"
#include "os/ui/View.h"

// Rotation angle (radians) of the rotation transform for a status-bar
// orientation: upside down π, landscape right π/2, landscape left 3π/2,
// anything else 0.
double APayRotationAngle(os::ui::InterfaceOrientation orientation);

class APayAutoRotateView : public os::ui::View {
 public:
  explicit APayAutoRotateView(const os::ui::Rect& frame = os::ui::Rect());
  ~APayAutoRotateView() override;

  bool isAutoRotateEnabled() const { return enableAutoRotate_; }
  // enableAutoRotate:
  void enableAutoRotate(bool enable) { enableAutoRotate_ = enable; }

  void layoutSubviews() override;
  // doOrientationChanged: when enabled, doAutoRotateView then the hook.
  void doOrientationChanged(const os::foundation::Notification& notification);
  // A hook for subclasses, run after an orientation change.
  virtual void doAutoRotateChanged() {}
  // Re-centres on the key window (system 8 and later) or rotates (below).
  virtual void doAutoRotateView();
  // The superview's frame with its longer side as width for the landscape
  // orientations (3, 4) and as height otherwise; 64 points wider below
  // system 7.
  os::ui::Rect getMainViewRect(os::ui::InterfaceOrientation orientation) const;

  std::string className() const override { return "APayAutoRotateView"; }

 private:
  bool enableAutoRotate_ = true;
};
