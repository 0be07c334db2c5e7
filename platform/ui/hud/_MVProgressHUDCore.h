// _MVProgressHUDCore: the logic of the progress HUDs, shared by MVProgressHUD
// and the older sd_LGProgressHUD. The two named classes derive from it side
// by side (neither derives from the other, so neither's lookup finds the
// other's HUDs); their differences are the Options below and the views the
// family makes (the factory hooks).
//
// PHASES (one enum, `phase_`):
//   Created ──show──▶ WaitingForGrace ──grace timer──▶ Visible
//   Created ──show (no grace)──────────────────────────▶ Visible
//   Visible ──hide before minShowTime──▶ WaitingForMinShow ──min-show timer──▶ Hiding/Finished
//   Visible ──hide (animated)──▶ Hiding ──end of the 0.3 s spring──▶ Finished
//   Visible ──hide (not animated)──────────────────────────────────▶ Finished
//   WaitingForGrace ──hide──▶ Finished (never visible; the finishing step runs)
//   any ──show──▶ WaitingForGrace / Visible (a HUD still in a view can be shown again)
// Members per phase: graceTimer_ (WaitingForGrace), minShowTimer_
// (WaitingForMinShow), hideDelayTimer_ (a pending delayed hide, any phase),
// showStarted_ (set while Visible / WaitingForMinShow), displayLink_
// (progress polling while visible). `finished_` is the platform's flag (set by
// a hide request, cleared by a show request) that the lookups read.
//
// Timers are run-loop timers on the calling (main) run loop in the common
// modes; a timer holds the HUD until it fires or is invalidated, the HUD
// holds it weakly. The display link runs in the main run loop's default mode.
//
// LAYOUT (no constraint solver: layoutSubviews computes what the HUD's
// constraints give). The constraints and their priorities:
//   bezel centre = HUD centre + offset                         998
//   bezel edges ≥ margin from the HUD's edges                   999
//   bezel width ≥ minSize.width, height ≥ minSize.height        997
//   square: bezel height = bezel width                          997
//   stacked views resist compression                            998
//   every stacked view ≥ margin from the bezel's sides, centred     required
//   topSpacer = bottomSpacer ≥ margin; views touch with a gap constant
// Derivation:
//   1. Each stacked view's size is its intrinsic size, its width limited to
//      (HUD width − 4·margin) (the edge rules beat its resistance); a label
//      of several lines takes the height it needs at that width. A view
//      without an intrinsic size keeps its frame's size.
//   2. Gaps: 4 pt above a visible view when a visible view stands higher up
//      (updatePaddingConstraints), else 0; the spacers take no gap.
//   3. Content width cw = the widest view; content height ch = heights + gaps.
//   4. Bezel width = max(cw + 2·margin, minSize.width); height =
//      max(ch + 2·margin, minSize.height); square: both the larger. The edge
//      rules (999) then cap both at the HUD's size − 2·margin.
//   5. Bezel origin = centred on the HUD's centre + offset, then moved back
//      inside [margin, size − margin] (edges at 999 beat centring at 998).
//   6. Extra bezel height beyond ch goes to the spacers in equal parts; the
//      views are centred horizontally.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "os/dispatch/DisplayLink.h"
#include "os/dispatch/Timer.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Progress.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/MotionEffect.h"
#include "platform/ui/hud/MVProgressHUDTypes.h"
#include "platform/ui/hud/_MVHUDBackgroundView.h"

class _MVProgressHUDCore : public os::ui::View {
 public:
  using CompletionBlock = std::function<void()>;
  // The differences of the two HUD generations.
  struct Options {
    bool motionEffectsEnabledByDefault;  // older: on, attached at creation
    bool everyDelayedHideFires;          // older: earlier delayed hides are kept
    bool bezelTakesOpacity;              // older: the bezel shows at `opacity`
    bool spinnerByVersion;               // newer: the large white spinner from iOS 13 on
  };

  ~_MVProgressHUDCore() override;

  // --- requests ----------------------------------------------------------------
  void showAnimated(bool animated);
  void hideAnimated(bool animated);
  void hideAnimated(bool animated, double delay);

  // --- properties --------------------------------------------------------------
  CompletionBlock completionBlock() const;
  void setCompletionBlock(CompletionBlock block);
  double graceTime() const { return graceTime_; }
  void setGraceTime(double t) { graceTime_ = t; }
  double minShowTime() const { return minShowTime_; }
  void setMinShowTime(double t) { minShowTime_ = t; }
  bool removeFromSuperViewOnHide() const { return removeFromSuperViewOnHide_; }
  void setRemoveFromSuperViewOnHide(bool b) { removeFromSuperViewOnHide_ = b; }
  MVProgressHUDMode mode() const { return mode_; }
  void setMode(MVProgressHUDMode mode);
  const std::optional<os::ui::Color>& contentColor() const { return contentColor_; }
  void setContentColor(std::optional<os::ui::Color> color);
  MVProgressHUDAnimation animationType() const { return animationType_; }
  void setAnimationType(MVProgressHUDAnimation t) { animationType_ = t; }
  os::ui::Point offset() const { return offset_; }
  void setOffset(os::ui::Point offset);
  double margin() const { return margin_; }
  void setMargin(double margin);
  os::ui::Size minSize() const { return minSize_; }
  void setMinSize(os::ui::Size size);
  bool isSquare() const { return square_; }
  void setSquare(bool square);
  bool areDefaultMotionEffectsEnabled() const { return motionEffectsEnabled_; }
  void setDefaultMotionEffectsEnabled(bool enabled);
  float progress() const { return progress_; }
  void setProgress(float progress);
  const os::foundation::ProgressPtr& progressObject() const { return progressObject_; }
  void setProgressObject(os::foundation::ProgressPtr progress);
  const std::shared_ptr<_MVHUDBackgroundView>& bezelView() const { return bezelView_; }
  const std::shared_ptr<_MVHUDBackgroundView>& backgroundView() const { return backgroundView_; }
  const os::ui::ViewPtr& customView() const { return customView_; }
  void setCustomView(os::ui::ViewPtr view);
  const std::shared_ptr<os::ui::Label>& label() const { return label_; }
  const std::shared_ptr<os::ui::Label>& detailsLabel() const { return detailsLabel_; }
  const std::shared_ptr<os::ui::Button>& button() const { return button_; }

