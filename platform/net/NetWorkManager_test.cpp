// The two platform request managers over real loopback HTTP against the
// platform API stand-in.
#include "platform/net/NetWorkManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "os/base/Log.h"
#include "os/crypto/Base64.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/URLError.h"
#include "platform/net/MVEndpointTable.h"
#include "platform/net/NSMutableDictionary+HTTP.h"
#include "platform/net/ROZSdpNetTool.h"
#include "platform/net/SDPHTTPResponseSerializer.h"
#include "tests/servers/PlatformAPIServer.h"

namespace {

// Counts instead of flags, so that a block called twice, or both blocks called for one request,
// shows up in the checks. done() turns true with the first call of either block.
struct Outcome {
  int successes = 0;
  int failures = 0;
  bool onMain = true;
  os::Value object;
  os::ErrorPtr error;
  bool done() const { return successes + failures > 0; }
};

// Each test gets a server of its own, while the shared managers live on through the whole process.
// The endpoint table is therefore pointed at the new server in SetUp and cleared in TearDown.
class PlatformManagersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server must be running before hostURL() is asked for the address to put into the table.
    ASSERT_TRUE(server_.start());
    MVEndpointTable::setPlatformAPIServerURL(server_.hostURL());
  }
  void TearDown() override {
    // A failed ASSERT can leave a test before it releases the held path, so the release is
    // repeated here before the server goes away.
    server_.release("never");
    MVEndpointTable::setPlatformAPIServerURL("");
  }

  // Blocks that record into *outcome and check the thread.
  NetWorkManager::Success success(Outcome* outcome) {
    // The block keeps the raw pointer, so an Outcome on a test's stack has to outlive its request;
    // tests wait for the answer before they return.
    return [outcome](const os::Value& object) {
      ++outcome->successes;
      // With &= a single call off the main thread leaves onMain false, whatever later calls
      // report.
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
    // An ASSERT in a helper returns from the helper only; the calling test goes on and meets its
    // own checks.
    ASSERT_TRUE(os::testing::runMainUntil([&] { return outcome.done(); }));
    os::testing::runUntilIdle();  // a second block would show up here
  }
  // Waits for a faulted request's outcome, started at start, and checks that
  // it failed once with the code within the bound (plus a margin a loaded
  // machine may need, still well short of the idle time-outs a missing bound
  // would leave in charge, and of a body without end). A request still
  // running after bound + kMargin is cancelled (and reported), so no block
  // outlives its outcome.
  void expectFailureWithin(SDPURLSessionManager& manager, const Outcome& outcome,
                           std::chrono::steady_clock::time_point start, double bound,
                           std::int64_t code) {
    constexpr double kMargin = 20;
    // With the 10 s bound of the scrambled manager this waits up to 30 s, with kShortBound up to
    // 20.5 s.
    if (!os::testing::runMainUntil([&] { return outcome.done(); }, bound + kMargin)) {
      ADD_FAILURE() << "no answer in " << bound + kMargin << " s";
      // Cancelling makes the pending request finish with an error, and the second wait lets that
      // block run while the outcome still exists.
      for (const auto& task : manager.tasks()) task->cancel();
      EXPECT_TRUE(os::testing::runMainUntil([&] { return outcome.done(); }));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Runs what is still queued before the counts are read, so a late second block is included.
    os::testing::runUntilIdle();
    EXPECT_LT(elapsed, bound + kMargin);
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_TRUE(outcome.onMain);
    // A missing error counts as code 0, which matches none of the expected codes; the message then
    // prints the object that came instead.
    EXPECT_EQ(outcome.error ? outcome.error->code() : 0, code)
        << (outcome.error ? outcome.error->description() : os::describe(outcome.object));
  }

  PlatformAPIServer server_;
};

// Serves both as the scripted reply and as the expected object, so equality shows that encoding
// and decoding give back the same value, Chinese text included.
const os::Value kReply = os::Value::dict(
    {{"code", 1}, {"msg", "登录成功"}, {"data", os::Value::dict({{"username", "p1"}})}});

// The third type is not in the set that make() installs, so the serializer reports an error along
// with the body. The manager must pass over that error, because the status is 200 and the body
// decodes.
TEST_F(PlatformManagersTest, ScrambledRepliesReachTheSuccessBlockWhateverTheirContentType) {
  struct Case {
    const char* name;
    const char* contentType;
  };
  const std::string route = PlatformAPIServer::route("login/dologin");
  const Case cases[] = {{"text/html", "text/html"},
                        {"text/plain", "text/plain"},
                        {"a type the serializer refuses", "application/octet-stream"}};
  for (const Case& c : cases) {
    server_.replyRaw(route, PlatformAPIServer::encodeScrambled(kReply), 200, c.contentType);
    Outcome outcome;
    NetWorkManager::sharedInstance().PostCouponURL(
        "login/dologin", os::Value::dict({{"username", "p1"}, {"pwd", "secret1"}}),
        success(&outcome), failure(&outcome));
    await(outcome);
    EXPECT_EQ(outcome.successes, 1) << c.name;
    EXPECT_EQ(outcome.failures, 0) << c.name;
    EXPECT_TRUE(outcome.onMain) << c.name;
    EXPECT_EQ(outcome.object, kReply) << c.name << ": " << os::describe(outcome.object);
  }
}

// Checks the request from the server's side: address, method, body format and headers. The user
// name holds "&" and Chinese characters, which would come out changed if the body were built as an
// unescaped form.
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
  // PostCouponURL joins base address and path without adding anything, so the slash between them
  // must come from the base address alone.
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
  EXPECT_EQ(other.failures, 1);  // 404
  // The request did arrive under the other spelling; it failed because nothing is scripted there,
  // not because it was never sent.
  EXPECT_EQ(server_.apiRequestCount("Login/dologin"), 1u);
}

