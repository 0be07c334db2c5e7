/*
 * Builds immutable fonts and measures them with pango, once for each name, size and weight that
 * stays in the cache. The public factories turn their arguments into those three values and a
 * family, and pass them to make(), which looks in the cache, measures on a miss and stores the
 * result. The cache and pango's shared context have a mutex each, and make() never holds both at
 * once.
 */
#include "os/text/Font.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "os/base/NoDestructor.h"
#include "os/text/TextSystem.h"

namespace os::text {

namespace {

// Sorts a weight into bands instead of matching exact values, so weights between the named
// constants work too: 0.23 is under 0.27 and gives medium. weightSuffix() uses the same limits;
// change them together, or a font's name and its drawn weight drift apart.
int pangoWeight(double w) {
  if (w <= -0.7) return PANGO_WEIGHT_ULTRALIGHT;
  if (w <= -0.5) return PANGO_WEIGHT_THIN;
  if (w <= -0.2) return PANGO_WEIGHT_LIGHT;
  if (w < 0.15) return PANGO_WEIGHT_NORMAL;
  if (w < 0.27) return PANGO_WEIGHT_MEDIUM;
  if (w < 0.35) return PANGO_WEIGHT_SEMIBOLD;
  if (w < 0.5) return PANGO_WEIGHT_BOLD;
  if (w < 0.6) return PANGO_WEIGHT_ULTRABOLD;
  return PANGO_WEIGHT_HEAVY;
}

std::string weightSuffix(double w) {
  if (w <= -0.7) return "Ultralight";
  if (w <= -0.5) return "Thin";
  if (w <= -0.2) return "Light";
  if (w < 0.15) return "Regular";
  if (w < 0.27) return "Medium";
  if (w < 0.35) return "Semibold";
  if (w < 0.5) return "Bold";
  if (w < 0.6) return "Heavy";
  return "Black";
}

// Finds the words anywhere in the name, ignoring case. Longer words must be tested before those
// they contain: "semibold" after "bold" would make "Foo-Semibold" bold, and "ultralight" after
// "light" would make it light.
double weightFromName(const std::string& name) {
  std::string lower;
  for (char c : name)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  auto has = [&](const char* s) { return lower.find(s) != std::string::npos; };
  if (has("ultralight")) return kFontWeightUltraLight;
  if (has("thin")) return kFontWeightThin;
  if (has("light")) return kFontWeightLight;
  if (has("semibold") || has("demibold")) return kFontWeightSemibold;
  if (has("medium")) return kFontWeightMedium;
  if (has("heavy")) return kFontWeightHeavy;
  if (has("black")) return kFontWeightBlack;
  if (has("bold")) return kFontWeightBold;
  return kFontWeightRegular;
}

// Fonts by name, size and weight. Never destroyed: fonts may be asked for, or
// released, by objects with static lifetime while the process exits.
struct FontCache {
  std::mutex mutex;
  std::map<std::tuple<std::string, double, double>, FontPtr> fonts;
};
FontCache& fontCache() {
  static os::NoDestructor<FontCache> cache;
  return *cache;
}

}  // namespace

std::string Font::pangoDescription() const {
  PangoFontDescription* d = pango_font_description_new();
  // The family is fixed, so familyName_ has no effect on drawing.
  pango_font_description_set_family(d, detail::kBundledFamily);
  // No font is made larger than the largest one cairo makes on a screen.
  pango_font_description_set_absolute_size(
      d, std::min(pointSize_, detail::kLargestFontSize) * PANGO_SCALE);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(pangoWeight(weight_)));
  char* s = pango_font_description_to_string(d);
  std::string out(s);
  g_free(s);
  pango_font_description_free(d);
  return out;
}

