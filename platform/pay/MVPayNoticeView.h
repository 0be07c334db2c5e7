// MVPayNoticeView: the cashier's result panel. It states the outcome of a
// payment that left the cashier (wallet application, H5 page, or a free
// order) and reports it when the player taps one of its two buttons:
//   doCancel:  back to the game: the panel leaves its superview, then
//              goToGameBlock(payError, payStatus);
//   doGo:      to the game box: goToApplyBlock(payError, payStatus); the
//              panel stays where it is (the block removes the cover).
// Without its block a button does nothing. payError nil means paid.
//
// Loaded from the nib "MVPayNoticeView" of ZURAR.bundle (ViewFromXib); the
// nib holds the layout, the two buttons and their titles, and the outlet
// statusL. Registered with os/runtime as "MVPayNoticeView". Main queue only.
#pragma once

#include <functional>
#include <memory>

#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

class MVPayNoticeView : public os::ui::View {
 public:
  using Block = std::function<void(const os::ErrorPtr& error, const os::Value& status)>;

  os::ErrorPtr payError;
  os::Value payStatus;
  std::weak_ptr<os::ui::Label> statusL;
  Block goToGameBlock;
  Block goToApplyBlock;

  using View::View;

  // A panel from the nib; nullptr (logged) when the nib is missing or broken.
  static std::shared_ptr<MVPayNoticeView> ViewFromXib();

  void awakeFromNib();
  void doCancel();
  void doGo();

  // The state in one call: error, the message handed to the caller, the
  // text the player sees.
  void setState(os::ErrorPtr error, const os::Value& status, const os::Value& statusText);

  std::string className() const override { return "MVPayNoticeView"; }
};
