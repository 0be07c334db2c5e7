// MVShowLabel: a label that, given a text, measures how many lines it takes
// and how high it is at width `w`, then shows itself one line high; the page
// shows `maxHeight` (or three lines and an expand button) from `rows`.
// Registered with os/runtime as "MVShowLabel".
#pragma once

#include "os/ui/Label.h"

class MVShowLabel : public os::ui::Label {
 public:
  explicit MVShowLabel(const os::ui::Rect& frame = os::ui::Rect());

  double w = 0;       // the width at which the text is measured
  int rows = 0;       // lines of the last text at width w
  int maxHeight = 0;  // height of the last text at width w, rounded up

  // Keeps the origin and width; unlimited lines.
  void setFrame(const os::ui::Rect& frame) override;
  // Measures, then shows one line (frame height = the font's line height).
  void setText(std::string text) override;

  std::string className() const override { return "MVShowLabel"; }

 private:
  double x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};
