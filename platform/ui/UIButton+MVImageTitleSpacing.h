// UIButton(MVImageTitleSpacing): image and title placed above, beside or
// below each other with a given space, through the title and image edge
// insets. Call after layout (it reads the image view's frame).
#pragma once

#include "os/ui/Button.h"

// MVButtonEdgeInsetsStyle: 0 image above the title, 1 image left of it, 2
// image below it, 3 image right of it; any other value clears both insets.
using MVButtonEdgeInsetsStyle = unsigned long;
inline constexpr MVButtonEdgeInsetsStyle MVButtonEdgeInsetsStyleTop = 0;
inline constexpr MVButtonEdgeInsetsStyle MVButtonEdgeInsetsStyleLeft = 1;
inline constexpr MVButtonEdgeInsetsStyle MVButtonEdgeInsetsStyleBottom = 2;
inline constexpr MVButtonEdgeInsetsStyle MVButtonEdgeInsetsStyleRight = 3;

// Sets the title insets, then the image insets. The image size is the image
// view's frame size; the title size the label's intrinsic size (the label's
// frame size before system version 8.0).
void layoutButtonWithEdgeInsetsStyle(os::ui::Button& button, MVButtonEdgeInsetsStyle style,
                                     double imageTitleSpace);
