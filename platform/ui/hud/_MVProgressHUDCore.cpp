/*
 * Runs the life of a HUD: show and hide requests pass through timers for the grace, minimum show
 * and delay times, then through makeVisible() or makeInvisible(), and a hide ends in done().
 * finished_ tells whether the last request was a hide, and showStarted_ holds the moment the HUD
 * became visible. commonInit() builds the view tree and must run before a show, hide or layout.
 * Mode, progress and colour changes meet in the current indicator, while geometry changes request
 * layoutSubviews(), which places the bezel and its stack by hand.
 */
#include "platform/ui/hud/_MVProgressHUDCore.h"

#include <algorithm>
#include <cmath>

#include "os/dispatch/Clock.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/text/Font.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Appearance.h"
#include "os/ui/Application.h"
#include "os/ui/SystemVersion.h"
#include "platform/ui/hud/_MVHUDBarProgressView.h"
#include "platform/ui/hud/_MVHUDRoundProgressView.h"

using os::ui::Color;
using os::ui::Point;
using os::ui::Rect;
using os::ui::Size;
using os::ui::View;
using os::ui::ViewPtr;

namespace {

constexpr double kSpringDuration = 0.3;
constexpr double kGap = 4;
constexpr os::ui::AutoresizingMask kFlexibleSize =
    os::ui::kAutoresizingFlexibleWidth | os::ui::kAutoresizingFlexibleHeight;

// A view counts as visible in the stack when it is not hidden and has an
// intrinsic size other than (0, 0).
bool takesSpace(const View& view) {
  if (view.isHidden()) return false;
  const Size s = view.intrinsicContentSize();
  return !(s.width == 0 && s.height == 0);
}

// Whether an appearance default of the class, scoped to views inside the HUD
// class, already sets the property.
bool preset(const std::string& className, const std::string& container, const char* key) {
  return os::ui::Appearance::appearanceWhenContainedIn(className, {container}).has(key);
}

}  // namespace

_MVProgressHUDCore::_MVProgressHUDCore(const Rect& frame, const Options& options)
    : View(frame), options_(options) {}

_MVProgressHUDCore::~_MVProgressHUDCore() {
  if (auto link = displayLink_.lock()) link->invalidate();
}

std::shared_ptr<_MVProgressHUDCore> _MVProgressHUDCore::self() {
  return std::static_pointer_cast<_MVProgressHUDCore>(shared_from_this());
}

