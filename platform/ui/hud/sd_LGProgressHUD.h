// sd_LGProgressHUD: the older generation of the progress HUD, beside
// MVProgressHUD under its own names (neither class derives from the other,
// so neither's lookup finds the other's HUDs). Both run on
// _MVProgressHUDCore; this one with the older options:
//   - the tilt motion effects are on by default and attached at creation
//     (turning them off removes every motion effect from the bezel);
//   - the bezel shows at `opacity` (default 1);
//   - `activityIndicatorColor`, when set, colours the indicator instead of
//     the content colour; the spinner is always the white-large style;
//   - every delayed hide fires (an earlier one is not cancelled by a later
//     one); the finishing step cancels the latest;
//   - the content colour is black at 0.7 and the views are the sd_LG ones;
// plus the compatibility operations of the older interface and the block
// operations that run a task on a queue while the HUD shows.
//
// Main thread only, except the task of the block operations, which runs on
// the given queue. Registered with os/runtime as "sd_LGProgressHUD".
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "os/dispatch/Queue.h"
#include "os/ui/Window.h"
#include "platform/ui/hud/_MVProgressHUDCore.h"
#include "platform/ui/hud/sd_LGBackgroundView.h"

class sd_LGProgressHUD;

class sd_LGProgressHUDDelegate {
 public:
  virtual ~sd_LGProgressHUDDelegate() = default;
  virtual void hudWasHidden(sd_LGProgressHUD& /*hud*/) {}
};

class sd_LGProgressHUD : public _MVProgressHUDCore {
 public:
  using Task = std::function<void()>;

  static std::shared_ptr<sd_LGProgressHUD> make(const os::ui::Rect& frame = os::ui::Rect());
  static std::shared_ptr<sd_LGProgressHUD> initWithView(const os::ui::View& view);
  static std::shared_ptr<sd_LGProgressHUD> initWithWindow(const os::ui::Window& window);

  static std::shared_ptr<sd_LGProgressHUD> showHUDAddedTo(const os::ui::ViewPtr& view,
                                                          bool animated);
  static bool hideHUDForView(const os::ui::ViewPtr& view, bool animated);
  static std::shared_ptr<sd_LGProgressHUD> HUDForView(const os::ui::ViewPtr& view);
  // Every direct subview that is an sd_LGProgressHUD, first to last,
  // finished or not.
  static std::vector<std::shared_ptr<sd_LGProgressHUD>> allHUDsForView(const os::ui::ViewPtr& view);
  // Asks each of them to hide (removing it at the end); answers how many.
  static std::uint64_t hideAllHUDsForView(const os::ui::ViewPtr& view, bool animated);

  std::weak_ptr<sd_LGProgressHUDDelegate> delegate;

  // --- compatibility operations -------------------------------------------------
  void show(bool animated) { showAnimated(animated); }
  void hide(bool animated) { hideAnimated(animated); }
  void hide(bool animated, double delay) { hideAnimated(animated, delay); }
  // showWhileExecuting:onTarget:withObject:animated: — the selector, target
  // and object are the task.
  void showWhileExecuting(Task task, bool animated) { showAnimated(animated, std::move(task)); }
  // The task on the global queue of default priority (or the given queue);
  // the completion (replacing completionBlock) after the hide it causes.
  void showAnimated(bool animated, Task task, CompletionBlock completion = nullptr);
  void showAnimated(bool animated, Task task, os::dispatch::QueuePtr queue,
                    CompletionBlock completion = nullptr);
  using _MVProgressHUDCore::showAnimated;
  bool taskInProgress() const { return taskInProgress_.load(); }

  std::string labelText() const { return label()->text(); }
  void setLabelText(std::string text) { label()->setText(std::move(text)); }
  os::text::FontPtr labelFont() const { return label()->font(); }
  void setLabelFont(os::text::FontPtr font) { label()->setFont(std::move(font)); }
  os::ui::Color labelColor() const { return label()->textColor(); }
  void setLabelColor(const os::ui::Color& color) { label()->setTextColor(color); }
  std::string detailsLabelText() const { return detailsLabel()->text(); }
  void setDetailsLabelText(std::string text) { detailsLabel()->setText(std::move(text)); }
  os::text::FontPtr detailsLabelFont() const { return detailsLabel()->font(); }
  void setDetailsLabelFont(os::text::FontPtr font) { detailsLabel()->setFont(std::move(font)); }
  os::ui::Color detailsLabelColor() const { return detailsLabel()->textColor(); }
  void setDetailsLabelColor(const os::ui::Color& c) { detailsLabel()->setTextColor(c); }
  double opacity() const { return opacity_; }
  void setOpacity(double opacity) { opacity_ = opacity; }
  std::optional<os::ui::Color> color() const { return bezelView()->color(); }
  void setColor(std::optional<os::ui::Color> color) { bezelView()->setColor(std::move(color)); }
  double xOffset() const { return offset().x; }
  void setXOffset(double x) { setOffset({x, offset().y}); }
  double yOffset() const { return offset().y; }
  void setYOffset(double y) { setOffset({offset().x, y}); }
  double cornerRadius() const { return bezelView()->layer()->cornerRadius(); }
  void setCornerRadius(double r) { bezelView()->layer()->setCornerRadius(r); }
  // Solid background view in white 0 at alpha 0.2.
  bool disd_MBackground() const;
  void setDisd_MBackground(bool dimmed);
  os::ui::Size size() const { return bezelView()->frame().size; }
  const std::optional<os::ui::Color>& activityIndicatorColor() const {
    return activityIndicatorColor_;
  }
  void setActivityIndicatorColor(std::optional<os::ui::Color> color);

  std::string className() const override { return "sd_LGProgressHUD"; }

  // Use make(); public for std::make_shared.
  explicit sd_LGProgressHUD(const os::ui::Rect& frame);

 protected:
  std::shared_ptr<_MVHUDBackgroundView> makeBackgroundView(const os::ui::Rect& frame) override;
  std::shared_ptr<os::ui::Button> makeButton() override;
  os::ui::ViewPtr makeRoundProgressView() override;
  os::ui::ViewPtr makeBarProgressView() override;
  bool isRoundProgressView(const os::ui::View* view) const override;
  os::ui::Color defaultContentColor() const override;
  std::string appearanceContainerName() const override { return "sd_LGProgressHUD"; }
  void didFinishHiding() override;

 private:
  void cleanUp();
  std::atomic<bool> taskInProgress_{false};
};
