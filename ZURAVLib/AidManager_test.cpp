/*
 * Runs the aid calls against a local AidServer, from ZURAVDevice through AidManager and
 * AidRequester down to AidStorage, and checks three things: what the caller gets, what the server
 * was sent and what is stored afterwards. Time is moved with os::testing::advance, so a stored aid
 * goes stale without waiting. Delegate calls need the main loop to run before their outcome
 * arrives, which requestAsync takes care of. The service address and the time-outs are
 * process-wide, so the fixture sets the address before each of its tests and resets both
 * afterwards.
 */
#include "ZURAVLib/AidManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "ZURAVLib/AidRequester.h"
#include "ZURAVLib/AidStorage.h"
#include "ZURAVLib/ZURAVTestSupport_test.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/net/URLError.h"
#include "os/testing/ClosedPort.h"
#include "tests/servers/AidServer.h"

namespace {

constexpr const char* kApp = "game";

// Keeps the events in the order they arrive, so a test can check the sequence and the count as
// well as the presence of a code.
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
    // The base set-up runs first and its tear-down last, so the server lives inside the
    // environment the base provides.
    ZURAVTestBase::SetUp();
    ASSERT_TRUE(server_.start());
    AidRequester::setServiceURL(server_.baseURL());
  }
  void TearDown() override {
    // Zeros restore the default time-outs. Without this the 0.5 s set by the drip case would carry
    // over into later tests.
    AidRequester::setTimeouts(0, 0);
    AidRequester::setServiceURL("");
    server_.stop();
    ZURAVTestBase::TearDown();
  }
  std::vector<os::testing::HttpRequestRecord> requests() {
    // Requests for other application names are not counted here, since the path contains the name.
    return server_.requestsTo(AidServer::pathFor(kApp));
  }
  // Starts the delegate call and waits until it is over (1001, 1002 or 1003).
  std::shared_ptr<RecordingDelegate> requestAsync(const std::string& token = "tok") {
    auto delegate = std::make_shared<RecordingDelegate>();
    ZURAVDevice::aidAsync(kApp, token, delegate);
    // 1000 is left out of the condition on purpose: it arrives during the call itself, and
    // stopping there would return before the reply was read.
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

  // 23 h + 2 h = 25 h, or 1.04 days, so the stored aid is no longer fresh and one request goes
  // out.
  os::testing::advance(2 * 3600);                 // 25 h
  EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), "X");  // the service keeps it
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, "type=focus-c");
  // queryItems holds decoded names and values, so the key is written with plain brackets although
  // the address carries them percent-encoded.
  EXPECT_EQ(sent[0].queryItems.at("auth[token]"), "tok");
  EXPECT_EQ(sent[0].queryItems.at("type"), "zurav");
  EXPECT_EQ(sent[0].queryItems.at("id"), ZURAVDevice::zurav());
  EXPECT_EQ(sent[0].queryItems.at("aid"), "X");
  const std::string target = sent[0].target;
  // Checks the raw target: the old aid is the last parameter, and "&aid=X" is six characters long.
  EXPECT_EQ(target.substr(target.size() - 6), "&aid=X");
  // The stored time was renewed.
  EXPECT_EQ(AidStorage::aidGenTime(kApp), os::Date::now().timeIntervalSince1970);
}

TEST_F(AidManagerTest, AnEmptyTokenOrNameSendsNothing) {
  EXPECT_EQ(ZURAVDevice::aid(kApp, ""), "");
  EXPECT_EQ(ZURAVDevice::aid("", "tok"), "");
  auto delegate = std::make_shared<RecordingDelegate>();
  ZURAVDevice::aidAsync(kApp, "", delegate);
  // With a valid token it is the missing delegate alone that stops this call.
  ZURAVDevice::aidAsync(kApp, "tok", nullptr);
  // Gives queued work the chance to run, so that the empty lists below mean nothing was sent
  // rather than not yet sent.
  os::testing::runUntilIdle();
  EXPECT_TRUE(delegate->events.empty());
  EXPECT_TRUE(requests().empty());
  // Calls the manager directly because ZURAVDevice supplies the identifier itself, and the check
  // for an empty one would not be reached through it.
  EXPECT_EQ(AidManager::instance().value(kApp, "tok", ""), "");
}