TEST_F(PlatformManagersTest, ParametersThatAreNoJSONGoWithoutABody) {
  os::testing::LogCapture log;
  Outcome outcome;
  // A date has no JSON form, so the encoding gives no body while the request is sent all the same.
  NetWorkManager::sharedInstance().PostCouponURL("login/dologin",
                                                 os::Value::dict({{"when", os::Date{5}}}),
                                                 success(&outcome), failure(&outcome));
  await(outcome);
  EXPECT_EQ(outcome.failures, 1);  // the server refuses the empty body
  EXPECT_EQ(outcome.successes, 0);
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
  // The request itself still carries 10 s; the session's 0.3 s is shorter and ends the exchange
  // first.
  configuration.timeoutIntervalForResource = 0.3;
  auto manager = NetWorkManager::make(configuration);
  server_.hold("never");
  Outcome outcome;
  manager->PostCouponURL("never", os::Value::dict(), success(&outcome), failure(&outcome));
  // The reply is held, so the task is still listed and its request can be inspected. A manager
  // made for this test keeps tasks of other tests out of the count.
  auto tasks = manager->tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]->originalRequest().timeoutInterval(), NetWorkManager::kTimeoutInterval);
  EXPECT_EQ(tasks[0]->originalRequest().timeoutIntervalForResource(),
            NetWorkManager::kTimeoutInterval);
  EXPECT_EQ(tasks[0]->originalRequest().maximumResponseBodyLength(),
            NetWorkManager::kMaximumResponseBodyLength);
  await(outcome);
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_TRUE(outcome.onMain);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code(), os::net::kURLErrorTimedOut);
  server_.release("never");

  // A closed connection.
  os::testing::HttpFault closeFault;
  // The server accepts the request and closes the connection, so there is neither a status nor a
  // body and the error comes from the transport.
  closeFault.closeWithoutAnswer = true;
  server_.fault(PlatformAPIServer::route("closed"), closeFault);
  Outcome closed;
  NetWorkManager::sharedInstance().PostCouponURL("closed", os::Value::dict(), success(&closed),
                                                 failure(&closed));
  await(closed);
  EXPECT_EQ(closed.failures, 1);
  EXPECT_EQ(closed.successes, 0);
}

