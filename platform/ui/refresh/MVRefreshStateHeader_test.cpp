// The state header's last-updated line on a fixed clock and time zone, and
// the texts and arrow of the refresh bundle by language.
#include "platform/ui/refresh/MVRefreshStateHeader.h"

#include <fstream>

#include "os/base/TimeZone.h"
#include "os/foundation/UserDefaults.h"
#include "platform/ui/refresh/MVRefreshNormalHeader.h"
#include "platform/ui/refresh/RefreshTestSupport_test.h"

namespace refresh_test {
namespace {

// 2026-03-15 10:30 UTC.
constexpr double kNow = 1773570600;

// Fixes the clock at kNow and the time zone at UTC, so that the expected texts do not depend on
// the machine. Both settings reach beyond the test, so TearDown puts them back.
class LastUpdatedTest : public RefreshTest {
 protected:
  void SetUp() override {
    RefreshTest::SetUp();
    os::TimeZone::setSystemTimeZone(os::TimeZone::UTC());
    os::testing::useManualClock(kNow);
  }
  void TearDown() override {
    os::testing::useManualClock();
    os::TimeZone::setSystemTimeZone(nullptr);
    RefreshTest::TearDown();
  }
  // The value must be in the defaults before the header is made, because a new header writes its
  // line while it is being set up. A nil value removes the entry, which stands for a list never
  // refreshed.
  std::string lineFor(const os::Value& stored) {
    auto defaults = os::foundation::UserDefaults::standardUserDefaults();
    if (stored.isNil()) {
      defaults->removeObjectForKey(MVRefreshHeaderLastUpdatedTimeKey);
    } else {
      defaults->setObject(stored, MVRefreshHeaderLastUpdatedTimeKey);
    }
    auto header = MVRefreshStateHeader::headerWithRefreshingBlock(nullptr);
    return header->lastUpdatedTimeLabel()->text();
  }
};

TEST_F(LastUpdatedTest, TheLineFollowsTheStoredTime) {
  struct Case {
    const char* what;
    os::Value stored;
    const char* line;
  };
  // kNow is 15 March 2026, and 1773532800 is midnight of that day, to which 10 h 5 min are added.
  // 1770106020 is 3 February 08:07, 1767225540 the last minute of 2025, and 1771146000 is 15
  // February 09:00.
  const Case cases[] = {
      {"same day", os::Value(os::Date{1773532800 + 10 * 3600 + 5 * 60}),
       "Last updated: Today 10:05"},
      {"same year, other day", os::Value(os::Date{1770106020}), "Last updated: 02-03 08:07"},
      {"other year", os::Value(os::Date{1767225540}), "Last updated: 2025-12-31 23:59"},
      // Only the day of the month decides "today".
      {"one month earlier", os::Value(os::Date{1771146000}), "Last updated: Today 09:00"},
      {"no time", os::Value(), "Last updated: Never"},
      {"not a date", os::Value("yesterday"), "Last updated: Never"},
  };
  for (const Case& c : cases) EXPECT_EQ(lineFor(c.stored), c.line) << c.what;
}

TEST_F(LastUpdatedTest, ABlockWritesTheLineAndAHiddenLabelIsLeftAlone) {
  // Called only to store the date under the default key; the text it returns is not needed.
  lineFor(os::Value(os::Date{1770106020}));
  auto header = MVRefreshStateHeader::headerWithRefreshingBlock(nullptr);
  std::vector<std::optional<os::Date>> asked;
  header->setLastUpdatedTimeText([&](std::optional<os::Date> date) {
    asked.push_back(date);
    return std::string("custom");
  });
  header->setLastUpdatedTimeKey("otherKey");  // nothing stored there
  EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), "custom");
  header->setLastUpdatedTimeKey(MVRefreshHeaderLastUpdatedTimeKey);
  // Setting the block asks nothing by itself; each of the two key changes asks once. The first
  // finds no date, the second the stored one.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[0]);
  EXPECT_EQ(asked[1], (os::Date{1770106020}));

  header->lastUpdatedTimeLabel()->setText("kept");
  header->lastUpdatedTimeLabel()->setHidden(true);
  header->setLastUpdatedTimeKey("otherKey");
  EXPECT_EQ(header->lastUpdatedTimeLabel()->text(), "kept");
  // Still two: the key was changed, but the hidden label stopped the block from being asked.
  EXPECT_EQ(asked.size(), 2u);
}

