/*
 * Keeps the one first-responder record and the default touch forwarding. Becoming, resigning and
 * querying all go through a single weak pointer, so a destroyed responder simply stops being
 * first.
 */
#include "os/ui/Responder.h"

#include "os/base/NoDestructor.h"

namespace os::ui {

namespace {
std::weak_ptr<Object>& firstResponderSlot() {
  static os::NoDestructor<std::weak_ptr<Object>> slot;
  return *slot;
}
}  // namespace

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (auto current = currentFirstResponder()) {
    if (!current->resignFirstResponder()) return false;
    // The resigning responder may have chosen a new one; take over anyway.
  }
  // The responder must be owned by a shared_ptr: otherwise weak_from_this is empty and nothing is
  // recorded.
  firstResponderSlot() = weak_from_this();
  return true;
}

namespace {
bool gForcing = false;
}  // namespace

bool Responder::forceResign(Responder& responder) {
  // Saved and put back, so a forced resign nested inside another leaves the outer one still
  // forcing.
  bool was = gForcing;
  gForcing = true;
  bool ok = responder.resignFirstResponder();
  gForcing = was;
  // Covers an override that returns without calling the base, which would leave the record in
  // place.
  if (responder.isFirstResponder()) firstResponderSlot().reset();
  return ok || !responder.isFirstResponder();
}

bool Responder::isForcingResign() { return gForcing; }

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder() && !gForcing) return false;
  firstResponderSlot().reset();
  return true;
}

bool Responder::isFirstResponder() const {
  auto current = firstResponderSlot().lock();
  return current && current.get() == this;
}

std::shared_ptr<Responder> Responder::currentFirstResponder() {
  return std::dynamic_pointer_cast<Responder>(firstResponderSlot().lock());
}

void Responder::touchesBegan(const TouchSet& touches, const Event* event) {
  // Recurses up the chain, one responder per call, until an override stops it or nextResponder
  // returns null.
  if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, const Event* event) {
  if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace os::ui
