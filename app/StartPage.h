// The game's start page that scripts/run.sh serves in both modes
// (gamehost_servers, gamehost_road): the sample game page, titled "游戏"
// (tests/servers/SampleGamePage).
#pragma once

#include "tests/servers/SampleGamePage.h"

inline constexpr const char* kStartPageTitle = SampleGamePage::kTitle;
inline const char* const kStartPage = SampleGamePage::html();
