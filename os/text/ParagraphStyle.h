// ParagraphStyle (NSParagraphStyle): alignment, line spacing and how lines
// break.
#pragma once

namespace os::text {

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class LineBreakMode {
  ByWordWrapping = 0,
  ByCharWrapping = 1,
  ByClipping = 2,
  ByTruncatingHead = 3,
  ByTruncatingTail = 4,
  ByTruncatingMiddle = 5
};

struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::ByWordWrapping;
  double lineSpacing = 0;       // extra space between lines
  double paragraphSpacing = 0;  // extra space after a paragraph
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  double firstLineHeadIndent = 0;
  double headIndent = 0;
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;

  static ParagraphStyle defaultParagraphStyle() { return {}; }
};

}  // namespace os::text
