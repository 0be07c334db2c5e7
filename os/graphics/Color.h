// Colours (UIColor / CGColor): device RGB or grey components with alpha, or a
// pattern image that fills by tiling.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace os::graphics {

class Image;

class Color {
 public:
  enum class Model { Monochrome, RGB, Pattern };

  // Opaque black.
  Color() = default;
  static Color colorWithRed(double r, double g, double b, double a = 1.0);
  static Color colorWithWhite(double white, double alpha = 1.0);
  // A colour that paints the image tiled (recorded; drawing tiles it).
  static Color colorWithPatternImage(std::shared_ptr<const Image> image);
  // Hue, saturation, brightness in 0..1.
  static Color colorWithHue(double h, double s, double v, double a = 1.0);

  static Color clearColor() { return colorWithWhite(0, 0); }
  static Color blackColor() { return colorWithWhite(0, 1); }
  static Color whiteColor() { return colorWithWhite(1, 1); }
  static Color grayColor() { return colorWithWhite(0.5, 1); }
  static Color darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
  static Color lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
  static Color redColor() { return colorWithRed(1, 0, 0); }
  static Color greenColor() { return colorWithRed(0, 1, 0); }
  static Color blueColor() { return colorWithRed(0, 0, 1); }
  static Color yellowColor() { return colorWithRed(1, 1, 0); }
  static Color orangeColor() { return colorWithRed(1, 0.5, 0); }

  Model model() const { return model_; }
  // Components as the platform gives them: 2 (white, alpha) for monochrome,
  // 4 (r, g, b, a) for RGB, none for a pattern.
  std::vector<double> components() const;
  std::size_t numberOfComponents() const { return components().size(); }
  double red() const { return r_; }
  double green() const { return g_; }
  double blue() const { return b_; }
  double alpha() const { return a_; }
  // getRed:green:blue:alpha: / getWhite:alpha: (false for a pattern, and
  // getWhite for an RGB colour).
  bool getRed(double* r, double* g, double* b, double* a) const;
  bool getWhite(double* white, double* alpha) const;
  const std::shared_ptr<const Image>& patternImage() const { return pattern_; }

  Color colorWithAlphaComponent(double alpha) const;
  bool isEqual(const Color& other) const;
  friend bool operator==(const Color& a, const Color& b) { return a.isEqual(b); }
  // "UIExtendedSRGBColorSpace 1 0 0 1" / "UIExtendedGrayColorSpace 0.5 1".
  std::string description() const;

 private:
  Model model_ = Model::Monochrome;
  double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
  std::shared_ptr<const Image> pattern_;
};

}  // namespace os::graphics