// Needs the HUD to be owned by a shared_ptr already, because self() is used at the end. The order
// matters: the content colour is set before the labels that read it, and the bezel, labels and
// button exist before updateIndicators() adds to and recolours them.
void _MVProgressHUDCore::commonInit() {
  // 1. Defaults.
  animationType_ = MVProgressHUDAnimationFade;
  mode_ = MVProgressHUDModeSpinner;
  margin_ = 20;
  motionEffectsEnabled_ = options_.motionEffectsEnabledByDefault;
  contentColor_ = defaultContentColor();
  // 2. The HUD view.
  setOpaque(false);
  setBackgroundColor(Color::clearColor());
  // The HUD starts out invisible; makeVisible() raises its alpha to 1, and done() puts it back to
  // 0.
  setAlpha(0);
  setAutoresizingMask(kFlexibleSize);
  layer()->setAllowsGroupOpacity(false);
  // 3. The view tree.
  backgroundView_ = makeBackgroundView(bounds());
  backgroundView_->setStyle(MVProgressHUDBackgroundStyleSolid);
  backgroundView_->setBackgroundColor(Color::clearColor());
  backgroundView_->setAutoresizingMask(kFlexibleSize);
  backgroundView_->setAlpha(0);
  addSubview(backgroundView_);

  bezelView_ = makeBackgroundView(Rect());
  bezelView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  bezelView_->layer()->setCornerRadius(5);
  bezelView_->setAlpha(0);
  addSubview(bezelView_);
  // The older form attaches its effects here, once; the newer one does it in makeVisible().
  if (options_.motionEffectsEnabledByDefault) updateBezelMotionEffects();

  auto makeLabel = [this](double size) {
    auto l = std::make_shared<os::ui::Label>();
    l->setAdjustsFontSizeToFitWidth(false);
    l->setTextAlignment(os::ui::TextAlignment::Center);
    if (contentColor_) l->setTextColor(*contentColor_);
    l->setFont(os::text::Font::boldSystemFontOfSize(size));
    l->setOpaque(false);
    l->setBackgroundColor(Color::clearColor());
    l->setTranslatesAutoresizingMaskIntoConstraints(false);
    return l;
  };
  label_ = makeLabel(16);
  detailsLabel_ = makeLabel(12);
  // Zero allows any number of lines; layoutSubviews() then measures the wrapped height when the
  // text is too wide.
  detailsLabel_->setNumberOfLines(0);
  button_ = makeButton();
  button_->titleLabel()->setTextAlignment(os::ui::TextAlignment::Center);
  button_->titleLabel()->setFont(os::text::Font::boldSystemFontOfSize(12));
  button_->setTitleColor(contentColor_, os::ui::kControlStateNormal);
  button_->setTranslatesAutoresizingMaskIntoConstraints(false);
  topSpacer_ = std::make_shared<View>();
  // Hidden spacers do not count as taking space, so no gap is added next to them. Their heights
  // are still set in layoutSubviews().
  topSpacer_->setHidden(true);
  bottomSpacer_ = std::make_shared<View>();
  bottomSpacer_->setHidden(true);
  for (const ViewPtr& v :
       {ViewPtr(label_), ViewPtr(detailsLabel_), ViewPtr(button_), topSpacer_, bottomSpacer_}) {
    bezelView_->addSubview(v);
  }
  // 4. The indicator.
  updateIndicators();
  // 5. Orientation changes.
  std::weak_ptr<_MVProgressHUDCore> weak = self();
  // The observer holds the HUD weakly, so waiting for orientation changes does not keep it alive.
  orientationObservation_ = os::foundation::NotificationCenter::defaultCenter().addObserverForName(
      os::ui::kApplicationDidChangeStatusBarOrientationNotification, nullptr, nullptr,
      [weak](const os::foundation::Notification&) {
        if (auto hud = weak.lock()) hud->updateForCurrentOrientation();
      });
}

// --- requests ----------------------------------------------------------------

os::dispatch::TimerPtr _MVProgressHUDCore::scheduleTimer(
    double interval, std::function<void(_MVProgressHUDCore&)> handler) {
  auto hud = self();  // the timer holds the HUD until it fires or is invalidated
  auto timer = os::dispatch::Timer::timerWithTimeInterval(
      interval, false, [hud, handler](const os::dispatch::TimerPtr&) { handler(*hud); });
  // The common modes let the timer fire while the run loop is tracking touches, for example during
  // scrolling.
  os::dispatch::RunLoop::currentRunLoop()->addTimer(timer, os::dispatch::kRunLoopCommonModes);
  return timer;
}

namespace {
// The timers are held weakly, so one that has fired may already be gone; a null lock() just clears
// the member.
void invalidate(std::weak_ptr<os::dispatch::Timer>& timer) {
  if (auto t = timer.lock()) t->invalidate();
  timer.reset();
}
}  // namespace

void _MVProgressHUDCore::showAnimated(bool animated) {
  OS_DCHECK_ON_MAIN();
  // A hide waiting for the minimum show time must not take effect after this newer show request.
  invalidate(minShowTimer_);
  useAnimation_ = animated;
  finished_ = false;
  // With a grace time of 0.5, nothing appears for half a second. A hide within that time cancels
  // the timer, so a short task passes without the HUD flashing up.
  if (graceTime_ > 0) {
    invalidate(graceTimer_);
    phase_ = Phase::WaitingForGrace;
    graceTimer_ = scheduleTimer(graceTime_, [](_MVProgressHUDCore& hud) {
      if (!hud.finished_) hud.makeVisible(hud.useAnimation_);
    });
    return;
  }
  makeVisible(useAnimation_);
}

