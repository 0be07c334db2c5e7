// The track record's text, its groups and entries, and the track files.
#include "paysdk/VZPTrackModel.h"

#include <gtest/gtest.h>

#include "ZURAVLib/ZURAVDevice.h"
#include "os/base/TimeZone.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "paysdk/APKKeychainBindings.h"
#include "paysdk/PaySDKTestSupport_test.h"
#include "paysdk/VZPErrorTrack.h"
#include "paysdk/VZPTrackUtil.h"

namespace {

using os::device::DeviceProfile;
using os::foundation::FileManager;

// 2024-05-01 02:20:30.456 UTC, 10:20:30.456 in Shanghai.
constexpr double kFixedTime = 1714530030.456;

// Each test starts from the same clock, time zone, device profile and stored ids, so whole record
// texts can be compared as literal strings. A test that needs another zone or device changes just
// that part in its own body.
class VZPTrackModelTest : public paysdk::testsupport::PaySDKTest {
 protected:
  // The comma in the model name is deliberate: it would split the device group, so the expected
  // record text shows it as "iPhone12，1". The same group takes "CN" from the locale and "wifi"
  // from the network set here, and "TID-7" leads the terminal group. The clock is manual, so times
  // stay at 10:20:30.456 until a test advances them.
  VZPTrackModelTest() {
    os::testing::useManualClock(kFixedTime);
    os::TimeZone::setSystemTimeZone(os::TimeZone::timeZoneWithName("Asia/Shanghai"));
    DeviceProfile profile;
    profile.model = "iPhone12,1";
    profile.systemVersion = "14.2";
    profile.localeIdentifier = "zh_CN";
    profile.wifi = os::device::WiFi{"Cafe", "a4:2b:b0:c1:d2:e3"};
    DeviceProfile::setCurrent(profile);
    defaults()->setObject(os::Value("clientkey123"), "clientKey");
    APKKeychainBindings::sharedKeychainBindings().setObject(std::string("TID-7"), "tid");
  }
  // The time zone is process-wide, so it is cleared again; otherwise the zone picked by one test
  // would shift the times expected by another.
  ~VZPTrackModelTest() override { os::TimeZone::setSystemTimeZone(nullptr); }