// Every path of the endpoint table, and one it does not name, through
// either manager, on a connection an earlier request kept alive that dies
// before the answer (with or without the work done): a request that changes
// state (every one but the reads) reaches the server once and fails with the
// lost connection; a read is sent once more on a fresh connection.
TEST_F(PlatformManagersTest, RequestsThatChangeStateReachTheServerOnceWhenTheirConnectionDies) {
  // A copy of the table's list, so adding the unlisted path leaves the table as it was.
  std::vector<std::string_view> paths = MVEndpointTable::paths();
  paths.push_back("Sdknew/anything");  // a path nobody listed changes state
  std::size_t changing = 0;
  for (std::string_view path : paths) {
    const bool read = MVEndpointTable::isRead(MVEndpointTable::apiBaseURL() + std::string(path));
    // Counted once per path, outside the two inner loops, since each path runs four times: form or
    // scrambled, closed before or after the work.
    changing += read ? 0 : 1;
    for (bool form : {false, true}) {
      for (bool workDone : {false, true}) {
        SCOPED_TRACE(std::string(path) + (read ? " (a read)" : "") +
                     (form ? " form" : " scrambled") +
                     (workDone ? " closed after the work" : " closed without an answer"));
        // A kept-alive connection to the stand-in (a read rides one).
        Outcome warm;
        // The warm-up goes through the same client as the request under test, because a kept-alive
        // connection belongs to one client's session.
        if (form) {
          ROZSdpNetTool::sharedTool().PostWithURLString(kMVAPIPayResult, os::Value::dict(),
                                                        success(&warm), failure(&warm));
        } else {
          NetWorkManager::sharedInstance().PostCouponURL(kMVAPIPayResult, os::Value::dict(),
                                                         success(&warm), failure(&warm));
        }
        await(warm);
        // Read after the warm-up, since the pay-result path is itself one of the tested paths:
        // there the warm-up and the earlier rounds have already added to the count.
        const std::size_t sent = server_.apiRequestCount(path);
        os::testing::HttpFault fault;
        (workDone ? fault.closeAfterHandler : fault.closeWithoutAnswer) = true;
        // The fault hits one request only, so a resend meets a working server again.
        fault.times = 1;
        server_.fault(PlatformAPIServer::route(path), fault);
        Outcome outcome;
        if (form) {
          ROZSdpNetTool::sharedTool().PostWithURLString(std::string(path), os::Value::dict(),
                                                        success(&outcome), failure(&outcome));
        } else {
          NetWorkManager::sharedInstance().PostCouponURL(std::string(path), os::Value::dict(),
                                                         success(&outcome), failure(&outcome));
        }
        await(outcome);
        // Removes a fault that was not used up, so it cannot spoil the warm-up of the next round.
        server_.resetScripts();
        // Only the sum is checked here, because a read that was sent again gets whatever the
        // server answers on that path, which may be a failure too.
        EXPECT_EQ(outcome.successes + outcome.failures, 1);
        if (read) {
          // One for the request that lost its connection and one for the resend.
          EXPECT_EQ(server_.apiRequestCount(path), sent + 2);
          continue;
        }
        EXPECT_EQ(server_.apiRequestCount(path), sent + 1);
        EXPECT_EQ(outcome.failures, 1);
        ASSERT_TRUE(outcome.error);
        // The caller learns that the connection was lost and not whether the work was done; both
        // kinds of closing give the same code.
        EXPECT_EQ(outcome.error->code(), os::net::kURLErrorNetworkConnectionLost);
      }
    }
  }
  // Guards the test itself: if isRead() began to answer true for most paths, the strict branch
  // above would hardly run and the loop would still pass.
  EXPECT_GE(changing, 30u) << "registrations, posts, pays, claims";
}