void _MVProgressHUDCore::hideAnimated(bool animated) {
  OS_DCHECK_ON_MAIN();
  invalidate(graceTimer_);
  useAnimation_ = animated;
  finished_ = true;
  // A HUD shown 0.4 s ago with a minimum of 1 s waits another 0.6 s. If it was not yet visible, as
  // during the grace time, showStarted_ is empty and the hide goes ahead at once.
  if (minShowTime_ > 0 && showStarted_) {
    const double elapsed = os::dispatch::now() - *showStarted_;
    if (elapsed < minShowTime_) {
      phase_ = Phase::WaitingForMinShow;
      minShowTimer_ = scheduleTimer(minShowTime_ - elapsed, [](_MVProgressHUDCore& hud) {
        hud.makeInvisible(hud.useAnimation_);
      });
      return;
    }
  }
  makeInvisible(useAnimation_);
}

void _MVProgressHUDCore::hideAnimated(bool animated, double delay) {
  OS_DCHECK_ON_MAIN();
  // Normally a new delayed hide replaces the pending one. With everyDelayedHideFires the earlier
  // timers keep running, and hideDelayTimer_ refers to the latest.
  if (!options_.everyDelayedHideFires) invalidate(hideDelayTimer_);
  hideDelayTimer_ =
      scheduleTimer(delay, [animated](_MVProgressHUDCore& hud) { hud.hideAnimated(animated); });
}

void _MVProgressHUDCore::makeVisible(bool animated) {
  OS_DCHECK_ON_MAIN();
  // Leftover show or hide animations are dropped first, so that they do not compete with the
  // values set below.
  bezelView_->layer()->removeAllAnimations();
  backgroundView_->layer()->removeAllAnimations();
  invalidate(hideDelayTimer_);
  phase_ = Phase::Visible;
  // The minimum show time counts from here, not from the show request, so a grace time is not part
  // of it.
  showStarted_ = os::dispatch::now();
  setAlpha(1);
  setProgressPolling(true);
  // Safe to repeat on each show in the newer form, since a group already attached is kept.
  if (!options_.motionEffectsEnabledByDefault) updateBezelMotionEffects();
  if (animated) {
    animateIn(true, animationType_, nullptr);
  } else {
    bezelView_->setAlpha(options_.bezelTakesOpacity ? opacity_ : 1);
    backgroundView_->setAlpha(1);
  }
}

void _MVProgressHUDCore::makeInvisible(bool animated) {
  OS_DCHECK_ON_MAIN();
  if (!options_.everyDelayedHideFires) invalidate(hideDelayTimer_);
  // A HUD that is not on show has nothing to fade, so it goes straight to the immediate path.
  // Clearing showStarted_ before the animation means that a second hide during the fade takes that
  // path as well.
  if (animated && showStarted_) {
    showStarted_.reset();
    phase_ = Phase::Hiding;
    // The completion holds the HUD, which keeps it alive until done() has run even if its owner
    // lets go during the fade.
    auto hud = self();
    animateIn(false, animationType_, [hud] { hud->done(); });
    return;
  }
  showStarted_.reset();
  bezelView_->setAlpha(0);
  backgroundView_->setAlpha(0);
  done();
}

void _MVProgressHUDCore::animateIn(bool in, MVProgressHUDAnimation type,
                                   std::function<void()> completion) {
  const auto small = os::graphics::makeScale(0.5, 0.5);
  const auto large = os::graphics::makeScale(1.5, 1.5);
  // Zoom mirrors itself: it comes in from half size as Grow and leaves to half size as Shrink.
  // Plain Grow leaves towards 1.5 instead, and plain Shrink comes in from 1.5.
  if (type == MVProgressHUDAnimationZoom) {
    type = in ? MVProgressHUDAnimationGrow : MVProgressHUDAnimationShrink;
  }
  // The starting scale is set just for an invisible bezel; one caught halfway through a fade
  // carries on from its present size without a jump.
  if (in && bezelView_->alpha() == 0) {
    if (type == MVProgressHUDAnimationGrow) bezelView_->setTransform(small);
    if (type == MVProgressHUDAnimationShrink) bezelView_->setTransform(large);
  }
  // Local copies let the animation block hold the two views themselves rather than reach them
  // through the HUD pointer.
  auto bezel = bezelView_;
  auto background = backgroundView_;
  const double bezelAlpha = in ? (options_.bezelTakesOpacity ? opacity_ : 1.0) : 0.0;
  View::animateWithDuration(
      kSpringDuration, 0, 1.0, 0, os::ui::kAnimationOptionBeginFromCurrentState,
      [=] {
        if (in) {
          bezel->setTransform(os::ui::AffineTransform());
        } else if (type == MVProgressHUDAnimationGrow) {
          bezel->setTransform(large);
        } else if (type == MVProgressHUDAnimationShrink) {
          bezel->setTransform(small);
        }
        bezel->setAlpha(bezelAlpha);
        background->setAlpha(in ? 1 : 0);
      },
      [completion](bool) {
        if (completion) completion();
      });
}