  // Builds an entry in the shared form addErrorTrack takes. The kind selects the leading tag: 1
  // gives "ex", 2 "ne", 3 "cs", 4 "wr".
  static std::shared_ptr<VZPErrorTrack> entry(std::int32_t kind, std::optional<std::string> code,
                                              std::optional<std::string> detail) {
    return std::make_shared<VZPErrorTrack>(kind, std::move(code), std::move(detail));
  }
};

// "^#^##" is not empty on entry but loses every character to the removals, so it needs the dash
// from the second emptiness check. A lone "-" passes through and cannot be told from a missing
// value afterwards.
TEST_F(VZPTrackModelTest, SafeStringTable) {
  struct Case {
    std::optional<std::string> in;
    std::string out;
  } cases[] = {
      {std::nullopt, "-"}, {"", "-"},
      {"^#^##", "-"},      {"a,b(c)[d]", "a，b（c）【d】"},
      {"x^y#z", "xyz"},    {"已支付", "已支付"},
      {"-", "-"},          {",", "，"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VZPTrackUtil::safeString(c.in), c.out) << c.in.value_or("(nil)");
  }
}

// An entry is tag, code, detail and a fourth field that stays "-" in these rows. Kinds 0 and 7
// have no tag and show "-", yet their code and detail are still written. A nil and an empty detail
// give the same text.
TEST_F(VZPTrackModelTest, ErrorEntryTexts) {
  struct Case {
    std::int32_t kind;
    std::optional<std::string> code, detail;
    std::string text;
  } cases[] = {
      {1, "deCryptGzip(decrypt err)", "", "ex,deCryptGzip（decrypt err）,-,-"},
      {2, "net(http err)", "", "ne,net（http err）,-,-"},
      {3, "Signal Lost 11", std::nullopt, "cs,Signal Lost 11,-,-"},
      {4, "calledH5pay", "", "wr,calledH5pay,-,-"},
      {0, "code", "a,b", "-,code,a，b,-"},
      {7, std::nullopt, std::nullopt, "-,-,-,-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VZPErrorTrack(c.kind, c.code, c.detail).description(), c.text) << c.kind;
  }
}

// The group has seven fixed positions, whatever the order of the pieces: trade_no is first,
// out_trade_no second, user_id third, partner fourth and biz_type sixth. Quotes round a value are
// dropped, and separators inside it are made full-width, as in "A,1" to "A，1".
TEST_F(VZPTrackModelTest, OrderGroupTable) {
  struct Case {
    std::optional<std::string> order;
    std::string group;
  } cases[] = {
      {R"(trade_no="123"&biz_type="trade")", "(123,-,-,-,-,trade,-)"},
      {std::nullopt, "(-,-,-,-,-,-,-)"},
      {"", "(-,-,-,-,-,-,-)"},
      {R"x(partner="2088"&out_trade_no="A,1"&user_id="u(1)")x", "(-,A，1,u（1）,2088,-,-,-)"},
      // Later pieces replace earlier ones; empty values and bare words do not.
      {R"(trade_no="1"&trade_no="2"&trade_no=""&trade_no&=x)", "(2,-,-,-,-,-,-)"},
      // Only part 1 of a piece counts: "a=b=c" gives "b".
      {"trade_no=b=c", "(b,-,-,-,-,-,-)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VZPTrackModel::fetchOrderInfo(c.order), c.group) << c.order.value_or("(nil)");
  }
}

// Only the idiom differs between the two profiles, so just the first field may change. The second
// call must see the new profile, which rules out keeping the group from the first one.
TEST_F(VZPTrackModelTest, SdkGroupByIdiom) {
  EXPECT_EQ(VZPTrackModel::fetchSdkInfo(), "(iphone,3,15.5.7,-,com.vedize.mcpay,5.0.0,-,-,-)");
  DeviceProfile pad = DeviceProfile::current();
  pad.userInterfaceIdiom = 1;
  DeviceProfile::setCurrent(pad);
  EXPECT_EQ(VZPTrackModel::fetchSdkInfo(), "(ipad,3,15.5.7,-,com.vedize.mcpay,5.0.0,-,-,-)");
}

// Pins the complete text. The start time is taken once by the constructor, while the closing time
// is read when description() runs: 30.456 s plus the 1.5 s advance gives 31:956. The null entry
// must add neither text nor a stray "^" to the chain.
TEST_F(VZPTrackModelTest, RecordTextUnderFixedClockZoneAndProfile) {
  VZPTrackModel track(std::optional<std::string>(R"(trade_no="123"&biz_type="trade")"));
  EXPECT_EQ(track.logTime, "2024-05-01 10:20:30:456");
  EXPECT_FALSE(track.shouldUpload());
  track.addErrorTrack(entry(1, "webloaderr(loadFail(-1004))", "https://h/x?a=1,b"));
  track.addErrorTrack(entry(2, "net(http err)", ""));
  track.addErrorTrack(nullptr);
  EXPECT_TRUE(track.shouldUpload());
  os::testing::advance(1.5);
  // The terminal group holds a device id that this fixture does not fix, so the expected text
  // reads it from the same source and cleans it by the same rule.
  const std::string zurav = VZPTrackUtil::safeString(ZURAVDevice::zurav());
  EXPECT_EQ(track.description(),
            "[(-,2024-05-01 10:20:30:456),(123,-,-,-,-,trade,-),(com.example.game,27,-,-,-),"
            "(iphone,3,15.5.7,-,com.vedize.mcpay,5.0.0,-,-,-),(TID-7," +
                zurav +
                ",-,-,-),(CN,ios,14.2,iPhone12，1,false,-,wifi,-,-,-),(-),(-),"
                "(ex,webloaderr（loadFail（-1004））,https://h/x?a=1，b,-^ne,net（http "
                "err）,-,-),(-),(2024-05-01 10:20:31:956)]");
  // description() is called again here and closes with the same time, because the manual clock
  // stands still between the calls.
  auto data = track.getTrackLogData();
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(data->begin(), data->end()), track.description());
}

// Nil and empty values must look alike in the text, and an empty chain must not count as something
// to upload. The archive does keep the two apart, as NilValuesSurviveTheFileForm checks.
TEST_F(VZPTrackModelTest, MissingValuesShowAsDashes) {
  VZPTrackModel empty;
  EXPECT_EQ(empty.description(),
            "[(-,-),(-),(-),(-),(-),(-),(-),(-),(-),(-),(2024-05-01 10:20:30:456)]");
  empty.logTime = "";
  empty.orderInfo = "";
  empty.errorTrack = "";
  EXPECT_FALSE(empty.shouldUpload());
  EXPECT_EQ(empty.description(),
            "[(-,-),(-),(-),(-),(-),(-),(-),(-),(-),(-),(2024-05-01 10:20:30:456)]");
}

// One instant in two zones: 02:20 UTC is 22:20 of the previous day in New York, four hours behind
// in May, so the date changes along with the hour. The zone is read at each call.
TEST_F(VZPTrackModelTest, TimesFollowTheDeviceTimeZone) {
  os::TimeZone::setSystemTimeZone(os::TimeZone::timeZoneWithName("America/New_York"));
  EXPECT_EQ(VZPTrackModel::date(), "2024-04-30 22:20:30:456");
  os::TimeZone::setSystemTimeZone(os::TimeZone::UTC());
  EXPECT_EQ(VZPTrackModel::date(), "2024-05-01 02:20:30:456");
}

// Writes a record, reads it back a minute later and compares the texts up to the closing time,
// which belongs to the moment of writing the text and not to the stored record.
TEST_F(VZPTrackModelTest, FileRoundTripApartFromClosingTime) {
  auto track = std::make_shared<VZPTrackModel>(std::optional<std::string>("trade_no=\"9\""));
  // The line break checks that values are read by their stated length, since the file form also
  // uses line ends as its own separators.
  track->addErrorTrack(entry(2, "net(http err(500))", "detail\nwith a line break"));
  const std::string before = track->description();

  auto name = VZPTrackUtil::writeTrackIntoFile(track);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "vzpsdklog_2024-05-01 10:20:30:456.log");
  auto folder = VZPTrackUtil::trackCachePath();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, FileManager::cachesDirectory() + "/VZP_DIR");
  EXPECT_EQ(FileManager::defaultManager().contentsOfDirectoryAtPath(*folder),
            std::vector<std::string>{*name});
  // The owner's only, whatever the process's umask lets through.
  const os::Value attributes =
      FileManager::defaultManager().attributesOfItemAtPath(*folder + "/" + *name);
  EXPECT_EQ(attributes[os::foundation::kFilePosixPermissions].unsignedValue(), 0600u);
  // Nothing stays behind in the preparation folder.
  EXPECT_TRUE(FileManager::defaultManager()
                  .contentsOfDirectoryAtPath(*VZPTrackUtil::tempCachePath())
                  .empty());

