// The SDK configuration: applying a configuration to the defaults, the
// gated fetch on the manual clock, and the device token queries with the
// tid wait (from a worker thread, answered by the gateway stand-in, or run
// out on the clock).
#include "paysdk/APConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/dispatch/Queue.h"
#include "paysdk/APayProcessorTestSupport_test.h"
#include "paysdk/UIDevice+APEX.h"
#include "paysdk/testing/APayProcessorRecorder.h"

namespace {

using os::Value;
using paysdk::testsupport::GatewayTest;
using paysdk::testsupport::PaySDKTest;

// The tests drive APConfig from both ends. What applyConfig does is read back from the defaults,
// while the gate and the tid wait are checked by moving the dispatch clock by hand, with a
// processor that records, stays silent or reaches a gateway server. A test of the tid wait has to
// ask from another thread, because the main thread is answered at once, and has to see
// isWaitingForTid() before it moves the clock.
class APConfigTest : public PaySDKTest {};

// Each row starts from the same three stored values, so the result shows whether a key was kept,
// rewritten or removed. A dictionary always rewrites the interval, touches the return URL only for
// a non-empty string, and removes the schemes unless launchAppSwitch is an array.
TEST_F(APConfigTest, UpdateConfigTable) {
  struct Case {
    const char* name;
    Value config;
    Value tbReturnURL;  // after, with "old" stored before
    Value interval;
    // An empty array differs from nil: launchAppSwitch was an array, but none of its elements gave
    // a scheme.
    Value schemes;  // nil: removed
  };
  auto schemes = [](std::vector<Value> items) { return Value::array(std::move(items)); };
  const std::vector<Case> cases = {
      {"interval 30, schemes A and B",
       Value::dict({{"configQueryInterval", Value(30)},
                    {"launchAppSwitch", schemes({Value::dict({{"scheme", Value("A")}}),
                                                 Value::dict({{"scheme", Value("B")}})})}}),
       Value("old"), Value("30"), schemes({Value("A"), Value("B")})},
      {"empty", Value::dict(), Value("old"), Value("10"), Value()},
      {"only error (kept: resets and removes)", Value::dict({{"error", Value("x")}}), Value("old"),
       Value("10"), Value()},
      {"elements without scheme or not dictionaries skipped",
       Value::dict({{"launchAppSwitch", schemes({Value("A"), Value::dict({{"x", Value("y")}}),
                                                 Value::dict({{"scheme", Value("C")}})})}}),
       Value("old"), Value("10"), schemes({Value("C")})},
      {"no qualifying element: empty array",
       Value::dict({{"launchAppSwitch", schemes({Value(1)})}}), Value("old"), Value("10"),
       schemes({})},
      {"launchAppSwitch not an array",
       Value::dict({{"launchAppSwitch", Value::dict({{"scheme", Value("A")}})}}), Value("old"),
       Value("10"), Value()},
      {"tbreturl set, interval text is not a number",
       Value::dict({{"tbreturl", Value("https://p/%@")}, {"configQueryInterval", Value("30")}}),
       Value("https://p/%@"), Value("10"), Value()},
      // JSON true and false are numbers to the platform; here they are no
      // interval.
      {"a boolean interval keeps the default", Value::dict({{"configQueryInterval", Value(true)}}),
       Value("old"), Value("10"), Value()},
      {"empty tbreturl leaves it, fractional interval",
       Value::dict({{"tbreturl", Value("")}, {"configQueryInterval", Value(2.5)}}), Value("old"),
       Value("2.5"), Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    defaults()->setObject(Value("old"), "zid_tbreturl");
    // 77 is neither the default nor a value in the table, so a "10" afterwards was written by
    // applyConfig and not left over.
    defaults()->setObject(Value("77"), "zid_stop_fetch_config_time");
    defaults()->setObject(Value::array({Value("old")}), "zid_launch_scheme");
    APConfig::applyConfig(c.config);
    EXPECT_EQ(defaults()->objectForKey("zid_tbreturl"), c.tbReturnURL);
    EXPECT_EQ(defaults()->objectForKey("zid_stop_fetch_config_time"), c.interval);
    EXPECT_EQ(defaults()->objectForKey("zid_launch_scheme"), c.schemes);
  }
  // Not a dictionary: nothing changes.
  for (const Value& other : {Value(), Value("x"), Value::array({Value::dict()})}) {
    // This one key is enough to check, since applyConfig writes it for every dictionary; an
    // unchanged 77 means it returned before writing.
    defaults()->setObject(Value("77"), "zid_stop_fetch_config_time");
    APConfig::applyConfig(other);
    EXPECT_EQ(defaults()->objectForKey("zid_stop_fetch_config_time"), Value("77"));
  }
}

TEST_F(APConfigTest, GatedFetchRunsOncePerIntervalOnTheClock) {
  auto processor = std::make_shared<APayProcessorRecorder>();
  auto config = APConfig::make(processor);
  std::vector<bool> answers;
  auto block = [&](bool ok) { answers.push_back(ok); };

  config->fetchSdkConfigWithBlock(block);
  EXPECT_EQ(processor->configRequestCount(), 1u);
  // The gate's delay was read before this answer is applied, so the 3 stored here governs the next
  // fetch, not the current gate.
  processor->answerConfigRequests(Value::dict({{"configQueryInterval", Value(3)}}));
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(defaults()->objectForKey("zid_stop_fetch_config_time"), Value("3"));

  os::testing::advance(1);
  // The dropped call must not reach the block either; the answers compared after the second fetch
  // hold no entry for it.
  config->fetchSdkConfigWithBlock(block);  // 1 s later: dropped
  EXPECT_EQ(processor->configRequestCount(), 1u);
  EXPECT_TRUE(config->stopFetchConfig());
  os::testing::advance(9);  // the default 10 s read at the first fetch
  EXPECT_FALSE(config->stopFetchConfig());

  config->fetchSdkConfigWithBlock(block);  // now the stored 3 s apply
  EXPECT_EQ(processor->configRequestCount(), 2u);
  // An error reply is still applied as a configuration: without configQueryInterval the stored
  // interval goes back to 10, while the gate already closed keeps its 3 s.
  processor->answerConfigRequests(Value::dict({{"error", Value("x")}}));
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(defaults()->objectForKey("zid_stop_fetch_config_time"), Value("10"));
  // 2.9 s is just short of the 3 s gate; the next step brings it to 3.1 s and past it.
  os::testing::advance(2.9);
  EXPECT_TRUE(config->stopFetchConfig());
  os::testing::advance(0.2);
  EXPECT_FALSE(config->stopFetchConfig());
  // A null block does not stop the fetch; the request goes out, and the answer handler tests the
  // block before calling it.
  config->fetchSdkConfigWithBlock(nullptr);
  EXPECT_EQ(processor->configRequestCount(), 3u);
}

TEST_F(APConfigTest, TokenKindsTable) {
  // No processor is needed: these kinds read the device values directly, and kind 2 is asked only
  // once a tid is stored.
  auto config = APConfig::make(nullptr);
  const std::string imei = UIDeviceAPEX::imei();
  const std::string imsi = UIDeviceAPEX::imsi();
  EXPECT_EQ(config->queryTidFactor(0), imei);
  EXPECT_EQ(config->queryTidFactor(1), imsi);
  EXPECT_EQ(config->queryTidFactor(3).size(), 10u);  // none stored: fresh each time
  EXPECT_EQ(config->queryTidFactor(4), UIDeviceAPEX::virtualImei());
  EXPECT_EQ(config->queryTidFactor(5), UIDeviceAPEX::virtualImsi());
  EXPECT_EQ(config->queryTidFactor(6), imei + "|" + imsi);
  EXPECT_EQ(config->queryTidFactor(9), "");
  EXPECT_EQ(config->queryTidFactor(-1), "");
  EXPECT_FALSE(APConfig::isLogined());
  UIDeviceAPEX::saveTid("TID0000001", "clientkey01");
  EXPECT_TRUE(APConfig::isLogined());
  EXPECT_EQ(config->queryTidFactor(2), "TID0000001");
  EXPECT_EQ(config->queryTidFactor(3), "clientkey01");
  EXPECT_EQ(APConfig::currentVersion(), "15.5.7");
}

TEST_F(APConfigTest, TidOnTheMainThreadIsAnsweredAtOnceWithoutARequest) {
  auto processor = std::make_shared<APayProcessorRecorder>();
  auto config = APConfig::make(processor);
  EXPECT_EQ(config->queryTidFactor(2), "");
  EXPECT_FALSE(config->isWaitingForTid());
  // One second is well past the 5 ms query delay, so a query scheduled by the call above would
  // have run by now.
  os::testing::advance(1);
  EXPECT_EQ(processor->configRequestCount(), 0u);
}

TEST_F(APConfigTest, TidWaitFromAWorkerRunsOutAfterFifteenSeconds) {
  // A processor that never answers its tid requests.
  struct Silent : APayProcessorInterface {
    std::atomic<int> tidRequests{0};
    void processOrder(const std::string&, ResultBlock) override {}
    void processGetConfigInfo(ResultBlock) override {}
    // The block is dropped uncalled, so onAdapterFinished never runs and only the time limit can
    // end the wait. The counter is atomic because queryTid runs from the global queue.
    void processGenTid(ResultBlock) override { ++tidRequests; }
  };
  auto processor = std::make_shared<Silent>();
  auto config = APConfig::make(processor);
  std::atomic<bool> done{false};
  std::string answer = "unset";
  os::dispatch::globalQueue()->async([&] {
    // The plain string is written before the atomic flag, and the test reads it only after seeing
    // the flag set, so the two threads do not race on it.
    answer = config->queryTidFactor(2);
    done = true;
  });
  // The limit is the clock's time at arming plus 15 s. Advancing before the wait is armed would
  // push the limit later and upset the sums below.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return config->isWaitingForTid(); }));
  os::testing::advance(0.01);
  EXPECT_EQ(processor->tidRequests.load(), 1);
  // 0.01 + 14.9 = 14.91 s, still inside the limit; the next 0.2 s makes 15.11 s and ends the wait.
  os::testing::advance(14.9);
  EXPECT_FALSE(done.load());
  os::testing::advance(0.2);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
  EXPECT_EQ(answer, "");
  EXPECT_FALSE(config->isWaitingForTid());
}

class APConfigGatewayTest : public GatewayTest {};

TEST_F(APConfigGatewayTest, TidWaitFromAWorkerIsAnsweredByTheGateway) {
  auto config = APConfig::make(processor);
  std::atomic<bool> done{false};
  std::string answer;
  std::thread worker([&] {
    answer = config->queryTidFactor(2);
    done = true;
  });
  // However the test ends, the worker is joined: a wait that failed first
  // runs out on the dispatch clock.
  struct Joined {
    std::thread& worker;
    std::atomic<bool>& done;
    // Declared last, this object is destroyed first, while the thread and the variables it writes
    // still exist. Destroying a std::thread that is still joinable would terminate the program.
    ~Joined() {
      if (!done) os::testing::advance(APConfig::kTidWaitSeconds + 1);
      worker.join();
    }
  } joined{worker, done};
  ASSERT_TRUE(os::testing::runMainUntil([&] { return config->isWaitingForTid(); }));
  // Exactly the query delay: the tid request goes out while the 15 s limit stays far off, so the
  // wait ends through onAdapterFinished.
  os::testing::advance(0.005);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }))
      << "gentid requests heard: " << server.requestsWithAction("gentid").size()
      << ", requests: " << server.requestCount();
  const std::string expected = CashierGatewayServer::defaultTidReply(1)["tid"].str();
  EXPECT_EQ(answer, expected);
  EXPECT_EQ(server.requestsWithAction("gentid").size(), 1u);
  // Stored now: the next query answers without a request.
  std::string again;
  // Asked off the main thread on purpose, as the main thread never waits anyway. The clock is not
  // advanced before the join, so this relies on the stored tid being returned before any wait is
  // armed.
  std::thread second([&] { again = config->queryTidFactor(2); });
  second.join();
  EXPECT_EQ(again, expected);
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(APConfigGatewayTest, GatedFetchAppliesTheGatewaysConfiguration) {
  auto config = APConfig::make(processor);
  std::vector<bool> answers;
  config->fetchSdkConfigWithBlock([&](bool ok) { answers.push_back(ok); });
  // The block runs after applyConfig, so once an answer is recorded the defaults already hold the
  // new configuration.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(defaults()->objectForKey("zid_stop_fetch_config_time"), Value("30"));
  EXPECT_EQ(defaults()->objectForKey("zid_launch_scheme"),
            Value::array({Value("vedizewallet"), Value("vedizewallethk")}));
  EXPECT_EQ(server.requestsWithAction("obtain").size(), 1u);
}

}  // namespace
