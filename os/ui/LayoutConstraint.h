// LayoutConstraint (NSLayoutConstraint): a named relation between two views'
// attributes, kept with the views. Scenes declare constraints so that code
// can find them (outlets, identifiers) and change their constants.
//
// There is no general solver: a constraint on the width or height of one
// view (no second item, multiplier 1) is applied to that view's frame when
// the constraint is made active or its constant changes (a height constraint
// set to 0 makes the view's row collapse); other constraints are kept for
// the code to read and mark their views' superview as needing layout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/ui/View.h"

namespace os::ui {

// NSLayoutAttribute (the ones in use).
enum class LayoutAttribute : int {
  NotAnAttribute = 0,
  Left = 1,
  Right = 2,
  Top = 3,
  Bottom = 4,
  Leading = 5,
  Trailing = 6,
  Width = 7,
  Height = 8,
  CenterX = 9,
  CenterY = 10,
};

// NSLayoutRelation.
enum class LayoutRelation : int { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

class LayoutConstraint : public os::Object {
 public:
  LayoutConstraint() = default;
  // constraintWithItem:attribute:relatedBy:toItem:attribute:multiplier:constant:
  static std::shared_ptr<LayoutConstraint> constraintWithItem(
      const ViewPtr& first, LayoutAttribute firstAttribute, LayoutRelation relation,
      const ViewPtr& second, LayoutAttribute secondAttribute, double multiplier, double constant);

  ViewPtr firstItem() const { return first_.lock(); }
  LayoutAttribute firstAttribute() const { return firstAttribute_; }
  ViewPtr secondItem() const { return second_.lock(); }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  LayoutRelation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  void setConstant(double c);
  double priority() const { return priority_; }
  void setPriority(double p) { priority_ = p; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string id) { identifier_ = std::move(id); }
  bool isActive() const { return active_; }
  // Activating keeps the constraint with its first item (constraintsOf).
  void setActive(bool active);

  // The active constraints kept with a view (those whose first item it is).
  static std::vector<std::shared_ptr<LayoutConstraint>> constraintsOf(const View& view);
  // The first active constraint of the view with that identifier, or nullptr.
  static std::shared_ptr<LayoutConstraint> constraintWithIdentifier(const View& view,
                                                                    std::string_view identifier);

  std::string className() const override { return "NSLayoutConstraint"; }

 private:
  void apply();
  std::weak_ptr<View> first_;
  std::weak_ptr<View> second_;
  LayoutAttribute firstAttribute_ = LayoutAttribute::NotAnAttribute;
  LayoutAttribute secondAttribute_ = LayoutAttribute::NotAnAttribute;
  LayoutRelation relation_ = LayoutRelation::Equal;
  double multiplier_ = 1;
  double constant_ = 0;
  double priority_ = 1000;
  std::string identifier_;
  bool active_ = false;
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

}  // namespace os::ui
