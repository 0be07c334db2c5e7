/*
 * Runs one process-wide overlay showing a spinner, a progress ring or an image, with optional
 * text. Static calls hop to the main thread and queue the real step (doShowProgress, doShowImage,
 * doDismiss) on the main operation queue. A show step sets the content and calls fadeIn, at once
 * or after the grace time; for an image, fadeIn also leads to a display timer that ends in
 * doDismiss and fadeOut. View accessors create their view on first use and reapply current
 * settings on each call. The timers, activityCount_, showGeneration_ and the background's alpha
 * keep overlapping shows and dismissals apart.
 */
#include "channel/ZELTProgressHUD.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "channel/ZELTIndefiniteAnimatedView.h"
#include "channel/ZELTProgressAnimatedView.h"
#include "channel/ZELTRadialGradientLayer.h"
#include "os/base/Describe.h"
#include "os/base/DisplayText.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/Bundle.h"
#include "os/text/AttributedString.h"
#include "os/text/StringDrawing.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Application.h"
#include "os/ui/ApplicationDelegate.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Touch.h"
#include "os/ui/Transaction.h"
#include "os/ui/ViewController.h"

namespace {

using os::ui::Color;
using os::ui::Point;
using os::ui::Rect;
using os::ui::Size;

// Longer than this (about 30 years) a timer would only overflow the clock:
// such a display time or grace interval means "until dismissed".
constexpr double kLongestTimerInterval = 1e9;

// Nil and null both mean no text. Any other value that is not a string is shown by its
// description, so a caller may pass a server's field as it came.
std::string textOf(const os::Value& status) {
  if (status.isNil() || status.isNull()) return std::string();
  return status.isString() ? status.str() : os::describe(status);
}

// True at full alpha alone, so a HUD at any lower value counts as not shown here. iZELTisible is
// looser and accepts any alpha above 0.
bool isVisible(double alpha) { return alpha == 1.0; }

std::shared_ptr<ZELTProgressHUD>& sharedSlot() {
  // Never destroyed, so code that still runs while the process exits finds a valid pointer.
  static os::NoDestructor<std::shared_ptr<ZELTProgressHUD>> slot;
  return *slot;
}

// Work put here runs after the caller has returned to the main loop and in the order it was added.
// showErrorWithStatus depends on that order.
void addToMainOperationQueue(std::function<void()> work) {
  os::dispatch::OperationQueue::mainQueue()->addOperationWithBlock(std::move(work));
}

}  // namespace

// --- the shared instance ------------------------------------------------------

ZELTProgressHUD::ZELTProgressHUD() {
  settings_.font = os::text::Font::preferredFontForTextStyle(os::text::kFontTextStyleSubheadline);
}

