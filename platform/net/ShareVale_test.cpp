// The settings and session store over a temporary bundle, container and
// device folder; a relaunch is a fresh store over freshly read defaults.
#include "platform/net/ShareVale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "os/device/Device.h"
#include "os/foundation/TestSupport.h"
#include "os/foundation/UserDefaults.h"

namespace {

using os::foundation::testsupport::ScopedEnvironment;

// The four values all differ, so a getter that reads the wrong key fails its comparison.
const char* kMVPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>MERIVO_APPID</key><string>1001</string>
<key>MERIVO_GAMEID</key><string>10086</string>
<key>MERIVO_APPKEY</key><string>key1</string>
<key>MERIVO_AGENT</key><string>100</string>
</dict></plist>)";

// Drops the shared store on both sides of each test, so neither kept configuration nor memory-only
// values pass from one test to the next.
class ShareValeTest : public ::testing::Test {
 protected:
  void SetUp() override { ShareVale::distroyInstance(); }
  void TearDown() override { ShareVale::distroyInstance(); }
  // Stands in for a process restart. Dropping the store clears its fields, and resetting the
  // defaults object makes the next use read the file; without the second step a value could come
  // from memory and prove nothing about what was saved.
  void relaunch() {
    ShareVale::distroyInstance();
    os::foundation::UserDefaults::resetStandardUserDefaults();
  }
  // Reads the raw bytes past the defaults API, so a test can check what is on disk. A file that
  // cannot be opened gives an empty string.
  std::string defaultsFile() const {
    auto path = os::foundation::UserDefaults::standardUserDefaults()->filePath();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ScopedEnvironment environment_;
};

TEST_F(ShareValeTest, ConfigurationComesFromMVPlistAndTheChannelFolder) {
  struct Case {
    const char* name;
    bool plist;
    std::vector<std::string> channelEntries;  // empty: no folder; {""}: empty folder
    os::Value chanelid;
  };
  // In the byte-order case "B9" comes first because 'B' is 0x42 and 'a' is 0x61; an order that
  // ignores case would pick "a5".
  const Case cases[] = {
      {"entry with space and line feed", true, {"10 2\n"}, os::Value("102")},
      {"first in byte order", true, {"b7", "a5", "B9"}, os::Value("B9")},
      {"tabs and carriage returns stay", true, {"1\t2\r"}, os::Value("1\t2\r")},
      {"empty folder", true, {""}, os::Value("100")},
      {"no folder", true, {}, os::Value("100")},
      {"no folder, no plist", false, {}, os::Value()},
      {"folder, no plist", false, {"77"}, os::Value("77")},
  };
  for (const Case& c : cases) {
    // Each case gets its own environment, so the files of one cannot serve the next.
    ScopedEnvironment env;
    if (c.plist) env.write("Bundle/MV.plist", kMVPlist);
    if (!c.channelEntries.empty()) {
      std::filesystem::create_directories(env.bundle() + "/MVAppInfo/Channel");
      for (const auto& entry : c.channelEntries) {
        // The entry "" is skipped, which leaves the folder created but empty.
        if (!entry.empty()) env.write("Bundle/MVAppInfo/Channel/" + entry, "");
      }
    }
    // The store is made only after the files are in place, because its getters keep the first
    // value they find.
    ShareVale::distroyInstance();
    auto& store = ShareVale::sharedInstance();
    EXPECT_EQ(store.chanelid(), c.chanelid) << c.name;
    EXPECT_EQ(store.appID(), c.plist ? os::Value("1001") : os::Value()) << c.name;
    EXPECT_EQ(store.gameID(), c.plist ? os::Value("10086") : os::Value()) << c.name;
    EXPECT_EQ(store.appKey(), c.plist ? os::Value("key1") : os::Value()) << c.name;
    if (!c.plist) {
      // A missing value is looked up again: a plist that appears is read.
      env.write("Bundle/MV.plist", kMVPlist);
      EXPECT_EQ(store.appID(), os::Value("1001")) << c.name;
      // With the folder entry "77" the channel is already kept, so only the case that answered nil
      // picks up "100" from the new plist.
      if (c.chanelid.isNil()) {
        EXPECT_EQ(store.chanelid(), os::Value("100")) << c.name;
      }
    } else {
      // Read once and kept for the process.
      std::filesystem::remove(env.bundle() + "/MV.plist");
      EXPECT_EQ(store.appID(), os::Value("1001")) << c.name;
    }
    // Drops the store before env goes out of scope, so kept values do not outlive the bundle they
    // came from.
    ShareVale::distroyInstance();
  }
}

TEST_F(ShareValeTest, DeviceFactsAndMemoryValues) {
  auto& store = ShareVale::sharedInstance();
  // The first call fills the field and the later ones answer from it; both paths must agree.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store.phoneType(), os::Value("3"));
  EXPECT_EQ(store.version(), os::Value(os::device::Device::currentDevice()->systemVersion()));
  store.isHideSuspend = true;
  store.iosWapBoxUrl = os::Value("http://box.example.test/");
  store.setUserName(os::Value("p1"));
  relaunch();
  // relaunch destroyed the object behind store, so a new reference is needed. Of the three values
  // set above, only the user name went to the defaults.
  auto& fresh = ShareVale::sharedInstance();
  EXPECT_FALSE(fresh.isHideSuspend);
  EXPECT_TRUE(fresh.iosWapBoxUrl.isNil());
  EXPECT_EQ(fresh.userName(), os::Value("p1"));
}

TEST_F(ShareValeTest, SessionValuesSurviveARelaunch) {
  {
    // The inner scope ends this reference before relaunch destroys its object.
    auto& store = ShareVale::sharedInstance();
    // Before any write, numbers read as 0, the flag as false and texts as nil.
    EXPECT_EQ(store.loginStyle(), 0u);
    EXPECT_FALSE(store.isNotAutoLogin());
    EXPECT_EQ(store.suHomeCount(), 0);
    EXPECT_TRUE(store.userName().isNil());
    EXPECT_TRUE(store.passWord().isNil());
    store.setLoginStyle(2);
    store.setUserName(os::Value("玩家1"));
    // The ampersand matters below: XML text writes it as "&amp;", which is the form searched for
    // in the defaults file.
    store.setPassWord(os::Value("pa ss&1"));
    store.setLoginToken(os::Value("tok-123"));
    store.setSid(os::Value("sid9"));
    store.setIsRz(os::Value("1"));
    store.setSubUserName(os::Value("sub1"));
    store.setNoticeId(os::Value("n5"));
    store.setIsNotAutoLogin(true);
    store.setPtbValue(os::Value("12.5"));
    // A negative count shows that the sign survives the round trip.
    store.setSuHomeCount(-3);
    store.setSuGiftCount(4);
    store.setSuCouponCount(5);
  }
  relaunch();
  auto& store = ShareVale::sharedInstance();
  EXPECT_EQ(store.loginStyle(), 2u);
  EXPECT_EQ(store.userName(), os::Value("玩家1"));
  EXPECT_EQ(store.passWord(), os::Value("pa ss&1"));
  EXPECT_EQ(store.loginToken(), os::Value("tok-123"));
  EXPECT_EQ(store.sid(), os::Value("sid9"));
  EXPECT_EQ(store.isRz(), os::Value("1"));
  EXPECT_EQ(store.subUserName(), os::Value("sub1"));
  EXPECT_EQ(store.noticeId(), os::Value("n5"));
  EXPECT_TRUE(store.isNotAutoLogin());
  EXPECT_EQ(store.ptbValue(), os::Value("12.5"));
  EXPECT_EQ(store.suHomeCount(), -3);
  EXPECT_EQ(store.suGiftCount(), 4);
  EXPECT_EQ(store.suCouponCount(), 5);
  // The secrets never reach the defaults file.
  const std::string file = defaultsFile();
  // Finding a key that must be there shows the file was really read, which gives the absence
  // checks after it their meaning.
  EXPECT_NE(file.find("MV_username"), std::string::npos);
  EXPECT_EQ(file.find("MV_pwd"), std::string::npos);
  EXPECT_EQ(file.find("pa ss&amp;1"), std::string::npos);
  EXPECT_EQ(file.find("MV_loginToken"), std::string::npos);
  EXPECT_EQ(file.find("tok-123"), std::string::npos);

  // Empty texts stay empty; nil removes.
  store.setUserName(os::Value(""));
  store.setPassWord(os::Value(""));
  relaunch();
  EXPECT_EQ(ShareVale::sharedInstance().userName(), os::Value(""));
  EXPECT_EQ(ShareVale::sharedInstance().passWord(), os::Value(""));
  // Nil takes both removal paths: the user name's key leaves the defaults, and the secrets' items
  // are deleted without new ones being added.
  ShareVale::sharedInstance().setUserName(os::Value());
  ShareVale::sharedInstance().setPassWord(os::Value());
  ShareVale::sharedInstance().setLoginToken(os::Value());
  relaunch();
  EXPECT_TRUE(ShareVale::sharedInstance().userName().isNil());
  EXPECT_TRUE(ShareVale::sharedInstance().passWord().isNil());
  EXPECT_TRUE(ShareVale::sharedInstance().loginToken().isNil());
  EXPECT_EQ(defaultsFile().find("MV_username"), std::string::npos);
}

TEST_F(ShareValeTest, LegacySecretsInTheDefaultsMoveToTheKeychainOnce) {
  // Writes the keys straight into the defaults, because setPassWord and setLoginToken would put
  // the values in the keychain.
  auto legacy = os::foundation::UserDefaults::standardUserDefaults();
  legacy->setObject(os::Value("old-pass"), "MV_pwd");
  legacy->setObject(os::Value("old-token"), "MV_loginToken");
  legacy->synchronize();
  relaunch();
  // Confirms the old value is on disk before the first read; otherwise its absence later would
  // prove nothing.
  EXPECT_NE(defaultsFile().find("old-pass"), std::string::npos);
  // These reads trigger the move, so they must come before the checks that the file no longer
  // holds the values.
  EXPECT_EQ(ShareVale::sharedInstance().passWord(), os::Value("old-pass"));
  EXPECT_EQ(ShareVale::sharedInstance().loginToken(), os::Value("old-token"));
  EXPECT_EQ(defaultsFile().find("old-pass"), std::string::npos);
  EXPECT_EQ(defaultsFile().find("old-token"), std::string::npos);
  relaunch();
  // The defaults copy is gone by now, so this answer can only come from the keychain.
  EXPECT_EQ(ShareVale::sharedInstance().passWord(), os::Value("old-pass"));
  // A later write replaces the migrated value.
  ShareVale::sharedInstance().setPassWord(os::Value("new-pass"));
  relaunch();
  EXPECT_EQ(ShareVale::sharedInstance().passWord(), os::Value("new-pass"));
}

}  // namespace
