// The error log: line format, the size cap, the choice of the day to send,
// Wi-Fi only, the exact delivery reply, and the payload the gateway decodes.
#include "VUDorUdedovuzIRE/Sources/ASSLogger.h"

#include <gtest/gtest.h>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSDemoHelper.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"
#include "os/base/TimeZone.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/net/NetworkReachability.h"
#include "os/security/TrustedRoots.h"
#include "tests/servers/SecurityRPCGateway.h"

namespace {

using os::Value;
using Gateway = SecurityRPCGateway;
constexpr double kDay = 86400;

// Gives each test a running local gateway, an empty log folder, a fresh logger and a simulated
// network that counts as Wi-Fi. TearDown undoes the process-wide settings so they do not reach
// other tests.
class SecurityLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gateway_.start());
    // The online gateway is HTTPS: its authority trusted as a profile would be.
    ASSERT_TRUE(os::security::TrustedRoots::add(gateway_.authorityCertificateDER()));
    ASSCommon::setGatewayURLs(
        {gateway_.gatewayURL(), gateway_.gatewayURL(), gateway_.gatewayURL()});
    // The old logger is drained before the folder is removed; a write still queued could otherwise
    // put a file back after the removal.
    ASSLogger::resetForTesting();
    os::foundation::FileManager::defaultManager().removeItemAtPath(folder());
    // Reachable without the WWAN flag is what lets uploadLog() go ahead;
    // MobileNetworkOnlyUploadsNothing adds that flag to stop it.
    os::net::NetworkReachability::setSimulatedFlags(os::net::kReachabilityReachable);
  }
  void TearDown() override {
    // Queued uploads finish first, while the simulated network, gateway URLs and trusted authority
    // are still in place and the gateway still runs.
    ASSLogger::resetForTesting();
    os::net::NetworkReachability::setSimulatedFlags(std::nullopt);
    ASSCommon::resetForTesting();
    os::security::TrustedRoots::remove(gateway_.authorityCertificateDER());
    gateway_.stop();
  }
  static std::string folder() {
    return VadUzuRLocalStorage::getFirstLevelFolderPath(1) + "/errorlog";
  }
  // Steps back in whole days of 86400 s from the current, possibly manual, clock: fileFor(0) is
  // today's name and fileFor(1) yesterday's. Store the name before moving the clock, since the
  // same argument then means another day.
  static std::string fileFor(double daysAgo) {
    return ASSLogger::getCurrentFileName(os::dispatch::now() - daysAgo * kDay);
  }
  // Writes the file directly, past the logger's queue, so call it while the queue is idle. A
  // failed ASSERT_TRUE records the failure but returns from this helper alone, not from the test.
  static void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(
        VadUzuRLocalStorage::saveDataToFile(name, os::dataFromString(text), 1, ASSLogger::kFolder));
  }
  static bool exists(const std::string& name) {
    return VadUzuRLocalStorage::isFileExist(name, 1, ASSLogger::kFolder);
  }
  // Once this returns, the upload has been answered or given up and its deletions are done, so
  // files and requests can be checked at once. If uploadLog() queued nothing, the wait has nothing
  // to wait for.
  void uploadAndWait() {
    ASSLogger::sharedInstance().uploadLog();
    ASSLogger::sharedInstance().waitUntilIdle();
  }
  std::vector<Gateway::Request> uploads() {
    return gateway_.requestsFor(Gateway::kErrorLogCollect);
  }

  Gateway gateway_{Gateway::tlsOptions()};
};