ZELTProgressHUD::~ZELTProgressHUD() {
  // The observers were registered under this object's address, so they must be gone before the
  // address becomes invalid.
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// The first caller builds the HUD, on the main thread whatever thread it is on, since the views
// are made there. From another thread this blocks until the main thread gets to it, so it must not
// be called while the main thread is waiting for that thread.
std::shared_ptr<ZELTProgressHUD> ZELTProgressHUD::sharedView() {
  static std::once_flag once;
  auto make = [] {
    std::call_once(once, [] {
      auto hud = std::make_shared<ZELTProgressHUD>();
      // Runs after make_shared, when the object has an owner and shared_from_this can work.
      // Nothing reached from setUp may call sharedView, because entering call_once again from
      // inside its own callable would deadlock.
      hud->setUp();
      sharedSlot() = hud;
    });
  };
  if (os::dispatch::isMainThread()) {
    make();
  } else {
    os::dispatch::mainQueue()->sync(make);
  }
  return sharedSlot();
}

void ZELTProgressHUD::setUp() {
  setFrame(applicationWindowBounds());
  setUserInteractionEnabled(false);
  activityCount_ = 0;
  // Set before the accessors below are called, because backgroundView chooses its colour from it.
  maskType_ = settings_.defaultMaskType;
  // Everything starts at alpha 0, so the first fadeIn takes the path that animates the HUD in and
  // sends the appearance notifications.
  backgroundView()->setAlpha(0);
  imageView()->setAlpha(0);
  statusLabel()->setAlpha(0);
  indefiniteAnimatedView()->setAlpha(0);
  ringView()->setAlpha(0);
  backgroundRingView()->setAlpha(0);
  setAccessibilityIdentifier("ZELTProgressHUD");
  setIsAccessibilityElement(true);
}

// On the main thread the work is done when this returns; from another thread it is merely queued.
// Callers therefore cannot rely on the effect being there at once.
void ZELTProgressHUD::onMain(std::function<void()> work) {
  if (os::dispatch::isMainThread()) {
    work();
  } else {
    os::dispatch::mainQueue()->async(std::move(work));
  }
}

void ZELTProgressHUD::updateSettings(std::function<void(Settings&)> change) {
  // Settings are read and written on the main thread alone, which is why they need no lock. The
  // change does not restyle the HUD by itself; accessors pick it up when they are next called.
  onMain([change = std::move(change)] { change(sharedView()->settings_); });
}

// --- settings ------------------------------------------------------------------

void ZELTProgressHUD::setDefaultStyle(ZELTProgressHUDStyle style) {
  updateSettings([style](Settings& s) { s.defaultStyle = style; });
}
void ZELTProgressHUD::setDefaultMaskType(ZELTProgressHUDMaskType maskType) {
  // Applies to shows that name no mask of their own and start later; the mask of the current show
  // stays in maskType_.
  updateSettings([maskType](Settings& s) { s.defaultMaskType = maskType; });
}
void ZELTProgressHUD::setDefaultAnimationType(ZELTProgressHUDAnimationType type) {
  updateSettings([type](Settings& s) { s.defaultAnimationType = type; });
}
void ZELTProgressHUD::setContainerView(os::ui::ViewPtr containerView) {
  // Read in two places: moveToPoint centres on the container at the next placement, while
  // updateViewHierarchy attaches to it only when the control has no parent. A HUD that is already
  // up therefore keeps its old parent until it has faded out.
  updateSettings([containerView](Settings& s) { s.containerView = containerView; });
}
void ZELTProgressHUD::setMinimumSize(Size size) {
  updateSettings([size](Settings& s) { s.minimumSize = size; });
}
void ZELTProgressHUD::setRingThickness(double thickness) {
  updateSettings([thickness](Settings& s) { s.ringThickness = thickness; });
}
void ZELTProgressHUD::setRingRadius(double radius) {
  updateSettings([radius](Settings& s) { s.ringRadius = radius; });
}
void ZELTProgressHUD::setRingNoTextRadius(double radius) {
  updateSettings([radius](Settings& s) { s.ringNoTextRadius = radius; });
}
void ZELTProgressHUD::setCornerRadius(double radius) {
  updateSettings([radius](Settings& s) { s.cornerRadius = radius; });
}
void ZELTProgressHUD::setBorderColor(Color color) {
  // Border colour and width go straight to the panel's layer and are not part of Settings, so
  // resetSettings leaves them as they are.
  onMain([color] { sharedView()->hudView()->layer()->setBorderColor(color); });
}
void ZELTProgressHUD::setBorderWidth(double width) {
  onMain([width] { sharedView()->hudView()->layer()->setBorderWidth(width); });
}
void ZELTProgressHUD::setFont(os::text::FontPtr font) {
  updateSettings([font](Settings& s) { s.font = font; });
}
void ZELTProgressHUD::setForegroundColor(Color color) {
  updateSettings([color](Settings& s) {
    s.foregroundColor = color;
    // The colour is used by the Custom style alone, so under Light or Dark it would have no effect
    // without this switch. The switch also makes the panel take its background from
    // backgroundColor.
    s.defaultStyle = ZELTProgressHUDStyle::Custom;
  });
}
void ZELTProgressHUD::setBackgroundColor(Color color) {
  updateSettings([color](Settings& s) {
    s.backgroundColor = color;
    // Needed for the same reason as in setForegroundColor: the Light and Dark styles bring their
    // own background.
    s.defaultStyle = ZELTProgressHUDStyle::Custom;
  });
}
void ZELTProgressHUD::setBackgroundLayerColor(Color color) {
  updateSettings([color](Settings& s) { s.backgroundLayerColor = color; });
}
void ZELTProgressHUD::setImageViewSize(Size size) {
  updateSettings([size](Settings& s) { s.imageViewSize = size; });
}
void ZELTProgressHUD::setShouldTintImages(bool shouldTint) {
  updateSettings([shouldTint](Settings& s) { s.shouldTintImages = shouldTint; });
}
void ZELTProgressHUD::setInfoImage(os::ui::ImagePtr image) {
  updateSettings([image](Settings& s) { s.infoImage = image; });
}
void ZELTProgressHUD::setSuccessImage(os::ui::ImagePtr image) {
  updateSettings([image](Settings& s) { s.successImage = image; });
}
void ZELTProgressHUD::setErrorImage(os::ui::ImagePtr image) {
  updateSettings([image](Settings& s) { s.errorImage = image; });
}
void ZELTProgressHUD::setViewForExtension(os::ui::ViewPtr view) {
  updateSettings([view](Settings& s) { s.viewForExtension = view; });
}
void ZELTProgressHUD::setGraceTimeInterval(double interval) {
  updateSettings([interval](Settings& s) { s.graceTimeInterval = interval; });
}
void ZELTProgressHUD::setMinimumDismissTimeInterval(double interval) {
  updateSettings([interval](Settings& s) { s.minimumDismissTimeInterval = interval; });
}
void ZELTProgressHUD::setMaximumDismissTimeInterval(double interval) {
  updateSettings([interval](Settings& s) { s.maximumDismissTimeInterval = interval; });
}
void ZELTProgressHUD::setFadeInAnimationDuration(double duration) {
  updateSettings([duration](Settings& s) { s.fadeInAnimationDuration = duration; });
}
void ZELTProgressHUD::setFadeOutAnimationDuration(double duration) {
  updateSettings([duration](Settings& s) { s.fadeOutAnimationDuration = duration; });
}
void ZELTProgressHUD::setMaxSupportedWindowLevel(double level) {
  updateSettings([level](Settings& s) { s.maxSupportedWindowLevel = level; });
}
void ZELTProgressHUD::setHapticsEnabled(bool enabled) {
  updateSettings([enabled](Settings& s) { s.hapticsEnabled = enabled; });
}
void ZELTProgressHUD::setOffsetFromCenter(Point offset) {
  updateSettings([offset](Settings& s) { s.offsetFromCenter = offset; });
}
void ZELTProgressHUD::resetOffsetFromCenter() { setOffsetFromCenter(Point()); }
void ZELTProgressHUD::resetSettings() {
  updateSettings([](Settings& s) {
    s = Settings();
    // The font is filled in here just as the constructor does it, since the fresh Settings object
    // replaces the one that had it.
    s.font = os::text::Font::preferredFontForTextStyle(os::text::kFontTextStyleSubheadline);
  });
}

void ZELTProgressHUD::setStatus(const os::Value& status) {
  std::string text = textOf(status);
  // Changes the text of the HUD as it stands: no timer is touched, no activity is counted, and a
  // hidden HUD stays hidden.
  onMain([text = std::move(text)] { sharedView()->doSetStatus(text); });
}

// --- class operations: showing ------------------------------------------------

void ZELTProgressHUD::show() { showWithStatus(os::Value()); }

void ZELTProgressHUD::showWithMaskType(ZELTProgressHUDMaskType maskType) {
  // A progress of -1 selects the spinner; values from 0 up select the ring.
  showProgressWithMask(-1, os::Value(), maskType);
}

void ZELTProgressHUD::showWithStatus(const os::Value& status) { showProgress(-1, status); }

void ZELTProgressHUD::showWithStatus(const os::Value& status, ZELTProgressHUDMaskType maskType) {
  showProgressWithMask(-1, status, maskType);
}

void ZELTProgressHUD::showProgress(float progress) { showProgress(progress, os::Value()); }

void ZELTProgressHUD::showProgress(float progress, ZELTProgressHUDMaskType maskType) {
  showProgressWithMask(progress, os::Value(), maskType);
}

void ZELTProgressHUD::showProgress(float progress, const os::Value& status) {
  std::string text = textOf(status);
  // The default mask may be read on the main thread only, so this overload goes there first and
  // then takes the common path.
  onMain([progress, text = std::move(text)] {
    showProgressWithMask(progress, text, sharedView()->settings_.defaultMaskType);
  });
}

void ZELTProgressHUD::showProgress(float progress, const os::Value& status,
                                   ZELTProgressHUDMaskType maskType) {
  showProgressWithMask(progress, status, maskType);
}

void ZELTProgressHUD::showProgressWithMask(float progress, const os::Value& status,
                                           ZELTProgressHUDMaskType maskType) {
  std::string text = textOf(status);
  onMain([progress, text = std::move(text), maskType] {
    // Holds the HUD weakly, so a waiting operation does not keep it alive. The show happens when
    // the operation runs, so even a caller on the main thread sees no change right after this
    // call.
    std::weak_ptr<ZELTProgressHUD> weak = sharedView();
    addToMainOperationQueue([weak, progress, text, maskType] {
      if (auto hud = weak.lock()) hud->doShowProgress(progress, text, maskType);
    });
  });
}

void ZELTProgressHUD::showImage(os::ui::ImagePtr image, const os::Value& status) {
  std::string text = textOf(status);
  onMain([image, text = std::move(text)] {
    showImageWithMask(image, text, sharedView()->settings_.defaultMaskType);
  });
}

void ZELTProgressHUD::showImage(os::ui::ImagePtr image, const os::Value& status,
                                ZELTProgressHUDMaskType maskType) {
  showImageWithMask(std::move(image), status, maskType);
}

void ZELTProgressHUD::showImageWithMask(os::ui::ImagePtr image, const os::Value& status,
                                        ZELTProgressHUDMaskType maskType) {
  std::string text = textOf(status);
  onMain([image, text = std::move(text), maskType] {
    // The display time is worked out here, from the settings at the time of the call, and travels
    // with the queued show.
    const double duration = displayDurationForString(text);
    std::weak_ptr<ZELTProgressHUD> weak = sharedView();
    addToMainOperationQueue([weak, image, text, duration, maskType] {
      if (auto hud = weak.lock()) hud->doShowImage(image, text, duration, maskType);
    });
  });
}

void ZELTProgressHUD::showInfoWithStatus(const os::Value& status) {
  std::string text = textOf(status);
  onMain([text = std::move(text)] {
    showInfoWithStatus(text, sharedView()->settings_.defaultMaskType);
  });
}

void ZELTProgressHUD::showInfoWithStatus(const os::Value& status,
                                         ZELTProgressHUDMaskType maskType) {
  std::string text = textOf(status);
  onMain([text = std::move(text), maskType] {
    showImageWithMask(sharedView()->settings_.infoImage, text, maskType);
    // The feedback is sent from a block of its own on the main queue, so it does not run inside
    // the caller's call.
    os::dispatch::mainQueue()->async([] { sharedView()->sendHaptic(ZELTHapticFeedback::Warning); });
  });
}

void ZELTProgressHUD::showSuccessWithStatus(const os::Value& status) {
  std::string text = textOf(status);
  onMain([text = std::move(text)] {
    showSuccessWithStatus(text, sharedView()->settings_.defaultMaskType);
  });
}

void ZELTProgressHUD::showSuccessWithStatus(const os::Value& status,
                                            ZELTProgressHUDMaskType maskType) {
  std::string text = textOf(status);
  onMain([text = std::move(text), maskType] {
    showImageWithMask(sharedView()->settings_.successImage, text, maskType);
    os::dispatch::mainQueue()->async([] { sharedView()->sendHaptic(ZELTHapticFeedback::Success); });
  });
}

void ZELTProgressHUD::showErrorWithStatus(const os::Value& status) {
  std::string text = textOf(status);
  // Goes through the queue even from the main thread, unlike the info and success versions. A show
  // called right after it on the main thread is therefore queued first.
  os::dispatch::mainQueue()->async([text = std::move(text)] {
    showErrorWithStatus(text, sharedView()->settings_.defaultMaskType);
  });
}

void ZELTProgressHUD::showErrorWithStatus(const os::Value& status,
                                          ZELTProgressHUDMaskType maskType) {
  std::string text = textOf(status);
  auto work = [text = std::move(text), maskType] {
    auto hud = sharedView();
    std::weak_ptr<ZELTProgressHUD> weak = hud;
    // Queued ahead of the image, so whatever is on screen is dismissed first. That sets the
    // activity count to 0 and the background's alpha to 0, and the error then fades in as a new
    // appearance instead of replacing the content in place.
    addToMainOperationQueue([weak] {
      if (auto h = weak.lock()) h->doDismiss(0, nullptr);
    });
    showImageWithMask(hud->settings_.errorImage, text, maskType);
    hud->sendHaptic(ZELTHapticFeedback::Error);
  };
  if (os::dispatch::isMainThread()) {
    work();
  } else {
    os::dispatch::mainQueue()->async(std::move(work));
  }
}

// --- class operations: dismissing ---------------------------------------------

void ZELTProgressHUD::popActivity() {
  onMain([] {
    auto hud = sharedView();
    // After two spinner shows the first call goes from 2 to 1 and the HUD stays; the second
    // reaches 0 and dismisses it. At 0 the count is not lowered further, but the dismissal is
    // still asked for.
    if (hud->activityCount_ > 0) --hud->activityCount_;
    if (hud->activityCount_ == 0) dismiss();
  });
}

void ZELTProgressHUD::dismiss() { dismissWithDelay(0, nullptr); }

void ZELTProgressHUD::dismissWithCompletion(std::function<void()> completion) {
  dismissWithDelay(0, std::move(completion));
}

void ZELTProgressHUD::dismissWithDelay(double delay) { dismissWithDelay(delay, nullptr); }

void ZELTProgressHUD::dismissWithDelay(double delay, std::function<void()> completion) {
  // Queued like the shows, so a dismissal asked for after a show also runs after it, not before
  // the show has taken place.
  onMain([delay, completion = std::move(completion)] {
    std::weak_ptr<ZELTProgressHUD> weak = sharedView();
    addToMainOperationQueue([weak, delay, completion] {
      if (auto hud = weak.lock()) hud->doDismiss(delay, completion);
    });
  });
}

// Reports any alpha above 0. Off the main thread it waits for the main thread to answer, so the
// same deadlock rule as for sharedView holds.
bool ZELTProgressHUD::iZELTisible() {
  if (os::dispatch::isMainThread()) return sharedView()->backgroundView()->alpha() > 0;
  bool visible = false;
  os::dispatch::mainQueue()->sync(
      [&visible] { visible = sharedView()->backgroundView()->alpha() > 0; });
  return visible;
}

double ZELTProgressHUD::displayDurationForString(const os::Value& text) {
  const double length = static_cast<double>(os::length16(textOf(text)));
  double minimum = 2.0;
  double maximum = Settings().maximumDismissTimeInterval;
  if (os::dispatch::isMainThread()) {
    minimum = sharedView()->settings_.minimumDismissTimeInterval;
    maximum = sharedView()->settings_.maximumDismissTimeInterval;
  } else {
    os::dispatch::mainQueue()->sync([&] {
      minimum = sharedView()->settings_.minimumDismissTimeInterval;
      maximum = sharedView()->settings_.maximumDismissTimeInterval;
    });
  }
  // Half a second plus 0.06 seconds for each unit of length: a text of length 50 gives 3.5 seconds
  // and one of length 10 gives 1.1, before the limits. The maximum is applied last and so wins if
  // it is set below the minimum.
  double duration = 0.5 + 0.06 * length;
  if (duration < minimum) duration = minimum;
  if (duration > maximum) duration = maximum;
  return duration;
}

// --- the instance's steps ----------------------------------------------------------

void ZELTProgressHUD::doShowProgress(float progress, std::string status,
                                     ZELTProgressHUDMaskType maskType) {
  OS_DCHECK_ON_MAIN();
  // Marks earlier shows as out of date, so a fade-in still under way does not start the display
  // timer that belonged to its own content.
  ++showGeneration_;
  // A display timer means the HUD was last used for a timed image. Activities counted before that
  // are over, so this show starts from 0. The pointer stays set after the timer fires, until the
  // next show clears it.
  if (fadeOutTimer_) activityCount_ = 0;
  setFadeOutTimer(nullptr);
  // A show still waiting out its grace time is replaced by this one, and its timer must not reveal
  // the HUD early.
  setGraceTimer(nullptr);
  maskType_ = maskType;

  updateViewHierarchy();
  // Hiding the image is more than cosmetic: updateHUDFrame takes a hidden image to mean that a
  // spinner or ring is the content.
  imageView()->setHidden(true);
  imageView()->setImage(nullptr);
  // Has to come before the ring and spinner accessors below, because they choose their radius by
  // whether the label has text.
  setStatusText(status);
  progress_ = progress;

  if (progress >= 0) {
    cancelIndefiniteAnimatedViewAnimation();
    if (!ringView()->superview()) hudContentView()->addSubview(ringView());
    if (!backgroundRingView()->superview()) hudContentView()->addSubview(backgroundRingView());
    // With actions disabled the ring jumps to the new value and no implicit animation runs.
    os::ui::Transaction::begin();
    os::ui::Transaction::setDisableActions(true);
    ringView()->setStrokeEnd(progress);
    os::ui::Transaction::commit();
    // A determinate run is counted once, at its 0 step. Calls with 0, 0.5 and 1 add a single
    // activity, which one popActivity ends.
    if (progress == 0) ++activityCount_;
  } else {
    // Ring and spinner exclude each other, so each branch takes the other one off the panel before
    // adding its own.
    cancelRingLayerAnimation();
    auto spinner = indefiniteAnimatedView();
    hudContentView()->addSubview(spinner);
    if (auto native = std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(spinner)) {
      native->startAnimating();
    }
    ++activityCount_;
  }

  const double grace = settings_.graceTimeInterval;
  // The grace time applies to a hidden HUD only; one that is on screen changes at once. With a
  // grace of 0.5 seconds, a dismissal run after 0.3 cancels the timer and the HUD never appears.
  if (grace > 0 && backgroundView()->alpha() == 0) {
    // An interval of 1e9 or more gets no timer, so this show stays hidden.
    if (grace < kLongestTimerInterval) {
      std::weak_ptr<ZELTProgressHUD> weak = self();
      auto timer = os::dispatch::Timer::timerWithTimeInterval(
          grace, false, [weak](const os::dispatch::TimerPtr&) {
            if (auto hud = weak.lock()) hud->fadeIn(std::nullopt);
          });
      setGraceTimer(timer);
      os::dispatch::RunLoop::mainRunLoop()->addTimer(timer, os::dispatch::kRunLoopCommonModes);
    }
  } else {
    fadeIn(std::nullopt);
  }
}

void ZELTProgressHUD::doShowImage(os::ui::ImagePtr image, std::string status, double duration,
                                  ZELTProgressHUDMaskType maskType) {
  OS_DCHECK_ON_MAIN();
  ++showGeneration_;
  setFadeOutTimer(nullptr);
  setGraceTimer(nullptr);
  maskType_ = maskType;

  updateViewHierarchy();
  // -1 says that no ring is in use, so updateHUDFrame leaves the rings alone. Both kinds of
  // progress view are taken off the panel as well.
  progress_ = -1;
  cancelRingLayerAnimation();
  cancelIndefiniteAnimatedViewAnimation();

  if (settings_.shouldTintImages) {
    // A template image is drawn in the tint colour, which is how the icon follows the style's
    // foreground. The image may be null, and then there is nothing to convert.
    if (image && image->renderingMode() != os::graphics::ImageRenderingMode::AlwaysTemplate) {
      image = image->imageWithRenderingMode(os::graphics::ImageRenderingMode::AlwaysTemplate);
    }
    imageView()->setTintColor(foregroundColorForStyle());
  }
  imageView()->setImage(image);
  // Undoes the hiding done by doShowProgress; otherwise updateHUDFrame would make room for a
  // spinner instead of the image.
  imageView()->setHidden(false);
  setStatusText(status);

  const double grace = settings_.graceTimeInterval;
  if (grace > 0 && backgroundView()->alpha() == 0) {
    if (grace < kLongestTimerInterval) {
      std::weak_ptr<ZELTProgressHUD> weak = self();
      auto timer = os::dispatch::Timer::timerWithTimeInterval(
          grace, false,
          [weak](const os::dispatch::TimerPtr& t) {
            // The display time travels in the timer's user info, so it starts to count when the
            // HUD appears and not when the show was asked for.
            if (auto hud = weak.lock()) hud->fadeIn(t->userInfo().doubleValue());
          },
          os::Value(duration));
      setGraceTimer(timer);
      os::dispatch::RunLoop::mainRunLoop()->addTimer(timer, os::dispatch::kRunLoopCommonModes);
    }
  } else {
    fadeIn(duration);
  }
}

void ZELTProgressHUD::doSetStatus(std::string status) {
  OS_DCHECK_ON_MAIN();
  setStatusText(status);
  // A new text can change the panel's size and the places of its parts, so the layout is done
  // again.
  updateHUDFrame();
}

void ZELTProgressHUD::setStatusText(const std::string& text) {
  // Statuses carry servers' messages: cut as every label of a server text is.
  const std::string status = os::cutForDisplay(text);
  // An empty label is hidden as well, so a HUD without text has no visible label over the spinner
  // or image.
  statusLabel()->setHidden(status.empty());
  statusLabel()->setText(status);
  // A screen that only shows its message would leave no trace of it.
  if (!status.empty()) os::log("ZELTProgressHUD: %@", status);
}

// Reveals the content set by a show step. A given duration is the display time after which the HUD
// dismisses itself; without one it stays until it is dismissed.
void ZELTProgressHUD::fadeIn(std::optional<double> duration) {
  OS_DCHECK_ON_MAIN();
  // The panel must have its size before it is placed, and placing it resets its transform, so the
  // scaling further down starts from the normal size.
  updateHUDFrame();
  positionHUD(nullptr);

  const std::string text = statusLabel()->text();
  const std::string label =
      text.empty() ? os::foundation::Bundle::mainBundle()->localizedStringForKey("Loading", "")
                   : text;
  // Without a mask the control lets touches through to the app, and the panel alone is offered to
  // accessibility. With a mask the control takes the touches and the overlay as a whole is the
  // accessible element, so exactly one of the two speaks the label.
  if (maskType_ == ZELTProgressHUDMaskType::None) {
    controlView()->setUserInteractionEnabled(false);
    setIsAccessibilityElement(false);
    hudView()->setIsAccessibilityElement(true);
    hudView()->setAccessibilityLabel(label);
  } else {
    controlView()->setUserInteractionEnabled(true);
    hudView()->setIsAccessibilityElement(false);
    setIsAccessibilityElement(true);
    setAccessibilityLabel(label);
  }

  // The HUD is already up, so there is no second animation or appearance notification; an image
  // just starts its new display time.
  if (isVisible(backgroundView()->alpha())) {
    if (duration) scheduleFadeOut(*duration);
  } else {
    post(ZELTProgressHUDWillAppearNotification, true);
    // Starts at two thirds of the size and grows to the identity transform within the animation.
    hudView()->setTransform(
        os::graphics::scale(hudView()->transform(), 0.6666666865348816, 0.6666666865348816));
    std::weak_ptr<ZELTProgressHUD> weak = self();
    auto animations = [weak] {
      auto hud = weak.lock();
      if (!hud) return;
      hud->hudView()->setTransform(os::graphics::AffineTransform());
      hud->fadeInEffects();
    };
    // A show that came while this one was fading in has set (or cancelled)
    // the display timer for its own content; this show's time no longer
    // counts.
    auto completion = [weak, duration, generation = showGeneration_](bool) {
      auto hud = weak.lock();
      // A dismissal that ran in the meantime has set the alpha back to 0. Going on would register
      // observers and start a timer for a HUD that is leaving.
      if (!hud || !isVisible(hud->backgroundView()->alpha())) return;
      hud->registerNotifications();
      hud->post(ZELTProgressHUDDidAppearNotification, true);
      if (duration && hud->showGeneration_ == generation) hud->scheduleFadeOut(*duration);
    };
    const double length = settings_.fadeInAnimationDuration;
    if (length > 0) {
      os::ui::View::animateWithDuration(length, 0,
                                        os::ui::kAnimationOptionAllowUserInteraction |
                                            os::ui::kAnimationOptionBeginFromCurrentState |
                                            os::ui::kAnimationOptionLayoutSubviews,
                                        animations, completion);
    } else {
      // Without a duration both steps run here in order, so the HUD is fully up, observers
      // included, when fadeIn returns.
      animations();
      completion(true);
    }
  }
  setNeedsDisplay();
}

void ZELTProgressHUD::scheduleFadeOut(double duration) {
  OS_DCHECK_ON_MAIN();
  // A display time the clock cannot hold leaves the message up until it is
  // dismissed.
  if (!(duration >= 0 && duration < kLongestTimerInterval)) {
    setFadeOutTimer(nullptr);
    return;
  }
  std::weak_ptr<ZELTProgressHUD> weak = self();
  auto timer = os::dispatch::Timer::timerWithTimeInterval(
      duration, false, [weak](const os::dispatch::TimerPtr&) {
        if (auto hud = weak.lock()) {
          std::weak_ptr<ZELTProgressHUD> again = hud;
          // The timer does not dismiss directly but queues the step, so it takes its turn among
          // shows and dismissals already waiting.
          addToMainOperationQueue([again] {
            if (auto h = again.lock()) h->doDismiss(0, nullptr);
          });
        }
      });
  setFadeOutTimer(timer);
  // Common modes keep the timer running while the user scrolls or the loop is in another tracking
  // mode.
  os::dispatch::RunLoop::mainRunLoop()->addTimer(timer, os::dispatch::kRunLoopCommonModes);
}

// Ends the current use of the HUD. The notification and the reset of the activity count happen
// now, even when a delay postpones the fade itself.
void ZELTProgressHUD::doDismiss(double delay, std::function<void()> completion) {
  OS_DCHECK_ON_MAIN();
  // Stops a show that is still in its grace time, which would otherwise appear after it was
  // dismissed.
  setGraceTimer(nullptr);
  post(ZELTProgressHUDWillDisappearNotification, false);
  activityCount_ = 0;

  if (delay > 0) {
    // A delay of 1e9 seconds or more schedules nothing: the HUD stays up and the completion is not
    // called.
    if (delay < kLongestTimerInterval) {
      std::weak_ptr<ZELTProgressHUD> weak = self();
      os::dispatch::mainQueue()->after(delay, [weak, completion] {
        if (auto hud = weak.lock()) hud->fadeOut(completion);
      });
    }
  } else {
    // At once, so the fade-out starts before any show asked for after it.
    fadeOut(std::move(completion));
  }
  setNeedsDisplay();
}

void ZELTProgressHUD::fadeOut(std::function<void()> completion) {
  OS_DCHECK_ON_MAIN();
  std::weak_ptr<ZELTProgressHUD> weak = self();
  auto animations = [weak] {
    auto hud = weak.lock();
    if (!hud) return;
    // Shrinks from the current size rather than from a fixed one, down to about 77 percent of it.
    hud->hudView()->setTransform(
        os::graphics::scale(hud->hudView()->transform(), 0.7692307829856873, 0.7692307829856873));
    hud->fadeOutEffects();
  };
  auto finished = [weak, completion](bool) {
    auto hud = weak.lock();
    // A show that came during the fade has brought the alpha back up. The views are in use again,
    // so they must stay, and the completion is skipped because the HUD did not disappear. For a
    // HUD that was hidden all along the alpha is 0, so the completion does run.
    if (!hud || hud->backgroundView()->alpha() != 0) return;
    // Removing the control from its parent gives touches back to the app and lets the next show
    // choose the container or window afresh.
    hud->controlView()->removeFromSuperview();
    hud->backgroundView()->removeFromSuperview();
    hud->hudView()->removeFromSuperview();
    hud->removeFromSuperview();
    hud->progress_ = -1;
    hud->cancelRingLayerAnimation();
    hud->cancelIndefiniteAnimatedViewAnimation();
    // The repositioning observers are of use on screen only; the next finished fade-in registers
    // them again.
    os::foundation::NotificationCenter::defaultCenter().removeObserver(hud.get());
    hud->post(ZELTProgressHUDDidDisappearNotification, true);
    if (auto key = os::ui::Application::sharedInstance().keyWindow()) {
      // Asks the root controller to settle the status bar again now that the overlay is gone.
      if (auto root = key->rootViewController()) root->setNeedsStatusBarAppearanceUpdate();
    }
    if (completion) completion();
  };
  const double length = settings_.fadeOutAnimationDuration;
  if (length > 0) {
    os::ui::View::animateWithDuration(length, 0,
                                      os::ui::kAnimationOptionAllowUserInteraction |
                                          os::ui::kAnimationOptionBeginFromCurrentState,
                                      animations, finished);
  } else {
    animations();
    finished(true);
  }
}

void ZELTProgressHUD::setGraceTimer(os::dispatch::TimerPtr timer) {
  // The old timer is stopped before its pointer is dropped. The run loop would otherwise keep it
  // alive and fire it, so each kind has at most one live timer. The fade-out setter follows the
  // same rule.
  if (graceTimer_) graceTimer_->invalidate();
  graceTimer_ = std::move(timer);
}

void ZELTProgressHUD::setFadeOutTimer(os::dispatch::TimerPtr timer) {
  if (fadeOutTimer_) fadeOutTimer_->invalidate();
  fadeOutTimer_ = std::move(timer);
}

void ZELTProgressHUD::sendHaptic(ZELTHapticFeedback feedback) {
  // Nothing is recorded when haptics are switched off or the system is older than 10.0; otherwise
  // the feedback is appended to haptics_.
  if (!settings_.hapticsEnabled || !os::ui::systemVersionAtLeast("10.0")) return;
  haptics_.push_back(feedback);
}

os::Value ZELTProgressHUD::statusUserInfo() const {
  // Looks at the member and not the accessor, so asking for the text does not create the label or
  // change its style.
  if (!statusLabel_ || statusLabel_->text().empty()) return os::Value();
  return os::Value::dict({{ZELTProgressHUDStatusUserInfoKey, statusLabel_->text()}});
}

void ZELTProgressHUD::post(const char* name, bool withObject) {
  os::Value object;
  // The object is the HUD itself, owned by the notification while it is delivered. doDismiss posts
  // without one, so an observer filtering by object has to allow for that.
  if (withObject) object = os::Value(shared_from_this());
  os::foundation::NotificationCenter::defaultCenter().post(name, object, statusUserInfo());
}

// --- views ------------------------------------------------------------------------

os::ui::Rect ZELTProgressHUD::applicationWindowBounds() const {
  if (auto delegate = os::ui::Application::sharedInstance().delegate()) {
    if (delegate->window) return delegate->window->bounds();
  }
  // Without the delegate's window the overlay spans the screen.
  return os::ui::Screen::mainScreen().bounds();
}

std::shared_ptr<os::ui::Control> ZELTProgressHUD::controlView() {
  OS_DCHECK_ON_MAIN();
  if (!controlView_) {
    controlView_ = std::make_shared<os::ui::Control>();
    controlView_->setAutoresizingMask(os::ui::kAutoresizingFlexibleWidth |
                                      os::ui::kAutoresizingFlexibleHeight);
    controlView_->setBackgroundColor(Color::clearColor());
    controlView_->setUserInteractionEnabled(true);
    // The HUD owns the control and the control owns this handler, so a strong pointer here would
    // form a cycle and neither would be freed.
    std::weak_ptr<ZELTProgressHUD> weak = self();
    controlView_->addTarget(
        this,
        [weak](os::ui::Control&, const os::ui::Event* event) {
          if (auto hud = weak.lock()) hud->controlViewDidReceiveTouchEvent(event);
        },
        os::ui::kControlEventTouchDown);
  }
  // Set on every call, so the control follows the window's size after a change.
  controlView_->setFrame(applicationWindowBounds());
  return controlView_;
}

// More than a getter: each call attaches the view if needed and reapplies colour, frame and
// gradient for the current mask. Reading its alpha therefore also refreshes it.
os::ui::ViewPtr ZELTProgressHUD::backgroundView() {
  OS_DCHECK_ON_MAIN();
  if (!backgroundView_) {
    backgroundView_ = std::make_shared<os::ui::View>();
    backgroundView_->setAutoresizingMask(os::ui::kAutoresizingFlexibleWidth |
                                         os::ui::kAutoresizingFlexibleHeight);
  }
  // Goes below the panel, so the dimming covers the app and not the HUD's own content.
  if (!backgroundView_->superview()) insertSubviewBelow(backgroundView_, hudView().get());

  if (maskType_ == ZELTProgressHUDMaskType::Gradient) {
    if (!gradientLayer_) gradientLayer_ = std::make_shared<ZELTRadialGradientLayer>();
    // Index 0 puts the gradient under any other sublayer. The background colour is cleared so that
    // the gradient alone does the dimming.
    if (!gradientLayer_->superlayer()) backgroundView_->layer()->insertSublayer(gradientLayer_, 0);
    backgroundView_->setBackgroundColor(Color::clearColor());
  } else {
    // The layer is kept for a later gradient show and just taken out of the tree.
    if (gradientLayer_ && gradientLayer_->superlayer()) gradientLayer_->removeFromSuperlayer();
    if (maskType_ == ZELTProgressHUDMaskType::Black) {
      backgroundView_->setBackgroundColor(Color::colorWithWhite(0, 0.4));
    } else if (maskType_ == ZELTProgressHUDMaskType::Custom) {
      backgroundView_->setBackgroundColor(settings_.backgroundLayerColor);
    } else {
      backgroundView_->setBackgroundColor(Color::clearColor());
    }
  }

  backgroundView_->setFrame(bounds());
  if (gradientLayer_) {
    gradientLayer_->setFrame(bounds());
    // The gradient is centred in the part the keyboard leaves free: with a height of 800 and a
    // keyboard of 300 its centre lies at 250.
    const double height = bounds().size.height - visibleKeyboardHeight();
    gradientLayer_->setGradientCenter({center().x, height / 2});
    gradientLayer_->setNeedsDisplay();
  }
  return backgroundView_;
}

os::ui::ViewPtr ZELTProgressHUD::hudView() {
  OS_DCHECK_ON_MAIN();
  if (!hudView_) {
    hudView_ = std::make_shared<os::ui::View>();
    // Clips the content to the rounded corners set below.
    hudView_->layer()->setMasksToBounds(true);
    hudView_->setAutoresizingMask(
        os::ui::kAutoresizingFlexibleLeftMargin | os::ui::kAutoresizingFlexibleRightMargin |
        os::ui::kAutoresizingFlexibleTopMargin | os::ui::kAutoresizingFlexibleBottomMargin);
    // The content view is made together with the panel, so whenever hudView_ exists,
    // hudContentView_ does too.
    hudContentView_ = std::make_shared<os::ui::View>();
    hudContentView_->setAutoresizingMask(os::ui::kAutoresizingFlexibleWidth |
                                         os::ui::kAutoresizingFlexibleHeight);
    hudView_->addSubview(hudContentView_);
  }
  if (!hudView_->superview()) addSubview(hudView_);
  hudView_->layer()->setCornerRadius(settings_.cornerRadius);
  return hudView_;
}

os::ui::ViewPtr ZELTProgressHUD::hudContentView() {
  OS_DCHECK_ON_MAIN();
  // Called for its side effect: it makes sure that both views exist before the members are used
  // below.
  hudView();
  hudContentView_->setFrame(hudView_->bounds());
  return hudContentView_;
}

std::shared_ptr<os::ui::Label> ZELTProgressHUD::statusLabel() {
  OS_DCHECK_ON_MAIN();
  if (!statusLabel_) {
    statusLabel_ = std::make_shared<os::ui::Label>(Rect());
    statusLabel_->setBackgroundColor(Color::clearColor());
    statusLabel_->setAdjustsFontSizeToFitWidth(true);
    statusLabel_->setTextAlignment(os::ui::TextAlignment::Center);
    // 0 means no limit on the number of lines.
    statusLabel_->setNumberOfLines(0);
  }
  if (!statusLabel_->superview()) hudContentView()->addSubview(statusLabel_);
  statusLabel_->setTextColor(foregroundColorForStyle());
  statusLabel_->setFont(settings_.font);
  return statusLabel_;
}

std::shared_ptr<os::ui::ImageView> ZELTProgressHUD::imageView() {
  OS_DCHECK_ON_MAIN();
  // An image view of the wrong size is thrown away and built anew. The new one carries no image,
  // so the show steps set the image after calling this.
  if (imageView_ && imageView_->bounds().size != settings_.imageViewSize) {
    imageView_->removeFromSuperview();
    imageView_.reset();
  }
  if (!imageView_) {
    imageView_ = std::make_shared<os::ui::ImageView>(Rect(Point(), settings_.imageViewSize));
  }
  if (!imageView_->superview()) hudContentView()->addSubview(imageView_);
  return imageView_;
}

os::ui::ViewPtr ZELTProgressHUD::indefiniteAnimatedView() {
  OS_DCHECK_ON_MAIN();
  const bool wantsArc = settings_.defaultAnimationType == ZELTProgressHUDAnimationType::Flat;
  if (indefiniteAnimatedView_) {
    const bool isArc =
        std::dynamic_pointer_cast<ZELTIndefiniteAnimatedView>(indefiniteAnimatedView_) != nullptr;
    // The animation type was changed since the view was built, and the two kinds are different
    // classes, so the old view is replaced.
    if (isArc != wantsArc) {
      indefiniteAnimatedView_->removeFromSuperview();
      indefiniteAnimatedView_.reset();
    }
  }
  if (!indefiniteAnimatedView_) {
    if (wantsArc) {
      indefiniteAnimatedView_ = std::make_shared<ZELTIndefiniteAnimatedView>(Rect());
    } else {
      indefiniteAnimatedView_ = std::make_shared<os::ui::ActivityIndicatorView>(
          os::ui::ActivityIndicatorViewStyle::WhiteLarge);
    }
  }
  if (auto arc = std::dynamic_pointer_cast<ZELTIndefiniteAnimatedView>(indefiniteAnimatedView_)) {
    arc->setStrokeColor(foregroundColorForStyle());
    arc->setStrokeThickness(settings_.ringThickness);
    // Reads the member, so the label is not created just to find out that it is empty. The ring
    // accessors make the same choice, which keeps arc and rings equal in radius.
    const bool hasText = statusLabel_ && !statusLabel_->text().empty();
    arc->setRadius(hasText ? settings_.ringRadius : settings_.ringNoTextRadius);
  } else if (auto native = std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(
                 indefiniteAnimatedView_)) {
    native->setColor(foregroundColorForStyle());
  }
  // The view's size depends on the radius and thickness just set, and updateHUDFrame reads that
  // size to lay out the panel. The caller adds the view to the panel, as it belongs there during
  // an indefinite show only.
  indefiniteAnimatedView_->sizeToFit();
  return indefiniteAnimatedView_;
}

std::shared_ptr<ZELTProgressAnimatedView> ZELTProgressHUD::ringView() {
  OS_DCHECK_ON_MAIN();
  if (!ringView_) ringView_ = std::make_shared<ZELTProgressAnimatedView>(Rect());
  ringView_->setStrokeColor(foregroundColorForStyle());
  ringView_->setStrokeThickness(settings_.ringThickness);
  const bool hasText = statusLabel_ && !statusLabel_->text().empty();
  ringView_->setRadius(hasText ? settings_.ringRadius : settings_.ringNoTextRadius);
  return ringView_;
}

std::shared_ptr<ZELTProgressAnimatedView> ZELTProgressHUD::backgroundRingView() {
  OS_DCHECK_ON_MAIN();
  if (!backgroundRingView_) {
    backgroundRingView_ = std::make_shared<ZELTProgressAnimatedView>(Rect());
    // The background circle is always complete; progress moves the other ring alone.
    backgroundRingView_->setStrokeEnd(1);
  }
  backgroundRingView_->setStrokeColor(
      foregroundColorForStyle().colorWithAlphaComponent(static_cast<double>(0.1f)));
  backgroundRingView_->setStrokeThickness(settings_.ringThickness);
  const bool hasText = statusLabel_ && !statusLabel_->text().empty();
  backgroundRingView_->setRadius(hasText ? settings_.ringRadius : settings_.ringNoTextRadius);
  return backgroundRingView_;
}

std::shared_ptr<os::ui::Window> ZELTProgressHUD::frontWindow() const {
  auto windows = os::ui::Application::sharedInstance().windows();
  // Searches from the last window back to the first and takes the first that is shown, lies within
  // the supported levels and is the key window. With no match the result is null and the control
  // gets no parent.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const auto& window = *it;
    if (!window || window->isHidden() || !(window->alpha() > 0)) continue;
    const double level = window->windowLevel();
    if (level < os::ui::kWindowLevelNormal || level > settings_.maxSupportedWindowLevel) continue;
    if (!window->isKeyWindow()) continue;
    return window;
  }
  return nullptr;
}

