// _MVHUDBarProgressView: the horizontal bar indicator shared by
// MVBarProgressView and sd_LGBarProgressView. A rounded track whose 2 pt
// border lies between 1 and 3 pt from the edges, and a progress fill 4 pt
// from the edges with rounded ends of its own. The older class draws the
// track in two passes (fill, then stroke of the same outline); the drawing is
// otherwise the same.
//
// Radii: r = h / 2 − 2 and r' = r − 2, both clamped at 0 (a bar under 8 pt
// high would otherwise be drawn with negative radii).
#pragma once

#include "os/ui/View.h"

class _MVHUDBarProgressView : public os::ui::View {
 public:
  float progress() const { return progress_; }
  void setProgress(float progress);  // redraws only on a change
  // Stored only (no redraw of its own).
  const os::ui::Color& lineColor() const { return lineColor_; }
  void setLineColor(const os::ui::Color& color) { lineColor_ = color; }
  const os::ui::Color& progressRemainingColor() const { return progressRemainingColor_; }
  void setProgressRemainingColor(const os::ui::Color& color);
  const os::ui::Color& progressColor() const { return progressColor_; }
  void setProgressColor(const os::ui::Color& color);

  os::ui::Size intrinsicContentSize() const override { return {120, 10}; }
  void drawRect(const os::ui::Rect& rect) override;
  bool drawsContent() const override { return true; }

 protected:
  _MVHUDBarProgressView(const os::ui::Rect& frame, bool twoPassTrack);

 private:
  float progress_ = 0;
  os::ui::Color lineColor_;
  os::ui::Color progressRemainingColor_;
  os::ui::Color progressColor_;
  bool twoPassTrack_;
};