TEST_F(AidManagerTest, NoStoredAidAsksWithAnEmptyOldAid) {
  EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), "AID000001");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  // The parameter is sent even without a value, so the target ends in the five characters "&aid=".
  EXPECT_EQ(sent[0].target.substr(sent[0].target.size() - 5), "&aid=");
  EXPECT_EQ(AidStorage::aidValue(kApp), "AID000001");
  // Fresh now: answered without asking.
  EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), "AID000001");
  // Still one request in total: the first reply was stored with the current time.
  EXPECT_EQ(requests().size(), 1u);
}

// Each row is run through the blocking call and then through the delegate call. Both read the
// reply with aidFromJson but differ for an unreadable one: the blocking call answers "", the
// delegate hears 1002 with the old aid.
TEST_F(AidManagerTest, RepliesOfEveryKind) {
  struct Row {
    const char* name;
    std::string reply;
    int status;
    // Differs from stored in the malformed row: the caller gets "" while storage keeps "OLD".
    std::string answer;                 // of aid:token:
    std::optional<std::string> stored;  // nullopt: left as it was ("OLD")
  };
  // In the "keep" row the reply names K1, yet "OLD" stays, because an aid is taken over for the
  // actions "new" and "changed" alone. The 401 and 404 rows replace the stored aid with "".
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
    // Makes "OLD" stale; otherwise the manager would answer it without a request and the prepared
    // reply would go unused.
    os::testing::advance(25 * 3600);
    const double before = AidStorage::aidGenTime(kApp);
    server_.replyOnce(AidServer::pathFor(kApp), AidServer::text(row.reply, row.status));
    EXPECT_EQ(ZURAVDevice::aid(kApp, "tok"), row.answer);
    if (row.stored) {
      EXPECT_EQ(AidStorage::aidValue(kApp), *row.stored);
      // The time is renewed even where the aid stays the same, as in the "keep" row, so the
      // service is not asked again for a day.
      EXPECT_GT(AidStorage::aidGenTime(kApp), before);
    } else {
      EXPECT_EQ(AidStorage::aidValue(kApp), "OLD");
      // An unreadable reply leaves the time alone too, so the aid stays stale and the next call
      // asks again.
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
      // For 401 and 404 this is 1001 with an empty aid: such a reply was read successfully, so it
      // does not count as a failed request.
      EXPECT_EQ(delegate->events[1], std::make_pair(kAidEventAidAvailable, *row.stored));
      EXPECT_EQ(AidStorage::aidValue(kApp), *row.stored);
    } else {
      EXPECT_EQ(delegate->events[1], std::make_pair(kAidEventRequestFailed, std::string("OLD")));
      EXPECT_EQ(AidStorage::aidValue(kApp), "OLD");
    }
    // One start and one outcome; a second outcome for the same request would show up here.
    EXPECT_EQ(delegate->events.size(), 2u);
  }
}

TEST_F(AidManagerTest, PlusAndAmpersandArriveIntact) {
  // The characters "+", "/" and "=" occur in Base64 text, and an unescaped "+" in a query is
  // commonly read as a space.
  AidStorage::setAid("ab+c/d==", kApp);
  os::testing::advance(25 * 3600);
  ZURAVDevice::aid(kApp, "to&ken+1");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].queryItems.at("aid"), "ab+c/d==");
  EXPECT_EQ(sent[0].queryItems.at("auth[token]"), "to&ken+1");
  // Had the "&" gone out unescaped, the token would have been cut to "to" and "ken+1" would have
  // become a parameter of its own.
  EXPECT_EQ(sent[0].queryItems.count("ken+1"), 0u);
  EXPECT_EQ(sent[0].queryItems.at("id"), ZURAVDevice::zurav());
}

TEST_F(AidManagerTest, AFreshAidIsReportedAtOnce) {
  AidStorage::setAid("F", kApp);
  auto delegate = std::make_shared<RecordingDelegate>();
  ZURAVDevice::aidAsync(kApp, "tok", delegate);
  // No 1000 comes before it, because no connection is made for a fresh aid.
  ASSERT_EQ(delegate->events.size(), 1u);  // during the call
  EXPECT_EQ(delegate->events[0], std::make_pair(kAidEventAidAvailable, std::string("F")));
  EXPECT_TRUE(requests().empty());
}