double ZELTProgressHUD::visibleKeyboardHeight() const {
  // The keyboard stand-in knows its own frame; there is no keyboard window to
  // search.
  const os::ui::Keyboard& keyboard = os::ui::Keyboard::sharedInstance();
  // A hidden keyboard still has a frame, so its visibility decides and not its size.
  return keyboard.isVisible() ? keyboard.frame().size.height : 0;
}

Color ZELTProgressHUD::foregroundColorForStyle() const {
  switch (settings_.defaultStyle) {
    case ZELTProgressHUDStyle::Light:
      return Color::blackColor();
    case ZELTProgressHUDStyle::Dark:
      return Color::whiteColor();
    default:
      // Custom, and any style without a case of its own, uses the caller's colour.
      return settings_.foregroundColor;
  }
}

Color ZELTProgressHUD::backgroundColorForStyle() const {
  switch (settings_.defaultStyle) {
    case ZELTProgressHUDStyle::Light:
      return Color::whiteColor();
    case ZELTProgressHUDStyle::Dark:
      return Color::blackColor();
    default:
      return settings_.backgroundColor;
  }
}

// --- layout and placement ------------------------------------------------------

void ZELTProgressHUD::updateViewHierarchy() {
  OS_DCHECK_ON_MAIN();
  auto control = controlView();
  if (auto parent = control->superview()) {
    // Already attached: it is brought to the front, over views added since, but not moved to
    // another parent.
    parent->bringSubviewToFront(control.get());
  } else if (settings_.containerView) {
    settings_.containerView->addSubview(control);
  } else if (auto window = frontWindow()) {
    window->addSubview(control);
  }
  // The nesting is control, then this view, then background and panel, so removing the control
  // takes everything off the screen.
  if (!superview()) control->addSubview(self());
}

