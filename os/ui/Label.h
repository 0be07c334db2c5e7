// Label (UILabel): one or more lines of read-only text. Labels take no
// touches by default. Text is measured and drawn with os/text (pango and the
// bundled font); it is centred vertically in the bounds.
#pragma once

#include <optional>
#include <string>

#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/ui/View.h"

namespace os::ui {

class Label : public View {
 public:
  explicit Label(const Rect& frame = Rect());

  const std::string& text() const { return text_; }
  virtual void setText(std::string text);
  // The attributed text: the one set, else the text with the label's font,
  // colour, alignment and line-break mode.
  text::AttributedString attributedText() const;
  void setAttributedText(std::optional<text::AttributedString> text);
  bool hasAttributedText() const { return attributed_.has_value(); }
  const text::FontPtr& font() const { return font_; }
  void setFont(text::FontPtr font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color c);
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = std::move(c); }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int n);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode m);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool b) { adjustsFontSize_ = b; }
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double f) { minimumScaleFactor_ = f; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> c) { shadowColor_ = std::move(c); }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double w) { preferredMaxLayoutWidth_ = w; }

  // The font drawing uses: the label's, made smaller (down to the minimum
  // scale factor) when it adjusts to fit and one line doesn't fit.
  text::FontPtr fontForDrawing() const;
  // Where the text goes within the bounds (centred vertically).
  virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
  virtual void drawTextInRect(const Rect& rect);

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  std::string className() const override { return "UILabel"; }
  std::string description() const override;

 private:
  text::AttributedString attributedWith(const text::FontPtr& font) const;
  std::string text_;
  std::optional<text::AttributedString> attributed_;
  text::FontPtr font_;
  Color textColor_ = Color::blackColor();
  std::optional<Color> highlightedTextColor_;
  TextAlignment alignment_ = TextAlignment::Natural;
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::ByTruncatingTail;
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
  bool highlighted_ = false;
  bool enabled_ = true;
  std::optional<Color> shadowColor_;
  Size shadowOffset_{0, -1};
  double preferredMaxLayoutWidth_ = 0;
};

}  // namespace os::ui
