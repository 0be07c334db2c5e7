#include "os/text/TextSystem.h"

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
