// Responder: the base of views, windows, view controllers and the application
// (UIResponder): the responder chain, the first responder and the touch hooks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"

namespace os::ui {

class Touch;
class Event;
using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Responder : public os::Object {
 public:
  // The next responder up the chain (a view's controller or superview, a
  // controller's view's superview, a window's application); nullptr at the end.
  virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

  // The first responder receives typed text and editing commands. There is
  // one for the application at a time.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Makes this the first responder, asking the current one to resign first;
  // false when it cannot become one or the current one refuses to resign.
  // Subclasses that override call this base to change the record.
  virtual bool becomeFirstResponder();
  // Stops being the first responder (true when it was not one).
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static std::shared_ptr<Responder> currentFirstResponder();

  // Touches reaching this responder. The defaults pass them up the chain.
  virtual void touchesBegan(const TouchSet& touches, const Event* event);
  virtual void touchesMoved(const TouchSet& touches, const Event* event);
  virtual void touchesEnded(const TouchSet& touches, const Event* event);
  virtual void touchesCancelled(const TouchSet& touches, const Event* event);

  std::string className() const override { return "UIResponder"; }

 protected:
  // Makes the responder resign even when it says it can't (endEditing with
  // force); its resignFirstResponder still runs.
  static bool forceResign(Responder& responder);
  static bool isForcingResign();
};

}  // namespace os::ui