// Works without a server, as isRead() only compares addresses; the base address is set by hand and
// cleared at the end.
TEST(MVEndpointTableReads, OnlyTheListedQueriesOfTheAPIAreReads) {
  MVEndpointTable::setPlatformAPIServerURL("http://127.0.0.1:8080");
  const std::string base = MVEndpointTable::apiBaseURL();
  struct Case {
    std::string address;
    bool read;
  };
  // The rows fix how an address is matched: a query after "?" is ignored, letter case counts, a
  // longer path is not a match, and the host and port must be those of the configured server.
  const Case cases[] = {
      {base + "Pay/getUserSuccess", true},
      {base + "Ttbpay/getTTB", true},
      {base + "pay/getcoupons", true},
      {base + "pay/getPayWayios", true},
      {base + "Sdkdetail/couponlists", true},
      {base + "Sdkdetail/card?x=1", true},
      {base + "login/xiaohao", true},
      // pays, top-ups, claims, registrations, posts: everything else
      {base + "Ttbpaynew/ttbnew", false},
      {base + "H5pay/pay", false},
      {base + "Vedize/vedize", false},
      {base + "Sdkdetail/getcoupon", false},
      {base + "Card/receive", false},
      {base + "login/register", false},
      {base + "login/addxiaohao", false},
      {base + "Sdkcomments/commit", false},
      {base + "pay/getpaywayios", false},  // letter case as the API writes it
      {base + "Pay/getUserSuccess/more", false},
      {"http://127.0.0.1:9090/sdkapicoupon2/Pay/getUserSuccess", false},  // another server
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MVEndpointTable::isRead(c.address), c.read) << c.address;
  // A read path missing from the main list would escape the test that runs over paths(), so each
  // one must be found there.
  for (std::string_view path : MVEndpointTable::readPaths()) {
    EXPECT_NE(std::find(MVEndpointTable::paths().begin(), MVEndpointTable::paths().end(), path),
              MVEndpointTable::paths().end())
        << path << " is a path of the table";
  }
  MVEndpointTable::setPlatformAPIServerURL("");
  // With no address configured, a bare path must not pass for a read just because the missing host
  // leaves nothing to compare.
  EXPECT_FALSE(MVEndpointTable::isRead("/sdkapicoupon2/Pay/getUserSuccess")) << "not configured";
}

// Unlike the scrambled manager, the form tool does mind the content type: valid JSON sent as
// text/plain fails with a decoding error, and a 404 fails although its body is JSON.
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
    // The reply is scripted for one request, so no case can be answered by the script of the case
    // before it.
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
    // The server's record grows over the cases, so the newest entry is the one that belongs to
    // this case.
    const auto seen = server_.apiRequestsTo("Sdkhome/yzm");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().method, c.method == ROZSdpNetTool::kMethodPOST ? "POST" : "GET");
    // The format and parameters are compared for POST, where the form travels in the body; for GET
    // the test checks the method.
    if (c.method == ROZSdpNetTool::kMethodPOST) {
      EXPECT_EQ(seen.back().format, PlatformAPIServer::Format::Form);
      EXPECT_EQ(seen.back().parameters, os::Value::dict({{"tel", "13900000000"}, {"type", "1"}}));
    }
  }
}

TEST_F(PlatformManagersTest, OtherMethodsSendNothingAndFailedPostsLogTwice) {
  Outcome nothing;
  // Method 2 is neither kMethodPOST nor kMethodGET, so no task is made and neither block is
  // called.
  ROZSdpNetTool::sharedTool().requestWithURLString(MVEndpointTable::apiBaseURL() + "Sdkhome/yzm",
                                                   os::Value::dict(), 2, success(&nothing),
                                                   failure(&nothing));
  // A request sent afterwards comes back alone.
  server_.reply(PlatformAPIServer::route("Sdkhome/yzm"), kReply);
  // Waiting for something that should not happen needs an end point: once this later request has
  // been answered, a request wrongly sent before it would make the count 2.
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
  // rfind with position 0 tests for a prefix, and the resulting bool adds 0 or 1 to the count.
  for (const auto& line : log.lines()) errorLines += line.rfind("error = ", 0) == 0;
  EXPECT_EQ(errorLines, 2);
}

// --- replies of every wrong kind, and the bounds ------------------------------------

// A gzip stream that inflates to far more than any client's body limit.
const std::string& gzipBomb() {
  // 32u << 20 is 33,554,432 zero bytes, eight times the scrambled manager's 4 MiB limit. The
  // stream is compressed once and kept for both fault tests.
  static const std::string bomb = os::testing::gzip(std::string(32u << 20, '\0'));
  return bomb;
}

