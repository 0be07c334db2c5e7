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
