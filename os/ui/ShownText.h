// The cut every text takes on its way to the screen. Labels, button titles,
// text fields (text and placeholder), text views, segment titles and alerts
// (title and message) keep what they are given through these, so a text of
// any length from any caller is shown at most os::kDisplayTextMaxUnits
// UTF-16 units long with "…" (os/base/DisplayText.h): a caller that composes
// a text of several values has it cut as a whole. A text that fits is kept
// as it is, without a scan.
#pragma once

#include <string>

#include "os/text/AttributedString.h"

namespace os::ui {

std::string shownText(std::string text);
// The attributed text cut the same way; the "…" takes the attributes of the
// text where it is cut.
text::AttributedString shownText(text::AttributedString text);

}  // namespace os::ui
