// _MVHUDRoundProgressView: the round progress indicator shared by
// MVRoundProgressView and sd_LGRoundProgressView (same properties, sizes and
// drawing). Not placed on its own: the two named classes derive from it.
//
// Two drawings: the ring (annular) of a 2 pt track and a 2 pt progress arc,
// and the outlined circle with a 4 pt progress arc drawn with the copy blend
// mode. Angles are computed in single precision, as the drawing was designed.
#pragma once

#include "os/ui/View.h"

class _MVHUDRoundProgressView : public os::ui::View {
 public:
  float progress() const { return progress_; }
  // Redraws only on a change.
  void setProgress(float progress);
  const os::ui::Color& progressTintColor() const { return progressTintColor_; }
  void setProgressTintColor(const os::ui::Color& color);
  const os::ui::Color& backgroundTintColor() const { return backgroundTintColor_; }
  void setBackgroundTintColor(const os::ui::Color& color);
  // Stored only: the next redraw asked for by something else shows it.
  bool isAnnular() const { return annular_; }
  void setAnnular(bool annular) { annular_ = annular; }

  os::ui::Size intrinsicContentSize() const override { return {37, 37}; }
  void drawRect(const os::ui::Rect& rect) override;
  bool drawsContent() const override { return true; }

 protected:
  // (0, 0, 37, 37) when the frame is empty-handed (init).
  explicit _MVHUDRoundProgressView(const os::ui::Rect& frame);

 private:
  float progress_ = 0;
  os::ui::Color progressTintColor_;
  os::ui::Color backgroundTintColor_;
  bool annular_ = false;
};