void ZELTProgressHUD::updateHUDFrame() {
  OS_DCHECK_ON_MAIN();
  auto image = imageView();
  auto label = statusLabel();
  auto spinner = indefiniteAnimatedView();
  // Three cases follow: an image, progress (the image view is hidden), or neither, when an image
  // show was given a null image. In the last case the content has size 0.
  const bool imageUsed = image->image() && !image->isHidden();
  const bool progressUsed = image->isHidden();
  const bool hasText = !label->text().empty();

  Rect labelRect;
  double labelWidth = 0, labelHeight = 0;
  if (hasText) {
    os::text::Attributes attributes;
    attributes[os::text::kFontAttributeName] = label->font();
    // The text wraps within 200 by 300, which limits how large a long message can make the panel.
    labelRect = os::text::boundingRectWithSize(label->text(), Size{200, 300},
                                               os::text::kStringDrawingUsesLineFragmentOrigin |
                                                   os::text::kStringDrawingUsesFontLeading |
                                                   os::text::kStringDrawingTruncatesLastVisibleLine,
                                               attributes);
    // Rounding to float first drops tiny excesses: 120.0000000001 becomes 120 and stays 120, where
    // rounding up the double would give 121.
    labelWidth = std::ceil(static_cast<float>(labelRect.size.width));
    labelHeight = std::ceil(static_cast<float>(labelRect.size.height));
  }

  double contentWidth = 0, contentHeight = 0;
  if (imageUsed) {
    contentWidth = image->frame().size.width;
    contentHeight = image->frame().size.height;
  } else if (progressUsed) {
    // The spinner also supplies the size when a ring is shown. With the Flat type both have the
    // same radius and thickness.
    contentWidth = spinner->frame().size.width;
    contentHeight = spinner->frame().size.height;
  }

  const double margin = 12, spacing = 8;
  // A label of 100 by 18 with an image of 28 by 28 gives a width of 12+100+12 = 124 and a height
  // of 12+18+28+12 = 70, plus 8 of spacing, 78. The larger of this and the minimum size is used
  // for each side.
  const double hudWidth = margin + std::max(labelWidth, contentWidth) + margin;
  double hudHeight = margin + labelHeight + contentHeight + margin;
  if (hasText && (imageUsed || progressUsed)) hudHeight += spacing;

  const Size minimum = settings_.minimumSize;
  auto panel = hudView();
  panel->setBounds(
      Rect(0, 0, std::max(minimum.width, hudWidth), std::max(minimum.height, hudHeight)));
  // Called to fit the content view to the panel's new bounds before its children are placed.
  hudContentView();

  os::ui::Transaction::begin();
  os::ui::Transaction::setDisableActions(true);
  const Rect panelBounds = panel->bounds();
  const double midX = os::graphics::midX(panelBounds);
  // With the same sizes and no minimum, the image's centre is at 12+14 = 26. With a minimum height
  // of 100 the free space is split, (100-28-8-18)/2 = 23, so the centre moves to 37.
  const double centerY =
      hasText ? std::max(margin, (minimum.height - contentHeight - spacing - labelHeight) / 2) +
                    contentHeight / 2
              : os::graphics::midY(panelBounds);
  spinner->setCenter({midX, centerY});
  // Touching the rings is needed in a determinate show only; progress_ is -1 for spinner and
  // image.
  if (progress_ != -1) {
    ringView()->setCenter({midX, centerY});
    backgroundRingView()->setCenter({midX, centerY});
  }
  image->setCenter({midX, centerY});

  label->setFrame(labelRect);
  double labelY = os::graphics::midY(panelBounds);
  if (imageUsed) {
    // Depends on the centre set above, so the content has to be placed before the label. In the
    // example the image ends at 40, the label's centre is 40+8+9 = 57 and it ends at 66, 12 above
    // the bottom of 78.
    labelY = os::graphics::maxY(image->frame()) + spacing + labelHeight / 2;
  } else if (progressUsed) {
    labelY = os::graphics::maxY(spinner->frame()) + spacing + labelHeight / 2;
  }
  label->setCenter({midX, labelY});
  os::ui::Transaction::commit();
}

