// The fonts text is drawn with: the project's own set, as a phone's system
// fonts are fixed. The set is a fontconfig configuration built into the
// program from os/text/Fonts.conf: the fonts scripts/setup.sh installs
// (WenQuanYi Micro Hei and DejaVu), and no others, whatever else the machine
// holds or its user's configuration names. os/text loads it before pango's
// font map is first made, so the application, every test program and every
// tool that draws text measures and draws with the same fonts.
#pragma once

#include <string>
#include <string_view>

namespace os::text {

// The configuration's text (fontconfig's format).
std::string_view fontConfiguration();

// A file holding fontConfiguration(), for a process that reads fontconfig's
// configuration from its environment (FONTCONFIG_FILE), as the web
// engine's processes do: written once per process into the user's cache
// folder (os::foundation::Environment::cacheHome()) as gamehost/fonts-<hash>.conf,
// named by its text. "" when it cannot be written (logged). Thread-safe.
std::string fontConfigurationFile();

}  // namespace os::text
