// Screen snapshots: everything the main screen shows, drawn into one picture
// (what a screenshot of the device gives): the visible windows of the
// application back to front (by window level, then in the order shown), each
// at its place on the screen, over black. Windows that are hidden or fully
// transparent are left out. Main thread (it runs the windows' pending
// layout).
#pragma once

#include <string>

#include "os/ui/View.h"

namespace os::ui {

// The screen in points at the scale (0: the main screen's); nullptr when the
// screen has no size.
ImagePtr snapshotScreenImage(double scale = 0);
// The same written to a PNG file; false when nothing could be drawn or
// written.
bool snapshotScreen(const std::string& path, double scale = 0);

}  // namespace os::ui
