// ZELTProgressHUD: the channel's heads-up display. One shared overlay shows
// a rounded panel with a message and, as asked, an image, an endless spinner
// or a progress ring, and takes itself away after a display time that grows
// with the text: max(minimumDismissTimeInterval, 0.5 s + 0.06 s per UTF-16
// unit), capped at maximumDismissTimeInterval. With the initial settings a
// message is a light panel with black text centred on the screen, no cover
// (touches reach the game), fading in and out in 0.15 s.
//
// Every operation is a class operation on the shared instance and may be
// called from any thread: the HUD is created and changed only on the main
// queue (an off-main call hops there). Shows and dismissals are queued on the
// main operation queue, so they take effect on the next main-loop turn, in
// the order they were asked for; a dismissal fades out before any show asked
// for after it. Grace and display timers run on the main run loop in the
// common modes; a display time too long for the clock ("forever") shows the
// message until it is dismissed.
//
// Every text the HUD takes to show is also logged ("ZELTProgressHUD: <text>").
//
// Notifications (default centre; user info {"ZELTProgressHUDStatusUserInfoKey":
// text} when there is a text): will appear (object the HUD), did appear (the
// HUD), will disappear (no object), did disappear (the HUD), and for touches
// on a cover that takes them, did receive touch event and did touch down
// inside (the panel).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "os/dispatch/Timer.h"
#include "os/foundation/NotificationCenter.h"
#include "os/text/Font.h"
#include "os/ui/Control.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/MotionEffect.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

class ZELTIndefiniteAnimatedView;
class ZELTProgressAnimatedView;
class ZELTRadialGradientLayer;

enum class ZELTProgressHUDStyle : long { Light = 0, Dark = 1, Custom = 2 };
enum class ZELTProgressHUDMaskType : unsigned long {
  None = 1,      // no cover: touches reach the views below
  Clear = 2,     // a clear cover that takes touches
  Black = 3,     // black at 40 %
  Gradient = 4,  // radial gradient
  Custom = 5,    // backgroundLayerColor
};
enum class ZELTProgressHUDAnimationType : unsigned long { Flat = 0, Native = 1 };

inline constexpr const char* ZELTProgressHUDWillAppearNotification =
    "ZELTProgressHUDWillAppearNotification";
inline constexpr const char* ZELTProgressHUDDidAppearNotification =
    "ZELTProgressHUDDidAppearNotification";
inline constexpr const char* ZELTProgressHUDWillDisappearNotification =
    "ZELTProgressHUDWillDisappearNotification";
inline constexpr const char* ZELTProgressHUDDidDisappearNotification =
    "ZELTProgressHUDDidDisappearNotification";
inline constexpr const char* ZELTProgressHUDDidReceiveTouchEventNotification =
    "ZELTProgressHUDDidReceiveTouchEventNotification";
inline constexpr const char* ZELTProgressHUDDidTouchDownInsideNotification =
    "ZELTProgressHUDDidTouchDownInsideNotification";
inline constexpr const char* ZELTProgressHUDStatusUserInfoKey = "ZELTProgressHUDStatusUserInfoKey";

// Haptic feedback types (the platform's notification feedback).
enum class ZELTHapticFeedback : int { Success = 0, Warning = 1, Error = 2 };

class ZELTProgressHUD : public os::ui::View {
 public:
  struct Settings {
    ZELTProgressHUDStyle defaultStyle = ZELTProgressHUDStyle::Light;
    ZELTProgressHUDMaskType defaultMaskType = ZELTProgressHUDMaskType::None;
    ZELTProgressHUDAnimationType defaultAnimationType = ZELTProgressHUDAnimationType::Flat;
    os::ui::ViewPtr containerView;
    os::ui::Size minimumSize;
    double ringThickness = 2.0;
    double ringRadius = 18.0;
    double ringNoTextRadius = 24.0;
    double cornerRadius = 14.0;
    os::text::FontPtr font;
    os::ui::Color backgroundColor = os::ui::Color::whiteColor();
    os::ui::Color foregroundColor = os::ui::Color::blackColor();
    os::ui::Color backgroundLayerColor = os::ui::Color::colorWithWhite(0, 0.4);
    os::ui::Size imageViewSize{28, 28};
    bool shouldTintImages = true;
    os::ui::ImagePtr infoImage;
    os::ui::ImagePtr successImage;
    os::ui::ImagePtr errorImage;
    os::ui::ViewPtr viewForExtension;
    double graceTimeInterval = 0;
    double minimumDismissTimeInterval = 2.0;
    double maximumDismissTimeInterval = 1.7976931348623157e308;
    // (horizontal, vertical) added to the panel's centre.
    os::ui::Point offsetFromCenter;
    double fadeInAnimationDuration = static_cast<double>(0.15f);
    double fadeOutAnimationDuration = static_cast<double>(0.15f);
    double maxSupportedWindowLevel = os::ui::kWindowLevelNormal;
    bool hapticsEnabled = false;
  };