// One fault of the platform API server, scripted on its own path, and the
// failure each client ends in (the error's code).
struct Fault {
  using Script =
      std::function<void(PlatformAPIServer& server, const std::string& path, bool scrambled)>;
  // Shown by SCOPED_TRACE, so a failed check inside the shared loop names its row.
  const char* name;
  Script script;
  bool drip;  // ended only by the whole-exchange bound: run on a client with a short one
  // The codes are kept apart because the clients notice the same fault at different steps: a body
  // that is not JSON is a parse error for the scrambled client and a JSON read error for the form
  // tool.
  std::int64_t scrambledCode;
  std::int64_t formCode;
};

// A 200 reply of the JSON text, as each client's server sends it: scrambled
// in an HTML page, or plain.
Fault::Script replyJSON(std::string json) {
  // The text is moved into the lambda because the script is stored in a static table and runs long
  // after this call has returned.
  return [json = std::move(json)](PlatformAPIServer& server, const std::string& path,
                                  bool scrambled) {
    // The text is sent as it stands, without passing through an os::Value, so that a reply no
    // serializer would write, such as a lone surrogate, can be produced.
    server.replyRaw(
        PlatformAPIServer::route(path),
        scrambled ? PlatformAPIServer::encodeScrambledBase64(os::crypto::base64Encode(json)) : json,
        200, scrambled ? "text/html" : "application/json");
  };
}

const std::vector<Fault>& faults() {
  using os::testing::HttpFault;
  // The scripts take the server as an argument instead of capturing it, since this table outlives
  // the server of any single test.
  static const std::vector<Fault> table = {
      {"HTTP 500 with a success body",
       [](PlatformAPIServer& server, const std::string& path, bool) {
         // The body alone would count as a success, so the status has to decide.
         server.reply(PlatformAPIServer::route(path), kReply, 500);
       },
       false, os::net::kURLErrorBadServerResponse, os::net::kURLErrorBadServerResponse},
      {"HTTP 404, nothing scripted", [](PlatformAPIServer&, const std::string&, bool) {}, false,
       os::net::kURLErrorBadServerResponse, os::net::kURLErrorBadServerResponse},
      {"garbage body",
       [](PlatformAPIServer& server, const std::string& path, bool) {
         // A good reply is scripted underneath, so the garbage put over it is the one reason for
         // the request to fail.
         server.reply(PlatformAPIServer::route(path), kReply);
         HttpFault fault;
         fault.garbageBody = true;
         server.fault(PlatformAPIServer::route(path), fault);
       },
       false, os::net::kURLErrorCannotParseResponse, os::foundation::kJSONReadCorruptError},
      {"HTML page",
       [](PlatformAPIServer& server, const std::string& path, bool) {
         server.replyRaw(PlatformAPIServer::route(path), "<html><body>维护中</body></html>");
       },
       false, os::net::kURLErrorCannotParseResponse, os::foundation::kJSONReadCorruptError},
      {"empty body",
       [](PlatformAPIServer& server, const std::string& path, bool scrambled) {
         // Each client gets a content type it accepts, which leaves the missing body as the reason
         // for the error.
         server.replyRaw(PlatformAPIServer::route(path), "", 200,
                         scrambled ? "text/html" : "application/json");
       },
       false, os::net::kURLErrorCannotParseResponse, os::net::kURLErrorCannotParseResponse},
      {"cut short",
       [](PlatformAPIServer& server, const std::string& path, bool) {
         server.reply(PlatformAPIServer::route(path), kReply);
         HttpFault fault;
         // The body ends after 8 bytes, short of the full reply. The transport reports this as a
         // lost connection, so neither client tries to decode the fragment.
         fault.truncateAfter = 8;
         server.fault(PlatformAPIServer::route(path), fault);
       },
       false, os::net::kURLErrorNetworkConnectionLost, os::net::kURLErrorNetworkConnectionLost},
      {"lone surrogate", replyJSON(R"({"code":1,"msg":"\ud800"})"), false,
       os::net::kURLErrorCannotParseResponse, os::foundation::kJSONReadCorruptError},
      {"wrong type: a bare JSON text", replyJSON(R"("ok")"), false,
       os::net::kURLErrorCannotParseResponse, os::foundation::kJSONReadCorruptError},
      {"wrong type: plain JSON (scrambled) or a picture (form)",
       [](PlatformAPIServer& server, const std::string& path, bool scrambled) {
         // One script, two mismatches: the scrambled client accepts the type but finds a body that
         // is not scrambled, while the form tool refuses image/png although the body is valid
         // JSON.
         server.replyRaw(PlatformAPIServer::route(path), R"({"code":1})", 200,
                         scrambled ? "application/json" : "image/png");
       },
       false, os::net::kURLErrorCannotParseResponse, os::net::kURLErrorCannotDecodeContentData},
      {"endless 64 KiB chunks",
       [](PlatformAPIServer& server, const std::string& path, bool) {
         // 64 << 10 is 65,536 bytes. For the scrambled manager 64 such chunks make exactly 4 MiB,
         // so the next one breaks the limit, long before its time limit matters.
         server.replyRaw(PlatformAPIServer::route(path), std::string(64 << 10, 'a'));
         HttpFault fault;
         fault.endlessBody = true;
         server.fault(PlatformAPIServer::route(path), fault);
       },
       false, os::net::kURLErrorDataLengthExceedsMaximum,
       os::net::kURLErrorDataLengthExceedsMaximum},
      {"gzip bomb",
       [](PlatformAPIServer& server, const std::string& path, bool) {
         // The handler is set on the HTTP server directly because the reply needs a
         // Content-Encoding header. "*" covers POST and GET, and the path takes a leading "/"
         // here. The limit must count the inflated bytes, as the compressed body is far smaller.
         server.http().on("*", "/" + PlatformAPIServer::route(path),
                          [](const os::testing::HttpRequestRecord&) {
                            return os::testing::HttpResponse(200, gzipBomb(), "text/html")
                                .header("Content-Encoding", "gzip");
                          });
       },
       false, os::net::kURLErrorDataLengthExceedsMaximum,
       os::net::kURLErrorDataLengthExceedsMaximum},
      {"1 byte at a time, without end",
       [](PlatformAPIServer& server, const std::string& path, bool) {
         server.replyRaw(PlatformAPIServer::route(path), "x");
         HttpFault fault;
         fault.endlessBody = true;
         // One byte every 0.05 s is steady progress, so an idle time-out does not fire, and at 20
         // bytes a second 4 MiB would take more than two days. That leaves the limit on the whole
         // exchange, which at 0.5 s ends it after about ten bytes.
         fault.dripInterval = 0.05;
         fault.dripChunk = 1;
         server.fault(PlatformAPIServer::route(path), fault);
       },
       true, os::net::kURLErrorTimedOut, os::net::kURLErrorTimedOut},
  };
  return table;
}

