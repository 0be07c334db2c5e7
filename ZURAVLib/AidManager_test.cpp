#include "ZURAVLib/AidManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "ZURAVLib/AidRequester.h"
#include "ZURAVLib/AidStorage.h"
#include "ZURAVLib/ZURAVTestSupport_test.h"
#include "os/base/Log.h"
#include "os/dispatch/Testing.h"
#include "os/net/URLError.h"
#include "tests/servers/AidServer.h"

namespace {

constexpr const char* kApp = "game";

class RecordingDelegate : public AidProtocolDelegate {
 public:
  void onAidEventChanged(std::int64_t event, const std::string& aid) override {
    events.emplace_back(event, aid);
  }
  bool has(std::int64_t event) const {
    for (const auto& e : events) {
      if (e.first == event) return true;
    }
    return false;
  }
  std::vector<std::pair<std::int64_t, std::string>> events;
};

class AidManagerTest : public ZURAVTestBase {
 protected:
  void SetUp() override {
    ZURAVTestBase::SetUp();
    ASSERT_TRUE(server_.start());
    AidRequester::setServiceURL(server_.baseURL());
  }
  void TearDown() override {
    AidRequester::setServiceURL("");
    server_.stop();
    ZURAVTestBase::TearDown();
  }
  std::vector<os::testing::HttpRequestRecord> requests() {
    return server_.requestsTo(AidServer::pathFor(kApp));
  }
  // Starts the delegate call and waits until it is over (1001, 1002 or 1003).
  std::shared_ptr<RecordingDelegate> requestAsync(const std::string& token = "tok") {
    auto delegate = std::make_shared<RecordingDelegate>();
    ZURAVDevice::aidAsync(kApp, token, delegate);
    os::testing::runMainUntil([&] {
      return delegate->has(kAidEventAidAvailable) || delegate->has(kAidEventRequestFailed) ||
             delegate->has(kAidEventConnectionFailed);
    });
    return delegate;
  }

  AidServer server_;
};

TEST_F(AidManagerTest, AStoredAidIsFreshForADay) {
  AidStorage::setAid("X", kApp);
  os::testing::advance(23 * 3600);
  EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), "X");
  EXPECT_TRUE(requests().empty());

  os::testing::advance(2 * 3600);                 // 25 h
  EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), "X");  // the service keeps it
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, "type=focus-c");
  EXPECT_EQ(sent[0].queryItems.at("auth[token]"), "tok");
  EXPECT_EQ(sent[0].queryItems.at("type"), "zurav");
  EXPECT_EQ(sent[0].queryItems.at("id"), ZURAVDevice::zurav());
  EXPECT_EQ(sent[0].queryItems.at("aid"), "X");
  const std::string target = sent[0].target;
  EXPECT_EQ(target.substr(target.size() - 6), "&aid=X");
  // The stored time was renewed.
  EXPECT_EQ(AidStorage::aidGenTime(kApp), os::Date::now().timeIntervalSince1970);
}

TEST_F(AidManagerTest, AnEmptyTokenOrNameSendsNothing) {
  EXPECT_EQ(ZURAVDevice::aid(kApp, ""), "");
  EXPECT_EQ(ZURAVDevice::aid("", "tok"), "");
  auto delegate = std::make_shared<RecordingDelegate>();
  ZURAVDevice::aidAsync(kApp, "", delegate);
  ZURAVDevice::aidAsync(kApp, "tok", nullptr);
  os::testing::runUntilIdle();
  EXPECT_TRUE(delegate->events.empty());
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(AidManager::instance().value(kApp, "tok", ""), "");
}

TEST_F(AidManagerTest, NoStoredAidAsksWithAnEmptyOldAid) {
  EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), "AID000001");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target.substr(sent[0].target.size() - 5), "&aid=");
  EXPECT_EQ(AidStorage::aidValue(kApp), "AID000001");
  // Fresh now: answered without asking.
  EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), "AID000001");
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(AidManagerTest, RepliesOfEveryKind) {
  struct Row {
    const char* name;
    std::string reply;
    int status;
    std::string answer;                 // of aid:token:
    std::optional<std::string> stored;  // nullopt: left as it was ("OLD")
  };
  const std::vector<Row> rows = {
      {"new", AidServer::success("N1", "new"), 200, "N1", "N1"},
      {"changed", AidServer::success("C1", "changed"), 200, "C1", "C1"},
      {"keep", AidServer::success("K1", "keep"), 200, "OLD", "OLD"},
      {"401", AidServer::error(401), 401, "", ""},
      {"404", AidServer::error(404), 404, "", ""},
      {"malformed", AidServer::malformed(), 200, "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AidStorage::setAid("OLD", kApp);
    os::testing::advance(25 * 3600);
    const double before = AidStorage::aidGenTime(kApp);
    server_.replyOnce(AidServer::pathFor(kApp), AidServer::text(row.reply, row.status));
    EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), row.answer);
    if (row.stored) {
      EXPECT_EQ(AidStorage::aidValue(kApp), *row.stored);
      EXPECT_GT(AidStorage::aidGenTime(kApp), before);
    } else {
      EXPECT_EQ(AidStorage::aidValue(kApp), "OLD");
      EXPECT_EQ(AidStorage::aidGenTime(kApp), before);
    }
  }
  // The same through the delegate call.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("delegate ") + row.name);
    AidStorage::setAid("OLD", kApp);
    os::testing::advance(25 * 3600);
    server_.replyOnce(AidServer::pathFor(kApp), AidServer::text(row.reply, row.status));
    auto delegate = requestAsync();
    ASSERT_GE(delegate->events.size(), 2u);
    EXPECT_EQ(delegate->events[0], std::make_pair(kAidEventRequestStarted, std::string("OLD")));
    if (row.stored) {
      EXPECT_EQ(delegate->events[1], std::make_pair(kAidEventAidAvailable, *row.stored));
      EXPECT_EQ(AidStorage::aidValue(kApp), *row.stored);
    } else {
      EXPECT_EQ(delegate->events[1], std::make_pair(kAidEventRequestFailed, std::string("OLD")));
      EXPECT_EQ(AidStorage::aidValue(kApp), "OLD");
    }
    EXPECT_EQ(delegate->events.size(), 2u);
  }
}