// Called with null by fadeIn, where the place is set at once, and with a notification by the
// observers, where the move is animated over the keyboard's own duration.
void ZELTProgressHUD::positionHUD(const os::foundation::Notification* notification) {
  OS_DCHECK_ON_MAIN();
  setFrame(applicationWindowBounds());
  const os::ui::InterfaceOrientation orientation =
      os::ui::Application::sharedInstance().statusBarOrientation();
  double animationDuration = 0;
  if (notification)
    animationDuration =
        notification->userInfo[os::ui::kKeyboardAnimationDurationUserInfoKey].doubleValue();
  updateMotionEffectForOrientation(orientation);

  const Rect screen = os::ui::Screen::mainScreen().bounds();
  const Point point{screen.size.width / 2, screen.size.height / 2};
  if (notification) {
    std::weak_ptr<ZELTProgressHUD> weak = self();
    os::ui::View::animateWithDuration(animationDuration, 0,
                                      os::ui::kAnimationOptionAllowUserInteraction |
                                          os::ui::kAnimationOptionBeginFromCurrentState,
                                      [weak, point] {
                                        if (auto hud = weak.lock()) {
                                          hud->moveToPoint(point, 0);
                                          hud->hudView()->setNeedsDisplay();
                                        }
                                      });
  } else {
    moveToPoint(point, 0);
  }
}