  os::testing::advance(60);
  auto read = VZPTrackUtil::readTrackFromFile(*name);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->logTime, track->logTime);
  EXPECT_EQ(read->errorTrack, track->errorTrack);
  const std::string after = read->description();
  // Times have a fixed width, so a different closing time cannot change the length.
  ASSERT_EQ(after.size(), before.size());
  // The last "),(" stands just before the closing time, so everything in front of it must match.
  const std::size_t close = before.rfind("),(");
  EXPECT_EQ(after.substr(0, close), before.substr(0, close));
  EXPECT_EQ(after.substr(close), "),(2024-05-01 10:21:30:456)]");

  // The same millisecond names the same file: the later write replaces it.
  track->addErrorTrack(entry(4, "calledH5pay", ""));
  // The name comes from logTime, not from the current clock, so it is unchanged although 60
  // seconds have passed.
  EXPECT_EQ(VZPTrackUtil::writeTrackIntoFile(track), name);
  EXPECT_EQ(VZPTrackUtil::readTrackFromFile(*name)->errorTrack, track->errorTrack);
  EXPECT_FALSE(VZPTrackUtil::writeTrackIntoFile(nullptr));
}

// In the file form nil is "-" and an empty value is length 0, so both come back as they were. The
// last check fixes the seam for the crash path: the prefix ends right before the chain's length,
// and an empty chain adds "0", a line end, no bytes and a line end.
TEST_F(VZPTrackModelTest, NilValuesSurviveTheFileForm) {
  VZPTrackModel track;
  track.logTime = "t";
  track.errorTrack = "";
  auto back = VZPTrackModel::unarchive(track.archive());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->logTime, "t");
  EXPECT_FALSE(back->orderInfo);
  EXPECT_EQ(back->errorTrack, "");
  EXPECT_EQ(track.archive(), track.archivePrefix() + "0\n\n");
}

// Each kind of damage must give nil and also remove the file, so that a broken record is not met
// again on the next listing. The cases vary one rule at a time: header, key order, length syntax,
// length range, line ends and exact total size.
TEST_F(VZPTrackModelTest, CorruptFileReadsAsNilAndIsGone) {
  auto folder = VZPTrackUtil::trackCachePath();
  ASSERT_TRUE(folder);
  VZPTrackModel good;
  good.logTime = "x";
  // Its chain is nil, so the archive ends in "-" and a line end; cutting one byte removes just
  // that line end, which is already enough to reject it.
  const std::string archive = good.archive();
  const std::string cases[] = {
      "",
      "not an archive",
      "VZPTRACK 1\n",
      archive.substr(0, archive.size() - 1),  // cut short
      archive + "trailing",
      "VZPTRACK 1\nlogTime 99\nx\n",  // length past the end
      "VZPTRACK 1\nlogTime -1\nx\n",  // signed length
      "VZPTRACK 1\nlogTime 01\nx\n",  // leading zero
      "VZPTRACK 1\norderInfo -\n",    // wrong key order
      "VZPTRACK 1\nlogTime 1\nxX",    // no line end after the value
      "VZPTRACK 2\n" + archive.substr(std::string("VZPTRACK 1\n").size()),
  };
  int i = 0;
  for (const auto& bytes : cases) {
    const std::string name = "vzpsdklog_corrupt" + std::to_string(i++) + ".log";
    ASSERT_TRUE(FileManager::writeString(bytes, *folder + "/" + name));
    EXPECT_FALSE(VZPTrackUtil::readTrackFromFile(name)) << i;
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(*folder + "/" + name)) << i;
  }
  // With no file there is nothing to parse or delete. An empty name is refused before a path is
  // built, as it would point at the track folder itself.
  EXPECT_FALSE(VZPTrackUtil::readTrackFromFile("vzpsdklog_missing.log"));
  EXPECT_FALSE(VZPTrackUtil::readTrackFromFile(""));
}

}  // namespace