TEST_F(AidManagerTest, PlusAndAmpersandArriveIntact) {
  AidStorage::setAid("ab+c/d==", kApp);
  os::testing::advance(25 * 3600);
  ZURAVDevice::aid(kApp, "to&ken+1");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].queryItems.at("aid"), "ab+c/d==");
  EXPECT_EQ(sent[0].queryItems.at("auth[token]"), "to&ken+1");
  EXPECT_EQ(sent[0].queryItems.count("ken+1"), 0u);
  EXPECT_EQ(sent[0].queryItems.at("id"), ZURAVDevice::zurav());
}

TEST_F(AidManagerTest, AFreshAidIsReportedAtOnce) {
  AidStorage::setAid("F", kApp);
  auto delegate = std::make_shared<RecordingDelegate>();
  ZURAVDevice::aidAsync(kApp, "tok", delegate);
  ASSERT_EQ(delegate->events.size(), 1u);  // during the call
  EXPECT_EQ(delegate->events[0], std::make_pair(kAidEventAidAvailable, std::string("F")));
  EXPECT_TRUE(requests().empty());
}

TEST_F(AidManagerTest, ADrippedReplyIsReadAndReportedOnce) {
  os::testing::HttpFault drip;
  drip.dripInterval = 0.01;
  drip.dripChunk = 7;
  server_.fault(AidServer::pathFor(kApp), drip);
  server_.replyOnce(AidServer::pathFor(kApp),
                    AidServer::text(AidServer::success("DRIPPED-AID-1", "new")));
  auto delegate = requestAsync();
  ASSERT_EQ(delegate->events.size(), 2u);
  EXPECT_EQ(delegate->events[0], std::make_pair(kAidEventRequestStarted, std::string()));
  EXPECT_EQ(delegate->events[1],
            std::make_pair(kAidEventAidAvailable, std::string("DRIPPED-AID-1")));
  EXPECT_EQ(AidStorage::aidValue(kApp), "DRIPPED-AID-1");
}

TEST_F(AidManagerTest, ARefusedConnectionFailsAndKeepsTheStoredAid) {
  AidStorage::setAid("OLD", kApp);
  os::testing::advance(25 * 3600);
  server_.stop();
  auto delegate = requestAsync();
  ASSERT_EQ(delegate->events.size(), 2u);
  EXPECT_EQ(delegate->events[0], std::make_pair(kAidEventRequestStarted, std::string("OLD")));
  EXPECT_EQ(delegate->events[1], std::make_pair(kAidEventRequestFailed, std::string("OLD")));
  const double stamp = AidStorage::aidGenTime(kApp);
  EXPECT_EQ(AidStorage::aidValue(kApp), "OLD");

  // The blocking call without an answer stores the old aid anew.
  os::testing::advance(60);
  EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), "OLD");
  EXPECT_GT(AidStorage::aidGenTime(kApp), stamp);
}

// The request's address holds the access token and the device id: a failed
// connection is logged by the error's domain and code only.
TEST_F(AidManagerTest, AFailureIsLoggedByItsDomainAndCodeOnly) {
  const std::string zurav = ZURAVDevice::zurav();
  ASSERT_FALSE(zurav.empty());
  server_.stop();
  os::testing::LogCapture log;
  auto delegate = requestAsync("secret-token-42");
  ASSERT_TRUE(delegate->has(kAidEventRequestFailed));
  std::vector<std::string> failures;
  for (const auto& line : log.lines()) {
    if (line.find("didFailWithError") != std::string::npos) failures.push_back(line);
    EXPECT_EQ(line.find("secret-token-42"), std::string::npos) << line;
    EXPECT_EQ(line.find(zurav), std::string::npos) << line;
    EXPECT_EQ(line.find("get_aid"), std::string::npos) << line;
  }
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "didFailWithError: " + std::string(os::kURLErrorDomain) + " " +
                             std::to_string(os::net::kURLErrorCannotConnectToHost));
}

TEST_F(AidManagerTest, NoServiceAddressMeansNoConnection) {
  AidRequester::setServiceURL("");
  auto delegate = requestAsync();
  ASSERT_EQ(delegate->events.size(), 1u);
  EXPECT_EQ(delegate->events[0], std::make_pair(kAidEventConnectionFailed, std::string()));
}

TEST(AidStorageTest, FreshnessAndCleaning) {
  const double now = os::Date::now().timeIntervalSince1970;
  EXPECT_TRUE(AidManager::isUpToDate(now - 23 * 3600, 1));
  EXPECT_FALSE(AidManager::isUpToDate(now - 25 * 3600, 1));
  EXPECT_FALSE(AidManager::isUpToDate(now - 86400, 1));
  EXPECT_TRUE(AidManager::isUpToDate(now + 1e6, 1));  // the future counts as fresh
  AidStorage::setAid("A", "x");
  EXPECT_EQ(AidStorage::aidValue("x"), "A");
  AidStorage::cleanAid("x");
  EXPECT_EQ(AidStorage::aidValue("x"), "");
  EXPECT_EQ(AidStorage::aidGenTime("x"), 0);
  EXPECT_EQ(AidStorage::aidValue("never"), "");
}

}  // namespace
