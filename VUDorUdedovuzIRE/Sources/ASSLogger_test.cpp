// The error log: line format, the size cap, the choice of the day to send,
// Wi-Fi only, the exact delivery reply, and the payload the gateway decodes.
#include "VUDorUdedovuzIRE/Sources/ASSLogger.h"

#include <gtest/gtest.h>

#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSDemoHelper.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/net/NetworkReachability.h"
#include "tests/servers/SecurityRPCGateway.h"

namespace {

using os::Value;
using Gateway = SecurityRPCGateway;
constexpr double kDay = 86400;

class SecurityLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gateway_.start());
    ASSCommon::setGatewayURLs(
        {gateway_.gatewayURL(), gateway_.gatewayURL(), gateway_.gatewayURL()});
    ASSLogger::resetForTesting();
    os::foundation::FileManager::defaultManager().removeItemAtPath(folder());
    os::net::NetworkReachability::setSimulatedFlags(os::net::kReachabilityReachable);
  }
  void TearDown() override {
    ASSLogger::resetForTesting();
    os::net::NetworkReachability::setSimulatedFlags(std::nullopt);
    ASSCommon::resetForTesting();
    gateway_.stop();
  }
  static std::string folder() {
    return VadUzuRLocalStorage::getFirstLevelFolderPath(1) + "/errorlog";
  }
  static std::string fileFor(double daysAgo) {
    return ASSLogger::getCurrentFileName(os::dispatch::now() - daysAgo * kDay);
  }
  static void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(
        VadUzuRLocalStorage::saveDataToFile(name, os::dataFromString(text), 1, ASSLogger::kFolder));
  }
  static bool exists(const std::string& name) {
    return VadUzuRLocalStorage::isFileExist(name, 1, ASSLogger::kFolder);
  }
  void uploadAndWait() {
    ASSLogger::sharedInstance().uploadLog();
    ASSLogger::sharedInstance().waitUntilIdle();
  }
  std::vector<Gateway::Request> uploads() {
    return gateway_.requestsFor(Gateway::kErrorLogCollect);
  }

  Gateway gateway_;
};

TEST_F(SecurityLoggerTest, LineFormatAndCutFields) {
  ASSLogger& logger = ASSLogger::sharedInstance();
  const std::string noInfo = os::stringFromData(logger.generateMessage("m,1;"));
  EXPECT_NE(noInfo.find(",m,1;,(null),"), std::string::npos) << noInfo;
  EXPECT_EQ(noInfo.back(), ';');
  logger.initializeWithArgs(Value::dict({{"tid", "0123456789abcdefghijKLMN"}, {"zurav", 5}}));
  EXPECT_EQ(logger.loggerInfo(), "0123456789abcdefghij,");
  EXPECT_EQ(ASSLogger::limitedLengthString("12345678901234567890"), "12345678901234567890");
  // 2026-01-01 00:00 UTC is 2025-12-31 16:00 in the default zone: day without a leading zero
  // is not visible here; the stamp has 13 or 14 digits.
  const std::string stamp = noInfo.substr(0, noInfo.find(','));
  EXPECT_TRUE(stamp.size() == 13 || stamp.size() == 14) << stamp;
}

TEST_F(SecurityLoggerTest, CapReplacesTheDaysFile) {
  const std::string today = fileFor(0);
  ASSLogger& logger = ASSLogger::sharedInstance();
  const std::size_t lineSize = logger.generateMessage("x").size();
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
    os::foundation::FileManager::defaultManager().removeItemAtPath(folder());
    gateway_.clearRequests();
    for (double d : c.daysAgo) write(fileFor(d), "day " + std::to_string(static_cast<int>(d)));
    uploadAndWait();
    auto sent = uploads();
    if (c.sentDay < 0) {
      EXPECT_TRUE(sent.empty()) << c.what;
    } else {
      ASSERT_EQ(sent.size(), 1u) << c.what;
      EXPECT_EQ(sent[0].errorLog["error"].str(), "day " + std::to_string(c.sentDay)) << c.what;
      EXPECT_EQ(sent[0].errorLog["type"].str(), "") << c.what;
      EXPECT_FALSE(sent[0].compressed) << c.what;
    }
    for (double d : c.daysAgo) {
      const bool keep = std::find(c.kept.begin(), c.kept.end(), d) != c.kept.end();
      EXPECT_EQ(exists(fileFor(d)), keep) << c.what << " day " << d;
    }
  }
}

TEST_F(SecurityLoggerTest, OnlyTheExactReplyDeletes) {
  const std::string yesterday = fileFor(1);
  write(yesterday, "line;");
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
  uploadAndWait();
  EXPECT_TRUE(uploads().empty());
  EXPECT_TRUE(exists(fileFor(1)));
}

TEST_F(SecurityLoggerTest, InvalidUtf8IsSentWithReplacementCharacters) {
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
  os::testing::useManualClock(os::dispatch::now() + kDay);
  ASSLogger::resetForTesting();
  uploadAndWait();
  ASSERT_EQ(uploads().size(), 1u);
  EXPECT_EQ(uploads()[0].errorLog["error"].str(), text);
  EXPECT_FALSE(exists(today));
  uploadAndWait();
  EXPECT_EQ(uploads().size(), 1u);
}

}  // namespace
