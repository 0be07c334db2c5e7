// PPSlideLineButton: a button that draws thin vertical lines, 22 pt high
// and one pixel wide, at its left edge, its right edge or both (the emoji
// keyboard's send key).
#pragma once

#include <memory>
#include <vector>

#include "os/ui/Button.h"

class PPSlideLineButton : public os::ui::Button {
 public:
  static constexpr unsigned long kLinePositionNone = 0;
  static constexpr unsigned long kLinePositionLeft = 1;
  static constexpr unsigned long kLinePositionRight = 2;
  static constexpr unsigned long kLinePositionBoth = 3;
  static constexpr double kLineHeight = 22;

  // Line position 0, line colour black.
  explicit PPSlideLineButton(const os::ui::Rect& frame = os::ui::Rect());

  unsigned long linePosition() const { return linePosition_; }
  // A new value marks the button for layout.
  void setLinePosition(unsigned long position);
  const os::ui::Color& lineColor() const { return lineColor_; }
  void setLineColor(const os::ui::Color& color);
  // The line views shown now (left first).
  const std::vector<os::ui::ViewPtr>& lineViews() const { return lineViews_; }

  void layoutSubviews() override;
  std::string className() const override { return "PPSlideLineButton"; }

 private:
  std::vector<os::ui::ViewPtr> lineViews_;
  unsigned long linePosition_ = kLinePositionNone;
  os::ui::Color lineColor_ = os::ui::Color::blackColor();
};
