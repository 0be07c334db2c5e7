// UILabel(MVRefresh): the refresh controls' label and its one-line text
// width. Main thread only.
#pragma once

#include <memory>

#include "os/ui/Label.h"

// A new label: bold system font of 14 pt, text grey 90/255, flexible width,
// centred text, clear background.
std::shared_ptr<os::ui::Label> MV_label();
// The width the label's text needs in its font on one unbounded line; 0.0
// for an empty text.
double MV_textWith(const os::ui::Label& label);