  // --- state (for tests and the lookups) ---------------------------------------
  bool hasFinished() const { return finished_; }
  const os::ui::ViewPtr& indicator() const { return indicator_; }
  const os::ui::ViewPtr& topSpacer() const { return topSpacer_; }
  const os::ui::ViewPtr& bottomSpacer() const { return bottomSpacer_; }
  // The gap constants between the stacked views (above each view after the
  // first), as the last layout computed them.
  const std::vector<double>& paddingConstants() const { return padding_; }
  bool isPollingProgress() const { return displayLink_.lock() != nullptr; }

  // --- view hooks ----------------------------------------------------------------
  void didMoveToSuperview() override;
  void layoutSubviews() override;

  // updateForCurrentOrientationAnimated: the frame becomes the superview's bounds.
  void updateForCurrentOrientation();

 protected:
  _MVProgressHUDCore(const os::ui::Rect& frame, const Options& options);
  // Second step of construction (builds the views through the factory hooks;
  // a constructor cannot call them): the named classes' static makers call it.
  void commonInit();

  // Factory hooks of a family.
  virtual std::shared_ptr<_MVHUDBackgroundView> makeBackgroundView(const os::ui::Rect& frame) = 0;
  virtual std::shared_ptr<os::ui::Button> makeButton() = 0;
  virtual os::ui::ViewPtr makeRoundProgressView() = 0;
  virtual os::ui::ViewPtr makeBarProgressView() = 0;
  virtual bool isRoundProgressView(const os::ui::View* view) const = 0;
  virtual os::ui::Color defaultContentColor() const = 0;
  // Appearance presets are looked up scoped to this class name.
  virtual std::string appearanceContainerName() const = 0;
  // End of every hide: the family's delegate hears hudWasHidden.
  virtual void didFinishHiding() = 0;

  // The older HUD's extras.
  double opacity_ = 1.0;
  std::optional<os::ui::Color> activityIndicatorColor_;
  void updateViewsForColor(const std::optional<os::ui::Color>& color);
  const Options& options() const { return options_; }
  bool useAnimation() const { return useAnimation_; }
  const std::weak_ptr<os::dispatch::Timer>& hideDelayTimer() const { return hideDelayTimer_; }

 private:
  enum class Phase { Created, WaitingForGrace, Visible, WaitingForMinShow, Hiding, Finished };

  void updateIndicators();
  void updateBezelMotionEffects();
  void makeVisible(bool animated);
  void makeInvisible(bool animated);
  void animateIn(bool in, MVProgressHUDAnimation type, std::function<void()> completion);
  void done();
  void setProgressPolling(bool enabled);
  void updateProgressFromProgressObject();
  void markForUpdate();
  std::vector<os::ui::ViewPtr> stackedViews() const;
  void updatePaddingConstants(const std::vector<os::ui::ViewPtr>& views);
  os::dispatch::TimerPtr scheduleTimer(double interval,
                                       std::function<void(_MVProgressHUDCore&)> handler);
  std::shared_ptr<_MVProgressHUDCore> self();

  Options options_;
  Phase phase_ = Phase::Created;
  bool useAnimation_ = false;
  bool finished_ = false;
  std::optional<double> showStarted_;

  mutable std::mutex completionMutex_;
  CompletionBlock completionBlock_;
  double graceTime_ = 0;
  double minShowTime_ = 0;
  bool removeFromSuperViewOnHide_ = false;
  MVProgressHUDMode mode_ = MVProgressHUDModeSpinner;
  std::optional<os::ui::Color> contentColor_;
  MVProgressHUDAnimation animationType_ = MVProgressHUDAnimationFade;
  os::ui::Point offset_;
  double margin_ = 20;
  os::ui::Size minSize_;
  bool square_ = false;
  bool motionEffectsEnabled_ = false;
  float progress_ = 0;
  os::foundation::ProgressPtr progressObject_;

  std::shared_ptr<_MVHUDBackgroundView> backgroundView_;
  std::shared_ptr<_MVHUDBackgroundView> bezelView_;
  std::shared_ptr<os::ui::Label> label_;
  std::shared_ptr<os::ui::Label> detailsLabel_;
  std::shared_ptr<os::ui::Button> button_;
  os::ui::ViewPtr topSpacer_;
  os::ui::ViewPtr bottomSpacer_;
  os::ui::ViewPtr indicator_;
  os::ui::ViewPtr customView_;
  std::shared_ptr<os::ui::MotionEffectGroup> bezelMotionEffects_;
  std::vector<double> padding_;

  std::weak_ptr<os::dispatch::Timer> graceTimer_;
  std::weak_ptr<os::dispatch::Timer> minShowTimer_;
  std::weak_ptr<os::dispatch::Timer> hideDelayTimer_;
  std::weak_ptr<os::dispatch::DisplayLink> displayLink_;
  os::foundation::ObservationToken orientationObservation_;
};