FontPtr Font::make(std::string name, std::string family, double size, double weight) {
  // Written as !(size > 0) so that NaN is caught as well. The size is replaced before the key is
  // made, so 0, -3 and 12 share one font, and no NaN size upsets the map's ordering.
  if (!(size > 0) || !std::isfinite(size)) size = 12.0;
  auto key = std::make_tuple(name, size, weight);
  {
    auto& cache = fontCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.fonts.find(key);
    if (it != cache.fonts.end()) return it->second;
  }
  std::shared_ptr<Font> f(new Font());
  f->fontName_ = std::move(name);
  f->familyName_ = std::move(family);
  f->pointSize_ = size;
  f->weight_ = weight;
  {
    std::lock_guard<std::recursive_mutex> lock(detail::textMutex());
    PangoContext* ctx = detail::sharedContext();
    // pangoDescription() reads the size and weight, so both must be set before this point.
    PangoFontDescription* d = pango_font_description_from_string(f->pangoDescription().c_str());
    PangoFontMetrics* m = pango_context_get_metrics(ctx, d, pango_language_from_string("en"));
    double asc = pango_font_metrics_get_ascent(m) / static_cast<double>(PANGO_SCALE);
    double desc = pango_font_metrics_get_descent(m) / static_cast<double>(PANGO_SCALE);
    int height = pango_font_metrics_get_height(m);
    f->ascender_ = asc;
    f->descender_ = -desc;
    // Without a height from pango, the line height is ascent plus descent and the leading becomes
    // 0.
    f->lineHeight_ = height > 0 ? height / static_cast<double>(PANGO_SCALE) : asc + desc;
    f->leading_ = std::max(0.0, f->lineHeight_ - (asc + desc));
    // The layout of "H" and "x" gives cap and x heights.
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, d);
    for (int i = 0; i < 2; ++i) {
      pango_layout_set_text(layout, i == 0 ? "H" : "x", -1);
      PangoRectangle ink;
      pango_layout_get_extents(layout, &ink, nullptr);
      // Baseline and ink top are both measured down from the layout's top: a baseline at 12 and
      // ink from 3 give a height of 9.
      double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
      double top = ink.y / static_cast<double>(PANGO_SCALE);
      (i == 0 ? f->capHeight_ : f->xHeight_) = baseline - top;
    }
    g_object_unref(layout);
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
  }
  auto& cache = fontCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // Another thread may have stored the same key during measuring. emplace then keeps the first
  // font, and this caller gets its own equal one, so compare fonts by value.
  cache.fonts.emplace(key, f);
  return f;
}

FontPtr Font::systemFontOfSize(double size, double weight) {
  return make(".SFUI-" + weightSuffix(weight), ".SF UI Text", size, weight);
}

FontPtr Font::boldSystemFontOfSize(double size) { return systemFontOfSize(size, kFontWeightBold); }

FontPtr Font::fontWithName(const std::string& name, double size) {
  if (name.empty()) return nullptr;
  // Without a hyphen, find() gives npos and the whole name is the family.
  std::string family = name.substr(0, name.find('-'));
  return make(name, family, size, weightFromName(name));
}

FontPtr Font::preferredFontForTextStyle(const std::string& style) {
  struct Entry {
    const char* style;
    double size;
    double weight;
  };
  static const Entry kStyles[] = {
      {kFontTextStyleLargeTitle, 34, kFontWeightRegular},
      {kFontTextStyleTitle1, 28, kFontWeightRegular},
      {kFontTextStyleTitle2, 22, kFontWeightRegular},
      {kFontTextStyleTitle3, 20, kFontWeightRegular},
      {kFontTextStyleHeadline, 17, kFontWeightSemibold},
      {kFontTextStyleSubheadline, 15, kFontWeightRegular},
      {kFontTextStyleBody, 17, kFontWeightRegular},
      {kFontTextStyleCallout, 16, kFontWeightRegular},
      {kFontTextStyleFootnote, 13, kFontWeightRegular},
      {kFontTextStyleCaption1, 12, kFontWeightRegular},
      {kFontTextStyleCaption2, 11, kFontWeightRegular},
  };
  for (const Entry& e : kStyles) {
    if (style == e.style) return systemFontOfSize(e.size, e.weight);
  }
  return systemFontOfSize(17, kFontWeightRegular);
}

FontPtr Font::fontWithSize(double size) const {
  // Passes the stored weight on, because the name alone may not give it back: a system font of
  // weight 0.31 is also named ".SFUI-Semibold", which reads as 0.3.
  return make(fontName_, familyName_, size, weight_);
}

}  // namespace os::text
