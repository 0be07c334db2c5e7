// The two platform request managers over real loopback HTTP against the
// platform API stand-in.
#include "platform/net/NetWorkManager.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/net/URLError.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSMutableDictionary+HTTP.h"
#include "platform/net/ROZSdpNetTool.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

struct Outcome {
  int successes = 0;
  int failures = 0;
  bool onMain = true;
  os::Value object;
  os::ErrorPtr error;
  bool done() const { return successes + failures > 0; }
};

class PlatformManagersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
  }
  void TearDown() override {
    server_.release("never");
    MVEndpointTable::setPlatformAPIServerURL("");
  }

  // Blocks that record into *outcome and check the thread.
  NetWorkManager::Success success(Outcome* outcome) {
    return [outcome](const os::Value& object) {
      ++outcome->successes;
      outcome->onMain &= os::dispatch::isMainThread();
      outcome->object = object;
    };
  }
  NetWorkManager::Failure failure(Outcome* outcome) {
    return [outcome](const os::ErrorPtr& error) {
      ++outcome->failures;
      outcome->onMain &= os::dispatch::isMainThread();
      outcome->error = error;
    };
  }
  void await(const Outcome& outcome) {
    ASSERT_TRUE(os::testing::runMainUntil([&] { return outcome.done(); }));
    os::testing::runUntilIdle();  // a second block would show up here
  }

  PlatformAPIServer server_;
};

const os::Value kReply = os::Value::dict(
    {{"code", 1}, {"msg", "登录成功"}, {"data", os::Value::dict({{"username", "p1"}})}});

TEST_F(PlatformManagersTest, ScrambledRepliesReachTheSuccessBlockForAnyStatus) {
  struct Case {
    const char* name;
    std::function<void()> script;
    os::Value expected;  // nil: success with null
  };
  const std::string route = PlatformAPIServer::route("login/dologin");
  const Case cases[] = {
      {"200 scrambled", [&] { server_.reply(route, kReply); }, kReply},
      {"500 scrambled", [&] { server_.reply(route, kReply, 500); }, kReply},
      {"HTML page", [&] { server_.replyRaw(route, "<html><body>维护中</body></html>", 200); },
       os::Value()},
      {"empty 200", [&] { server_.replyRaw(route, "", 200, "text/html"); }, os::Value()},
      {"unscripted 404", [&] { server_.resetScripts(); }, os::Value()},
      {"JSON instead of scrambled",
       [&] { server_.replyRaw(route, R"({"code":1})", 200, "application/json"); }, os::Value()},
  };
  for (const Case& c : cases) {
    c.script();
    Outcome outcome;
    NetWorkManager::sharedInstance().PostCouponURL(
        "login/dologin", os::Value::dict({{"username", "p1"}, {"pwd", "secret1"}}),
        success(&outcome), failure(&outcome));
    await(outcome);
    EXPECT_EQ(outcome.successes, 1) << c.name;
    EXPECT_EQ(outcome.failures, 0) << c.name;
    EXPECT_TRUE(outcome.onMain) << c.name;
    EXPECT_EQ(outcome.object, c.expected) << c.name << ": " << os::describe(outcome.object);
  }
}

TEST_F(PlatformManagersTest, TheServerSeesTheScrambledRequest) {
  server_.reply(PlatformAPIServer::route("login/dologin"), kReply);
  Outcome outcome;
  const os::Value parameters =
      os::Value::dict({{"appid", "1001"}, {"username", "玩家&1"}, {"type", "3"}});
  NetWorkManager::sharedInstance().PostCouponURL("login/dologin", parameters, success(&outcome),
                                                 failure(&outcome));
  await(outcome);
  const auto http = server_.requests();
  ASSERT_EQ(http.size(), 1u);
  EXPECT_EQ(http[0].target, "/sdkapicoupon2/login/dologin");  // no second "/"
  const auto requests = server_.apiRequestsTo("login/dologin");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].format, PlatformAPIServer::Format::Scrambled);
  EXPECT_EQ(requests[0].parameters, parameters);
  EXPECT_EQ(requests[0].header("Content-Type"), "text/html");
  EXPECT_FALSE(requests[0].header("Accept-Language").empty());
  EXPECT_FALSE(requests[0].header("User-Agent").empty());
  // Letter case of the path is kept: another path is another route.
  Outcome other;
  NetWorkManager::sharedInstance().PostCouponURL("Login/dologin", parameters, success(&other),
                                                 failure(&other));
  await(other);
  EXPECT_TRUE(other.object.isNil());
  EXPECT_EQ(server_.apiRequestCount("Login/dologin"), 1u);
}

