// NSString(PPAddition): measuring a string in a font.
#pragma once

#include <string>

#include "os/text/Font.h"
#include "os/text/ParagraphStyle.h"
#include "os/ui/Types.h"

struct NSString_PPAddition {
  // The bounding size of the text laid out from the line-fragment origin
  // within `size`, with the font (when given) and a paragraph style of the
  // line break mode; not rounded.
  static os::ui::Size pp_sizeWithFont(const std::string& text, const os::text::FontPtr& font,
                                      os::ui::Size size, os::text::LineBreakMode lineBreakMode);
  // The same within (largest double, 1) with word wrapping.
  static os::ui::Size pp_sizeWithFont(const std::string& text, const os::text::FontPtr& font);
};
