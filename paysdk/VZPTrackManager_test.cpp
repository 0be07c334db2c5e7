// Transaction tracking against the log gateway stand-in, through the real
// gateway client.
#include "paysdk/VZPTrackManager.h"

#include <gtest/gtest.h>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/foundation/JSONSerialization.h"
#include "paysdk/VZPTrackManagerTestSupport_test.h"
#include "paysdk/net/APayNetwork.h"

namespace {

using os::Value;
using paysdk::testsupport::TrackingTest;

constexpr const char* kTrackedOrder =
    R"(partner="2088"&out_trade_no="A1"&trade_no="T9"&biz_type="trade")";

class VZPTrackManagerTest : public TrackingTest {
 protected:
  // For a test of many uploads at once: the gateway client lets a host have
  // six connections, so most of them wait for one, and on a busy machine the
  // last can wait past the client's 30 s and fail as a time-out, which is not
  // what the test is about. Its requests, and its wait for all of them, get
  // kSlowUploadsSeconds, until the test ends (21 uploads, each read and
  // answered by the gateway stand-in, took over a minute with every core
  // busy).
  static constexpr double kSlowUploadsSeconds = 4 * os::testing::kConditionBoundSeconds;
  static void allowSlowUploads() { APayNetwork::setTimeoutIntervalForTesting(kSlowUploadsSeconds); }
  ~VZPTrackManagerTest() override { APayNetwork::setTimeoutIntervalForTesting(0); }
};

TEST_F(VZPTrackManagerTest, TransactionWithoutErrorsLeavesNothing) {
  manager->transactionWillStart(kTrackedOrder);
  EXPECT_TRUE(manager->currentLog());
  EXPECT_TRUE(VZPCrashHandler::isTracking());
  manager->transactionDidFinish();
  ASSERT_TRUE(waitForFinish());
  EXPECT_TRUE(trackFiles().empty());
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(VZPTrackManagerTest, NetworkErrorIsStoredSentAndDeletedOnTrue) {
  manager->transactionWillStart(kTrackedOrder);
  manager->onTrackNetError("net(http err)", "");
  const std::string expected = withoutClosingTime(manager->currentLog()->description());
  const std::string name = VZPTrackUtil::fileNameForTrack(*manager->currentLog());
  manager->transactionDidFinish();
  ASSERT_TRUE(waitForFinish());
  ASSERT_TRUE(
      waitFor([&] { return server.requestCount() == 1 && manager->uploadTasks().empty(); }));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].decoded) << requests[0].raw.failure;
  EXPECT_TRUE(requests[0].protoIsLogProto) << os::describe(requests[0].raw.proto);
  EXPECT_TRUE(requests[0].onlyGzipHeader);
  EXPECT_EQ(withoutClosingTime(requests[0].recordText), expected);
  EXPECT_TRUE(os::hasSuffix(expected, ",(ne,net（http err）,-,-),(-)")) << expected;
  EXPECT_TRUE(os::hasPrefix(name, "vzpsdklog_"));
  EXPECT_TRUE(trackFiles().empty());
}

TEST_F(VZPTrackManagerTest, UnacceptedUploadsStayForTheNextStart) {
  struct Case {
    const char* name;
    std::function<void(LogGatewayServer&)> script;
  } cases[] = {
      {"false", [](LogGatewayServer& s) { s.enqueueResult(Value(false)); }},
      {"500", [](LogGatewayServer& s) { s.enqueueStatus(500); }},
      {"missing", [](LogGatewayServer& s) { s.enqueueResult(Value()); }},
      {"framed false",
       [](LogGatewayServer& s) {
         s.enqueueResult(Value(false), LogGatewayServer::Encoding::FramedGzip);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    c.script(server);
    manager->transactionWillStart(kTrackedOrder);
    manager->onTrackBizError("deCryptGzip(decrypt err)", "");
    manager->transactionDidFinish();
    ASSERT_TRUE(waitForFinish());
    ASSERT_TRUE(
        waitFor([&] { return server.requestCount() == 1 && manager->uploadTasks().empty(); }));
    ASSERT_EQ(trackFiles().size(), 1u);
    const std::string first = server.requests()[0].recordText;

    // The next start sends it again; the default answer (true) deletes it.
    manager->transactionWillStart(kTrackedOrder);
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 2 && trackFiles().empty(); }));
    EXPECT_EQ(withoutClosingTime(server.requests()[1].recordText), withoutClosingTime(first));
    manager->transactionDidFinish();
    ASSERT_TRUE(waitForFinish());
    os::testing::advance(1);  // the next record gets a file name of its own
  }
}