TEST_F(PlatformManagersTest, ParametersThatAreNoJSONGoWithoutABody) {
  os::testing::LogCapture log;
  Outcome outcome;
  NetWorkManager::sharedInstance().PostCouponURL("login/dologin",
                                                 os::Value::dict({{"when", os::Date{5}}}),
                                                 success(&outcome), failure(&outcome));
  await(outcome);
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_TRUE(log.contains("JSON序列化失败----"));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].body.empty());
}

TEST_F(PlatformManagersTest, NoReplyReachesTheFailureBlock) {
  // A server that takes the request and never answers: the request carries
  // 10 s; a session with a short resource limit stands in for the wait.
  os::net::URLSessionConfiguration configuration =
      os::net::URLSessionConfiguration::defaultSessionConfiguration();
  configuration.timeoutIntervalForResource = 0.3;
  auto manager = NetWorkManager::make(configuration);
  server_.hold("never");
  Outcome outcome;
  manager->PostCouponURL("never", os::Value::dict(), success(&outcome), failure(&outcome));
  auto tasks = manager->tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]->originalRequest().timeoutInterval(), NetWorkManager::kTimeoutInterval);
  await(outcome);
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_TRUE(outcome.onMain);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), os::net::kURLErrorTimedOut);
  server_.release("never");

  // A closed connection.
  os::testing::HttpFault closeFault;
  closeFault.closeWithoutAnswer = true;
  server_.fault(PlatformAPIServer::route("closed"), closeFault);
  Outcome closed;
  NetWorkManager::sharedInstance().PostCouponURL("closed", os::Value::dict(), success(&closed),
                                                 failure(&closed));
  await(closed);
  EXPECT_EQ(closed.failures, 1);
  EXPECT_EQ(closed.successes, 0);
}

TEST_F(PlatformManagersTest, FormToolAnswersJSONAndRefusesTheRest) {
  struct Case {
    const char* name;
    ScriptedJSONServer::Reply reply;
    std::int64_t method;
    bool succeeds;
    long code;  // of the failure
  };
  const Case cases[] = {
      {"200 JSON POST", ScriptedJSONServer::Reply::JSON(kReply), ROZSdpNetTool::kMethodPOST, true,
       0},
      {"200 JSON GET", ScriptedJSONServer::Reply::JSON(kReply), ROZSdpNetTool::kMethodGET, true, 0},
      {"200 text/plain", ScriptedJSONServer::Reply::raw(R"({"code":1})", 200, "text/plain"),
       ROZSdpNetTool::kMethodPOST, false, os::net::kURLErrorCannotDecodeContentData},
      {"404 JSON", ScriptedJSONServer::Reply::raw(R"({"code":0})", 404, "application/json"),
       ROZSdpNetTool::kMethodPOST, false, os::net::kURLErrorBadServerResponse},
  };
  for (const Case& c : cases) {
    server_.replyOnce(PlatformAPIServer::route("Sdkhome/yzm"), c.reply);
    Outcome outcome;
    ROZSdpNetTool::sharedTool().requestWithURLString(
        MVEndpointTable::apiBaseURL() + "Sdkhome/yzm",
        os::Value::dict({{"tel", "13900000000"}, {"type", "1"}}), c.method, success(&outcome),
        failure(&outcome));
    await(outcome);
    EXPECT_EQ(outcome.successes, c.succeeds ? 1 : 0) << c.name;
    EXPECT_EQ(outcome.failures, c.succeeds ? 0 : 1) << c.name;
    EXPECT_TRUE(outcome.onMain) << c.name;
    if (c.succeeds) {
      EXPECT_EQ(outcome.object, kReply) << c.name;
    } else {
      ASSERT_TRUE(outcome.error) << c.name;
      EXPECT_EQ(outcome.error->code(), c.code) << c.name;
    }
    const auto seen = server_.apiRequestsTo("Sdkhome/yzm");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().method, c.method == ROZSdpNetTool::kMethodPOST ? "POST" : "GET");
    if (c.method == ROZSdpNetTool::kMethodPOST) {
      EXPECT_EQ(seen.back().format, PlatformAPIServer::Format::Form);
      EXPECT_EQ(seen.back().parameters, os::Value::dict({{"tel", "13900000000"}, {"type", "1"}}));
    }
  }
}