  // The shared instance (made on the main queue on first use).
  static std::shared_ptr<ZELTProgressHUD> sharedView();

  // --- settings (stored on the shared instance) ---------------------------------
  static void setDefaultStyle(ZELTProgressHUDStyle style);
  static void setDefaultMaskType(ZELTProgressHUDMaskType maskType);
  static void setDefaultAnimationType(ZELTProgressHUDAnimationType type);
  static void setContainerView(os::ui::ViewPtr containerView);
  static void setMinimumSize(os::ui::Size size);
  static void setRingThickness(double thickness);
  static void setRingRadius(double radius);
  static void setRingNoTextRadius(double radius);
  static void setCornerRadius(double radius);
  static void setBorderColor(os::ui::Color color);
  static void setBorderWidth(double width);
  static void setFont(os::text::FontPtr font);
  // Both also switch the style to custom.
  static void setForegroundColor(os::ui::Color color);
  static void setBackgroundColor(os::ui::Color color);
  static void setBackgroundLayerColor(os::ui::Color color);
  static void setImageViewSize(os::ui::Size size);
  static void setShouldTintImages(bool shouldTint);
  static void setInfoImage(os::ui::ImagePtr image);
  static void setSuccessImage(os::ui::ImagePtr image);
  static void setErrorImage(os::ui::ImagePtr image);
  static void setViewForExtension(os::ui::ViewPtr view);
  static void setGraceTimeInterval(double interval);
  static void setMinimumDismissTimeInterval(double interval);
  static void setMaximumDismissTimeInterval(double interval);
  static void setFadeInAnimationDuration(double duration);
  static void setFadeOutAnimationDuration(double duration);
  static void setMaxSupportedWindowLevel(double level);
  static void setHapticsEnabled(bool enabled);
  static void setOffsetFromCenter(os::ui::Point offset);
  static void resetOffsetFromCenter();
  // Back to the initial settings (tests).
  static void resetSettings();

  // Changes the text of what is shown; the panel is laid out again.
  static void setStatus(const os::Value& status);

  // --- showing ------------------------------------------------------------------
  static void show();
  static void showWithMaskType(ZELTProgressHUDMaskType maskType);
  static void showWithStatus(const os::Value& status);
  static void showWithStatus(const os::Value& status, ZELTProgressHUDMaskType maskType);
  static void showProgress(float progress);
  static void showProgress(float progress, ZELTProgressHUDMaskType maskType);
  static void showProgress(float progress, const os::Value& status);
  static void showProgress(float progress, const os::Value& status,
                           ZELTProgressHUDMaskType maskType);
  static void showInfoWithStatus(const os::Value& status);
  static void showInfoWithStatus(const os::Value& status, ZELTProgressHUDMaskType maskType);
  static void showSuccessWithStatus(const os::Value& status);
  static void showSuccessWithStatus(const os::Value& status, ZELTProgressHUDMaskType maskType);
  // Dismisses what is shown, then shows the message.
  static void showErrorWithStatus(const os::Value& status);
  static void showErrorWithStatus(const os::Value& status, ZELTProgressHUDMaskType maskType);
  static void showImage(os::ui::ImagePtr image, const os::Value& status);
  static void showImage(os::ui::ImagePtr image, const os::Value& status,
                        ZELTProgressHUDMaskType maskType);

  // --- dismissing ---------------------------------------------------------------
  static void popActivity();
  static void dismiss();
  static void dismissWithCompletion(std::function<void()> completion);
  static void dismissWithDelay(double delay);
  static void dismissWithDelay(double delay, std::function<void()> completion);

  // --- queries --------------------------------------------------------------------
  // YES while the cover is not fully transparent (from the start of a fade-in
  // to the start of a fade-out).
  static bool iZELTisible();
  static double displayDurationForString(const os::Value& text);

  // --- the instance (main queue only; Debug and sanitizer builds check it) -----------
  const Settings& settings() const { return settings_; }
  unsigned long activityCount() const { return activityCount_; }
  double progress() const { return progress_; }
  // The mask type of what is shown now (the default unless a show gave one).
  ZELTProgressHUDMaskType maskType() const { return maskType_; }
  const os::dispatch::TimerPtr& graceTimer() const { return graceTimer_; }
  const os::dispatch::TimerPtr& fadeOutTimer() const { return fadeOutTimer_; }
  // The haptics sent so far (nothing while haptics are off).
  const std::vector<ZELTHapticFeedback>& hapticFeedbacks() const { return haptics_; }
  // The panel's blur: 1 light, 2 dark, nullopt none.
  std::optional<int> panelBlurStyle() const { return blurStyle_; }