TEST_F(AidManagerTest, ADrippedReplyIsReadAndReportedOnce) {
  os::testing::HttpFault drip;
  drip.dripInterval = 0.01;
  // Seven bytes at a time splits markers such as "isError:" across chunks, so the reply can be
  // read only after the pieces are joined.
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

// A reply that streams without end, drips a byte at a time or is a gzip
// bomb ends either call as a failure within the bound that stops it: the
// blocking call reads no answer (the old aid), the delegate hears 1002 and
// nothing is stored; then the next call gets its aid. The stream and the
// bomb are stopped by the body limit, long before time-outs of ten minutes;
// the drip only by the whole-exchange bound, made short here. The blocking
// call runs on a worker so that the wait for it is bounded too.
TEST_F(AidManagerTest, EndlessDrippedAndBombRepliesFailWithinTheBounds) {
  // 64 MiB of zeros is 1024 times the 64 KiB reply limit but compresses to a small body, so only a
  // limit counted after decoding stops it.
  const std::string bomb = os::testing::gzip(std::string(64u << 20, '\0'));
  // Registered on the HTTP server itself because the response needs its own Content-Encoding
  // header.
  server_.http().on("POST", "/" + AidServer::pathFor("bomb"),
                    [bomb](const os::testing::HttpRequestRecord&) {
                      return os::testing::HttpResponse(200, bomb, "text/plain")
                          .header("Content-Encoding", "gzip");
                    });
  os::testing::HttpFault endless;
  endless.endlessBody = true;
  endless.dripInterval = 0.01;
  // 16 KiB per chunk: four chunks make exactly 65536 bytes, the limit, and the fifth goes over it.
  endless.dripChunk = 16 << 10;
  server_.replyRaw(AidServer::pathFor("endless"), std::string(16 << 10, ' '), 200,
                   "application/octet-stream");
  server_.fault(AidServer::pathFor("endless"), endless);
  os::testing::HttpFault drip;
  drip.endlessBody = true;
  // One byte each 0.05 s never pauses for the 0.5 s time-out, and at 20 bytes a second the body
  // limit would take nearly an hour to reach. That leaves the bound on the whole exchange.
  drip.dripInterval = 0.05;
  drip.dripChunk = 1;
  server_.replyRaw(AidServer::pathFor("drip"), " ", 200, "application/octet-stream");
  server_.fault(AidServer::pathFor("drip"), drip);
  struct Case {
    const char* app;
    double timeout;
  };
  // With 600 s the time-out cannot be what ends the first two cases, since the wait below gives up
  // after 30 s.
  const Case cases[] = {{"endless", 600}, {"bomb", 600}, {"drip", 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app);
    AidRequester::setTimeouts(c.timeout, c.timeout);
    AidStorage::setAid("OLD", c.app);
    const double stamp = AidStorage::aidGenTime(c.app);
    auto delegate = std::make_shared<RecordingDelegate>();
    // Goes round AidManager, which would answer the "OLD" stored just above as fresh. The
    // temporary shared_ptr is gone after this statement; the connection keeps the requester alive.
    std::make_shared<AidRequester>()->postRestAsync(c.app, "tok", "device", "OLD", delegate);
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] {
          return delegate->has(kAidEventRequestFailed) || delegate->has(kAidEventAidAvailable);
        },
        30));
    EXPECT_EQ(delegate->events,
              (std::vector<std::pair<std::int64_t, std::string>>{{kAidEventRequestStarted, "OLD"},
                                                                 {kAidEventRequestFailed, "OLD"}}));
    EXPECT_EQ(AidStorage::aidGenTime(c.app), stamp);

    // Shared between the test and the worker, so the worker still has valid memory to write to if
    // the wait fails and the test returns early.
    struct Blocking {
      std::atomic<bool> done{false};
      std::optional<std::string> aid;
    };
    auto blocking = std::make_shared<Blocking>();
    const std::string app = c.app;
    os::dispatch::globalQueue()->async([blocking, app] {
      // A requester on the stack will do here: postRest does not call shared_from_this and is over
      // when it returns.
      blocking->aid = AidRequester().postRest(app, "tok", "device", "OLD");
      // Set last: the atomic store makes the aid written before it visible to the thread that sees
      // done as true.
      blocking->done = true;
    });
    ASSERT_TRUE(os::testing::runMainUntil([&] { return blocking->done.load(); }));
    EXPECT_EQ(blocking->aid, "OLD");  // no answer: the old aid, stored anew

    // The follow-up request uses kApp, whose path has no fault set, and still runs under this
    // case's time-outs.
    AidStorage::setAid("", kApp);
    auto next = std::make_shared<RecordingDelegate>();
    std::make_shared<AidRequester>()->postRestAsync(kApp, "tok", "device", "", next);
    ASSERT_TRUE(os::testing::runMainUntil(
        [&] { return next->has(kAidEventRequestFailed) || next->has(kAidEventAidAvailable); }, 30));
    ASSERT_EQ(next->events.size(), 2u);
    EXPECT_EQ(next->events[1].first, kAidEventAidAvailable);
    // rfind with position 0 is a test for the prefix; the digits after "AID" are left open.
    EXPECT_EQ(next->events[1].second.rfind("AID", 0), 0u) << next->events[1].second;
  }
}