TEST_F(SecurityLoggerTest, LineFormatAndCutFields) {
  ASSLogger& logger = ASSLogger::sharedInstance();
  // SetUp left a logger without initializeWithArgs(), so the third field is "(null)". The message
  // holds a comma and a semicolon to show that separators go into the line unescaped.
  const std::string noInfo = os::stringFromData(logger.generateMessage("m,1;"));
  EXPECT_NE(noInfo.find(",m,1;,(null),"), std::string::npos) << noInfo;
  EXPECT_EQ(noInfo.back(), ';');
  // The 24-character "tid" is cut to its first 20. The number 5 is not a string, so "zurav" falls
  // back to empty text and the result ends in the comma.
  logger.initializeWithArgs(Value::dict({{"tid", "0123456789abcdefghijKLMN"}, {"zurav", 5}}));
  EXPECT_EQ(logger.loggerInfo(), "0123456789abcdefghij,");
  // Exactly 20 characters is the longest text that comes back uncut.
  EXPECT_EQ(ASSLogger::limitedLengthString("12345678901234567890"), "12345678901234567890");
}

// The line's stamp writes the day of the month without a leading zero (13 or
// 14 digits); the file name keeps it (yyyyMMdd). Local time of the device.
TEST_F(SecurityLoggerTest, StampAndFileNameInLocalTime) {
  struct Case {
    double utc;  // seconds since 1970
    const char* zone;
    const char* stamp;
    const char* file;
  } cases[] = {
      {1772694489, "UTC", "2026035070809", "ASSErrorLog20260305.log"},  // 2026-03-05 07:08:09
      {1773558489, "UTC", "20260315070809", "ASSErrorLog20260315.log"},
      // 2026-03-09 23:30:00 UTC is the 10th in Shanghai.
      {1773099000, "Asia/Shanghai", "20260310073000", "ASSErrorLog20260310.log"},
      {1773099000, "UTC", "2026039233000", "ASSErrorLog20260309.log"},
  };
  for (const auto& c : cases) {
    os::TimeZone::setSystemTimeZone(os::TimeZone::timeZoneWithName(c.zone));
    // generateMessage() reads the clock and zone itself, so both are set before it runs;
    // getCurrentFileName() takes the time as an argument. For the first case the stamp is 2026,
    // 03, 5, 07, 08, 09, which joins to 2026035070809.
    os::testing::useManualClock(c.utc);
    const std::string line = os::stringFromData(ASSLogger::sharedInstance().generateMessage("m"));
    EXPECT_EQ(line.substr(0, line.find(',')), c.stamp) << c.zone << " " << c.utc;
    EXPECT_EQ(ASSLogger::getCurrentFileName(c.utc), c.file) << c.zone << " " << c.utc;
  }
  os::TimeZone::setSystemTimeZone(nullptr);
}

TEST_F(SecurityLoggerTest, CapReplacesTheDaysFile) {
  const std::string today = fileFor(0);
  ASSLogger& logger = ASSLogger::sharedInstance();
  // The line is measured rather than assumed, because its length depends on the bundle id and on a
  // one- or two-digit day.
  const std::size_t lineSize = logger.generateMessage("x").size();
  // If the line were 60 bytes, the file would start at 51140, reach 51200 with the first append
  // and drop to 60 with the second. The direct calls are allowed here because nothing is queued.
  write(today, std::string(ASSLogger::kMaxFileSize - lineSize, 'a'));
  logger.addLogWithMessage("x", today);  // fits exactly
  EXPECT_EQ(VadUzuRLocalStorage::getFileSize(today, 1, ASSLogger::kFolder),
            ASSLogger::kMaxFileSize);
  logger.addLogWithMessage("x", today);  // one line too many: the line alone
  EXPECT_EQ(VadUzuRLocalStorage::getFileSize(today, 1, ASSLogger::kFolder), lineSize);
}