void ZELTProgressHUD::moveToPoint(Point point, double angle) {
  auto panel = hudView();
  // Replaces the whole transform, so a scale left by an earlier fade is undone here.
  panel->setTransform(os::graphics::makeRotation(angle));
  const Point offset = settings_.offsetFromCenter;
  if (settings_.containerView) {
    const Point c = settings_.containerView->center();
    // With a container, its centre counts and the given point is ignored. In both cases the offset
    // is added: point 200, 400 with offset 0, -50 gives 200, 350.
    panel->setCenter({c.x + offset.x, c.y + offset.y});
  } else {
    panel->setCenter({point.x + offset.x, point.y + offset.y});
  }
}

void ZELTProgressHUD::updateMotionEffectForOrientation(os::ui::InterfaceOrientation orientation) {
  using Type = os::ui::InterpolatingMotionEffectType;
  if (os::ui::isPortrait(orientation)) {
    updateMotionEffectForXMotionEffectType(Type::TiltAlongHorizontalAxis,
                                           Type::TiltAlongVerticalAxis);
  } else {
    // In landscape the device's axes are swapped relative to the screen, so the tilt that moves
    // the panel sideways is the other one.
    updateMotionEffectForXMotionEffectType(Type::TiltAlongVerticalAxis,
                                           Type::TiltAlongHorizontalAxis);
  }
}

