// The arrow and the spinner of the normal refresh controls (header and
// pull-up footer): made the same way by both, placed at one centre.
#pragma once

#include <cstdint>
#include <memory>

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

struct MVRefreshIndicators {
  // An image view showing MV_arrowImage, added to the control.
  static std::shared_ptr<os::ui::ImageView> makeArrow(os::ui::View& control);
  // A spinner of the style, hidden when stopped, added to the control.
  static std::shared_ptr<os::ui::ActivityIndicatorView> makeSpinner(os::ui::View& control,
                                                                    std::int64_t style);
  // The arrow takes its image's size and the centre, the spinner the same
  // centre (each unless it has constraints of its own); the arrow takes the
  // label's text colour as its tint.
  static void place(os::ui::ImageView& arrow, os::ui::ActivityIndicatorView& spinner,
                    os::ui::Point center, const os::ui::Label& label);
  // Just short of a half turn, so the arrow turns back the way it came.
  static constexpr double kArrowTurn = 0.000001 - 3.14159265358979323846;
};
