/*
 * Supplies the older HUD's side of the shared core: its options, its views, lookups over a view's
 * subviews, and hides driven by a background task. Instances are built in two steps by `make`,
 * which the runtime registration and the convenience makers also go through. The core calls back
 * into the factory hooks for views and into `didFinishHiding` at the end of a hide. Task
 * operations hop from the given queue back to the main queue before they touch the HUD.
 */
#include "platform/ui/hud/sd_LGProgressHUD.h"

#include "os/dispatch/SequenceChecker.h"
#include "os/runtime/ClassBuilder.h"
#include "os/ui/ActivityIndicatorView.h"
#include "platform/ui/hud/sd_LGBarProgressView.h"
#include "platform/ui/hud/sd_LGProgressHUDRoundedButton.h"
#include "platform/ui/hud/sd_LGRoundProgressView.h"

OS_RUNTIME_REGISTER(sd_LGProgressHUD) {
  os::runtime::ClassBuilder<sd_LGProgressHUD>("sd_LGProgressHUD", "UIView").factory([] {
    return sd_LGProgressHUD::make();
  });
}

namespace {
// Positional, so the values must follow the order of the fields in `Options`; the last one turns
// off the choice of spinner by system version.
constexpr _MVProgressHUDCore::Options kLGHUDOptions{true, true, true, false};

os::ui::Color dimmed() { return os::ui::Color::colorWithWhite(0, static_cast<double>(0.2f)); }
}  // namespace

sd_LGProgressHUD::sd_LGProgressHUD(const os::ui::Rect& frame)
    : _MVProgressHUDCore(frame, kLGHUDOptions) {}

std::shared_ptr<sd_LGProgressHUD> sd_LGProgressHUD::make(const os::ui::Rect& frame) {
  // `commonInit` calls virtual hooks, so it has to wait until the object is fully constructed; the
  // constructor alone leaves the HUD without its views.
  auto hud = std::make_shared<sd_LGProgressHUD>(frame);
  hud->commonInit();
  return hud;
}

std::shared_ptr<sd_LGProgressHUD> sd_LGProgressHUD::initWithView(const os::ui::View& view) {
  return make(view.bounds());
}

std::shared_ptr<sd_LGProgressHUD> sd_LGProgressHUD::initWithWindow(const os::ui::Window& window) {
  return initWithView(window);
}

std::shared_ptr<sd_LGProgressHUD> sd_LGProgressHUD::showHUDAddedTo(const os::ui::ViewPtr& view,
                                                                   bool animated) {
  OS_DCHECK_ON_MAIN();
  auto hud = initWithView(*view);
  hud->setRemoveFromSuperViewOnHide(true);
  view->addSubview(hud);
  hud->showAnimated(animated);
  return hud;
}

bool sd_LGProgressHUD::hideHUDForView(const os::ui::ViewPtr& view, bool animated) {
  OS_DCHECK_ON_MAIN();
  auto hud = HUDForView(view);
  if (!hud) return false;
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hideAnimated(animated);
  return true;
}

std::shared_ptr<sd_LGProgressHUD> sd_LGProgressHUD::HUDForView(const os::ui::ViewPtr& view) {
  if (!view) return nullptr;
  const auto subviews = view->subviews();
  // Searches from the last subview back, skipping HUDs already asked to hide. With subviews A, B
  // and B finished, the answer is A.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    auto hud = std::dynamic_pointer_cast<sd_LGProgressHUD>(*it);
    if (hud && !hud->hasFinished()) return hud;
  }
  return nullptr;
}

std::vector<std::shared_ptr<sd_LGProgressHUD>> sd_LGProgressHUD::allHUDsForView(
    const os::ui::ViewPtr& view) {
  std::vector<std::shared_ptr<sd_LGProgressHUD>> huds;
  if (!view) return huds;
  for (const auto& subview : view->subviews()) {
    if (auto hud = std::dynamic_pointer_cast<sd_LGProgressHUD>(subview)) huds.push_back(hud);
  }
  return huds;
}

