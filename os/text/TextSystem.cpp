#include "os/text/TextSystem.h"

#include <hb.h>
#include <pango/pangofc-font.h>
#include <pango/pangofc-fontmap.h>

#include "os/base/NoDestructor.h"

namespace os::text::detail {

// The lock and the context are never destroyed: text may be measured or
// released by objects with static lifetime while the process exits.
std::recursive_mutex& textMutex() {
  static os::NoDestructor<std::recursive_mutex> m;
  return *m;
}

namespace {

// A context of the font map with fractional metrics at 1 point a unit.
PangoContext* makeContext(PangoFontMap* map) {
  PangoContext* c = pango_font_map_create_context(map);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(c, opts);
  cairo_font_options_destroy(opts);
  pango_cairo_context_set_resolution(c, 72.0);  // 1 point = 1 unit
  pango_context_set_round_glyph_positions(c, FALSE);
  return c;
}

// Synthetic bold. The set's Chinese face has no bold: its bold is drawn
// emboldened from the regular face (Fonts.conf asks fontconfig for it, and
// cairo's FreeType glyphs are widened to the right by a 24th of their em),
// while pango shapes with the regular face's advances, so a line's last
// glyph ended past the width it measured (a right-aligned bold label past
// its frame's edge, a bold "W" by a point and more at 40 pt). Each glyph of
// an emboldened font that has an advance has it as much wider, as a bold
// face's letters are wider than its regular's: what is measured is what
// is drawn (but for the half pixel cairo moves a glyph to a whole pixel).
using CreateHarfBuzzFont = hb_font_t* (*)(PangoFont*);
CreateHarfBuzzFont gPangoCreateHarfBuzzFont = nullptr;

// FreeType's emboldening strength: a 24th of the em (the font's scale).
hb_position_t emboldenedAdvance(hb_font_t* font, void*, hb_codepoint_t glyph, void*) {
  const hb_position_t advance = hb_font_get_glyph_h_advance(hb_font_get_parent(font), glyph);
  if (advance == 0) return 0;  // a mark stays where it is
  int xScale = 0, yScale = 0;
  hb_font_get_scale(font, &xScale, &yScale);
  return advance + yScale / 24;
}

hb_font_t* createHarfBuzzFont(PangoFont* font) {
  hb_font_t* made = gPangoCreateHarfBuzzFont(font);
  if (!made || !PANGO_IS_FC_FONT(font)) return made;
  FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
  FcBool embolden = FcFalse;
  if (!pattern || FcPatternGetBool(pattern, FC_EMBOLDEN, 0, &embolden) != FcResultMatch ||
      !embolden) {
    return made;
  }
  static hb_font_funcs_t* const funcs = [] {
    hb_font_funcs_t* f = hb_font_funcs_create();
    hb_font_funcs_set_glyph_h_advance_func(f, &emboldenedAdvance, nullptr, nullptr);
    hb_font_funcs_make_immutable(f);
    return f;
  }();
  // Everything else as the font pango made (its scale, its face).
  hb_font_t* emboldened = hb_font_create_sub_font(made);
  hb_font_set_funcs(emboldened, funcs, nullptr, nullptr);
  hb_font_destroy(made);
  return emboldened;
}

// Makes the map's fonts shape with createHarfBuzzFont (their class is
// pango's; its fonts are all made through it).
void widenEmboldenedAdvances(PangoContext* context) {
  PangoFontDescription* description = pango_font_description_from_string(kBundledFamily);
  PangoFont* font = pango_context_load_font(context, description);
  pango_font_description_free(description);
  if (!font) return;
  PangoFontClass* fontClass = PANGO_FONT_GET_CLASS(font);
  if (fontClass->create_hb_font && fontClass->create_hb_font != &createHarfBuzzFont) {
    gPangoCreateHarfBuzzFont = fontClass->create_hb_font;
    fontClass->create_hb_font = &createHarfBuzzFont;
  }
  g_object_unref(font);
}

}  // namespace

PangoContext* sharedContext() {
  static PangoContext* ctx = [] {
    // The project's fonts only, set before the map is made (pango's own
    // start of fontconfig then loads nothing of the machine's).
    FcConfig* fonts = fontSetConfig();
    PangoFontMap* map = pango_cairo_font_map_new();
    if (fonts && PANGO_IS_FC_FONT_MAP(map))
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), fonts);
    PangoContext* c = makeContext(map);
    g_object_unref(map);  // the context keeps it
    widenEmboldenedAdvances(c);
    return c;
  }();
  return ctx;
}

PangoContext* directedContext(bool rightToLeft) {
  static PangoContext* contexts[2] = {};
  PangoContext*& c = contexts[rightToLeft ? 1 : 0];
  if (!c) {
    c = makeContext(pango_context_get_font_map(sharedContext()));
    pango_context_set_base_dir(c, rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
  }
  return c;
}

}  // namespace os::text::detail

#ifdef __SANITIZE_ADDRESS__
// fontconfig keeps its configuration and font caches for the life of the
// process; the leak checker would report them at exit of every program that
// lays out text. Weak, so a program with its own list keeps it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
