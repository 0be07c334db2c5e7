// Touch: one finger on the screen (UITouch), and Event: the touches of one
// delivery (UIEvent).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/ui/Responder.h"
#include "os/ui/Types.h"

namespace os::ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch : public os::Object {
 public:
  TouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  int tapCount() const { return tapCount_; }
  // The view hit when the touch began, and its window.
  std::shared_ptr<View> view() const { return view_.lock(); }
  std::shared_ptr<Window> window() const { return window_.lock(); }
  // The recognisers that receive this touch.
  std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers() const;
  // Location in the view's coordinates (nullptr: the window's).
  Point locationInView(const View* view) const;
  Point previousLocationInView(const View* view) const;
  Point locationInView(const std::shared_ptr<View>& view) const {
    return locationInView(view.get());
  }
  Point previousLocationInView(const std::shared_ptr<View>& view) const {
    return previousLocationInView(view.get());
  }

  std::string className() const override { return "UITouch"; }

  // --- used by windows and the test helpers that make touches -------------
  void setPhase(TouchPhase p) { phase_ = p; }
  void setTimestamp(double t) { timestamp_ = t; }
  void setTapCount(int n) { tapCount_ = n; }
  void setView(const std::shared_ptr<View>& v);
  void setWindow(const std::shared_ptr<Window>& w);
  // Moves the touch to a new location in window coordinates.
  void setWindowLocation(Point p) {
    previous_ = location_;
    location_ = p;
  }
  void setInitialWindowLocation(Point p) { previous_ = location_ = p; }
  Point windowLocation() const { return location_; }
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const GestureRecognizer* g);

 private:
  TouchPhase phase_ = TouchPhase::Began;
  double timestamp_ = 0;
  int tapCount_ = 1;
  std::weak_ptr<View> view_;
  std::weak_ptr<Window> window_;
  Point location_;
  Point previous_;
  std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
};

enum class EventType : int { Touches = 0, Motion = 1, RemoteControl = 2, Presses = 3 };

class Event : public os::Object {
 public:
  Event(TouchSet touches, double timestamp) : touches_(std::move(touches)), timestamp_(timestamp) {}
  EventType type() const { return EventType::Touches; }
  const TouchSet& allTouches() const { return touches_; }
  double timestamp() const { return timestamp_; }
  // The touches whose view is the given one.
  TouchSet touchesForView(const View* view) const;
  std::string className() const override { return "UIEvent"; }

 private:
  TouchSet touches_;
  double timestamp_;
};

}  // namespace os::ui
