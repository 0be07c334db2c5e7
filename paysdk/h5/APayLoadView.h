// APayLoadView: the payment SDK's small dark "loading" badge (90 × 34, black
// at alpha 0.8, corner radius 4) with a white spinner at (20, 17) and the
// text "loading" for orders outside the mainland ("zid_paymenttype" not
// empty) or "加载中", shown with a clear mask over the whole key window that
// takes the touches while a gateway request runs.
//
// The badge and its mask live in two process-wide slots: showLoading fills
// them (a badge already on screen is left alone, so showing twice shows one
// badge), dismissLoading takes both off the screen and empties the slots.
// Both are queued on the main queue and may be called from any thread.
#pragma once

#include <memory>

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Label.h"
#include "paysdk/h5/APayAutoRotateView.h"

class APayLoadView : public APayAutoRotateView {
 public:
  static constexpr double kWidth = 90;
  static constexpr double kHeight = 34;

  explicit APayLoadView(const os::ui::Rect& frame = os::ui::Rect());
  static std::shared_ptr<APayLoadView> make() { return std::make_shared<APayLoadView>(); }

  // Size, colour, alpha, corner radius and clipping of the badge.
  void setup();
  // Re-centres (APayAutoRotateView), then adds the spinner and the label the
  // first time.
  void layoutSubviews() override;

  static void showLoading();
  static void dismissLoading();

  // The slots (main queue): the badge and the mask on screen, or nullptr.
  static std::shared_ptr<APayLoadView> currentLoadingView();
  static os::ui::ViewPtr currentMaskView();

  // Installs the badge as +[APayLoadView showLoading] / dismissLoading for
  // the gateway client (APayLoadViewInterface).
  static void install();

  const std::shared_ptr<os::ui::ActivityIndicatorView>& indicator() const { return indicator_; }
  const std::shared_ptr<os::ui::Label>& label() const { return label_; }

  std::string className() const override { return "APayLoadView"; }

 private:
  std::shared_ptr<os::ui::ActivityIndicatorView> indicator_;
  std::shared_ptr<os::ui::Label> label_;
};