TEST_F(SecurityLoggerTest, WhichDaysAreSentAndDeleted) {
  struct Case {
    const char* what;
    std::vector<double> daysAgo;
    int sentDay;  // -1: nothing sent
    std::vector<double> kept;
  } cases[] = {
      {"only today", {0}, -1, {0}},
      {"three past days", {1, 2, 3}, 1, {}},
      {"two past days and today", {0, 1, 2}, 1, {0}},
  };
  for (const auto& c : cases) {
    // The cases share one fixture, so files and recorded requests of the previous case are cleared
    // first.
    os::foundation::FileManager::defaultManager().removeItemAtPath(folder());
    gateway_.clearRequests();
    // The text names its day, so the body that reaches the gateway tells which file was chosen.
    for (double d : c.daysAgo) write(fileFor(d), "day " + std::to_string(static_cast<int>(d)));
    uploadAndWait();
    auto sent = uploads();
    if (c.sentDay < 0) {
      EXPECT_TRUE(sent.empty()) << c.what;
    } else {
      ASSERT_EQ(sent.size(), 1u) << c.what;
      EXPECT_EQ(sent[0].errorLog["error"].str(), "day " + std::to_string(c.sentDay)) << c.what;
      EXPECT_EQ(sent[0].errorLog["type"].str(), "") << c.what;
      // The RPC layer must not compress this call: the logger has already gzipped the payload, and
      // ASSLogUpdater turns request compression off.
      EXPECT_FALSE(sent[0].compressed) << c.what;
    }
    for (double d : c.daysAgo) {
      // A past day is gone either because it was sent and acknowledged or because it was older
      // than the one sent; today's file must stay in both cases that have one.
      const bool keep = std::find(c.kept.begin(), c.kept.end(), d) != c.kept.end();
      EXPECT_EQ(exists(fileFor(d)), keep) << c.what << " day " << d;
    }
  }
}

// Only day files take part in an upload. The temporary file of an
// interrupted write beside today's log sorts after it; it and other names
// that merely begin with the prefix are neither sent nor deleted.
TEST_F(SecurityLoggerTest, OnlyDayFilesAreSentOrDeleted) {
  const std::string today = fileFor(0);
  const std::string yesterday = fileFor(1);
  write(today, "today;");
  write(yesterday, "yesterday;");
  // Different checks of isDayFileName() reject these: seven or nine digits fail on length,
  // "ABCDEFGH" has the right length but no digits, and ".txt" has the right length but the wrong
  // suffix.
  const std::vector<std::string> strays = {today + ".tmp-4242-1",        "ASSErrorLog.log",
                                           "ASSErrorLog2026010.log",     "ASSErrorLog202601011.log",
                                           "ASSErrorLogABCDEFGH.log",    "ASSErrorLog20250101.txt",
                                           "ASSErrorLog20250101.log.bak"};
  for (const auto& name : strays) write(name, "partial");
  // With the strays filtered out, two names remain: yesterday's is sent and there is no older day
  // to delete. Had the ".tmp" name counted, it would have sorted last and made today's file a
  // candidate.
  uploadAndWait();
  auto sent = uploads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].errorLog["error"].str(), "yesterday;");
  EXPECT_FALSE(exists(yesterday));
  EXPECT_TRUE(exists(today));
  for (const auto& name : strays) EXPECT_TRUE(exists(name)) << name;

  // Checks the name rule alone, without files. Eight zeros pass because digits are not read as a
  // date, while ".LOG" fails because the suffix match is case-sensitive.
  const struct {
    const char* name;
    bool day;
  } names[] = {{"ASSErrorLog20260101.log", true},   {"ASSErrorLog00000000.log", true},
               {"ASSErrorLog2026010.log", false},   {"ASSErrorLog20260101.log.tmp", false},
               {"ASSErrorLog2026010a.log", false},  {"ASSErrorLog20260101.LOG", false},
               {"xASSErrorLog20260101.log", false}, {"", false}};
  for (const auto& n : names) EXPECT_EQ(ASSLogger::isDayFileName(n.name), n.day) << n.name;
}

