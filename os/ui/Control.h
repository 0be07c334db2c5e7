// Control (UIControl): a view with states (enabled, selected, highlighted)
// that turns touches into control events and sends them to its targets.
// A touch that goes down on the control and comes up inside its bounds is a
// touch-up-inside; outside, a touch-up-outside. Disabled controls take no
// touches (hit testing passes them by), and a control keeps a single-tap
// recogniser of an ancestor from taking its taps.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/View.h"

namespace os::ui {

class Control : public View {
 public:
  explicit Control(const Rect& frame = Rect());

  // --- target-action -----------------------------------------------------------
  using Action = std::function<void(Control& sender, const Event* event)>;
  // The target is an identity for removal (may be nullptr).
  void addTarget(const void* target, Action action, ControlEvents events);
  // A target object and the name of its registered method (os/runtime),
  // called with the sender; held weakly. A null target sends the action up
  // the responder chain to the first responder that has the method.
  void addTarget(const std::shared_ptr<os::Object>& target, std::string selector,
                 ControlEvents events);
  // Removes the events from the target's actions (nullptr: every target).
  void removeTarget(const void* target, ControlEvents events = kControlEventAllEvents);
  std::vector<const void*> allTargets() const;
  ControlEvents allControlEvents() const;
  // Selector names registered for the target and event (selector form).
  std::vector<std::string> actionsForTarget(const void* target, ControlEvents event) const;
  // Sends the actions of every target registered for any of the events.
  void sendActionsForControlEvents(ControlEvents events, const Event* event = nullptr);

  // --- state -------------------------------------------------------------------
  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted);
  ControlState state() const;
  ControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
  void setContentHorizontalAlignment(ControlContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
  }
  ControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
  void setContentVerticalAlignment(ControlContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
  }

  // --- tracking ----------------------------------------------------------------
  bool isTracking() const { return tracking_; }
  bool isTouchInside() const { return touchInside_; }
  virtual bool beginTrackingWithTouch(Touch& touch, const Event* event);
  virtual bool continueTrackingWithTouch(Touch& touch, const Event* event);
  virtual void endTrackingWithTouch(Touch* touch, const Event* event);
  virtual void cancelTrackingWithEvent(const Event* event);

  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  ViewPtr hitTest(Point p, const Event* event) override;
  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

  std::string className() const override { return "UIControl"; }

 protected:
  // Called after enabled, selected or highlighted change.
  virtual void stateDidChange() {}

 private:
  struct Entry {
    const void* target;
    std::string selector;  // empty for block actions
    Action action;
    ControlEvents events;
  };
  std::vector<Entry> entries_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool touchInside_ = false;
  bool touchActive_ = false;
  ControlContentHorizontalAlignment hAlign_ = ControlContentHorizontalAlignment::Center;
  ControlContentVerticalAlignment vAlign_ = ControlContentVerticalAlignment::Center;
};

}  // namespace os::ui
