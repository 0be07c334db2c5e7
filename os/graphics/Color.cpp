/*
 * Holds a colour as grey, RGB or a pattern image, tagged by a model that decides which fields
 * count. The factories fill the fields and clamp alpha to 0..1, while RGB and white values given
 * directly are kept as they are, even outside that range. Hue colours are converted to RGB at
 * once.
 */
#include "os/graphics/Color.h"

#include <algorithm>
#include <cmath>

#include "os/base/Describe.h"

namespace os::graphics {

namespace {
// std::clamp would pass NaN through, so it becomes 0 first.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }
}  // namespace

Color Color::colorWithRed(double r, double g, double b, double a) {
  Color c;
  c.model_ = Model::RGB;
  c.r_ = r;
  c.g_ = g;
  c.b_ = b;
  c.a_ = clamp01(a);
  return c;
}

Color Color::colorWithWhite(double white, double alpha) {
  Color c;
  c.model_ = Model::Monochrome;
  // White goes into all three channels, so red(), green(), blue() and getRed also work for grey.
  c.r_ = c.g_ = c.b_ = white;
  c.a_ = clamp01(alpha);
  return c;
}

Color Color::colorWithPatternImage(std::shared_ptr<const Image> image) {
  Color c;
  c.model_ = Model::Pattern;
  c.pattern_ = std::move(image);
  c.a_ = 1;
  return c;
}

Color Color::colorWithHue(double h, double s, double v, double a) {
  h = clamp01(h);
  s = clamp01(s);
  v = clamp01(v);
  double hh = h * 6.0;
  // Hue 1 is the same as hue 0 and must not reach a seventh sector. Hue 0.25 at full saturation
  // and brightness gives hh 1.5, i 1, f 0.5, q 0.5, so (0.5, 1, 0).
  if (hh >= 6.0) hh = 0;
  int i = static_cast<int>(hh);
  double f = hh - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      return colorWithRed(v, t, p, a);
    case 1:
      return colorWithRed(q, v, p, a);
    case 2:
      return colorWithRed(p, v, t, a);
    case 3:
      return colorWithRed(p, q, v, a);
    case 4:
      return colorWithRed(t, p, v, a);
    default:
      return colorWithRed(v, p, q, a);
  }
}

std::vector<double> Color::components() const {
  switch (model_) {
    case Model::Monochrome:
      return {r_, a_};
    case Model::RGB:
      return {r_, g_, b_, a_};
    case Model::Pattern:
      break;
  }
  return {};
}

bool Color::getRed(double* r, double* g, double* b, double* a) const {
  if (model_ == Model::Pattern) return false;
  if (r) *r = r_;
  if (g) *g = g_;
  if (b) *b = b_;
  if (a) *a = a_;
  return true;
}

bool Color::getWhite(double* white, double* alpha) const {
  if (model_ != Model::Monochrome) return false;
  if (white) *white = r_;
  if (alpha) *alpha = a_;
  return true;
}

Color Color::colorWithAlphaComponent(double alpha) const {
  Color c = *this;
  c.a_ = clamp01(alpha);
  return c;
}

bool Color::isEqual(const Color& o) const {
  // Patterns match by image pointer, not by pixels. Otherwise the model is not compared, so white
  // 1 equals RGB (1, 1, 1) at the same alpha.
  if (model_ == Model::Pattern || o.model_ == Model::Pattern) {
    return model_ == o.model_ && pattern_ == o.pattern_;
  }
  return r_ == o.r_ && g_ == o.g_ && b_ == o.b_ && a_ == o.a_;
}

std::string Color::description() const {
  auto n = [](double v) { return os::describe(os::Value(v)); };
  switch (model_) {
    case Model::Monochrome:
      return "UIExtendedGrayColorSpace " + n(r_) + " " + n(a_);
    case Model::RGB:
      return "UIExtendedSRGBColorSpace " + n(r_) + " " + n(g_) + " " + n(b_) + " " + n(a_);
    case Model::Pattern:
      break;
  }
  return "UIPatternColor";
}

}  // namespace os::graphics
