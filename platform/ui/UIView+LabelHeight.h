// UIView(LabelHeight): the height of a wrapped text at a given width.
#pragma once

#include <string>

#include "os/text/Font.h"

struct UIView_LabelHeight {
  // A label (0, 0, width, 0) with the text, the font and any number of
  // lines, sized to fit: its height.
  static double getLabelHeightByWidth(double width, const std::string& title,
                                      const os::text::FontPtr& font);
};