void _MVProgressHUDCore::done() {
  OS_DCHECK_ON_MAIN();
  if (options_.everyDelayedHideFires) invalidate(hideDelayTimer_);
  setProgressPolling(false);
  auto keep = self();  // removal below may drop the last other reference
  // finished_ is false if a new show came in while the hide animation was running. The HUD then
  // stays in place with its alpha untouched, but the completion block and didFinishHiding() still
  // run.
  if (finished_) {
    phase_ = Phase::Finished;
    setAlpha(0);
    if (removeFromSuperViewOnHide_) removeFromSuperview();
  }
  if (auto block = completionBlock()) block();
  didFinishHiding();
}

// --- properties --------------------------------------------------------------

_MVProgressHUDCore::CompletionBlock _MVProgressHUDCore::completionBlock() const {
  // Returns a copy made under the lock, so done() runs the block with the mutex released. A block
  // that calls setCompletionBlock() would otherwise deadlock.
  std::lock_guard<std::mutex> lock(completionMutex_);
  return completionBlock_;
}

void _MVProgressHUDCore::setCompletionBlock(CompletionBlock block) {
  std::lock_guard<std::mutex> lock(completionMutex_);
  completionBlock_ = std::move(block);
}

void _MVProgressHUDCore::setMode(MVProgressHUDMode mode) {
  OS_DCHECK_ON_MAIN();
  if (mode == mode_) return;
  mode_ = mode;
  updateIndicators();
}

void _MVProgressHUDCore::setCustomView(ViewPtr view) {
  OS_DCHECK_ON_MAIN();
  if (view == customView_) return;
  customView_ = std::move(view);
  // In other modes the view is merely stored; switching to the custom mode later picks it up.
  if (mode_ == MVProgressHUDModeCustom) updateIndicators();
}

void _MVProgressHUDCore::setContentColor(std::optional<Color> color) {
  if (color == contentColor_) return;
  contentColor_ = std::move(color);
  // An empty colour is stored too, but leaves the views with the colours they have.
  updateViewsForColor(contentColor_);
}

void _MVProgressHUDCore::setOffset(Point offset) {
  if (offset == offset_) return;
  offset_ = offset;
  markForUpdate();
}

void _MVProgressHUDCore::setMargin(double margin) {
  if (margin == margin_) return;
  margin_ = margin;
  markForUpdate();
}

void _MVProgressHUDCore::setMinSize(Size size) {
  if (size == minSize_) return;
  minSize_ = size;
  markForUpdate();
}

void _MVProgressHUDCore::setSquare(bool square) {
  if (square == square_) return;
  square_ = square;
  markForUpdate();
}

void _MVProgressHUDCore::setDefaultMotionEffectsEnabled(bool enabled) {
  if (enabled == motionEffectsEnabled_) return;
  motionEffectsEnabled_ = enabled;
  updateBezelMotionEffects();
}

namespace {
void passProgress(const ViewPtr& indicator, float progress) {
  // Spinners, custom views and a null indicator match neither cast, so the value has no effect on
  // them. It stays in progress_ and is handed over when updateIndicators() installs a round or bar
  // view.
  if (auto round = std::dynamic_pointer_cast<_MVHUDRoundProgressView>(indicator)) {
    round->setProgress(progress);
  } else if (auto bar = std::dynamic_pointer_cast<_MVHUDBarProgressView>(indicator)) {
    bar->setProgress(progress);
  }
}
}  // namespace

void _MVProgressHUDCore::setProgress(float progress) {
  if (progress == progress_) return;
  progress_ = progress;
  passProgress(indicator_, progress_);
}