// A session configuration whose whole-exchange bound is short, so that a
// drip ends in a test's time; each client keeps its own bounds below it.
os::net::URLSessionConfiguration shortBound(double seconds) {
  auto configuration = os::net::URLSessionConfiguration::defaultSessionConfiguration();
  // Only the limit on the whole exchange is shortened; the rest stays at the session defaults.
  configuration.timeoutIntervalForResource = seconds;
  return configuration;
}

// Long enough for the ordinary follow-up request on the same client, short enough to run the drip
// once per client and method.
constexpr double kShortBound = 0.5;

// Each fault ends in the failure block, on the main queue, once, within the
// client's bound; then the next request to a good path succeeds.
TEST_F(PlatformManagersTest, ScrambledFaultsFailWithinTheBoundsAndTheNextRequestWorks) {
  server_.reply(PlatformAPIServer::route("login/dologin"), kReply);
  // Made once, outside the loop, for the drip row; the other rows use the shared manager with its
  // normal bounds.
  auto shortBounded = NetWorkManager::make(shortBound(kShortBound));
  int index = 0;
  for (const Fault& fault : faults()) {
    SCOPED_TRACE(fault.name);
    // Each fault gets a path of its own, fault/10, fault/11 and so on, so nothing scripted for one
    // row can answer another.
    const std::string path = "fault/" + std::to_string(10 + index++);
    fault.script(server_, path, true);
    NetWorkManager& manager = fault.drip ? *shortBounded : NetWorkManager::sharedInstance();
    const double bound = fault.drip ? kShortBound : NetWorkManager::kTimeoutInterval;
    Outcome outcome;
    // Taken before the request is made, so the measured time covers the whole exchange.
    const auto start = std::chrono::steady_clock::now();
    manager.PostCouponURL(path, os::Value::dict({{"z", "p1"}}), success(&outcome),
                          failure(&outcome));
    expectFailureWithin(manager, outcome, start, bound, fault.scrambledCode);
    // The reset also clears the good reply scripted before the loop, so it has to be scripted
    // again for the follow-up request.
    server_.resetScripts();
    server_.reply(PlatformAPIServer::route("login/dologin"), kReply);

    // Sent through the same manager that just failed, which shows that its session is still usable
    // after the fault.
    Outcome next;
    manager.PostCouponURL("login/dologin", os::Value::dict({{"z", "p1"}}), success(&next),
                          failure(&next));
    await(next);
    EXPECT_EQ(next.successes, 1);
    EXPECT_EQ(next.object, kReply);
  }
}

