// The one-pixel line width and the inset rectangle of the emoji input.
#pragma once

#include "os/ui/Types.h"

// 1 / the main screen's scale, worked out on the first call (from any
// thread) and kept for the life of the process.
double PPHairlineWidth();

// (x + left, y + top, max(width − left − right, 0), max(height − top − bottom, 0)).
os::ui::Rect PPRectInsetEdges(const os::ui::Rect& rect, const os::ui::EdgeInsets& insets);
