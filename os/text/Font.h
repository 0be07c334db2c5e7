// Font (UIFont): the system font at a size and weight, named fonts and the
// preferred fonts of the text styles, with their metrics. Every font is
// drawn with the bundled CJK-capable font ("WenQuanYi Micro Hei"), so text
// measures the same on every machine; a font keeps the name and weight it
// was asked for. A font larger than any a screen can draw
// (detail::kLargestFontSize) keeps its size, but its metrics, measures and
// drawing are those of that largest one.
#pragma once

#include <memory>
#include <string>

namespace os::text {

// Weights (UIFontWeight...).
inline constexpr double kFontWeightUltraLight = -0.8;
inline constexpr double kFontWeightThin = -0.6;
inline constexpr double kFontWeightLight = -0.4;
inline constexpr double kFontWeightRegular = 0.0;
inline constexpr double kFontWeightMedium = 0.23;
inline constexpr double kFontWeightSemibold = 0.3;
inline constexpr double kFontWeightBold = 0.4;
inline constexpr double kFontWeightHeavy = 0.56;
inline constexpr double kFontWeightBlack = 0.62;

// Text styles (UIFontTextStyle...).
inline constexpr const char* kFontTextStyleLargeTitle = "UICTFontTextStyleTitle0";
inline constexpr const char* kFontTextStyleTitle1 = "UICTFontTextStyleTitle1";
inline constexpr const char* kFontTextStyleTitle2 = "UICTFontTextStyleTitle2";
inline constexpr const char* kFontTextStyleTitle3 = "UICTFontTextStyleTitle3";
inline constexpr const char* kFontTextStyleHeadline = "UICTFontTextStyleHeadline";
inline constexpr const char* kFontTextStyleSubheadline = "UICTFontTextStyleSubhead";
inline constexpr const char* kFontTextStyleBody = "UICTFontTextStyleBody";
inline constexpr const char* kFontTextStyleCallout = "UICTFontTextStyleCallout";
inline constexpr const char* kFontTextStyleFootnote = "UICTFontTextStyleFootnote";
inline constexpr const char* kFontTextStyleCaption1 = "UICTFontTextStyleCaption1";
inline constexpr const char* kFontTextStyleCaption2 = "UICTFontTextStyleCaption2";

class Font;
using FontPtr = std::shared_ptr<const Font>;

class Font {
 public:
  // A size of 0 or less gives the default size (12 points).
  static FontPtr systemFontOfSize(double size, double weight = kFontWeightRegular);
  static FontPtr boldSystemFontOfSize(double size);
  // nullptr for an empty name; the weight follows the name's suffix
  // ("-Bold", "-Semibold", "-Medium", "-Light" ...).
  static FontPtr fontWithName(const std::string& name, double size);
  // The font of a text style at the default content size (Body 17 ...);
  // an unknown style gives the body font.
  static FontPtr preferredFontForTextStyle(const std::string& style);
  static double systemFontSize() { return 14.0; }
  static double labelFontSize() { return 17.0; }

  FontPtr fontWithSize(double size) const;

  const std::string& fontName() const { return fontName_; }
  const std::string& familyName() const { return familyName_; }
  double pointSize() const { return pointSize_; }
  double weight() const { return weight_; }
  // Metrics in points; the descender is negative, as on the platform.
  double ascender() const { return ascender_; }
  double descender() const { return descender_; }
  double lineHeight() const { return lineHeight_; }
  double leading() const { return leading_; }
  double capHeight() const { return capHeight_; }
  double xHeight() const { return xHeight_; }

  // The pango description (for this module's layout code).
  std::string pangoDescription() const;
  bool isEqual(const Font& other) const {
    return fontName_ == other.fontName_ && pointSize_ == other.pointSize_ &&
           weight_ == other.weight_;
  }
  friend bool operator==(const Font& a, const Font& b) { return a.isEqual(b); }

 private:
  Font() = default;
  static FontPtr make(std::string name, std::string family, double size, double weight);
  std::string fontName_, familyName_;
  double pointSize_ = 12, weight_ = 0;
  double ascender_ = 0, descender_ = 0, lineHeight_ = 0, leading_ = 0, capHeight_ = 0, xHeight_ = 0;
};

}  // namespace os::text