TEST_F(SecurityLoggerTest, OnlyTheExactReplyDeletes) {
  const std::string yesterday = fileFor(1);
  write(yesterday, "line;");
  // The same JSON with a space after the colon is not the same text, so it does not count as
  // delivered. The reply is used once; the second upload gets the gateway's normal answer, which
  // deletes the file, making two requests in all.
  gateway_.replyOnce(Gateway::kErrorLogCollect, Gateway::Reply::result("{\"success\": true}"));
  uploadAndWait();
  EXPECT_TRUE(exists(yesterday));
  uploadAndWait();
  EXPECT_FALSE(exists(yesterday));
  EXPECT_EQ(uploads().size(), 2u);
}

TEST_F(SecurityLoggerTest, MobileNetworkOnlyUploadsNothing) {
  write(fileFor(1), "line;");
  os::net::NetworkReachability::setSimulatedFlags(os::net::kReachabilityReachable |
                                                  os::net::kReachabilityIsWWAN);
  // The status is not the one uploadLog() requires, so the file is neither sent nor deleted and
  // remains for a later upload.
  uploadAndWait();
  EXPECT_TRUE(uploads().empty());
  EXPECT_TRUE(exists(fileFor(1)));
}

TEST_F(SecurityLoggerTest, InvalidUtf8IsSentWithReplacementCharacters) {
  // 0xFF cannot start a UTF-8 sequence, so decodeLossy() replaces that one byte and keeps the text
  // around it.
  write(fileFor(1), std::string("ok\xff;", 4));
  uploadAndWait();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].errorLog["error"].str(), "ok\xEF\xBF\xBD;");
}

// File work runs one job at a time: a line added to the day being sent,
// while its upload waits on a slow gateway, is written after the upload has
// sent and deleted the file, so it is neither sent nor lost.
TEST_F(SecurityLoggerTest, AppendsWaitForTheUploadInFlight) {
  const std::string yesterday = fileFor(1);
  write(yesterday, "first;");
  Gateway::Reply slow = Gateway::Reply::result("{\"success\":true}");
  slow.delay = 0.3;  // server side, real time: the upload is still in flight
  gateway_.replyOnce(Gateway::kErrorLogCollect, slow);
  ASSLogger& logger = ASSLogger::sharedInstance();
  logger.uploadLog();
  // The two-argument overload is called inside a queued block because the one-argument one would
  // choose today's file. Queued second, it starts after the upload has deleted yesterday's file
  // and so creates that file anew.
  logger.queue()->addOperationWithBlock(
      [&logger, yesterday] { logger.addLogWithMessage("second", yesterday); });
  logger.waitUntilIdle();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].errorLog["error"].str(), "first;");
  auto left = VadUzuRLocalStorage::loadDataFromFile(yesterday, 1, ASSLogger::kFolder);
  ASSERT_TRUE(left.has_value());
  const std::string text = os::stringFromData(*left);
  EXPECT_EQ(text.find("first;"), std::string::npos) << text;
  EXPECT_NE(text.find(",second,"), std::string::npos) << text;
}

TEST_F(SecurityLoggerTest, LoggedLineIsUploadedNextDay) {
  ASSDemoHelper::presentErrorOnDemo("boom");
  ASSLogger::sharedInstance().waitUntilIdle();
  const std::string today = fileFor(0);
  ASSERT_TRUE(exists(today));
  auto text =
      os::stringFromData(*VadUzuRLocalStorage::loadDataFromFile(today, 1, ASSLogger::kFolder));
  // One day later the stored name is yesterday's and the new day has no file yet, so the logged
  // file is the newest and is sent whole. The reset stands for a new launch and shows that the log
  // survives on disk.
  os::testing::useManualClock(os::dispatch::now() + kDay);
  ASSLogger::resetForTesting();
  uploadAndWait();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].errorLog["error"].str(), text);
  EXPECT_FALSE(exists(today));
  // The delivered file is gone, so a second upload finds no day file and sends nothing: the count
  // stays at 1.
  uploadAndWait();
  EXPECT_EQ(uploads().size(), 1u);
}

}  // namespace