void _MVProgressHUDCore::setProgressObject(os::foundation::ProgressPtr progress) {
  if (progress == progressObject_) return;
  progressObject_ = std::move(progress);
  // Passing true covers both cases: with a null object the call falls through to stopping the
  // link, and with a new object a running link is kept, because each tick reads progressObject_
  // afresh.
  setProgressPolling(true);
}

void _MVProgressHUDCore::setProgressPolling(bool enabled) {
  auto current = displayLink_.lock();
  if (enabled && progressObject_) {
    if (current) return;
    std::weak_ptr<_MVProgressHUDCore> weak = self();
    // The handler holds the HUD strongly, so a running link also keeps the HUD alive; done() ends
    // the polling and invalidates the link.
    auto link = os::dispatch::DisplayLink::displayLinkWithHandler(
        [hud = self()](os::dispatch::DisplayLink&) { hud->updateProgressFromProgressObject(); });
    link->addToRunLoop(os::dispatch::RunLoop::mainRunLoop(), os::dispatch::kDefaultRunLoopMode);
    displayLink_ = link;
    return;
  }
  if (current) current->invalidate();
  displayLink_.reset();
}

void _MVProgressHUDCore::updateProgressFromProgressObject() {
  if (progressObject_) setProgress(static_cast<float>(progressObject_->fractionCompleted()));
}

// --- indicator and colours ---------------------------------------------------

void _MVProgressHUDCore::updateIndicators() {
  // Works on a local copy and stores it in indicator_ at the end. Spinner and round views are
  // reused when the kind already fits, whereas a bar is built anew; progress and colours are then
  // applied to whichever view results.
  ViewPtr indicator = indicator_;
  auto replace = [&](ViewPtr made) {
    if (indicator) indicator->removeFromSuperview();
    indicator = std::move(made);
    if (indicator) bezelView_->addSubview(indicator);
  };
  switch (mode_) {
    case MVProgressHUDModeSpinner:
      if (!std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(indicator)) {
        std::shared_ptr<os::ui::ActivityIndicatorView> spinner;
        if (options_.spinnerByVersion && os::ui::systemVersionAtLeast("13.0")) {
          spinner = std::make_shared<os::ui::ActivityIndicatorView>(
              os::ui::ActivityIndicatorViewStyle::Large);
          spinner->setColor(Color::whiteColor());
        } else {
          spinner = std::make_shared<os::ui::ActivityIndicatorView>(
              os::ui::ActivityIndicatorViewStyle::WhiteLarge);
        }
        spinner->startAnimating();
        replace(spinner);
      }
      break;
    case MVProgressHUDModeRoundProgress:
    case MVProgressHUDModeAnnularProgress:
      // The cast below is unchecked and relies on this test to let through nothing but round
      // progress views. Switching between round and annular keeps the view and changes its flag.
      if (!isRoundProgressView(indicator.get())) replace(makeRoundProgressView());
      // A reused view follows the mode both ways: round progress after
      // annular draws the outlined style again.
      static_cast<_MVHUDRoundProgressView&>(*indicator)
          .setAnnular(mode_ == MVProgressHUDModeAnnularProgress);
      break;
    case MVProgressHUDModeBarProgress:
      replace(makeBarProgressView());
      break;
    case MVProgressHUDModeCustom:
      // Unlike replace(), this leaves the tree alone when the custom view is already installed. A
      // null custom view removes the old indicator and leaves none.
      if (indicator != customView_) {
        if (indicator) indicator->removeFromSuperview();
        indicator = customView_;
        if (indicator) bezelView_->addSubview(indicator);
      }
      break;
    case MVProgressHUDModeTextOnly:
      // Without an indicator, stackedViews() leaves the entry out and the texts move up.
      replace(nullptr);
      break;
    default:
      break;
  }
  if (indicator) indicator->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Stored before the calls below, since updateViewsForColor() and the next layout read the
  // member.
  indicator_ = indicator;
  passProgress(indicator_, progress_);
  updateViewsForColor(contentColor_);
  markForUpdate();
}