TEST_F(PlatformManagersTest, FormFaultsFailWithinTheBoundsAndTheNextRequestWorks) {
  // The form tool keeps its bounds in the session configuration, so they are read from there; the
  // scrambled manager puts them on each request.
  EXPECT_EQ(ROZSdpNetTool::sharedTool().session()->configuration().timeoutIntervalForResource,
            ROZSdpNetTool::kTimeoutIntervalForResource);
  EXPECT_EQ(ROZSdpNetTool::sharedTool().session()->configuration().maximumResponseBodyLength,
            ROZSdpNetTool::kMaximumResponseBodyLength);
  server_.reply(PlatformAPIServer::route("login/dologin"), kReply);
  auto shortBounded = ROZSdpNetTool::make(shortBound(kShortBound));
  // make() must keep a shorter limit given by the caller instead of raising it to its own, or the
  // drip row would run far longer.
  EXPECT_EQ(shortBounded->session()->configuration().timeoutIntervalForResource, kShortBound);
  int index = 0;
  for (const Fault& fault : faults()) {
    for (std::int64_t method : {ROZSdpNetTool::kMethodPOST, ROZSdpNetTool::kMethodGET}) {
      SCOPED_TRACE(std::string(fault.name) +
                   (method == ROZSdpNetTool::kMethodPOST ? " POST" : " GET"));
      // The index grows with each method, not with each fault: the first row uses fault/10 for
      // POST and fault/11 for GET.
      const std::string path = "fault/" + std::to_string(10 + index++);
      fault.script(server_, path, false);
      ROZSdpNetTool& tool = fault.drip ? *shortBounded : ROZSdpNetTool::sharedTool();
      const double bound = fault.drip ? kShortBound : ROZSdpNetTool::kTimeoutIntervalForResource;
      Outcome outcome;
      const auto start = std::chrono::steady_clock::now();
      tool.requestWithURLString(MVEndpointTable::apiBaseURL() + path,
                                os::Value::dict({{"tel", "13900000000"}}), method,
                                success(&outcome), failure(&outcome));
      // The expected code does not depend on the method, so POST and GET share the row's formCode.
      expectFailureWithin(tool, outcome, start, bound, fault.formCode);
      server_.resetScripts();
      server_.reply(PlatformAPIServer::route("login/dologin"), kReply);

      Outcome next;
      tool.requestWithURLString(MVEndpointTable::apiBaseURL() + "login/dologin",
                                os::Value::dict({{"tel", "13900000000"}}), method, success(&next),
                                failure(&next));
      await(next);
      EXPECT_EQ(next.successes, 1);
      EXPECT_EQ(next.object, kReply);
    }
  }
}

