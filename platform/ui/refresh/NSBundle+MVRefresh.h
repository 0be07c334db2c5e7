// NSBundle(MVRefresh): the refresh controls' resource bundle MVRefresh.bundle
// (inside ZURAR.bundle when the main bundle carries it, found through
// NSString(URLEncode)'s getImagePath), its arrow image and its texts.
//
// The bundle, the arrow and the language folder are each resolved once per
// process (the language from the first preferred language at the first
// text asked for); MV_resetRefreshBundleCaches forgets them, for tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "os/foundation/Bundle.h"
#include "os/graphics/Image.h"

// The refresh resource bundle, or nullptr when the main bundle has none.
std::shared_ptr<os::foundation::Bundle> MV_refreshBundle();
// "arrow@2x.png" of the refresh bundle in template rendering mode (it takes
// the tint colour of the view that shows it); nullptr without one.
os::graphics::ImagePtr MV_arrowImage();
// The text of the key: the language folder's default table ("en",
// "zh-Hans" or "zh-Hant" after the first preferred language) with the
// fallback value, then the main bundle's default table with that result as
// its fallback, so a main-bundle entry overrides. A key found nowhere (and
// no value) gives the key.
std::string MV_localizedStringForKey(std::string_view key, std::string_view value = {});
// The language folder's name for a preferred language ("zh-HK" -> "zh-Hant").
std::string MV_refreshLanguageFor(std::string_view preferredLanguage);
// Forgets the bundle, the arrow and the language (tests only).
void MV_resetRefreshBundleCaches();
