/*
 * Completes _MVProgressHUDCore with concrete views and a delegate, and offers static calls that
 * show, find and hide a HUD on a host view. Those calls keep no registry: the host's subview list
 * is searched each time. make() runs commonInit() after construction, since a virtual call from
 * the base constructor would not reach the overrides in this class.
 */
#include "platform/ui/hud/MVProgressHUD.h"

#include "os/dispatch/SequenceChecker.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/SystemVersion.h"
#include "platform/ui/hud/MVBarProgressView.h"
#include "platform/ui/hud/MVProgressHUDRoundedButton.h"
#include "platform/ui/hud/MVRoundProgressView.h"

OS_RUNTIME_REGISTER(MVProgressHUD) {
  os::runtime::ClassBuilder<MVProgressHUD>("MVProgressHUD", "UIView").factory([] {
    return MVProgressHUD::make();
  });
}

namespace {
constexpr _MVProgressHUDCore::Options kMVHUDOptions{false, false, false, true};
}  // namespace

MVProgressHUD::MVProgressHUD(const os::ui::Rect& frame)
    : _MVProgressHUDCore(frame, kMVHUDOptions) {}

std::shared_ptr<MVProgressHUD> MVProgressHUD::make(const os::ui::Rect& frame) {
  auto hud = std::make_shared<MVProgressHUD>(frame);
  hud->commonInit();
  return hud;
}

std::shared_ptr<MVProgressHUD> MVProgressHUD::initWithView(const os::ui::View& view) {
  return make(view.bounds());
}

std::shared_ptr<MVProgressHUD> MVProgressHUD::showHUDAddedTo(const os::ui::ViewPtr& view,
                                                             bool animated) {
  OS_DCHECK_ON_MAIN();
  auto hud = initWithView(*view);
  // Set before the show so that a later hide, however it is started, also takes the HUD off the
  // host.
  hud->setRemoveFromSuperViewOnHide(true);
  view->addSubview(hud);
  hud->showAnimated(animated);
  return hud;
}

bool MVProgressHUD::hideHUDForView(const os::ui::ViewPtr& view, bool animated) {
  OS_DCHECK_ON_MAIN();
  auto hud = HUDForView(view);
  if (!hud) return false;
  // Overrides what the HUD's owner chose: a HUD hidden through this call is also removed from its
  // host.
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hideAnimated(animated);
  return true;
}

std::shared_ptr<MVProgressHUD> MVProgressHUD::HUDForView(const os::ui::ViewPtr& view) {
  if (!view) return nullptr;
  const auto subviews = view->subviews();
  // Later subviews lie on top, so the backward walk meets the topmost HUD first. One that is
  // already hiding is skipped, which lets a second hide reach the HUD below it.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    auto hud = std::dynamic_pointer_cast<MVProgressHUD>(*it);
    if (hud && !hud->hasFinished()) return hud;
  }
  return nullptr;
}

std::shared_ptr<_MVHUDBackgroundView> MVProgressHUD::makeBackgroundView(const os::ui::Rect& frame) {
  return MVBackgroundView::make(frame);
}

std::shared_ptr<os::ui::Button> MVProgressHUD::makeButton() {
  return std::make_shared<MVProgressHUDRoundedButton>();
}

os::ui::ViewPtr MVProgressHUD::makeRoundProgressView() {
  return std::make_shared<MVRoundProgressView>();
}

os::ui::ViewPtr MVProgressHUD::makeBarProgressView() {
  return std::make_shared<MVBarProgressView>();
}

bool MVProgressHUD::isRoundProgressView(const os::ui::View* view) const {
  // A null view gives false, and a subclass of MVRoundProgressView counts as one.
  return dynamic_cast<const MVRoundProgressView*>(view) != nullptr;
}

os::ui::Color MVProgressHUD::defaultContentColor() const {
  // The label colour of the light appearance is black; before iOS 13 black
  // too. Alpha is the single-precision 0.7 either way.
  return os::ui::Color::colorWithWhite(0, static_cast<double>(0.7f));
}

void MVProgressHUD::didFinishHiding() {
  // The delegate is held weakly: lock() keeps it alive during the call, and a delegate already
  // gone is skipped.
  if (auto d = delegate.lock()) d->hudWasHidden(*this);
}
