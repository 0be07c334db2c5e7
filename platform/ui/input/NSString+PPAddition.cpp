/*
 * Measures text by handing a font and a line break mode to the string drawing as attributes; the
 * short form calls the long one with fixed limits.
 */
#include <limits>

#include "os/text/AttributedString.h"
#include "os/text/StringDrawing.h"
#include "platform/ui/input/NSString+PPAddition.h"

os::ui::Size NSString_PPAddition::pp_sizeWithFont(const std::string& text,
                                                  const os::text::FontPtr& font, os::ui::Size size,
                                                  os::text::LineBreakMode lineBreakMode) {
  os::text::Attributes attributes;
  // A null font leaves the key out altogether.
  if (font) attributes[os::text::kFontAttributeName] = font;
  os::text::ParagraphStyle style;
  style.lineBreakMode = lineBreakMode;
  attributes[os::text::kParagraphStyleAttributeName] = style;
  return os::text::boundingRectWithSize(text, size, os::text::kStringDrawingUsesLineFragmentOrigin,
                                        attributes)
      .size;
}

os::ui::Size NSString_PPAddition::pp_sizeWithFont(const std::string& text,
                                                  const os::text::FontPtr& font) {
  // With the largest double as width, word wrapping finds no edge to wrap at.
  return pp_sizeWithFont(text, font, {std::numeric_limits<double>::max(), 1.0},
                         os::text::LineBreakMode::ByWordWrapping);
}