TEST_F(VZPTrackManagerTest, StartSendsNewestFirstAndDeletesStrays) {
  const std::string older = storeTrack("2024-01-01 00:00:00:000");
  const std::string newer = storeTrack("2024-02-01 00:00:00:000");
  ASSERT_TRUE(os::foundation::FileManager::writeString(
      "stray", *VZPTrackUtil::pathWithFileName("stray.txt")));
  server.hold();
  manager->transactionWillStart(kTrackedOrder);
  ASSERT_TRUE(
      waitFor([&] { return manager->uploadTasks().size() == 2 && trackFiles().size() == 2; }));
  EXPECT_EQ(manager->uploadTasks(), (std::vector<std::string>{newer, older}));
  EXPECT_EQ(trackFiles(), (std::vector<std::string>{older, newer}));

  // A name in flight is not sent twice.
  manager->uploadLogFile(newer);
  manager->uploadLogAll();
  EXPECT_EQ(manager->uploadTasks().size(), 2u);
  server.release(2);
  ASSERT_TRUE(waitFor([&] { return manager->uploadTasks().empty() && trackFiles().empty(); }));
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(VZPTrackManagerTest, TwentyOneInFlightDeleteTheNextUnsent) {
  allowSlowUploads();
  std::vector<std::string> names;
  for (int i = 0; i < 22; ++i) {
    names.push_back(storeTrack(os::format("2024-03-01 00:00:%02d:000", i)));
  }
  server.hold();
  manager->uploadLogAll();
  // Newest first: the 21 newest are in flight, the oldest is gone unsent.
  auto tasks = manager->uploadTasks();
  ASSERT_EQ(tasks.size(), 21u);
  EXPECT_EQ(tasks.front(), names.back());
  EXPECT_EQ(tasks.back(), names[1]);
  auto files = trackFiles();
  EXPECT_EQ(files.size(), 21u);
  EXPECT_EQ(files.front(), names[1]);

  server.release(21);
  ASSERT_TRUE(waitFor([&] { return manager->uploadTasks().empty() && trackFiles().empty(); },
                      kSlowUploadsSeconds))
      << manager->uploadTasks().size() << " uploads in flight, " << trackFiles().size()
      << " records kept (a failed upload keeps its record)";
  EXPECT_EQ(server.requestCount(), 21u);
}

TEST_F(VZPTrackManagerTest, UnreadableFileIsDeletedUnsent) {
  const std::string name = "vzpsdklog_2024-04-01 00:00:00:000.log";
  ASSERT_TRUE(
      os::foundation::FileManager::writeString("garbage", *VZPTrackUtil::pathWithFileName(name)));
  manager->uploadLogFile(name);
  EXPECT_TRUE(trackFiles().empty());
  EXPECT_TRUE(manager->uploadTasks().empty());
  EXPECT_FALSE(manager->uploadTrack(name));
  EXPECT_FALSE(manager->uploadTrack("other.log"));
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(VZPTrackManagerTest, AStartRightAfterAFinishGetsARecordOfItsOwn) {
  manager->transactionWillStart(kTrackedOrder);
  manager->onTrackNetError("net(http err)", "");
  const std::string first = withoutClosingTime(manager->currentLog()->description());
  manager->transactionDidFinish();
  // As a completion block does when it pays again at once.
  manager->transactionWillStart(R"(out_trade_no="B2"&trade_no="T10")");
  auto second = manager->currentLog();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->orderInfo, "(T10,B2,-,-,-,-,-)");
  EXPECT_FALSE(second->shouldUpload());
  EXPECT_TRUE(VZPCrashHandler::isTracking());

  // The finished record is still stored and sent ...
  ASSERT_TRUE(
      waitFor([&] { return server.requestCount() == 1 && manager->uploadTasks().empty(); }));
  EXPECT_EQ(withoutClosingTime(server.requests()[0].recordText), first);
  // ... and the running one goes on, its crash capture on.
  os::testing::runUntilIdle();
  ASSERT_TRUE(manager->currentLog());
  EXPECT_EQ(manager->currentLog()->orderInfo, "(T10,B2,-,-,-,-,-)");
  EXPECT_TRUE(VZPCrashHandler::isTracking());
  manager->onTrackWarn("calledH5pay", "");
  EXPECT_TRUE(manager->currentLog()->shouldUpload());
}

TEST_F(VZPTrackManagerTest, SecondStartKeepsTheFirstRecord) {
  manager->transactionWillStart(kTrackedOrder);
  const auto first = manager->currentLog();
  manager->onTrackNetError("net(http err)", "");
  os::testing::advance(5);
  manager->transactionWillStart(R"(trade_no="other")");
  manager->onTrackWarn("calledH5pay", "");
  auto record = manager->currentLog();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->logTime, first->logTime);
  EXPECT_EQ(record->orderInfo, "(T9,A1,-,2088,-,trade,-)");
  EXPECT_EQ(record->errorTrack, "ne,net（http err）,-,-^wr,calledH5pay,-,-");
}

TEST_F(VZPTrackManagerTest, EntriesWithoutRecordAreLost) {
  manager->onTrackNetError("net(http err)", "");
  manager->onTrackCraError("std::runtime_error", std::nullopt);
  EXPECT_FALSE(manager->currentLog());
  EXPECT_FALSE(manager->storeToLocal());
  EXPECT_TRUE(trackFiles().empty());
}

TEST_F(VZPTrackManagerTest, CrashEntryStoresAtOnce) {
  server.hold();  // an upload the start may begin stays in flight
  manager->transactionWillStart(kTrackedOrder);
  manager->onTrackCraError("std::runtime_error", std::nullopt);
  EXPECT_FALSE(manager->currentLog());
  auto files = trackFiles();
  ASSERT_EQ(files.size(), 1u);
  auto stored = VZPTrackUtil::readTrackFromFile(files[0]);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->errorTrack, "cs,std::runtime_error,-,-");
  // The finish that follows finds no record: nothing more is written.
  manager->transactionDidFinish();
  ASSERT_TRUE(waitForFinish());
  EXPECT_EQ(trackFiles(), files);
  EXPECT_LE(server.requestCount(), 1u);
}

TEST_F(VZPTrackManagerTest, LogProtoIsExact) {
  auto proto = VZPTrackManager::protoData();
  ASSERT_TRUE(proto);
  EXPECT_EQ(os::foundation::JSONSerialization::JSONObjectWithData(*proto),
            LogGatewayServer::logProto());
}

}  // namespace