TEST_F(PlatformManagersTest, AFailedFormReplyIsLoggedByItsSizeNeverItsBytes) {
  // The text is 19 bytes long: 11 for the first word, one space and 7 for the rest. That is the
  // size the log lines must show.
  const std::string body = "SECRET-BODY sid=abc";
  server_.replyRaw(PlatformAPIServer::route("Sdkhome/yzm"), body, 500);
  os::testing::LogCapture log;
  Outcome outcome;
  ROZSdpNetTool::sharedTool().PostWithURLString("Sdkhome/yzm", os::Value::dict(), success(&outcome),
                                                failure(&outcome));
  await(outcome);
  ASSERT_EQ(outcome.failures, 1);
  // The caller still gets the body in the error (the parse error's
  // underlying validation error).
  bool bodyKept = false;
  // Follows the chain of underlying errors to its end, since the body hangs on an inner error and
  // not necessarily on the one the caller receives.
  for (os::ErrorPtr e = outcome.error; e; e = e->underlyingError())
    bodyKept |= e->userInfo()[SDPNetworkingOperationFailingURLResponseDataErrorKey].isData();
  EXPECT_TRUE(bodyKept);
  const auto lines = log.lines();
  // Fixing the number of lines first keeps the loop below from passing on an empty log. It looks
  // for the body both as text and in hex, the two forms in which bytes might be printed.
  ASSERT_EQ(lines.size(), 2u);  // "error = " from the request and from PostWithURLString
  for (const auto& line : lines) {
    EXPECT_NE(line.find("<19 bytes>"), std::string::npos) << line;
    EXPECT_EQ(line.find("53454352"), std::string::npos) << line;  // "SECR" in hex
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  }
}

#if OS_DCHECK_IS_ON()
// The blocks are delivered on the main queue; a manager whose completions
// were moved to another queue is caught in debug builds.
TEST(PlatformManagersDeathTest, CompletionsOffTheMainQueueAreCaught) {
  // In this style the child process runs the test binary afresh instead of continuing from a plain
  // fork, which matters because the networking code has threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The test needs no server: a completion that carries an error reaches the thread check just as
  // well as a reply does.
  const std::string refused = "http://127.0.0.1:1/sdkapicoupon2/x";
  // The thread check is the first statement of the completion, so the null blocks do not matter.
  // The condition that stays false keeps the child waiting until the check ends it.
  EXPECT_DEATH(
      {
        auto manager = NetWorkManager::make();
        manager->setCompletionQueue(os::dispatch::globalQueue());
        manager->POST(refused, os::Value::dict(), nullptr, nullptr);
        os::testing::runMainUntil([] { return false; });
      },
      "called off the main queue");
  // The same for the form tool, which delivers its results through a completion of its own and so
  // needs its own check.
  EXPECT_DEATH(
      {
        auto tool = ROZSdpNetTool::make();
        tool->setCompletionQueue(os::dispatch::globalQueue());
        tool->requestWithURLString(refused, os::Value::dict(), ROZSdpNetTool::kMethodPOST, nullptr,
                                   nullptr);
        os::testing::runMainUntil([] { return false; });
      },
      "called off the main queue");
}
#endif

// Runs each setter three times on one dictionary: nil into an empty one, a real value over that,
// then nil again.
TEST(NSMutableDictionaryHTTP, NilValuesStoreTheirStandIns) {
  struct Case {
    void (*setter)(os::MutableDict&, const os::Value&, const std::string&);
    os::Value stored;  // nil: the key stays absent
  };
  // The setters differ in what nil becomes: an empty text, the null object, the number 0, or no
  // entry at all.
  const Case cases[] = {{setObject_forField, os::Value("")},
                        {setObject_forFKField, os::Value::null()},
                        {setObject_forTMField, os::Value(0)},
                        {setObject_forOPField, os::Value()}};
  for (const Case& c : cases) {
    os::MutableDict dictionary;
    c.setter(dictionary, os::Value(), "k");
    EXPECT_EQ(dictionary.value()["k"], c.stored) << os::describe(c.stored);
    // Reading an absent key gives nil, so the comparison above cannot tell a missing key from a
    // stored nil; contains() settles it.
    EXPECT_EQ(dictionary.value().contains("k"), !c.stored.isNil());
    c.setter(dictionary, os::Value("v"), "k");
    EXPECT_EQ(dictionary.value()["k"], os::Value("v"));
    c.setter(dictionary, os::Value(), "k");  // forOPField keeps the earlier value
    if (c.stored.isNil()) {
      EXPECT_EQ(dictionary.value()["k"], os::Value("v"));
    }
  }
}

}  // namespace