TEST_F(AidManagerTest, ARefusedConnectionFailsAndKeepsTheStoredAid) {
  AidStorage::setAid("OLD", kApp);
  os::testing::advance(25 * 3600);
  os::testing::ClosedPort closed;
  AidRequester::setServiceURL(closed.url());
  auto delegate = requestAsync();
  ASSERT_EQ(delegate->events.size(), 2u);
  EXPECT_EQ(delegate->events[0], std::make_pair(kAidEventRequestStarted, std::string("OLD")));
  // A refused connection is 1002 and not 1003: the connection object was created, and the refusal
  // came later through didFailWithError.
  EXPECT_EQ(delegate->events[1], std::make_pair(kAidEventRequestFailed, std::string("OLD")));
  // Taken after the failed delegate call, so the later comparison shows the renewal by the
  // blocking call alone.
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
  // An empty identifier would be found in every log line, as find("") returns 0, and would also
  // keep the request from being sent.
  ASSERT_FALSE(zurav.empty());
  os::testing::ClosedPort closed;
  AidRequester::setServiceURL(closed.url());
  // Has to exist before the request starts in order to hold the lines logged during it.
  os::testing::LogCapture log;
  auto delegate = requestAsync("secret-token-42");
  ASSERT_TRUE(delegate->has(kAidEventRequestFailed));
  std::vector<std::string> failures;
  for (const auto& line : log.lines()) {
    if (line.find("didFailWithError") != std::string::npos) failures.push_back(line);
    EXPECT_EQ(line.find("secret-token-42"), std::string::npos) << line;
    EXPECT_EQ(line.find(zurav), std::string::npos) << line;
    // Part of the request's path, so it reveals a logged address even where the token and the
    // identifier appear in escaped form.
    EXPECT_EQ(line.find("get_aid"), std::string::npos) << line;
  }
  // One line for one failure; the comparison below then fixes its whole text, so nothing can be
  // appended to it unnoticed.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "didFailWithError: " + std::string(os::kURLErrorDomain) + " " +
                             std::to_string(os::net::kURLErrorCannotConnectToHost));
}

TEST_F(AidManagerTest, NoServiceAddressMeansNoConnection) {
  AidRequester::setServiceURL("");
  auto delegate = requestAsync();
  // 1003 takes the place of 1000 and is also the end: no loading follows that could report more.
  ASSERT_EQ(delegate->events.size(), 1u);
  EXPECT_EQ(delegate->events[0], std::make_pair(kAidEventConnectionFailed, std::string()));
}

// Needs no server or fixture: these are calls to the static functions alone.
TEST(AidStorageTest, FreshnessAndCleaning) {
  const double now = os::Date::now().timeIntervalSince1970;
  EXPECT_TRUE(AidManager::isUpToDate(now - 23 * 3600, 1));
  EXPECT_FALSE(AidManager::isUpToDate(now - 25 * 3600, 1));
  // Exactly one day is already stale, since 86400 / 86400 = 1 is not less than 1.
  EXPECT_FALSE(AidManager::isUpToDate(now - 86400, 1));
  EXPECT_TRUE(AidManager::isUpToDate(now + 1e6, 1));  // the future counts as fresh
  AidStorage::setAid("A", "x");
  EXPECT_EQ(AidStorage::aidValue("x"), "A");
  AidStorage::cleanAid("x");
  EXPECT_EQ(AidStorage::aidValue("x"), "");
  // A cleaned aid has time 0, which reads as stored in 1970 and is therefore stale.
  EXPECT_EQ(AidStorage::aidGenTime("x"), 0);
  EXPECT_EQ(AidStorage::aidValue("never"), "");
}

}  // namespace
