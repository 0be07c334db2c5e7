/*
 * Checks UserDefaults against real files in a temporary container. The fixture gives each test its
 * own environment, so a domain such as "suite" has no file until the test makes one. Restarts are
 * imitated within the process: once the last shared_ptr to a domain is gone, so is its store, and
 * the next initWithSuiteName has to read the file. Tests of damaged or XML files write them before
 * opening the domain, since loading happens at that moment.
 */
#include "os/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/TestSupport.h"

namespace os::foundation {
namespace {

// env_ is built before the test body and destroyed after it, which points the Environment at a
// fresh folder and then back at the old settings.
class UserDefaultsTest : public ::testing::Test {
 protected:
  // Spelled out instead of asking FileManager, so the tests also pin the folder that UserDefaults
  // writes to.
  std::string preferences() const { return env_.container() + "/Library/Preferences"; }
  std::string fileOf(const std::string& domain) const {
    return preferences() + "/" + domain + ".plist";
  }

  testsupport::ScopedEnvironment env_;
};

TEST_F(UserDefaultsTest, ValuesSurviveASecondInstanceOnTheSameContainer) {
  const Value nested =
      Value::dict({{"list", Value::array({Value(1), Value("two")})}, {"flag", Value(true)}});
  {
    // The enclosing block drops the only reference to the store. If it lived on, the second
    // instance would share its values and the file would go unread.
    auto defaults = UserDefaults::initWithSuiteName("com.example.game");
    ASSERT_TRUE(defaults);
    defaults->setObject(Value("player-1"), "MV_userName");
    defaults->setInteger(-7, "count");
    defaults->setDouble(2.5, "scale");
    defaults->setBool(true, "MV_isNotAutoLogin");
    // The half second shows that a date keeps its fraction on the way through the file.
    defaults->setObject(Value(os::Date{1767225600.5}), "lastUpdatedTimeKey");
    defaults->setObject(Value(os::Data{1, 2, 3}), "blob");
    defaults->setObject(nested, "nested");
    EXPECT_TRUE(defaults->synchronize());
  }
  // A restart: nothing of the first instance is left in the process.
  auto again = UserDefaults::initWithSuiteName("com.example.game");
  EXPECT_EQ(again->stringForKey("MV_userName").str(), "player-1");
  EXPECT_EQ(again->integerForKey("count"), -7);
  EXPECT_DOUBLE_EQ(again->doubleForKey("scale"), 2.5);
  EXPECT_TRUE(again->boolForKey("MV_isNotAutoLogin"));
  EXPECT_DOUBLE_EQ(again->dateForKey("lastUpdatedTimeKey").date().timeIntervalSince1970,
                   1767225600.5);
  EXPECT_EQ(again->dataForKey("blob").data(), (os::Data{1, 2, 3}));
  EXPECT_TRUE(again->dictionaryForKey("nested").isEqual(nested));

  struct stat st {};
  ASSERT_EQ(::stat(fileOf("com.example.game").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type, which st_mode carries too.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  EXPECT_EQ(FileManager::defaultManager().contentsOfDirectoryAtPath(preferences()),
            (std::vector<std::string>{"com.example.game.plist"}));
}

TEST_F(UserDefaultsTest, EveryChangeIsOnDiskAtOnce) {
  auto defaults = UserDefaults::initWithSuiteName("suite");
  defaults->setObject(Value("v"), "k");
  // Read the file itself, not the instance: the change is there without a
  // synchronize (nothing is lost if the process dies now).
  auto data = FileManager::dataWithContentsOfFile(fileOf("suite"));
  ASSERT_TRUE(data);
  EXPECT_EQ(PropertyListSerialization::propertyListWithData(*data)["k"].str(), "v");
  // The instance is still alive, so it is this single removal, not some closing step, that has to
  // reach the file.
  defaults->removeObjectForKey("k");
  data = FileManager::dataWithContentsOfFile(fileOf("suite"));
  EXPECT_TRUE(PropertyListSerialization::propertyListWithData(*data)["k"].isNil());
}

// The key n walks through the lookup order: 5 from the registration, 9 once a value is stored, and
// 5 again once that is removed.
TEST_F(UserDefaultsTest, RegistrationDomainIsAFallbackThatIsNeverWritten) {
  auto defaults = UserDefaults::initWithSuiteName("suite");
  defaults->registerDefaults(
      Value::dict({{"UserAgent", Value("Mozilla/5.0 VedizeSDK(1/2/3)")}, {"n", Value(5)}}));
  EXPECT_EQ(defaults->stringForKey("UserAgent").str(), "Mozilla/5.0 VedizeSDK(1/2/3)");
  EXPECT_EQ(defaults->integerForKey("n"), 5);

  defaults->setInteger(9, "n");
  EXPECT_EQ(defaults->integerForKey("n"), 9) << "a stored value wins over the registration";
  defaults->removeObjectForKey("n");
  EXPECT_EQ(defaults->integerForKey("n"), 5) << "removing falls back to the registration again";

  defaults->registerDefaults(Value::dict({{"UserAgent", Value("second")}}));
  EXPECT_EQ(defaults->stringForKey("UserAgent").str(), "second");
  EXPECT_EQ(defaults->integerForKey("n"), 5) << "a later registration keeps other keys";
  defaults->synchronize();

  // The registration goes away with the instance and none of it is in the file, so both keys are
  // nil after the restart.
  defaults.reset();
  auto restarted = UserDefaults::initWithSuiteName("suite");
  EXPECT_TRUE(restarted->objectForKey("UserAgent").isNil());
  EXPECT_TRUE(restarted->objectForKey("n").isNil());
}

TEST_F(UserDefaultsTest, CorruptFileIsReportedAndSetAsideNotOverwritten) {
  std::filesystem::create_directories(preferences());
  const std::string garbage = "this is not a property list \x01\x02";
  FileManager::writeString(garbage, fileOf("suite"));

  // Capturing starts before the domain is opened, because the file is read and the damage logged
  // during initWithSuiteName.
  os::testing::LogCapture log;
  auto defaults = UserDefaults::initWithSuiteName("suite");
  ASSERT_TRUE(defaults);
  EXPECT_TRUE(log.contains("could not be read")) << "the corruption is reported";
  EXPECT_TRUE(defaults->objectForKey("anything").isNil());

  // With the damaged file moved away, this write creates a new file at the old path.
  defaults->setObject(Value("fresh"), "k");
  // The damaged file is kept, untouched, beside the new one.
  auto aside = FileManager::stringWithContentsOfFile(fileOf("suite") + ".corrupt-1");
  ASSERT_TRUE(aside);
  EXPECT_EQ(*aside, garbage);
  // Without this reset the next instance would share the live store, and the check would say
  // nothing about the new file.
  defaults.reset();
  EXPECT_EQ(UserDefaults::initWithSuiteName("suite")->stringForKey("k").str(), "fresh");
}

// Covers two rules at once. An array is a valid property list but no dictionary, so the file
// counts as damaged; and ".corrupt-1" is taken, so it must land in ".corrupt-2" with its bytes
// unchanged while the older file stays as it was.
TEST_F(UserDefaultsTest, SecondCorruptionGetsTheNextFreeName) {
  std::filesystem::create_directories(preferences());
  FileManager::writeString("first", fileOf("suite") + ".corrupt-1");
  os::Data notADictionary = *PropertyListSerialization::dataWithPropertyList(
      Value::array({Value(1)}), PropertyListFormat::Binary);
  FileManager::writeData(notADictionary, fileOf("suite"));
  os::testing::LogCapture log;
  auto defaults = UserDefaults::initWithSuiteName("suite");
  EXPECT_EQ(*FileManager::stringWithContentsOfFile(fileOf("suite") + ".corrupt-1"), "first");
  EXPECT_EQ(*FileManager::dataWithContentsOfFile(fileOf("suite") + ".corrupt-2"), notADictionary);
}

// UserDefaults itself writes the binary form, so the XML file has to be made by hand.
TEST_F(UserDefaultsTest, XMLFilesAreReadToo) {
  std::filesystem::create_directories(preferences());
  FileManager::writeData(*PropertyListSerialization::dataWithPropertyList(
                             Value::dict({{"zid_type", Value("pay")}}), PropertyListFormat::XML),
                         fileOf("suite"));
  EXPECT_EQ(UserDefaults::initWithSuiteName("suite")->stringForKey("zid_type").str(), "pay");
}

// Runs each key through the four converting getters. "42.5abc" shows that a numeric prefix counts:
// 42 as an integer, 42.5 as a double and true as a Boolean. "YES" has no leading number and gives
// 0, yet it is true as a Boolean; a stored true reads as the text "1".
TEST_F(UserDefaultsTest, TypedGettersConvertLikeThePlatform) {
  auto d = UserDefaults::initWithSuiteName("suite");
  d->setObject(Value("42.5abc"), "numericString");
  d->setObject(Value("YES"), "yes");
  d->setObject(Value(7), "seven");
  d->setObject(Value(true), "true");
  d->setObject(Value::array({Value("a")}), "array");
  d->setObject(Value::dict({{"k", Value("v")}}), "dict");

  struct Case {
    const char* key;
    const char* string;  // nullptr: nil
    std::int64_t integer;
    double real;
    bool boolean;
  };
  const Case cases[] = {
      {"numericString", "42.5abc", 42, 42.5, true},
      {"yes", "YES", 0, 0, true},
      {"seven", "7", 7, 7, true},
      {"true", "1", 1, 1, true},
      {"array", nullptr, 0, 0, false},
      {"missing", nullptr, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Puts the key into failure messages, since the rows share the same checks.
    SCOPED_TRACE(c.key);
    Value s = d->stringForKey(c.key);
    if (c.string) {
      EXPECT_EQ(s.str(), c.string);
    } else {
      EXPECT_TRUE(s.isNil());
    }
    EXPECT_EQ(d->integerForKey(c.key), c.integer);
    EXPECT_DOUBLE_EQ(d->doubleForKey(c.key), c.real);
    EXPECT_EQ(d->boolForKey(c.key), c.boolean);
  }
  // These getters do not convert: a value of another kind reads as nil.
  EXPECT_TRUE(d->arrayForKey("dict").isNil());
  EXPECT_TRUE(d->dictionaryForKey("array").isNil());
  EXPECT_TRUE(d->dataForKey("seven").isNil());
  EXPECT_TRUE(d->dateForKey("seven").isNil());
  EXPECT_EQ(d->arrayForKey("array")[0].str(), "a");
}

// Value() is nil and removes the key, while Value::null() is a value of its own that a property
// list cannot hold, so it is refused.
TEST_F(UserDefaultsTest, NilRemovesAndNonPropertyListValuesAreRefused) {
  auto d = UserDefaults::initWithSuiteName("suite");
  d->setObject(Value("x"), "k");
  d->setObject(Value(), "k");
  EXPECT_TRUE(d->objectForKey("k").isNil());

  os::testing::LogCapture log;
  d->setObject(Value("kept"), "k");
  EXPECT_FALSE(d->setObject(Value::null(), "k"));
  // The null sits one level down, so the check has to look inside containers. The refusal must
  // also leave the earlier "kept" in place.
  EXPECT_FALSE(d->setObject(Value::dict({{"inner", Value::null()}}), "k"));
  EXPECT_EQ(d->stringForKey("k").str(), "kept");
  EXPECT_TRUE(log.contains("refusing"));
}

// The caller's array grows to two entries after the call, yet the stored one still has one:
// setObject keeps a copy. What comes back is immutable, so a reader cannot change the store
// through it.
TEST_F(UserDefaultsTest, StoredContainersAreSnapshots) {
  auto d = UserDefaults::initWithSuiteName("suite");
  os::MutableArray accounts;
  accounts.add(Value("a"));
  d->setObject(accounts.value(), "MV_accounts");
  accounts.add(Value("b"));
  EXPECT_EQ(d->arrayForKey("MV_accounts").count(), 1u);
  EXPECT_FALSE(d->arrayForKey("MV_accounts").isMutableContainer());
}

TEST_F(UserDefaultsTest, StandardDefaultsUseTheBundleIdentifierAndFollowTheContainer) {
  env_.write("Bundle/Info.plist", *PropertyListSerialization::dataWithPropertyList(
                                      Value::dict({{"CFBundleIdentifier", Value("com.x.app")}}),
                                      PropertyListFormat::XML));
  auto standard = UserDefaults::standardUserDefaults();
  EXPECT_EQ(standard->domainName(), "com.x.app");
  EXPECT_EQ(standard, UserDefaults::standardUserDefaults()) << "one shared instance";
  standard->setObject(Value("1"), "nowDate");
  EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(fileOf("com.x.app")));

  // Both bundles carry the same identifier, so only the container, and with it the file path,
  // differs. Declared after env_, this object is destroyed first and puts the settings of env_
  // back before env_ restores the original ones.
  testsupport::ScopedEnvironment other;  // another container
  other.write("Bundle/Info.plist", *PropertyListSerialization::dataWithPropertyList(
                                       Value::dict({{"CFBundleIdentifier", Value("com.x.app")}}),
                                       PropertyListFormat::XML));
  EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("nowDate").isNil());
}

// Nothing is stored under the key, so the answer comes from the Environment. The fixture puts the
// earlier languages back.
TEST_F(UserDefaultsTest, AppleLanguagesComesFromThePreferredLanguages) {
  Environment::setPreferredLanguages({"zh-Hans-CN", "en"});
  Value languages = UserDefaults::initWithSuiteName("suite")->arrayForKey("AppleLanguages");
  ASSERT_EQ(languages.count(), 2u);
  EXPECT_EQ(languages[0].str(), "zh-Hans-CN");
}

TEST_F(UserDefaultsTest, BadSuiteNamesAreRefused) {
  for (const char* name : {"", ".", "..", "a/b", "../escape"}) {
    EXPECT_FALSE(UserDefaults::initWithSuiteName(name)) << name;
  }
}

// Even-numbered threads write through second and odd ones through first, 4 * 25 = 100 keys in all,
// and each write saves the whole dictionary. If the two instances had separate stores, a save by
// one would drop keys that the other had added.
TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  auto first = UserDefaults::initWithSuiteName("suite");
  auto second = UserDefaults::initWithSuiteName("suite");  // same file, same process
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        (t % 2 ? first : second)->setInteger(i, "t" + std::to_string(t) + "-" + std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  // Both references have to go, or the new instance would read the shared memory instead of the
  // file.
  first.reset();
  second.reset();
  auto restarted = UserDefaults::initWithSuiteName("suite");
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 25; ++i) {
      EXPECT_EQ(restarted->integerForKey("t" + std::to_string(t) + "-" + std::to_string(i)), i);
    }
  }
}

}  // namespace
}  // namespace os::foundation
