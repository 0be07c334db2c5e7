// MVProgressHUD: the modal progress indicator of the platform screens: a
// clear view covering a host view, dimming it through a background view, with
// a rounded bezel in its centre holding an indicator, a title, details and a
// button, stacked vertically. Screens use showHUDAddedTo / hideHUDForView
// around a request; the rest (modes, texts, button, progress, grace and
// minimum show times, delayed hide, completion and delegate, animation
// types, layout options, motion effects, colours) is in _MVProgressHUDCore.h,
// with the phases of a show and a hide.
//
// Look by system version: from iOS 13 on the content colour is the system
// label colour at alpha 0.7 (black in the light appearance the device
// profile describes), the spinner the large style in white and the bezel the
// thick-material blur; before, black at 0.7, the white-large spinner and a
// light blur tinted white 0.8 at 0.6.
//
// Main thread only. Registered with os/runtime as "MVProgressHUD".
#pragma once

#include <memory>

#include "platform/ui/hud/MVBackgroundView.h"
#include "platform/ui/hud/_MVProgressHUDCore.h"

class MVProgressHUD;

class MVProgressHUDDelegate {
 public:
  virtual ~MVProgressHUDDelegate() = default;
  // Optional: at the end of every hide.
  virtual void hudWasHidden(MVProgressHUD& /*hud*/) {}
};

class MVProgressHUD : public _MVProgressHUDCore {
 public:
  // initWithFrame: (and the form scenes use).
  static std::shared_ptr<MVProgressHUD> make(const os::ui::Rect& frame = os::ui::Rect());
  // initWithView: the view's bounds.
  static std::shared_ptr<MVProgressHUD> initWithView(const os::ui::View& view);

  // A new HUD set to remove itself on hide, added on top of the view, shown.
  static std::shared_ptr<MVProgressHUD> showHUDAddedTo(const os::ui::ViewPtr& view, bool animated);
  // Hides the topmost unfinished HUD of the view (removing it at the end);
  // false when there is none.
  static bool hideHUDForView(const os::ui::ViewPtr& view, bool animated);
  // The last direct subview that is an MVProgressHUD (subclasses included)
  // and not finished.
  static std::shared_ptr<MVProgressHUD> HUDForView(const os::ui::ViewPtr& view);

  std::weak_ptr<MVProgressHUDDelegate> delegate;

  std::shared_ptr<MVBackgroundView> bezel() const {
    return std::static_pointer_cast<MVBackgroundView>(bezelView());
  }
  std::shared_ptr<MVBackgroundView> background() const {
    return std::static_pointer_cast<MVBackgroundView>(backgroundView());
  }

  std::string className() const override { return "MVProgressHUD"; }

  // Use make(); public for std::make_shared.
  explicit MVProgressHUD(const os::ui::Rect& frame);

 protected:
  std::shared_ptr<_MVHUDBackgroundView> makeBackgroundView(const os::ui::Rect& frame) override;
  std::shared_ptr<os::ui::Button> makeButton() override;
  os::ui::ViewPtr makeRoundProgressView() override;
  os::ui::ViewPtr makeBarProgressView() override;
  bool isRoundProgressView(const os::ui::View* view) const override;
  os::ui::Color defaultContentColor() const override;
  std::string appearanceContainerName() const override { return "MVProgressHUD"; }
  void didFinishHiding() override;
};
