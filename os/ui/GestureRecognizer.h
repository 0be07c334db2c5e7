// Gesture recognisers (UIGestureRecognizer): attached to a view, they see the
// touches that hit the view or its subviews before the view does, move
// through their states and call their actions on each change.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/Touch.h"
#include "os/ui/Types.h"

namespace os::ui {

class View;
class GestureRecognizer;

enum class GestureRecognizerState : int {
  Possible = 0,
  Began = 1,
  Changed = 2,
  Ended = 3,
  Cancelled = 4,
  Failed = 5,
  Recognized = 3,
};

// UIGestureRecognizerDelegate: every operation optional.
class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  virtual bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer&, Touch&) { return true; }
  virtual bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      GestureRecognizer&, GestureRecognizer&) {
    return false;
  }
};

// One observed change of a recogniser (key-value observation with old and
// new values).
struct GestureRecognizerChange {
  std::string keyPath;  // "state"
  Value oldValue;       // the GestureRecognizerState as an integer
  Value newValue;
};

class GestureRecognizer : public os::Object {
 public:
  using Action = std::function<void(GestureRecognizer&)>;
  GestureRecognizer() = default;
  explicit GestureRecognizer(Action action) { addTarget(nullptr, std::move(action)); }

  // Actions run on every state change to began, changed, ended
  // (recognized) and cancelled. The target is only an identity for removal.
  void addTarget(const void* target, Action action);
  // A target object and the name of its registered method (os/runtime),
  // called with the recogniser; the target is held weakly.
  void addTarget(const std::shared_ptr<os::Object>& target, std::string selector);
  // Removes the target's actions (nullptr removes all).
  void removeTarget(const void* target);

  GestureRecognizerState state() const { return state_; }

  // Observers registered for "state" hear every set of the state (a change
  // to began, changed, ended, cancelled or failed, and the return to
  // possible after a gesture) with the old and the new value, before the
  // actions of that change run. The observer key is an identity for removal.
  using Observer = std::function<void(GestureRecognizer&, const GestureRecognizerChange&)>;
  void addObserver(const void* observer, const std::string& keyPath, Observer block);
  // Removes the observer's observations of the key path ("" every one);
  // removing observations never made does nothing.
  void removeObserver(const void* observer, const std::string& keyPath = "");
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  std::shared_ptr<View> view() const { return view_.lock(); }
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool b) { cancelsTouchesInView_ = b; }
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool b) { delaysTouchesBegan_ = b; }
  bool delaysTouchesEnded() const { return delaysTouchesEnded_; }
  void setDelaysTouchesEnded(bool b) { delaysTouchesEnded_ = b; }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<GestureRecognizerDelegate>& d) { delegate_ = d; }
  // Recorded (requireGestureRecognizerToFail:).
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    requiredToFail_.push_back(other);
  }

  // The centroid of the current touches in the view's coordinates (nullptr:
  // the window's).
  Point locationInView(const View* view) const;
  Point locationInView(const std::shared_ptr<View>& view) const {
    return locationInView(view.get());
  }
  std::size_t numberOfTouches() const { return touches_.size(); }

  // Subclasses follow the touches and call setState.
  virtual void touchesBegan(const TouchSet& touches, const Event& event);
  virtual void touchesMoved(const TouchSet& touches, const Event& event);
  virtual void touchesEnded(const TouchSet& touches, const Event& event);
  virtual void touchesCancelled(const TouchSet& touches, const Event& event);
  // Back to possible after a gesture (subclasses clear their state too).
  virtual void reset();

  std::string className() const override { return "UIGestureRecognizer"; }

  // Moves to a state and calls the actions. Leaving possible for began or
  // recognized first asks the delegate and the touched view
  // (gestureRecognizerShouldBegin); a refusal fails the recogniser.
  void setState(GestureRecognizerState state);

  // Used by views and windows.
  void setView(const std::shared_ptr<View>& view) { view_ = view; }
  void setTouchedView(const std::shared_ptr<View>& view) { touchedView_ = view; }
  bool shouldReceiveTouch(Touch& touch);
  const TouchSet& currentTouches() const { return touches_; }

 protected:
  void trackBegan(const TouchSet& touches);
  void trackEnded(const TouchSet& touches);

 private:
  void callActions();
  // Stores the state and tells the "state" observers.
  void changeState(GestureRecognizerState state);
  struct Observation {
    const void* observer;
    std::string keyPath;
    Observer block;
    std::shared_ptr<bool> live;
  };
  std::vector<Observation> observers_;
  struct Target {
    const void* target;
    Action action;
  };
  std::vector<Target> targets_;
  GestureRecognizerState state_ = GestureRecognizerState::Possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  bool delaysTouchesEnded_ = true;
  std::weak_ptr<View> view_;
  std::weak_ptr<View> touchedView_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
  TouchSet touches_;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  unsigned numberOfTapsRequired = 1;
  unsigned numberOfTouchesRequired = 1;
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;
  std::string className() const override { return "UITapGestureRecognizer"; }
  // A finger may move this far (points) and still tap.
  static constexpr double kAllowableMovement = 10;

 private:
  unsigned taps_ = 0;
  Point start_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;
  unsigned numberOfTouchesRequired = 1;
  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;
  std::string className() const override { return "UILongPressGestureRecognizer"; }

 private:
  unsigned long generation_ = 0;
  Point start_;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  unsigned minimumNumberOfTouches = 1;
  unsigned maximumNumberOfTouches = ~0u;
  // Movement (points) before a pan begins.
  static constexpr double kHysteresis = 10;

  // Movement since the touch went down (or since setTranslation), in the
  // view's coordinate directions.
  Point translationInView(const View* view) const;
  Point translationInView(const std::shared_ptr<View>& v) const {
    return translationInView(v.get());
  }
  void setTranslation(Point translation, const View* view);
  // Points per second over the last move.
  Point velocityInView(const View* view) const;
  Point velocityInView(const std::shared_ptr<View>& v) const { return velocityInView(v.get()); }

  void touchesBegan(const TouchSet& touches, const Event& event) override;
  void touchesMoved(const TouchSet& touches, const Event& event) override;
  void touchesEnded(const TouchSet& touches, const Event& event) override;
  void touchesCancelled(const TouchSet& touches, const Event& event) override;
  void reset() override;
  std::string className() const override { return "UIPanGestureRecognizer"; }

 private:
  Point windowVectorToView(Point v, const View* view) const;
  Point origin_;    // window point where translation is zero
  Point current_;   // last window point
  Point velocity_;  // window points per second
  double lastTime_ = 0;
};

}  // namespace os::ui
