// Measuring and drawing text (NSString / NSAttributedString drawing and a
// label's size that fits), laid out by pango with the bundled font.
//
// Text without a font attribute uses the system font at 12 points, without
// a colour black. A paragraph style's line-break mode decides wrapping:
// word wrapping (long words broken at characters), character wrapping,
// clipping (no wrapping), or truncation (one line per paragraph, with "…").
#pragma once

#include <string>

#include "os/graphics/Context.h"
#include "os/graphics/Geometry.h"
#include "os/text/AttributedString.h"

namespace os::text {

using StringDrawingOptions = unsigned;
inline constexpr StringDrawingOptions kStringDrawingUsesLineFragmentOrigin = 1 << 0;
inline constexpr StringDrawingOptions kStringDrawingUsesFontLeading = 1 << 1;
inline constexpr StringDrawingOptions kStringDrawingUsesDeviceMetrics = 1 << 3;
inline constexpr StringDrawingOptions kStringDrawingTruncatesLastVisibleLine = 1 << 5;

// boundingRectWithSize:options:attributes:context:. Without
// UsesLineFragmentOrigin the text is one line whatever the size, and the
// rectangle is measured from the baseline (its y is minus the ascent). With it, lines
// wrap at size.width (0 or less: no limit) and only the lines that fit in
// size.height (0 or less: no limit; at least one line) are counted.
graphics::Rect boundingRectWithSize(const AttributedString& text, graphics::Size size,
                                    StringDrawingOptions options);
graphics::Rect boundingRectWithSize(const std::string& text, graphics::Size size,
                                    StringDrawingOptions options, const Attributes& attributes);
// sizeWithAttributes: one line.
graphics::Size sizeWithAttributes(const std::string& text, const Attributes& attributes);

// A label's sizeThatFits: wrapped at bounds.width (0 or less: no limit),
// at most numberOfLines lines (0: no limit), at most bounds.height high (0
// or less: no limit; the text is laid out only as far as that height),
// rounded up to whole points.
graphics::Size sizeThatFits(const AttributedString& text, graphics::Size bounds, int numberOfLines);
// Lines the text takes when wrapped at a width (0 or less: no limit).
std::size_t numberOfLines(const AttributedString& text, double width);

// The UTF-16 position between characters nearest to a point of the text laid
// out at a width (0 or less: no limit), as drawInRect lays it out from the
// origin: the point's line (the first or last line above or below the text),
// then the nearer edge of the character under the point. 0 for empty text.
std::size_t closestPositionToPoint(const AttributedString& text, double width,
                                   graphics::Point point);

// Draws the text in a rectangle (wrapping and clipping like measuring with
// UsesLineFragmentOrigin) or from a point (one line), in the context's user
// space with y growing downwards.
void drawInRect(graphics::Context& context, const AttributedString& text,
                const graphics::Rect& rect,
                StringDrawingOptions options = kStringDrawingUsesLineFragmentOrigin);
void drawAtPoint(graphics::Context& context, const AttributedString& text, graphics::Point point);
// Draws a label's text in its text rectangle: wrapped by words (by
// characters when the paragraph style says so), at most numberOfLines lines
// (0: as many as fit the rectangle), the last line shown truncated as the
// style asks when text is left over.
void drawLabelText(graphics::Context& context, const AttributedString& text,
                   const graphics::Rect& rect, int numberOfLines);
// Draws into the current context (ImageContext.h); nothing without one.
void drawInRect(const AttributedString& text, const graphics::Rect& rect,
                StringDrawingOptions options = kStringDrawingUsesLineFragmentOrigin);

}  // namespace os::text