TEST_F(PlatformManagersTest, OtherMethodsSendNothingAndFailedPostsLogTwice) {
  Outcome nothing;
  ROZSdpNetTool::sharedTool().requestWithURLString(MVEndpointTable::apiBaseURL() + "Sdkhome/yzm",
                                                   os::Value::dict(), 2, success(&nothing),
                                                   failure(&nothing));
  // A request sent afterwards comes back alone.
  server_.reply(PlatformAPIServer::route("Sdkhome/yzm"), kReply);
  Outcome after;
  ROZSdpNetTool::sharedTool().PostWithURLString("Sdkhome/yzm", os::Value::dict(), success(&after),
                                                failure(&after));
  await(after);
  EXPECT_FALSE(nothing.done());
  EXPECT_EQ(server_.apiRequestCount("Sdkhome/yzm"), 1u);

  os::testing::LogCapture log;
  Outcome failed;
  ROZSdpNetTool::sharedTool().PostWithURLString("Sdkhome/missing", os::Value::dict(),
                                                success(&failed), failure(&failed));
  await(failed);
  EXPECT_EQ(failed.failures, 1);
  int errorLines = 0;
  for (const auto& line : log.lines()) errorLines += line.rfind("error = ", 0) == 0;
  EXPECT_EQ(errorLines, 2);
}

TEST(NSMutableDictionaryHTTP, NilValuesStoreTheirStandIns) {
  struct Case {
    void (*setter)(os::MutableDict&, const os::Value&, const std::string&);
    os::Value stored;  // nil: the key stays absent
  };
  const Case cases[] = {{setObject_forField, os::Value("")},
                        {setObject_forFKField, os::Value::null()},
                        {setObject_forTMField, os::Value(0)},
                        {setObject_forOPField, os::Value()}};
  for (const Case& c : cases) {
    os::MutableDict dictionary;
    c.setter(dictionary, os::Value(), "k");
    EXPECT_EQ(dictionary.value()["k"], c.stored) << os::describe(c.stored);
    EXPECT_EQ(dictionary.value().contains("k"), !c.stored.isNil());
    c.setter(dictionary, os::Value("v"), "k");
    EXPECT_EQ(dictionary.value()["k"], os::Value("v"));
    c.setter(dictionary, os::Value(), "k");  // forOPField keeps the earlier value
    if (c.stored.isNil()) {
      EXPECT_EQ(dictionary.value()["k"], os::Value("v"));
    }
  }
}

TEST(MVEndpointTable, AddressesFollowTheConfiguredHost) {
  MVEndpointTable::setPlatformAPIServerURL("");
  EXPECT_FALSE(MVEndpointTable::isConfigured());
  EXPECT_EQ(MVEndpointTable::apiBaseURL(), "");
  MVEndpointTable::configureWithDictionary(
      os::Value::dict({{"PlatformAPIServerURL", "http://platform-api.invalid"}}));
  EXPECT_FALSE(MVEndpointTable::isConfigured());
  MVEndpointTable::configureWithArguments(
      {"--other", "--platform-api-server=http://127.0.0.1:8123/"});
  EXPECT_TRUE(MVEndpointTable::isConfigured());
  const auto entries = MVEndpointTable::entries();
  ASSERT_EQ(entries.size(), 67u);
  EXPECT_EQ(entries[0], "V2.71");
  EXPECT_EQ(entries[1], "http://127.0.0.1:8123/sdkapicoupon2/");
  EXPECT_EQ(entries[2], "toskBox://");
  EXPECT_EQ(entries[3], "127.0.0.1://");
  EXPECT_EQ(entries[4], "http://127.0.0.1:8123/vexdock/welcome/box");
  EXPECT_EQ(entries[5], "Index/adddllog");
  EXPECT_EQ(entries[10], "Sdkhome/yzm");
  EXPECT_EQ(entries[11], "login/dologin");
  EXPECT_EQ(entries[16], "login/xiaohao");
  EXPECT_EQ(entries[17], "Sdkhome/myxiaohao");
  EXPECT_EQ(entries[21], "sdkhome/index");
  EXPECT_EQ(entries[50], "Mynews/listnews");
  EXPECT_EQ(entries[61], "wxh5/h5pay");
  EXPECT_EQ(entries[65], "Pay/getUserSuccess");
  EXPECT_EQ(entries[66], "Agreement/xieyi");
  MVEndpointTable::configureWithArguments({"--platform-api-server", "http://api.example.test"});
  EXPECT_EQ(MVEndpointTable::apiBaseURL() + kMVAPILogin,
            "http://api.example.test/sdkapicoupon2/login/dologin");
  EXPECT_EQ(MVEndpointTable::refererValue(), "api.example.test://");
  MVEndpointTable::configureWithDictionary(os::Value::dict({{"PlatformAPIServerURL", 5}}));
  EXPECT_EQ(MVEndpointTable::platformAPIServerURL(), "http://api.example.test");
  MVEndpointTable::setPlatformAPIServerURL("");
}

}  // namespace
