/*
 * Checks the bundle lookups against a small tree of written files, and the strings parser against
 * text held in memory. Before each fixture test the tree is written under a scoped environment
 * whose bundle folder serves as the main bundle; the tests ask that bundle for paths, images or
 * texts and compare the answers with tables of cases. Nested bundles are opened from paths that an
 * earlier lookup returned. The preferred languages are shared state in Environment, so the
 * localization tests set them before they look up a text.
 */
#include "os/foundation/Bundle.h"

#include <gtest/gtest.h>

#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/StringEncoding.h"
#include "os/foundation/TestSupport.h"

namespace os::foundation {
namespace {

os::Data xmlPlist(const Value& v) {
  return *PropertyListSerialization::dataWithPropertyList(v, PropertyListFormat::XML);
}

class BundleTest : public ::testing::Test {
 protected:
  // googletest makes a new fixture object and calls this for every TEST_F, so the whole tree is
  // written again each time. Names start with "Bundle/", the folder env_.bundle() returns, so
  // expected paths are given without that prefix.
  void SetUp() override {
    env_.write(
        "Bundle/Info.plist",
        xmlPlist(Value::dict({{"CFBundleIdentifier", Value("com.example.game")},
                              {"CFBundleShortVersionString", Value("1.4.2")},
                              {"CFBundleVersion", Value("142")},
                              {"CFBundleExecutable", Value("GameHost")},
                              {"CFBundleDevelopmentRegion", Value("en")},
                              {"UISupportedInterfaceOrientations",
                               Value::array({Value("UIInterfaceOrientationLandscapeLeft"),
                                             Value("UIInterfaceOrientationLandscapeRight")})}})));
    env_.write("Bundle/MV.plist", xmlPlist(Value::dict({{"appID", Value("1001")}})));
    env_.write("Bundle/README", "no extension");
    env_.write("Bundle/MVAppInfo/Channel/channel.txt", "42");
    env_.write("Bundle/ZELTLight.bundle/close.png", "png-1x");
    env_.write("Bundle/ZELTLight.bundle/close@2x.png", "png-2x");
    env_.write("Bundle/ZURAR.bundle/MVRefresh.bundle/arrow@2x.png", "arrow");
    env_.write("Bundle/ZURAR.bundle/MVRefresh.bundle/en.lproj/Localizable.strings",
               "\"MVRefreshHeaderIdleText\" = \"Pull down to refresh\";\n");
    env_.write("Bundle/ZURAR.bundle/MVRefresh.bundle/zh-Hans.lproj/Localizable.strings",
               "\"MVRefreshHeaderIdleText\" = \"下拉可以刷新\";\n");
    // Images: "both" has all three scales, "two" only 1x and 2x, "three" only 3x.
    for (const char* name : {"both.png", "both@2x.png", "both@3x.png", "two.png", "two@2x.png",
                             "three@3x.png", "photo.jpg"}) {
      // The content is just the file's name: the image tests compare the chosen path and scale and
      // never decode a picture.
      env_.write(std::string("Bundle/images/") + name, name);
    }
    // Localizations: English as text, Simplified Chinese as UTF-16 with a
    // byte-order mark, French as an XML property list.
    env_.write("Bundle/en.lproj/Localizable.strings", R"(/* Greeting */
"hello" = "Hello";
// a line comment
"quote" = "She said \"hi\"\n\tand left \U00e9";
unquoted_key = unquoted.value;
"only key";
)");
    // 0xFF 0xFE is the little-endian byte-order mark. It has to come first and agree with the
    // encoding of the body, which is appended as it is.
    os::Data utf16{0xFF, 0xFE};
    auto body = encodeString("\"hello\" = \"你好\";", StringEncoding::UTF16LittleEndian);
    utf16.insert(utf16.end(), body->begin(), body->end());
    env_.write("Bundle/zh-Hans.lproj/Localizable.strings", utf16);
    env_.write("Bundle/fr.lproj/Localizable.strings",
               xmlPlist(Value::dict({{"hello", Value("Bonjour")}})));
    env_.write("Bundle/en.lproj/Errors.strings", "\"e1\" = \"First error\";");
    env_.write("Bundle/en.lproj/OnlyLocalized.txt", "localized file");
  }

  std::string bundlePath(const std::string& relative) const {
    return env_.bundle() + "/" + relative;
  }