void ZELTProgressHUD::updateMotionEffectForXMotionEffectType(
    os::ui::InterpolatingMotionEffectType x, os::ui::InterpolatingMotionEffectType y) {
  auto effectX = std::make_shared<os::ui::InterpolatingMotionEffect>("center.x", x);
  effectX->minimumRelativeValue = -10;
  effectX->maximumRelativeValue = 10;
  auto effectY = std::make_shared<os::ui::InterpolatingMotionEffect>("center.y", y);
  effectY->minimumRelativeValue = -10;
  effectY->maximumRelativeValue = 10;
  auto group = std::make_shared<os::ui::MotionEffectGroup>();
  group->motionEffects = {effectX, effectY};

  auto panel = hudView();
  const auto existing = panel->motionEffects();
  // The old effects are removed first, because positionHUD runs again and again and the shifts
  // would add up. The loop walks a copy of the list, as each removal changes the panel's own.
  for (const auto& effect : existing) panel->removeMotionEffect(effect.get());
  panel->addMotionEffect(group);
}

void ZELTProgressHUD::registerNotifications() {
  auto& center = os::foundation::NotificationCenter::defaultCenter();
  // Registration happens after each completed fade-in. Without this the same observer would pile
  // up and each keyboard event would move the panel several times.
  center.removeObserver(this);
  std::weak_ptr<ZELTProgressHUD> weak = self();
  auto reposition = [weak](const os::foundation::Notification& notification) {
    // The notification is copied into the block, since the original may be gone when the block
    // runs later on the main queue. positionHUD gets a pointer to that copy and must not keep it.
    auto move = [weak, notification] {
      if (auto hud = weak.lock()) hud->positionHUD(&notification);
    };
    if (os::dispatch::isMainThread()) {
      move();
    } else {
      os::dispatch::mainQueue()->async(move);
    }
  };
  for (const char* name :
       {os::ui::kApplicationDidChangeStatusBarOrientationNotification,
        os::ui::kKeyboardWillHideNotification, os::ui::kKeyboardDidHideNotification,
        os::ui::kKeyboardWillShowNotification, os::ui::kKeyboardDidShowNotification,
        os::ui::kApplicationDidBecomeActiveNotification}) {
    center.addObserver(this, name, nullptr, reposition);
  }
}