void _MVProgressHUDCore::updateViewsForColor(const std::optional<Color>& color) {
  if (!color) return;
  label_->setTextColor(*color);
  detailsLabel_->setTextColor(*color);
  button_->setTitleColor(*color, os::ui::kControlStateNormal);
  // A separate indicator colour, if set, overrides the content colour for the indicator alone; the
  // texts and the button keep the content colour.
  const Color indicatorColor = activityIndicatorColor_.value_or(*color);
  const std::string container = appearanceContainerName();
  if (auto spinner = std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(indicator_)) {
    // A default set through the appearance system for views inside this HUD takes precedence, so
    // the property is left as it is. The same test guards the round and bar colours below.
    if (!preset("UIActivityIndicatorView", container, "color")) spinner->setColor(indicatorColor);
  } else if (auto round = std::dynamic_pointer_cast<_MVHUDRoundProgressView>(indicator_)) {
    const std::string cls = round->className();
    if (!preset(cls, container, "progressTintColor")) round->setProgressTintColor(indicatorColor);
    if (!preset(cls, container, "backgroundTintColor")) {
      round->setBackgroundTintColor(indicatorColor.colorWithAlphaComponent(0.1));
    }
  } else if (auto bar = std::dynamic_pointer_cast<_MVHUDBarProgressView>(indicator_)) {
    const std::string cls = bar->className();
    if (!preset(cls, container, "progressColor")) bar->setProgressColor(indicatorColor);
    if (!preset(cls, container, "lineColor")) bar->setLineColor(indicatorColor);
  } else if (indicator_) {
    // Reached by custom views, which take the colour as their tint.
    indicator_->setTintColor(indicatorColor);
  }
}