  testsupport::ScopedEnvironment env_;
};

TEST_F(BundleTest, MainBundleReadsInfoPlist) {
  auto main = Bundle::mainBundle();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->bundlePath(), env_.bundle());
  EXPECT_EQ(main->bundleIdentifier(), "com.example.game");
  EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleShortVersionString").str(), "1.4.2");
  EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleVersion").str(), "142");
  EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleExecutable").str(), "GameHost");
  EXPECT_EQ(main->objectForInfoDictionaryKey("UISupportedInterfaceOrientations").count(), 2u);
  EXPECT_TRUE(main->objectForInfoDictionaryKey("Missing").isNil());
}

TEST_F(BundleTest, ResourcesByNameAndType) {
  auto main = Bundle::mainBundle();
  struct Case {
    const char* name;
    const char* type;
    const char* subdirectory;
    const char* expected;  // relative to the bundle; "" = not found
  };
  // The rows fix the matching rules: a type may carry its dot, a bare "MV" gains no extension,
  // "channel" is found only with its subdirectory because the search does not descend by itself,
  // and a type with an empty name finds nothing. A folder such as "ZELTLight.bundle" counts as a
  // resource too.
  const Case cases[] = {
      {"MV", "plist", "", "MV.plist"},
      {"MV.plist", "", "", "MV.plist"},
      {"MV", ".plist", "", "MV.plist"},
      {"README", "", "", "README"},
      {"MV", "", "", ""},
      {"channel", "txt", "MVAppInfo/Channel", "MVAppInfo/Channel/channel.txt"},
      {"channel", "txt", "", ""},
      {"ZELTLight", "bundle", "", "ZELTLight.bundle"},
      {"OnlyLocalized", "txt", "", "en.lproj/OnlyLocalized.txt"},
      {"Missing", "png", "", ""},
      {"", "png", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.type + " / " + c.subdirectory);
    std::string found = main->pathForResource(c.name, c.type, c.subdirectory);
    // bundlePath("") would give the folder plus "/", so a row that expects nothing is compared
    // with an empty string instead.
    EXPECT_EQ(found, *c.expected ? bundlePath(c.expected) : std::string());
  }
}

TEST_F(BundleTest, NestedBundlesOpenByPath) {
  auto main = Bundle::mainBundle();
  auto light = Bundle::bundleWithPath(main->pathForResource("ZELTLight", "bundle"));
  ASSERT_TRUE(light);
  EXPECT_EQ(light->pathForResource("close", "png"), bundlePath("ZELTLight.bundle/close.png"));
  EXPECT_EQ(light->bundleIdentifier(), "");

  auto zurar = Bundle::bundleWithPath(main->pathForResource("ZURAR", "bundle"));
  ASSERT_TRUE(zurar);
  auto refresh = Bundle::bundleWithPath(zurar->pathForResource("MVRefresh", "bundle"));
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->pathForResource("arrow@2x", "png"),
            bundlePath("ZURAR.bundle/MVRefresh.bundle/arrow@2x.png"));
  // A language folder opened as a bundle has its table at its top.
  auto zh = Bundle::bundleWithPath(refresh->pathForResource("zh-Hans", "lproj"));
  ASSERT_TRUE(zh);
  EXPECT_EQ(zh->localizedStringForKey("MVRefreshHeaderIdleText", ""), "下拉可以刷新");

  // An empty path gives nullptr, so the "" of a failed pathForResource can be passed straight on
  // and only the resulting pointer needs a check.
  EXPECT_FALSE(Bundle::bundleWithPath(""));
  EXPECT_FALSE(Bundle::bundleWithPath(bundlePath("Missing.bundle")));
  EXPECT_FALSE(Bundle::bundleWithPath(bundlePath("MV.plist"))) << "a file is no bundle";
}

TEST_F(BundleTest, ImagesPickTheBestScale) {
  auto main = Bundle::mainBundle();
  struct Case {
    const char* name;
    double screenScale;
    const char* file;  // "" = none
    double scale;
  };
  // "three" has only a 3x file and yields it even on a 1x screen, while "two" at 3 has nothing
  // larger and drops to 2x. The returned scale is the file's and not the screen's, so "two@2x" on
  // a 1x screen still reports 2.
  const Case cases[] = {
      {"images/both", 1, "both.png", 1},
      {"images/both", 2, "both@2x.png", 2},
      {"images/both", 3, "both@3x.png", 3},
      {"images/two", 3, "two@2x.png", 2},
      {"images/three", 2, "three@3x.png", 3},
      {"images/three", 1, "three@3x.png", 3},
      {"images/two.png", 2, "two@2x.png", 2},
      {"images/two@2x", 1, "two@2x.png", 2},
      {"images/photo", 2, "photo.jpg", 1},
      {"images/photo.jpg", 3, "photo.jpg", 1},
      {"images/none", 2, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.screenScale));
    auto image = main->pathForImageResource(c.name, c.screenScale);
    if (!*c.file) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->path, bundlePath(std::string("images/") + c.file));
    EXPECT_EQ(image->scale, c.scale);
  }
}

