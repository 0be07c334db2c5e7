// Snapshots: a view tree drawn with cairo and pango into a picture, so any
// screen can be looked at (os::ui::snapshot(view, path)).
#pragma once

#include <memory>
#include <string>

#include "os/ui/View.h"

namespace os::ui {

// Draws the view (a window too) and everything in it, after running its
// pending layout, into an image of its bounds at the scale (0: the main
// screen's). nullptr for an empty view.
ImagePtr snapshotImage(View& view, double scale = 0);
// The same written to a PNG file; false when nothing could be drawn or
// written.
bool snapshot(View& view, const std::string& path, double scale = 0);
inline bool snapshot(const ViewPtr& view, const std::string& path, double scale = 0) {
  return view && snapshot(*view, path, scale);
}
// drawViewHierarchyInRect:afterScreenUpdates: into the current context.
bool drawViewHierarchyInRect(View& view, const Rect& rect);

}  // namespace os::ui