std::uint64_t sd_LGProgressHUD::hideAllHUDsForView(const os::ui::ViewPtr& view, bool animated) {
  OS_DCHECK_ON_MAIN();
  // This list is a separate copy that owns the HUDs, so a hide that removes one from the view
  // cannot disturb the loop.
  const auto huds = allHUDsForView(view);
  for (const auto& hud : huds) {
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hideAnimated(animated);
  }
  return huds.size();
}

void sd_LGProgressHUD::showAnimated(bool animated, Task task, CompletionBlock completion) {
  showAnimated(animated, std::move(task), os::dispatch::globalQueue(), std::move(completion));
}

void sd_LGProgressHUD::showAnimated(bool animated, Task task, os::dispatch::QueuePtr queue,
                                    CompletionBlock completion) {
  taskInProgress_ = true;
  // Replaces any earlier completion block, even when the argument is null.
  setCompletionBlock(std::move(completion));
  auto hud = std::static_pointer_cast<sd_LGProgressHUD>(shared_from_this());
  // The captured pointer keeps the HUD alive while the task runs. An empty task is skipped but
  // still leads to the hide. Since `cleanUp` is queued on the main queue, it cannot run before a
  // main-thread caller has finished the show below.
  queue->async([hud, task = std::move(task)] {
    if (task) task();
    os::dispatch::mainQueue()->async([hud] { hud->cleanUp(); });
  });
  showAnimated(animated);
}

void sd_LGProgressHUD::cleanUp() {
  OS_DCHECK_ON_MAIN();
  // Cleared before the hide, so code run by the hide already sees no task in progress.
  taskInProgress_ = false;
  hideAnimated(useAnimation());
}

bool sd_LGProgressHUD::disd_MBackground() const {
  return backgroundView()->style() == MVProgressHUDBackgroundStyleSolid &&
         backgroundView()->color() == dimmed();
}

void sd_LGProgressHUD::setDisd_MBackground(bool dimmedBackground) {
  backgroundView()->setStyle(MVProgressHUDBackgroundStyleSolid);
  // Turning the dimming off leaves a solid, clear background; the style set before is not
  // restored.
  backgroundView()->setColor(dimmedBackground ? dimmed() : os::ui::Color::clearColor());
}

void sd_LGProgressHUD::setActivityIndicatorColor(std::optional<os::ui::Color> color) {
  if (color == activityIndicatorColor_) return;
  activityIndicatorColor_ = std::move(color);
  // Any other indicator is left untouched here; the colour is still stored.
  if (auto spinner = std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(indicator())) {
    spinner->setColor(activityIndicatorColor_);
  }
}

std::shared_ptr<_MVHUDBackgroundView> sd_LGProgressHUD::makeBackgroundView(
    const os::ui::Rect& frame) {
  return sd_LGBackgroundView::make(frame);
}

std::shared_ptr<os::ui::Button> sd_LGProgressHUD::makeButton() {
  return std::make_shared<sd_LGProgressHUDRoundedButton>();
}

os::ui::ViewPtr sd_LGProgressHUD::makeRoundProgressView() {
  return std::make_shared<sd_LGRoundProgressView>();
}

os::ui::ViewPtr sd_LGProgressHUD::makeBarProgressView() {
  return std::make_shared<sd_LGBarProgressView>();
}

bool sd_LGProgressHUD::isRoundProgressView(const os::ui::View* view) const {
  return dynamic_cast<const sd_LGRoundProgressView*>(view) != nullptr;
}

os::ui::Color sd_LGProgressHUD::defaultContentColor() const {
  return os::ui::Color::colorWithWhite(0, static_cast<double>(0.7f));
}

void sd_LGProgressHUD::didFinishHiding() {
  // The delegate is held weakly, so one that has been destroyed is skipped.
  if (auto d = delegate.lock()) d->hudWasHidden(*this);
}