  // The views, made on first reading; each reading applies the settings.
  std::shared_ptr<os::ui::Control> controlView();
  os::ui::ViewPtr backgroundView();
  const std::shared_ptr<ZELTRadialGradientLayer>& backgroundRadialGradientLayer() const {
    return gradientLayer_;
  }
  // The panel and the view its parts go in.
  os::ui::ViewPtr hudView();
  os::ui::ViewPtr hudContentView();
  std::shared_ptr<os::ui::Label> statusLabel();
  std::shared_ptr<os::ui::ImageView> imageView();
  // The endless spinner: the arc spinner (ZELTIndefiniteAnimatedView) for
  // the animation type Flat, the system's activity indicator
  // (os::ui::ActivityIndicatorView) for any other; a spinner of the other
  // kind is taken out and replaced.
  os::ui::ViewPtr indefiniteAnimatedView();
  std::shared_ptr<ZELTProgressAnimatedView> ringView();
  std::shared_ptr<ZELTProgressAnimatedView> backgroundRingView();

  // The key window at a level from normal to maxSupportedWindowLevel that is
  // visible, or nullptr.
  std::shared_ptr<os::ui::Window> frontWindow() const;
  double visibleKeyboardHeight() const;
  os::ui::Color foregroundColorForStyle() const;
  os::ui::Color backgroundColorForStyle() const;

  // Layout and placement.
  void updateViewHierarchy();
  void updateHUDFrame();
  void positionHUD(const os::foundation::Notification* notification);
  void moveToPoint(os::ui::Point point, double angle);
  void updateMotionEffectForOrientation(os::ui::InterfaceOrientation orientation);
  void updateMotionEffectForXMotionEffectType(os::ui::InterpolatingMotionEffectType x,
                                              os::ui::InterpolatingMotionEffectType y);
  void registerNotifications();
  void fadeInEffects();
  void fadeOutEffects();
  void cancelRingLayerAnimation();
  void cancelIndefiniteAnimatedViewAnimation();
  void controlViewDidReceiveTouchEvent(const os::ui::Event* event);

  std::string className() const override { return "ZELTProgressHUD"; }

  ZELTProgressHUD();
  ~ZELTProgressHUD() override;

 private:
  static void onMain(std::function<void()> work);
  static void updateSettings(std::function<void(Settings&)> change);
  static void showProgressWithMask(float progress, const os::Value& status,
                                   ZELTProgressHUDMaskType maskType);
  static void showImageWithMask(os::ui::ImagePtr image, const os::Value& status,
                                ZELTProgressHUDMaskType maskType);
  void setUp();
  std::shared_ptr<ZELTProgressHUD> self() {
    return std::static_pointer_cast<ZELTProgressHUD>(shared_from_this());
  }

  // The instance's steps (main queue).
  void doShowProgress(float progress, std::string status, ZELTProgressHUDMaskType maskType);
  void doShowImage(os::ui::ImagePtr image, std::string status, double duration,
                   ZELTProgressHUDMaskType maskType);
  void doDismiss(double delay, std::function<void()> completion);
  void doSetStatus(std::string status);
  // The label takes the text (hidden when it is empty); every text shown is
  // also logged, one line each.
  void setStatusText(const std::string& status);
  void fadeIn(std::optional<double> duration);
  void fadeOut(std::function<void()> completion);
  void scheduleFadeOut(double duration);
  void setGraceTimer(os::dispatch::TimerPtr timer);
  void setFadeOutTimer(os::dispatch::TimerPtr timer);
  void sendHaptic(ZELTHapticFeedback feedback);
  os::Value statusUserInfo() const;
  void post(const char* name, bool withObject);
  os::ui::Rect applicationWindowBounds() const;

  Settings settings_;
  ZELTProgressHUDMaskType maskType_ = ZELTProgressHUDMaskType::None;
  unsigned long activityCount_ = 0;
  double progress_ = -1;
  os::dispatch::TimerPtr graceTimer_;
  os::dispatch::TimerPtr fadeOutTimer_;
  std::vector<ZELTHapticFeedback> haptics_;
  std::optional<int> blurStyle_;
  // Counts the shows; a fade-in's end arms the display timer only when no
  // later show has taken over meanwhile.
  unsigned long showGeneration_ = 0;

  std::shared_ptr<os::ui::Control> controlView_;
  os::ui::ViewPtr backgroundView_;
  std::shared_ptr<ZELTRadialGradientLayer> gradientLayer_;
  os::ui::ViewPtr hudView_;
  os::ui::ViewPtr hudContentView_;
  std::shared_ptr<os::ui::Label> statusLabel_;
  std::shared_ptr<os::ui::ImageView> imageView_;
  os::ui::ViewPtr indefiniteAnimatedView_;
  std::shared_ptr<ZELTProgressAnimatedView> ringView_;
  std::shared_ptr<ZELTProgressAnimatedView> backgroundRingView_;
};
