/*
 * Holds a label's text and style, and measures and draws them through os/text. Plain text and
 * attributed text share one path: attributedWith gives the attributed string that was set, or
 * builds one from the label's properties. For drawing, drawRect asks textRectForBounds for the
 * centred rectangle and passes it to drawTextInRect; both are virtual, so a subclass can change
 * either step. Both also take their font from fontForDrawing, so that the measured and the drawn
 * text agree.
 */
#include "os/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "os/graphics/ImageContext.h"
#include "os/text/StringDrawing.h"
#include "os/ui/ShownText.h"

namespace os::ui {

Label::Label(const Rect& frame) : View(frame), font_(text::Font::systemFontOfSize(17)) {
  setUserInteractionEnabled(false);
  setIsAccessibilityElement(true);
  setAccessibilityTraits(kAccessibilityTraitStaticText);
}

void Label::setText(std::string text) {
  text_ = shownText(std::move(text));
  // Plain text replaces attributed text; if this stayed set, attributedWith would go on returning
  // the old string.
  attributed_.reset();
  setNeedsDisplay();
}

text::AttributedString Label::attributedWith(const text::FontPtr& font) const {
  // An attributed string carries its own style, so the font passed in and the label's colour,
  // alignment and enabled state have no effect on it.
  if (attributed_) return *attributed_;
  text::ParagraphStyle style;
  style.alignment = alignment_;
  style.lineBreakMode = lineBreakMode_;
  Color color = (highlighted_ && highlightedTextColor_) ? *highlightedTextColor_ : textColor_;
  // A disabled label keeps its colour at half the alpha, for example 0.8 becomes 0.4.
  if (!enabled_) color = color.colorWithAlphaComponent(color.alpha() * 0.5);
  text::Attributes attrs;
  attrs[text::kFontAttributeName] = text::AttributeValue(font);
  attrs[text::kForegroundColorAttributeName] = text::AttributeValue(color);
  attrs[text::kParagraphStyleAttributeName] = text::AttributeValue(style);
  return text::AttributedString(text_, attrs);
}

text::AttributedString Label::attributedText() const { return attributedWith(font_); }

void Label::setAttributedText(std::optional<text::AttributedString> text) {
  if (text) text = shownText(std::move(*text));
  attributed_ = std::move(text);
  // text_ mirrors the attributed string, so the emptiness checks and description work for both
  // kinds; clearing the attributed text leaves the label empty.
  text_ = attributed_ ? attributed_->string() : std::string();
  setNeedsDisplay();
}

void Label::setFont(text::FontPtr font) {
  font_ = font ? std::move(font) : text::Font::systemFontOfSize(17);
  setNeedsDisplay();
}

void Label::setTextColor(Color c) {
  textColor_ = std::move(c);
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int n) {
  numberOfLines_ = std::max(0, n);
  setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode m) {
  lineBreakMode_ = m;
  setNeedsDisplay();
}

text::FontPtr Label::fontForDrawing() const {
  if (!adjustsFontSize_ || attributed_ || text_.empty() || numberOfLines_ != 1) return font_;
  double width = bounds().size.width;
  if (width <= 0) return font_;
  Size natural = text::sizeThatFits(attributedWith(font_), {0, 0}, 1);
  if (natural.width <= width) return font_;
  // With 17 point text 200 wide in a width of 100, the scale is 0.5 and the font 8.5 points; a
  // minimum factor of 0.8 stops it at 13.6, even though the text is then still too wide.
  double minScale = minimumScaleFactor_ > 0 ? minimumScaleFactor_ : 0.01;
  double scale = std::max(minScale, width / natural.width);
  text::FontPtr f = font_->fontWithSize(font_->pointSize() * scale);
  // Rounding of the glyph metrics may leave it a little wide: step down.
  for (int i = 0; i < 20 && scale > minScale; ++i) {
    if (text::sizeThatFits(attributedWith(f), {0, 0}, 1).width <= width) break;
    // Each step takes 3% off the scale, as from 0.5 to 0.485, and sizes from the original font, so
    // rounding doesn't build up.
    scale = std::max(minScale, scale * 0.97);
    f = font_->fontWithSize(font_->pointSize() * scale);
  }
  return f;
}

Size Label::sizeThatFits(Size size) const {
  if (text_.empty() && !attributed_) return {0, 0};
  return text::sizeThatFits(attributedText(), {size.width, 0}, numberOfLines_);
}

Size Label::intrinsicContentSize() const {
  // A single line ignores the preferred width and asks for its natural one.
  double w = numberOfLines_ == 1 ? 0 : preferredMaxLayoutWidth_;
  return sizeThatFits({w, 0});
}

Rect Label::textRectForBounds(const Rect& bounds, int lines) const {
  auto str = attributedWith(fontForDrawing());
  // Laid out only as far as the bounds show.
  Size s = text::sizeThatFits(str, {bounds.size.width, std::max(bounds.size.height, 0.0)}, lines);
  // Text taller than the bounds is cut to their height and starts at the top; text 20 high in
  // bounds of 40 starts 10 down.
  double h = std::min(s.height, bounds.size.height);
  return Rect(bounds.origin.x, bounds.origin.y + (bounds.size.height - h) / 2, bounds.size.width,
              h);
}

void Label::drawTextInRect(const Rect& rect) {
  auto ctx = graphics::getCurrentContext();
  // An empty rectangle shows nothing (and lays nothing out).
  if (!ctx || text_.empty() || rect.size.width <= 0 || rect.size.height <= 0) return;
  auto str = attributedWith(fontForDrawing());
  if (numberOfLines_ == 1) {
    text::drawInRect(*ctx, str, rect);
  } else {
    text::drawLabelText(*ctx, str, rect, numberOfLines_);
  }
}

void Label::drawRect(const Rect&) { drawTextInRect(textRectForBounds(bounds(), numberOfLines_)); }

std::string Label::description() const {
  std::string d = View::description();
  // Takes the closing bracket off the base description so that the text goes inside it.
  d.pop_back();
  return d + "; text = '" + text_ + "'>";
}

}  // namespace os::ui
