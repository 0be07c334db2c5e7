/*
 * Builds constraints between two views and keeps the active ones in a list attached to their first
 * view. Activation adds a constraint to that list and then applies it; a later change of the
 * constant applies it again, while an inactive constraint just stores the new value. The list owns
 * its constraints, but a constraint refers to its views weakly, so the two don't keep each other
 * alive.
 */
#include "os/ui/LayoutConstraint.h"

#include <algorithm>

#include "os/runtime/Associated.h"

namespace os::ui {

namespace {
constexpr const char* kSlot = "os.ui.LayoutConstraint.constraints";
using List = std::vector<std::shared_ptr<LayoutConstraint>>;

// Returns null when the view has no list and create is false, or when a new list can't be
// attached; callers must check.
std::shared_ptr<List> listOf(const View& view, bool create) {
  auto list = runtime::associatedObject<List>(view, kSlot);
  if (!list && create) {
    list = std::make_shared<List>();
    if (!runtime::setAssociatedObject(view, kSlot, list)) return nullptr;
  }
  return list;
}
}  // namespace

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(
    const ViewPtr& first, LayoutAttribute firstAttribute, LayoutRelation relation,
    const ViewPtr& second, LayoutAttribute secondAttribute, double multiplier, double constant) {
  auto c = std::make_shared<LayoutConstraint>();
  c->first_ = first;
  c->firstAttribute_ = firstAttribute;
  c->relation_ = relation;
  c->second_ = second;
  c->secondAttribute_ = secondAttribute;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

void LayoutConstraint::setConstant(double c) {
  constant_ = c;
  if (active_) apply();
}

void LayoutConstraint::setActive(bool active) {
  // Leaving early on an unchanged state keeps a constraint from being listed twice.
  if (active == active_) return;
  auto first = firstItem();
  auto self = std::static_pointer_cast<LayoutConstraint>(weak_from_this().lock());
  if (first && self) {
    auto list = listOf(*first, active);
    if (list) {
      if (active) {
        list->push_back(self);
      } else {
        list->erase(std::remove(list->begin(), list->end(), self), list->end());
      }
    }
  }
  // The flag changes even if the first view is gone or no list could be had; apply then copes with
  // a missing view itself.
  active_ = active;
  if (active_) apply();
}

// A plain size constraint writes the frame directly, with a negative constant taken as 0: a Height
// of -5 gives a height of 0. Whatever the kind, the superview is then asked to lay out again.
void LayoutConstraint::apply() {
  auto first = firstItem();
  if (!first) return;
  bool sizeOnly =
      !second_.lock() && multiplier_ == 1 && relation_ == LayoutRelation::Equal &&
      (firstAttribute_ == LayoutAttribute::Width || firstAttribute_ == LayoutAttribute::Height);
  if (sizeOnly) {
    Rect f = first->frame();
    if (firstAttribute_ == LayoutAttribute::Width) {
      f.size.width = std::max(0.0, constant_);
    } else {
      f.size.height = std::max(0.0, constant_);
    }
    first->setFrame(f);
  }
  if (auto super = first->superview()) super->setNeedsLayout();
}

std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::constraintsOf(const View& view) {
  // Looks without creating, so asking a view about its constraints doesn't attach an empty list.
  // The caller gets a copy and may change constraints' active state while looping over it.
  auto list = listOf(view, false);
  return list ? *list : List{};
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithIdentifier(
    const View& view, std::string_view identifier) {
  for (auto& c : constraintsOf(view)) {
    if (c->identifier() == identifier) return c;
  }
  return nullptr;
}

}  // namespace os::ui
