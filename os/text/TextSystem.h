// Internal: the one pango font map and context every measurement and
// drawing uses, with fractional metrics, and the lock that guards them
// (pango objects are not thread-safe).
#pragma once

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <mutex>

namespace os::text::detail {

// The bundled font, chosen explicitly so results do not depend on the
// machine's fonts.
inline constexpr const char* kBundledFamily = "WenQuanYi Micro Hei";

// The largest font cairo and FreeType make, in pixels a side (FreeType
// counts a font's pixels per em in 16 bits). cairo fails to make a larger
// one, and a cairo context that failed once draws nothing more: not the
// window's other texts either.
inline constexpr double kLargestFontPixels = 65535;
// The largest font size text is laid out and drawn at, in points: the
// largest font on a screen of 3 pixels a point (a phone's largest scale).
// A font asked for larger keeps its size but is laid out, measured and
// drawn at this one (Font::pangoDescription). Drawn larger still (a larger
// scale, a transform), a text is drawn as large as cairo makes its largest
// font (TextLayout::show).
inline constexpr double kLargestFontSize = kLargestFontPixels / 3;

std::recursive_mutex& textMutex();
// The project's font set (os/text/FontSet.h) as a fontconfig configuration,
// loaded once and made fontconfig's current one; nullptr where it could not
// be loaded (logged: the machine's fonts are then used). Made before the
// font map.
FcConfig* fontSetConfig();
// Valid while textMutex() is held.
PangoContext* sharedContext();
// A context like sharedContext() (the same font map and options) whose
// paragraphs all take one direction, for layouts that do not find their
// own (pango_layout_set_auto_dir(layout, FALSE)).
PangoContext* directedContext(bool rightToLeft);

}  // namespace os::text::detail