TEST_F(BundleTest, LocalizedStringsFollowThePreferredLanguage) {
  auto main = Bundle::mainBundle();
  struct Case {
    std::vector<std::string> languages;
    const char* expected;
  };
  // A wanted language may be longer than the folder's name or use an underscore: "zh-Hans-CN" and
  // "zh_Hans" both reach "zh-Hans". The list is tried in order, so {"de", "fr"} passes over the
  // absent German and takes French.
  const Case cases[] = {
      {{"en"}, "Hello"},         {{"zh-Hans-CN", "en"}, "你好"},
      {{"zh_Hans"}, "你好"},     {{"fr-FR"}, "Bonjour"},
      {{"de", "fr"}, "Bonjour"}, {{"de"}, "Hello"},  // the development region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages.front());
    // The bundle was fetched once, before the loop, so each round requires it to follow a changed
    // setting. A bundle that kept the first language it chose would fail the later rows.
    Environment::setPreferredLanguages(c.languages);
    EXPECT_EQ(main->localizedStringForKey("hello", "default"), c.expected);
  }
}

TEST_F(BundleTest, LocalizedStringsDefaultsAndTables) {
  Environment::setPreferredLanguages({"en"});
  auto main = Bundle::mainBundle();
  // The table is written from a raw string literal, so the backslashes reach the parser, which has
  // to turn the quote, newline, tab and \U00e9 escapes into characters.
  EXPECT_EQ(main->localizedStringForKey("quote"), "She said \"hi\"\n\tand left é");
  EXPECT_EQ(main->localizedStringForKey("unquoted_key"), "unquoted.value");
  EXPECT_EQ(main->localizedStringForKey("only key"), "only key");
  EXPECT_EQ(main->localizedStringForKey("missing", "Fallback"), "Fallback");
  EXPECT_EQ(main->localizedStringForKey("missing", ""), "missing");
  EXPECT_EQ(main->localizedStringForKey("e1", "", "Errors"), "First error");
  EXPECT_EQ(main->localizedStringForKey("e1", "", "NoSuchTable"), "e1");
  EXPECT_EQ(main->localizations(), (std::vector<std::string>{"en", "fr", "zh-Hans"}));
}

TEST(StringsTable, ParsesTheTextFormAndRefusesBrokenOnes) {
  struct Case {
    const char* text;
    bool ok;
  };
  // An empty or comment-only text is a valid table without entries, so it must give a dictionary
  // and not nullopt. In the refused rows a single syntax error rejects the whole text.
  const Case cases[] = {
      {"", true},
      {"/* only a comment */", true},
      {"\"a\" = \"b\";", true},
      {"\"a\"=\"b\";\"c\"=\"d\";", true},
      {"\xEF\xBB\xBF\"a\" = \"b\";", true},
      {"\"a\" = \"b\"", false},  // no semicolon
      {"\"a\" = \"b;", false},   // unterminated string
      {"\"a\" = ;", false},      // no value
      {"/* unterminated", false},
      {"\"a\" \"b\";", false},         // no "="
      {"\"bad\\u\" = \"x\";", false},  // escape without digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto table = parseStringsTable(os::dataFromString(c.text));
    EXPECT_EQ(table.has_value(), c.ok);
    if (table) {
      EXPECT_TRUE(table->isDict());
    }
  }
  auto table =
      parseStringsTable(os::dataFromString("\"k\" = \"1\"; \"k\" = \"2\"; \"oct\" = \"\\101\";"));
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)["k"].str(), "2") << "a repeated key keeps its last value";
  // Octal 101 is 64 + 1 = 65, the code of "A".
  EXPECT_EQ((*table)["oct"].str(), "A");
}

TEST(BundleWithoutFolder, MainBundleFindsNothing) {
  testsupport::ScopedEnvironment env;
  // The path is cleared before the main bundle is fetched, since the bundle depends on the path
  // set at that time. Lookups then fall back to "" or to the caller's default.
  Environment::setBundlePath("");
  auto main = Bundle::mainBundle();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->pathForResource("Info", "plist"), "");
  EXPECT_EQ(main->bundleIdentifier(), "");
  EXPECT_EQ(main->localizedStringForKey("k", "v"), "v");
}

}  // namespace
}  // namespace os::foundation