void _MVProgressHUDCore::updateBezelMotionEffects() {
  auto makeGroup = [] {
    auto x = std::make_shared<os::ui::InterpolatingMotionEffect>(
        "center.x", os::ui::InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    auto y = std::make_shared<os::ui::InterpolatingMotionEffect>(
        "center.y", os::ui::InterpolatingMotionEffectType::TiltAlongVerticalAxis);
    for (auto* e : {x.get(), y.get()}) {
      e->maximumRelativeValue = os::Value(10.0);
      e->minimumRelativeValue = os::Value(-10.0);
    }
    auto group = std::make_shared<os::ui::MotionEffectGroup>();
    group->motionEffects = {x, y};
    return group;
  };
  if (options_.motionEffectsEnabledByDefault) {
    // Older form: attached afresh when enabled, every effect detached when not.
    if (motionEffectsEnabled_) {
      bezelView_->addMotionEffect(makeGroup());
    } else {
      // The list is copied before the loop because each removal changes the bezel's own list.
      const auto effects = bezelView_->motionEffects();
      for (const auto& e : effects) bezelView_->removeMotionEffect(e.get());
    }
    return;
  }
  // The stored group doubles as the attached flag, so repeated calls neither stack up effects nor
  // remove ones that other code put on the bezel.
  if (motionEffectsEnabled_ && !bezelMotionEffects_) {
    bezelMotionEffects_ = makeGroup();
    bezelView_->addMotionEffect(bezelMotionEffects_);
  } else if (!motionEffectsEnabled_ && bezelMotionEffects_) {
    bezelView_->removeMotionEffect(bezelMotionEffects_.get());
    bezelMotionEffects_.reset();
  }
}

// --- layout ------------------------------------------------------------------

void _MVProgressHUDCore::markForUpdate() { setNeedsLayout(); }

// Lists the bezel's contents from top to bottom. The spacers must stay first and last, because
// layoutSubviews() skips both ends when measuring and then gives them the spare height.
std::vector<ViewPtr> _MVProgressHUDCore::stackedViews() const {
  std::vector<ViewPtr> views{topSpacer_};
  if (indicator_) views.push_back(indicator_);
  views.push_back(label_);
  views.push_back(detailsLabel_);
  views.push_back(button_);
  views.push_back(bottomSpacer_);
  return views;
}

// padding_[i - 1] is the gap above views[i]. A view gets one if it takes space and something above
// it does too, even with empty views between. With a spinner, an empty label, details and no
// button, the result is 0, 0, 4, 0, 0.
void _MVProgressHUDCore::updatePaddingConstants(const std::vector<ViewPtr>& views) {
  padding_.clear();
  bool visibleAbove = false;
  for (std::size_t i = 1; i < views.size(); ++i) {
    const bool lower = takesSpace(*views[i]);
    const bool upper = takesSpace(*views[i - 1]);
    padding_.push_back(lower && (upper || visibleAbove) ? kGap : 0);
    if (upper) visibleAbove = true;
  }
}

void _MVProgressHUDCore::layoutSubviews() {
  const std::vector<ViewPtr> views = stackedViews();
  updatePaddingConstants(views);
  const Rect b = bounds();
  const double m = margin_;
  // Two margins lie outside the bezel and two inside it. At a width of 320 and a margin of 20 the
  // content may take 240, and the bezel 280.
  const double maxContentWidth = std::max(0.0, b.size.width - 4 * m);

  // 1. Sizes of the stacked views (spacers: none of their own).
  std::vector<Size> sizes(views.size());
  for (std::size_t i = 1; i + 1 < views.size(); ++i) {
    const View& v = *views[i];
    Size s = v.intrinsicContentSize();
    // A negative intrinsic size means that the view has none in that direction, as with a plain
    // custom view, so its present frame size is used.
    if (s.width < 0 || s.height < 0) s = v.frame().size;
    if (s.width > maxContentWidth) {
      s.width = maxContentWidth;
      // Capping the width wraps a multi-line label, so its height is measured again at that width;
      // 1e9 serves as an unlimited height.
      if (auto* l = dynamic_cast<const os::ui::Label*>(&v); l && l->numberOfLines() != 1) {
        s.height = l->sizeThatFits({maxContentWidth, 1e9}).height;
      }
    }
    sizes[i] = s;
  }
  // 2-3. Content width and height.
  double contentWidth = 0;
  double contentHeight = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    contentWidth = std::max(contentWidth, sizes[i].width);
    contentHeight += sizes[i].height;
    if (i > 0) contentHeight += padding_[i - 1];
  }
  // 4. Bezel size.
  double bw = std::max(contentWidth + 2 * m, minSize_.width);
  double bh = std::max(contentHeight + 2 * m, minSize_.height);
  if (square_) bw = bh = std::max(bw, bh);
  // The caps come last, so the outer margin wins over minSize_ and squareness. For a 320 × 480
  // HUD, margin 20 and content 240 × 300, the square is 340 a side, then the width is cut to 280.
  bw = std::min(bw, std::max(0.0, b.size.width - 2 * m));
  bh = std::min(bh, std::max(0.0, b.size.height - 2 * m));
  // 5. Bezel place.
  double bx = b.size.width / 2 + offset_.x - bw / 2;
  double by = b.size.height / 2 + offset_.y - bh / 2;
  // Keeps the bezel a margin away from the edges however large the offset: in a height of 480, a
  // 100 pt bezel with offset 1000 stops at y = 360. The inner max() keeps the upper bound from
  // falling below the lower one, which std::clamp requires.
  bx = std::clamp(bx, m, std::max(m, b.size.width - m - bw));
  by = std::clamp(by, m, std::max(m, b.size.height - m - bh));
  // A view's frame is not meaningful under a scaling transform, and layout can run during a zoom.
  // The bezel is therefore placed untransformed and its transform put back afterwards.
  const auto transform = bezelView_->transform();
  bezelView_->setTransform(os::ui::AffineTransform());
  bezelView_->setFrame(Rect(bx, by, bw, bh));
  bezelView_->setTransform(transform);
  // 6. The stack, spacers sharing the extra height.
  const double spacer = std::max(m, (bh - contentHeight) / 2);
  // With content 60 high in a 140 pt bezel and a margin of 20, both spacers become 40 and centre
  // the stack. They do not shrink below the margin, even when the bezel height was capped.
  sizes.front() = {0, spacer};
  sizes.back() = {0, spacer};
  double y = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (i > 0) y += padding_[i - 1];
    const Size s = sizes[i];
    // Coordinates are relative to the bezel; each view is centred across it, and y moves down by
    // its height and the gap.
    views[i]->setFrame(Rect((bw - s.width) / 2, y, s.width, s.height));
    y += s.height;
  }
}

void _MVProgressHUDCore::didMoveToSuperview() { updateForCurrentOrientation(); }

void _MVProgressHUDCore::updateForCurrentOrientation() {
  // Also reached when the HUD leaves its superview; with no parent it keeps its last frame.
  if (auto parent = superview()) setFrame(parent->bounds());
}