TEST_F(LastUpdatedTest, TitlesPerState) {
  auto header = MVRefreshStateHeader::headerWithRefreshingBlock(nullptr);
  header->setTitle(std::nullopt, MVRefreshStateIdle);  // ignored
  EXPECT_EQ(header->stateLabel()->text(), "Pull down to refresh");
  header->setTitle(std::string("Pull!"), MVRefreshStateIdle);
  EXPECT_EQ(header->stateLabel()->text(), "Pull!");
  // The set-up gives titles to idle, pulling and refreshing only, so the lookup for pending falls
  // back to an empty text.
  header->setState(MVRefreshStatePending);  // no title
  EXPECT_EQ(header->stateLabel()->text(), "");
}

class LanguageTest : public RefreshTest {
 protected:
  // Makes a new header at each call, because the localized titles are fetched during set-up and an
  // existing header would keep its old ones.
  std::string idleTitle() {
    return MVRefreshStateHeader::headerWithRefreshingBlock(nullptr)->stateLabel()->text();
  }
};

TEST_F(LanguageTest, TheFirstPreferredLanguagePicksTheFolderOncePerProcess) {
  struct Case {
    const char* language;
    const char* folder;
    const char* title;
  };
  // Hong Kong and Taiwan both lead to the traditional folder, although "zh-HK" names no script.
  // French has no folder of its own here and falls back to English.
  const Case cases[] = {{"zh-HK", "zh-Hant", "下拉可以重新整理"},
                        {"zh-Hans-CN", "zh-Hans", "下拉可以刷新"},
                        {"zh-Hant-TW", "zh-Hant", "下拉可以重新整理"},
                        {"fr-FR", "en", "Pull down to refresh"},
                        {"en-GB", "en", "Pull down to refresh"}};
  for (const Case& c : cases) {
    EXPECT_EQ(MV_refreshLanguageFor(c.language), c.folder) << c.language;
    os::foundation::Environment::setPreferredLanguages({c.language, "en"});
    // The chosen folder is cached for the process; without this reset each later case would still
    // show the title of the first.
    MV_resetRefreshBundleCaches();
    EXPECT_EQ(idleTitle(), c.title) << c.language;
  }
  // A later change of language waits for a new process.
  os::foundation::Environment::setPreferredLanguages({"zh-Hans-CN"});
  // The loop ended with "en-GB" and the caches were not reset since, so the English title stays
  // despite the Chinese preference.
  EXPECT_EQ(idleTitle(), "Pull down to refresh");
}

TEST_F(LanguageTest, TheMainBundleOverridesAndAMissingKeyGivesTheKey) {
  // This file of the main bundle holds a single key. The idle title therefore comes from it, while
  // the pulling title still comes from the refresh bundle.
  std::filesystem::create_directories(env.bundle() + "/en.lproj");
  std::ofstream(env.bundle() + "/en.lproj/Localizable.strings")
      << "\"MVRefreshHeaderIdleText\" = \"Pull the list\";\n";
  EXPECT_EQ(idleTitle(), "Pull the list");
  EXPECT_EQ(MV_localizedStringForKey(MVRefreshHeaderPullingText), "Release to refresh");
  EXPECT_EQ(MV_localizedStringForKey("NoSuchKey"), "NoSuchKey");
  // The second argument is returned for a key found nowhere; without it the key itself comes back.
  EXPECT_EQ(MV_localizedStringForKey("NoSuchKey", "fallback"), "fallback");
  auto arrow = MV_arrowImage();
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->renderingMode(), os::graphics::ImageRenderingMode::AlwaysTemplate);
  EXPECT_EQ(arrow->size(), (os::ui::Size{15, 40}));
  EXPECT_EQ(arrow->scale(), 2);
  EXPECT_EQ(MV_arrowImage(), arrow);  // made once
}

TEST_F(LanguageTest, WithoutTheRefreshBundleTextsAreKeysAndThereIsNoArrow) {
  std::filesystem::remove(env.bundle() + "/ZURAR.bundle");
  // Drops what was loaded earlier, so that the removal is noticed and not hidden by a cached
  // bundle.
  MV_resetRefreshBundleCaches();
  EXPECT_EQ(MV_refreshBundle(), nullptr);
  EXPECT_EQ(MV_arrowImage(), nullptr);
  EXPECT_EQ(idleTitle(), "MVRefreshHeaderIdleText");
  auto header = MVRefreshNormalHeader::headerWithRefreshingBlock(nullptr);
  EXPECT_EQ(header->arrowView()->image(), nullptr);
  header->layoutIfNeeded();
  // Layout sizes the arrow by its image, so without one it shrinks to nothing instead of failing.
  EXPECT_EQ(header->arrowView()->frame().size, (os::ui::Size{0, 0}));
}

}  // namespace
}  // namespace refresh_test