void ZELTProgressHUD::fadeInEffects() {
  auto panel = hudView();
  if (settings_.defaultStyle == ZELTProgressHUDStyle::Custom) {
    // The caller's colour is used as given, with its own alpha. The built-in styles get a colour
    // at 60 percent and a blur style instead.
    panel->setBackgroundColor(settings_.backgroundColor);
  } else {
    blurStyle_ = settings_.defaultStyle == ZELTProgressHUDStyle::Dark ? 2 : 1;
    panel->setBackgroundColor(
        backgroundColorForStyle().colorWithAlphaComponent(static_cast<double>(0.6f)));
  }
  // The spinner and both rings are set to 1 together. What can be seen depends on which of them
  // the show step put on the panel, not on their alpha.
  backgroundView()->setAlpha(1);
  imageView()->setAlpha(1);
  statusLabel()->setAlpha(1);
  indefiniteAnimatedView()->setAlpha(1);
  backgroundRingView()->setAlpha(1);
  ringView()->setAlpha(1);
}

void ZELTProgressHUD::fadeOutEffects() {
  auto panel = hudView();
  // Just the built-in styles set a blur, so there is none to take away for Custom.
  if (settings_.defaultStyle != ZELTProgressHUDStyle::Custom) blurStyle_.reset();
  panel->setBackgroundColor(Color::clearColor());
  // This is the value that fadeOut's completion and the next show test to tell whether the HUD is
  // hidden.
  backgroundView()->setAlpha(0);
  imageView()->setAlpha(0);
  statusLabel()->setAlpha(0);
  indefiniteAnimatedView()->setAlpha(0);
  backgroundRingView()->setAlpha(0);
  ringView()->setAlpha(0);
}

void ZELTProgressHUD::cancelRingLayerAnimation() {
  os::ui::Transaction::begin();
  os::ui::Transaction::setDisableActions(true);
  hudView()->layer()->removeAllAnimations();
  // Set back without animation, so the next determinate show starts from an empty ring and the
  // ring is not seen running backwards.
  ringView()->setStrokeEnd(0);
  os::ui::Transaction::commit();
  ringView()->removeFromSuperview();
  backgroundRingView()->removeFromSuperview();
}

void ZELTProgressHUD::cancelIndefiniteAnimatedViewAnimation() {
  // Checks the member, because the accessor would create a spinner merely to remove it.
  if (!indefiniteAnimatedView_) return;
  if (auto native =
          std::dynamic_pointer_cast<os::ui::ActivityIndicatorView>(indefiniteAnimatedView_)) {
    native->stopAnimating();
  }
  indefiniteAnimatedView_->removeFromSuperview();
}

void ZELTProgressHUD::controlViewDidReceiveTouchEvent(const os::ui::Event* event) {
  OS_DCHECK_ON_MAIN();
  // Sent for each touch on the control, before it is known where it landed; the second
  // notification follows for touches on the panel alone.
  post(ZELTProgressHUDDidReceiveTouchEventNotification, true);
  if (!event || event->allTouches().empty()) return;
  const auto& touch = event->allTouches().front();
  const Point location = touch->locationInView(this);
  // The panel is a subview of this view, so its frame and the touch location are in the same
  // coordinates.
  if (os::graphics::contains(hudView()->frame(), location)) {
    post(ZELTProgressHUDDidTouchDownInsideNotification, true);
  }
}
