/*
 * Exercises an HTTP client at two levels: its static helpers are called directly for encoding,
 * request building and error texts, and whole requests run against two local scripted servers. In
 * the server tests post and get start a request, pump the main loop until an Outcome is marked
 * done, and return it for checking. A POST is expected to answer off the main thread and put its
 * failure text in the HUD, a GET to answer on the main thread and leave the HUD alone. Limits,
 * server addresses and HUD are process-wide state, which the fixture puts back after its tests.
 */
#include "channel/ZELTNetworkManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "channel/ZELTProgressHUD.h"
#include "channel/ZELTServerConfig.h"
#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/testing/ClosedPort.h"
#include "os/testing/HttpServer.h"
#include "os/ui/Label.h"
#include "tests/servers/ChannelGameServer.h"
#include "tests/servers/ChannelSDKServer.h"

namespace {

using os::Value;

// Each pair is written as key=value followed by an ampersand, so a non-empty form ends in one. An
// empty dictionary and a nil value both give an empty text.
TEST(ZELTNetworkManagerFormTest, FormTextEscapesKeysAndValues) {
  EXPECT_EQ(ZELTNetworkManager::dealWithParam(Value::dict({{"a", 1}})), "a=1&");
  EXPECT_EQ(ZELTNetworkManager::dealWithParam(Value::dict()), "");
  EXPECT_EQ(ZELTNetworkManager::dealWithParam(Value()), "");
  // The separators inside the value must be escaped, or the server would split it into further
  // pairs and read the plus sign as a space. 中 becomes its three UTF-8 bytes E4 B8 AD, and a null
  // value is sent as the escaped word null in angle brackets. The pairs keep the order given here.
  EXPECT_EQ(ZELTNetworkManager::dealWithParam(
                Value::dict({{"role_name", "A&B=C+D 中"}, {"k y", Value::null()}, {"n", 2.5}})),
            "role_name=A%26B%3DC%2BD%20%E4%B8%AD&k%20y=%3Cnull%3E&n=2.5&");
}

TEST(ZELTNetworkManagerFormTest, PostRequestCarriesTheFormAndAThreeSecondTimeOut) {
  auto request =
      ZELTNetworkManager::requestForPOST("http://127.0.0.1:9/role/index", Value::dict({{"a", 1}}));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->HTTPMethod(), "POST");
  ASSERT_TRUE(request->HTTPBody());
  // The body is four bytes long with the trailing ampersand, and Content-Length has to count that
  // byte too.
  EXPECT_EQ(os::stringFromData(*request->HTTPBody()), "a=1&");
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Length"), "4");
  EXPECT_EQ(request->valueForHTTPHeaderField("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request->timeoutInterval(), 3.0);
  EXPECT_EQ(ZELTNetworkManager::kDefaultTimeoutInterval, 3.0);

  // Text that is no URL gives a null request, so a caller has to test the result before using it.
  EXPECT_FALSE(ZELTNetworkManager::requestForPOST("not an address", Value()));
}

// The address may arrive partly escaped. The sequences %41 and %2F are kept, while the percent
// sign at the end of x=100% has no hex digits after it and becomes %25.
TEST(ZELTNetworkManagerFormTest, GetAddressIsEscapedOnce) {
  struct Case {
    std::string url;
    Value params;
    std::string sent;
  };
  const Case cases[] = {
      {"http://h/menu/new?game_id=1&server_id=S 1", Value(),
       "http://h/menu/new?game_id=1&server_id=S%201"},
      {"http://h/luck/index?title=中", Value(), "http://h/luck/index?title=%E4%B8%AD"},
      // An escape already in the address is kept, not escaped again.
      {"http://h/a?x=%41%2F", Value(), "http://h/a?x=%41%2F"},
      {"http://h/a?x=100%", Value(), "http://h/a?x=100%25"},
      // Parameters join with "?" or "&", each value escaped once.
      {"http://h/a", Value::dict({{"v", "1&2"}}), "http://h/a?v=1%262&"},
      {"http://h/a?", Value::dict({{"v", "%"}}), "http://h/a?v=%25&"},
      {"http://h/a?x=1", Value::dict({{"v", "a b"}}), "http://h/a?x=1&v=a%20b&"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZELTNetworkManager::escapedGETAddress(c.url, c.params), c.sent) << c.url;
  }
  // The finished request must hold the same address as the helper returned. Escaping it again on
  // the way into the URL would turn %20 into %2520.
  auto request = ZELTNetworkManager::requestForGET(cases[0].url, Value());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->HTTPMethod(), "GET");
  EXPECT_EQ(request->timeoutInterval(), 3.0);
  EXPECT_EQ(request->URL()->absoluteString(), cases[0].sent);
}

TEST(ZELTNetworkManagerFormTest, FailureTexts) {
  // The first eight codes have a text of their own; 404, -1011 and 0 stand for codes without one.
  // HTTP statuses and URL error codes can share one table because the former are positive and the
  // latter negative.
  const std::pair<std::int64_t, const char*> table[] = {
      {500, "服务器异常！"},
      {-1001, "网络请求超时，请稍后重试！"},
      {-1002, "不支持的URL！"},
      {-1003, "未能找到指定的服务器！"},
      {-1004, "服务器连接失败！"},
      {-1005, "连接丢失，请稍后重试！"},
      {-1009, "互联网连接似乎是离线！"},
      {-1012, "操作无法完成！"},
      {404, "网络请求发生未知错误，请稍后再试！"},
      {-1011, "网络请求发生未知错误，请稍后再试！"},
      {0, "网络请求发生未知错误，请稍后再试！"},
  };
  for (const auto& [code, text] : table) {
    EXPECT_EQ(ZELTNetworkManager::showErrorInfoWithStatusCode(code), Value(text)) << code;
  }
  // 401 is a failure like any other: it has the unknown-error text, so the
  // HUD and the caller's failure path have words for it.
  EXPECT_EQ(ZELTNetworkManager::showErrorInfoWithStatusCode(401),
            Value("网络请求发生未知错误，请稍后再试！"));

  // An HTTP response carried by the error decides over the error's code.
  auto url = os::URL::parse("http://h/x");
  auto response = os::net::HTTPURLResponse::make(url, 500, {});
  // Code -1011 alone would give the unknown-error text, so getting the text of 500 shows that the
  // status of the carried response was used.
  auto withResponse = os::Error::make(
      os::kURLErrorDomain, -1011,
      Value::dict({{"com.sdpnet.serialization.response.error.response", Value(response)}}));
  EXPECT_EQ(ZELTNetworkManager::failureTextForError(withResponse), Value("服务器异常！"));
  // No response is attached here, so the error's own code -1009 picks the text.
  EXPECT_EQ(ZELTNetworkManager::failureTextForError(os::net::makeURLError(-1009, url)),
            Value("互联网连接似乎是离线！"));
}

// One session is reused while the limits stay the same, so two calls in a row give the same
// object. The limits outlive the test and there is no fixture here to restore them, so the test
// has to do it itself at the end.
TEST(ZELTNetworkManagerFormTest, RequestsRunOnTheChannelSessionWithItsLimits) {
  auto session = ZELTNetworkManager::session();
  ASSERT_TRUE(session);
  EXPECT_NE(session, os::net::URLSession::sharedSession());
  EXPECT_EQ(session->configuration().timeoutIntervalForResource, 3.0);
  EXPECT_EQ(session->configuration().maximumResponseBodyLength, 4 * 1024 * 1024);
  EXPECT_EQ(ZELTNetworkManager::session(), session);

  // A new limit gives requests started after it a new session.
  ZELTNetworkManager::setTimeoutInterval(0.5);
  // A body limit of 0 is stored as 0 and is not a request for the default; a negative one is.
  ZELTNetworkManager::setMaximumResponseBodyLength(0);
  auto changed = ZELTNetworkManager::session();
  EXPECT_NE(changed, session);
  EXPECT_EQ(changed->configuration().timeoutIntervalForResource, 0.5);
  EXPECT_EQ(changed->configuration().maximumResponseBodyLength, 0);
  EXPECT_EQ(ZELTNetworkManager::requestForPOST("http://127.0.0.1:9/x", Value())->timeoutInterval(),
            0.5);

  // A time-out of 0 and a body limit of -1 both bring the defaults back, 3 seconds and 4 MiB. This
  // also leaves the limits as later tests expect them.
  ZELTNetworkManager::setTimeoutInterval(0);
  ZELTNetworkManager::setMaximumResponseBodyLength(-1);
  auto restored = ZELTNetworkManager::session();
  EXPECT_EQ(restored->configuration().timeoutIntervalForResource, 3.0);
  EXPECT_EQ(restored->configuration().maximumResponseBodyLength,
            ZELTNetworkManager::kMaximumResponseBodyLength);
}

TEST(ZELTNetworkManagerFormTest, DeleteNull) {
  // Both the null value and the text "(null)" turn into an empty string, while the number 5 passes
  // through unchanged. The result has to be a mutable container, so that callers can go on editing
  // it.
  const Value cleaned = ZELTNetworkManager::deleteNull(
      Value::dict({{"a", Value::null()}, {"b", "(null)"}, {"c", 5}}));
  EXPECT_EQ(cleaned, Value::dict({{"a", ""}, {"b", ""}, {"c", 5}}));
  EXPECT_TRUE(cleaned.isMutableContainer());
}

// One request's outcome, written on whatever queue the client delivers on.
struct Outcome {
  // Keeps the two blocks from writing at the same time. The tests read the fields without it,
  // after they have seen done.
  std::mutex mutex;
  // Each block sets this last, so a reader that sees true also sees the other fields written. It
  // is atomic because the main thread polls it while a session thread may be setting it.
  std::atomic<bool> done{false};
  bool succeeded = false;
  Value reply;
  Value message;
  bool onMain = false;
  // Both blocks count here, so 1 means that exactly one of success and failure ran, and ran once.
  int calls = 0;

  // The argument must own this very object. The block holds it, so a reply that comes after the
  // test has stopped waiting still writes to live memory.
  ZELTNetworkManager::SuccessBlock success(const std::shared_ptr<Outcome>& self) {
    return [self](const Value& reply) {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->succeeded = true;
      self->reply = reply;
      self->onMain = os::dispatch::isMainThread();
      ++self->calls;
      self->done = true;
    };
  }
  ZELTNetworkManager::FailureBlock failure(const std::shared_ptr<Outcome>& self) {
    return [self](const Value& message) {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->message = message;
      self->onMain = os::dispatch::isMainThread();
      ++self->calls;
      self->done = true;
    };
  }
};

// A JSON reply of exactly `bytes` bytes.
std::string jsonBodyOfLength(std::size_t bytes) {
  const std::string head = "{\"code\":\"200\",\"msg\":\"";
  const std::string tail = "\"}";
  // The fixed parts take 21 and 2 bytes, so a length of 300 is filled up with 277 letters. The
  // length must be at least 23, because the subtraction is unsigned and would wrap below that.
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

class ZELTNetworkManagerServerTest : public ::testing::Test {
 protected:
  // Each server is started before its address goes into the configuration, and a failed start ends
  // the set-up at that point.
  void SetUp() override {
    ASSERT_TRUE(sdk_.start());
    ASSERT_TRUE(game_.start());
    ZELTServerConfig::sharedInstance().setChannelSDKServerURL(sdk_.baseURL());
    ZELTServerConfig::sharedInstance().setChannelGameServerURL(game_.baseURL());
    // With both durations at 0 the HUD runs its fade steps inline instead of through an animation,
    // so its state is final as soon as the queued show or dismissal has run.
    ZELTProgressHUD::setFadeInAnimationDuration(0);
    ZELTProgressHUD::setFadeOutAnimationDuration(0);
  }
  // The limits are restored even when a test stopped early at an assertion. The dismissal is
  // merely queued, so the main loop has to run before the next test starts, or that test could
  // still find this one's text.
  void TearDown() override {
    ZELTNetworkManager::setTimeoutInterval(ZELTNetworkManager::kDefaultTimeoutInterval);
    ZELTNetworkManager::setMaximumResponseBodyLength(
        ZELTNetworkManager::kMaximumResponseBodyLength);
    ZELTProgressHUD::dismiss();
    os::testing::runUntilIdle();
    ZELTServerConfig::sharedInstance().reset();
  }

  // Tests run on the main thread, so the loop has to be pumped here for the HUD's queued work to
  // happen at all. The second run lets work that the answer itself queued finish before the
  // checks.
  std::shared_ptr<Outcome> post(const std::string& url, const Value& params) {
    auto outcome = std::make_shared<Outcome>();
    ZELTNetworkManager::PostWithURL(url, params, outcome->success(outcome),
                                    outcome->failure(outcome));
    // If no answer comes, this fails but the Outcome is still returned, with done false. Tests
    // that depend on an answer assert done first.
    EXPECT_TRUE(os::testing::runMainUntil([&] { return outcome->done.load(); }));
    os::testing::runUntilIdle();
    return outcome;
  }
  // A GET delivers its answer on the main thread, the same thread that waits here, so done could
  // not become true without pumping the loop.
  std::shared_ptr<Outcome> get(const std::string& url, const Value& params = Value()) {
    auto outcome = std::make_shared<Outcome>();
    ZELTNetworkManager::getWithURL(url, params, outcome->success(outcome),
                                   outcome->failure(outcome));
    EXPECT_TRUE(os::testing::runMainUntil([&] { return outcome->done.load(); }));
    os::testing::runUntilIdle();
    return outcome;
  }

  // The text the channel HUD shows now ("" when it shows nothing).
  static std::string hudText() {
    auto hud = ZELTProgressHUD::sharedView();
    // The label keeps its last text after a dismissal. The text therefore counts only while the
    // HUD is visible and the label is not hidden.
    if (!ZELTProgressHUD::iZELTisible() || hud->statusLabel()->isHidden()) return "";
    return hud->statusLabel()->text();
  }
  // A show passes through the main operation queue and lands later than the answer that caused it,
  // so this waits for the text instead of reading it once.
  static bool hudShows(const std::string& text) {
    return os::testing::runMainUntil([&] { return hudText() == text; });
  }

  ChannelSDKServer sdk_;
  ChannelGameServer game_;
};

TEST_F(ZELTNetworkManagerServerTest, PostSendsTheFormIntactAndAnswersOnTheSessionQueue) {
  // The role name contains the form's own separators, a plus sign, a space and non-ASCII text. An
  // escaping mistake would show up as a cut value or a stray key in the form the server parsed.
  const Value form =
      Value::dict({{"super_user_id", "100001"}, {"role_name", "勇者&A=B+C D"}, {"os_type", "2"}});
  auto outcome = post(ZELTServerConfig::sharedInstance().channelSDKURL("role/index"), form);
  ASSERT_TRUE(outcome->succeeded);
  EXPECT_EQ(outcome->calls, 1);
  // POST blocks run on the session's queue, so a caller that wants to touch views must go to the
  // main thread first.
  EXPECT_FALSE(outcome->onMain);
  EXPECT_EQ(os::describe(outcome->reply["code"]), "200");
  EXPECT_EQ(outcome->reply["data"]["role_id"].str(), ChannelSDKServer::kRoleID);
  EXPECT_TRUE(outcome->reply.isMutableContainer());

  auto record = sdk_.lastRequestTo("role/index");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->method, "POST");
  EXPECT_EQ(record->form.at("role_name"), "勇者&A=B+C D");
  EXPECT_EQ(record->form.at("os_type"), "2");
  // The length is compared with the bytes that arrived. Escaping makes the body longer than the
  // original text, as each UTF-8 byte of the Chinese characters takes three characters.
  EXPECT_EQ(record->header("Content-Length"), std::to_string(record->body.size()));
  EXPECT_EQ(record->header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(ZELTNetworkManagerServerTest, GetAnswersOnTheMainQueueWithTheQueryIntact) {
  auto outcome =
      get(ZELTServerConfig::sharedInstance().channelGameURL("menu/new?game_id=1001&server_id=S 1"));
  ASSERT_TRUE(outcome->succeeded);
  EXPECT_TRUE(outcome->onMain);
  EXPECT_EQ(outcome->reply["status"].str(), "200");
  EXPECT_EQ(outcome->reply["data"].count(), 5u);
  auto record = game_.lastRequestTo("menu/new");
  ASSERT_TRUE(record);
  // The raw space in the address travels as %20 and has to come back as a space, not as a cut-off
  // value.
  EXPECT_EQ(record->queryItems.at("server_id"), "S 1");

  auto withParams = get(ZELTServerConfig::sharedInstance().channelGameURL("luck/get"),
                        Value::dict({{"time", "luck"}, {"role_id", "a&b=c"}}));
  ASSERT_TRUE(withParams->succeeded);
  record = game_.lastRequestTo("luck/get");
  ASSERT_TRUE(record);
  // The ampersand and equals sign belong to the value. Unescaped, the server would see role_id=a
  // and a second item b=c.
  EXPECT_EQ(record->queryItems.at("role_id"), "a&b=c");
  EXPECT_EQ(record->queryItems.at("time"), "luck");
}

// Every request the channel sends, either way, on a connection an earlier
// request kept alive that dies before the answer (with or without the work
// done): one that changes state (the channel core's forms, the stores'
// orders and claims, the level report, and a path nobody listed) reaches
// the server once and fails; a read (readPaths) is sent once more on a
// fresh connection and answered.
TEST_F(ZELTNetworkManagerServerTest,
       RequestsThatChangeStateReachTheServerOnceWhenTheirConnectionDies) {
  struct Path {
    std::string_view path;
    bool sdk;  // on the channel SDK server, else the channel game server
  };
  std::vector<Path> paths = {
      {"init", true},
      {"login/index", true},
      {"login/enter", true},
      {"role/index", true},
      {"order/index", true},
      {"charge/order", false},
      {"charge/levelorder", false},
      {"charge/resorder", false},
      {"luck/get", false},
      {"store/getgm", false},
      {"store/getvip", false},
      {"freevideogift/get", false},
      {"infiniteres/getcoin", false},
      {"infiniteres/getwelfare", false},
      {"infiniteres/getsuperwelfare", false},
      {"infiniteres/getsuperprop", false},
      {"infiniteres/getwelfareturntable", false},
      {"infiniteres/getsuperwelfareturntable", false},
      {"levelstore/report", false},
      {"newstore/claim", false},  // nobody listed it
  };
  // The client's own list of reads is added, so a path put on that list is covered here without a
  // change to the test.
  for (std::string_view read : ZELTNetworkManager::readPaths()) paths.push_back({read, false});
  for (const Path& p : paths) {
    // The two servers have different classes, and a conditional needs one common type. Casting the
    // first to the base lets the second convert to it.
    ScriptedJSONServer& server = p.sdk ? static_cast<ScriptedJSONServer&>(sdk_) : game_;
    auto address = [&](const std::string& path) {
      return p.sdk ? ZELTServerConfig::sharedInstance().channelSDKURL(path)
                   : ZELTServerConfig::sharedInstance().channelGameURL(path);
    };
    // The expectation follows the client's own judgement of the address, so this test is about how
    // often a request is sent and not about which paths are reads.
    const bool read = ZELTNetworkManager::isRead(*os::URL::parse(address(std::string(p.path))));
    for (bool viaPost : {false, true}) {
      for (bool workDone : {false, true}) {
        SCOPED_TRACE(std::string(p.path) + (read ? " (a read)" : "") +
                     (viaPost ? " POST" : " GET") +
                     (workDone ? " closed after the work" : " closed without an answer"));
        // A kept-alive connection to the server (reads ride one).
        if (viaPost) {
          post(address("menu/new"), Value::dict());
        } else {
          get(address("menu/new"));
        }
        // Taken after the warm-up request, which would otherwise count towards the growth when the
        // path under test is menu/new itself.
        const std::size_t sent = server.requestCount(p.path);
        // The conditional below picks which flag is set. Closing after the handler means the
        // server has already acted, so sending an order again would carry it out twice.
        os::testing::HttpFault fault;
        (workDone ? fault.closeAfterHandler : fault.closeWithoutAnswer) = true;
        // One request is hit by the fault, so a resend finds the path working again.
        fault.times = 1;
        server.fault(p.path, fault);
        const std::string url = address(std::string(p.path) + "?game_id=1");
        auto outcome = viaPost ? post(url, Value::dict({{"good_id", "7"}})) : get(url);
        // Removes the script before the next round, whose warm-up may use this very path.
        server.resetScripts();
        EXPECT_EQ(outcome->calls, 1);
        // Starting from a count of 4, a state change must end at 5, and a read at 6: the lost
        // request and its one resend.
        EXPECT_EQ(server.requestCount(p.path), sent + (read ? 2 : 1));
        if (!read) {
          EXPECT_FALSE(outcome->succeeded);
        }
      }
    }
  }
}

TEST_F(ZELTNetworkManagerServerTest, AJSONReplyOfAnyKindReachesSuccess) {
  // An empty array has neither a code nor a status, yet it counts as a success. Judging the
  // content is left to the caller.
  sdk_.reply("init", Value::array());
  auto emptyArray = post(ZELTServerConfig::sharedInstance().channelSDKURL("init"), Value());
  ASSERT_TRUE(emptyArray->succeeded);
  ASSERT_TRUE(emptyArray->reply.isArray());
  EXPECT_EQ(emptyArray->reply.count(), 0u);

  // Any 2xx status is a reply.
  game_.reply("menu/new", ChannelGameServer::accepted(Value::dict()), 201);
  auto created = get(ZELTServerConfig::sharedInstance().channelGameURL("menu/new"));
  ASSERT_TRUE(created->succeeded);
  EXPECT_EQ(os::describe(created->reply["status"]), "200");
  EXPECT_EQ(hudText(), "");
}

// Each case runs once as a POST and once as a GET. The failure must come exactly once, with the
// right text and on the right thread, and a plain request after it must succeed, which shows that
// a refused reply does not spoil the session for later ones.
TEST_F(ZELTNetworkManagerServerTest, ErrorStatusesAndRepliesThatAreNoJSONFail) {
  const std::string unknown = "网络请求发生未知错误，请稍后再试！";
  // A compressed reply that grows past the body cap when decoded.
  os::testing::HttpServer bombs;
  // 64 MiB of zero bytes is 16 times the 4 MiB cap but shrinks to a tiny reply, so a check of the
  // received length alone would let it through.
  const std::string bomb = os::testing::gzip(std::string(64u << 20, '\0'));
  bombs.on("POST", "/role/index", [&](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, bomb, "application/json")
        .header("Content-Encoding", "gzip");
  });
  bombs.on("GET", "/menu/new", [&](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, bomb, "application/json")
        .header("Content-Encoding", "gzip");
  });
  ASSERT_TRUE(bombs.start());

  struct Case {
    const char* name;
    // Prepares the server for the failure. It is empty for the bomb case, whose requests go to a
    // server of their own.
    std::function<void(ScriptedJSONServer&, const char* path)> script;
    Value message;
    bool bomb = false;
  };
  // Turns a fault into a script. The fault is captured by value, so each script has its own copy.
  auto fault = [](os::testing::HttpFault f) {
    return [f](ScriptedJSONServer& server, const char* path) { server.fault(path, f); };
  };
  os::testing::HttpFault garbage;
  garbage.garbageBody = true;
  os::testing::HttpFault cutShort;
  // The connection ends inside the body, so the case expects the text for a lost connection and
  // not the one for a body that does not parse.
  cutShort.truncateAfter = 10;
  const Value accepted = ChannelSDKServer::success(Value::dict({{"role_id", "1"}}));
  // The first two bodies would pass as a success by their content, so their failure shows that the
  // status counts whatever the body says.
  const std::vector<Case> cases = {
      {"500 with a success body",
       [&](ScriptedJSONServer& server, const char* path) { server.reply(path, accepted, 500); },
       Value("服务器异常！")},
      {"404 with a success body",
       [&](ScriptedJSONServer& server, const char* path) { server.reply(path, accepted, 404); },
       Value(unknown)},
      {"503 HTML page",
       [](ScriptedJSONServer& server, const char* path) {
         server.replyRaw(path, "<html>busy</html>", 503);
       },
       Value(unknown)},
      {"401", [](ScriptedJSONServer& server, const char* path) { server.replyRaw(path, "", 401); },
       Value(unknown)},
      {"HTML page with 200",
       [](ScriptedJSONServer& server, const char* path) {
         server.replyRaw(path, "<html><body>502 Bad Gateway</body></html>");
       },
       Value(unknown)},
      {"empty body",
       [](ScriptedJSONServer& server, const char* path) {
         server.replyRaw(path, "", 200, "application/json");
       },
       Value(unknown)},
      {"JSON cut short",
       [](ScriptedJSONServer& server, const char* path) {
         // The outer closing brace is missing although the HTTP reply itself is complete, so the
         // failure has to come from parsing.
         server.replyRaw(path, R"({"code":"200","data":{"role_id":"1")", 200, "application/json");
       },
       Value(unknown)},
      {"lone surrogate",
       [](ScriptedJSONServer& server, const char* path) {
         // The escape is the second half of a surrogate pair without its first half. It stands for
         // no character, so the body has to be refused.
         server.replyRaw(path, R"({"code":"200","msg":"\udc00"})", 200, "application/json");
       },
       Value(unknown)},
      {"garbage body", fault(garbage), Value(unknown)},
      {"connection closed inside the body", fault(cutShort), Value("连接丢失，请稍后重试！")},
      {"gzip bomb", nullptr, Value(unknown), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool viaPost : {true, false}) {
      SCOPED_TRACE(viaPost ? "POST" : "GET");
      ScriptedJSONServer& server = viaPost ? static_cast<ScriptedJSONServer&>(sdk_) : game_;
      const char* path = viaPost ? "role/index" : "menu/new";
      // The closing request goes to this address even when the failing one went to the bomb
      // server.
      const std::string good = server.url(path);
      const std::string url = c.bomb ? bombs.url(std::string("/") + path) : good;
      if (c.script) c.script(server, path);
      auto outcome = viaPost ? post(url, Value()) : get(url);
      EXPECT_FALSE(outcome->succeeded);
      EXPECT_EQ(outcome->calls, 1);
      EXPECT_EQ(outcome->message, c.message);
      // Failures follow the same thread rule as successes: main for a GET, off main for a POST.
      EXPECT_EQ(outcome->onMain, !viaPost);
      // A POST shows the text; a GET leaves the HUD to its caller.
      if (viaPost && c.message.isString()) {
        EXPECT_TRUE(hudShows(c.message.str()));
      } else {
        EXPECT_EQ(hudText(), "");
      }
      // The old text has to be gone before the next round. A GET expects an empty HUD, and a POST
      // with the same text would otherwise pass on the leftover.
      ZELTProgressHUD::dismiss();
      ASSERT_TRUE(os::testing::runMainUntil([] { return hudText().empty(); }));
      // The next request is answered.
      server.resetScripts();
      auto next = viaPost ? post(good, Value()) : get(good);
      EXPECT_TRUE(next->succeeded);
      EXPECT_EQ(os::describe(next->reply[viaPost ? "code" : "status"]), "200");
    }
  }
}

TEST_F(ZELTNetworkManagerServerTest, PostTimeOutShowsTheTextInTheHUD) {
  // The limit is a tenth of the server's 3 second delay, so the client gives up long before an
  // answer could arrive.
  ZELTNetworkManager::setTimeoutInterval(0.3);
  os::testing::HttpFault slow;
  slow.delay = 3;
  sdk_.fault("login/index", slow);
  auto outcome = post(ZELTServerConfig::sharedInstance().channelSDKURL("login/index"),
                      Value::dict({{"uid", "1"}}));
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_FALSE(outcome->onMain);
  EXPECT_EQ(outcome->message, Value("网络请求超时，请稍后重试！"));
  EXPECT_TRUE(hudShows("网络请求超时，请稍后重试！"));
}

TEST_F(ZELTNetworkManagerServerTest, TimeOutComesAfterThreeSeconds) {
  // The real 3 s time-out: transfers run on real sockets, so this one waits.
  os::testing::HttpFault slow;  // past any bound a loaded machine needs
  slow.delay = os::testing::kConditionBoundSeconds;
  sdk_.fault("role/index", slow);
  const auto begin = std::chrono::steady_clock::now();
  auto outcome = post(ZELTServerConfig::sharedInstance().channelSDKURL("role/index"),
                      Value::dict({{"role_name", "勇者"}}));
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->message, ZELTNetworkManager::showErrorInfoWithStatusCode(-1001));
  // Leaves 0.2 seconds of slack below the 3 second limit.
  EXPECT_GE(waited, 2.8);
  // Ended by the client's 3 s, not by the server's answer; the margin is a
  // loaded machine's, not a timing.
  EXPECT_LT(waited, slow.delay / 2);
  EXPECT_TRUE(hudShows("网络请求超时，请稍后重试！"));
  // The stand-in saw the request although it never answered.
  EXPECT_EQ(sdk_.requestCount("role/index"), 1u);
}

// Seconds of real time a request took to answer.
template <typename Request>
double secondsFor(Request request) {
  // A steady clock does not jump when the system time is changed, so the difference is real
  // elapsed time.
  const auto begin = std::chrono::steady_clock::now();
  request();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

TEST_F(ZELTNetworkManagerServerTest, ATricklingServerTimesOutAtThreeSeconds) {
  // One byte every 0.2 s: never silent for long, and the whole body would
  // take a minute. The exchange as a whole has 3 s.
  os::testing::HttpFault trickle;
  // At this pace about 15 of the 300 bytes arrive within 3 seconds. Each gap is far shorter than
  // the limit, so a timer that restarts with every byte would not fire; the limit on the whole
  // exchange has to.
  trickle.dripInterval = 0.2;
  trickle.dripChunk = 1;
  sdk_.replyRaw("role/index", jsonBodyOfLength(300));
  sdk_.fault("role/index", trickle);
  std::shared_ptr<Outcome> outcome;
  const double waited = secondsFor([&] {
    outcome = post(ZELTServerConfig::sharedInstance().channelSDKURL("role/index"), Value());
  });
  // Stops here if the wait ran out, since the remaining fields would then just hold their starting
  // values.
  ASSERT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_EQ(outcome->message, Value("网络请求超时，请稍后重试！"));
  EXPECT_GE(waited, 2.8);
  EXPECT_TRUE(hudShows("网络请求超时，请稍后重试！"));
}

TEST_F(ZELTNetworkManagerServerTest, AnEndlessStreamTimesOutAtThreeSeconds) {
  // A chunked body without end, 16 KiB every 0.05 s: about a megabyte by the
  // deadline, so the body cap is not what ends it. (Binary content, so the
  // server sends it as it is instead of gathering it in a compressor.)
  os::testing::HttpFault endless;
  endless.endlessBody = true;
  // 16 KiB every 0.05 seconds is 320 KiB a second, so 960 KiB by the deadline, less than a quarter
  // of the 4 MiB cap.
  endless.dripInterval = 0.05;
  endless.dripChunk = 16 * 1024;
  sdk_.replyRaw("role/index", std::string(16 * 1024, ' '), 200, "application/octet-stream");
  sdk_.fault("role/index", endless);
  std::shared_ptr<Outcome> posted;
  const double waited = secondsFor([&] {
    posted = post(ZELTServerConfig::sharedInstance().channelSDKURL("role/index"), Value());
  });
  ASSERT_TRUE(posted->done);
  EXPECT_FALSE(posted->succeeded);
  // An oversized body would give the unknown-error text, so this text shows that the deadline
  // ended the stream.
  EXPECT_EQ(posted->message, Value("网络请求超时，请稍后重试！"));
  EXPECT_GE(waited, 2.8);
  EXPECT_TRUE(hudShows("网络请求超时，请稍后重试！"));

  game_.replyRaw("menu/new", std::string(16 * 1024, ' '), 200, "application/octet-stream");
  game_.fault("menu/new", endless);
  auto viaGet = get(ZELTServerConfig::sharedInstance().channelGameURL("menu/new"));
  ASSERT_TRUE(viaGet->done);
  EXPECT_FALSE(viaGet->succeeded);
  EXPECT_TRUE(viaGet->onMain);
  EXPECT_EQ(viaGet->message, Value("网络请求超时，请稍后重试！"));
}

TEST_F(ZELTNetworkManagerServerTest, ABodyOverFourMebibytesFails) {
  // Megabytes at a time: the requests get the bound of a test's other waits
  // (three seconds can pass on a busy machine before 4 MiB are read, and a
  // time-out has a text of its own, so a stream that failed by its deadline
  // rather than by the cap still fails the checks).
  ZELTNetworkManager::setTimeoutInterval(os::testing::kConditionBoundSeconds);
  const std::string unknown = "网络请求发生未知错误，请稍后再试！";
  const auto cap = static_cast<std::size_t>(ZELTNetworkManager::kMaximumResponseBodyLength);
  const std::string url = ZELTServerConfig::sharedInstance().channelSDKURL("role/index");

  // Exactly the cap is a reply.
  sdk_.replyRaw("role/index", jsonBodyOfLength(cap), 200, "application/json");
  auto atCap = post(url, Value());
  ASSERT_TRUE(atCap->succeeded);
  // The JSON around the message takes 23 bytes. For a body of 4194304 bytes the message must have
  // 4194281, which shows that nothing was cut off.
  EXPECT_EQ(atCap->reply["msg"].str().size(),
            cap - std::string(R"({"code":"200","msg":""})").size());

  // One byte more, announced by its length, fails with the table's text for
  // any other code (−1103 has no text of its own) and shows it.
  sdk_.replyRaw("role/index", jsonBodyOfLength(cap + 1), 200, "application/json");
  auto over = post(url, Value());
  EXPECT_FALSE(over->succeeded);
  EXPECT_EQ(over->message, Value(unknown));
  EXPECT_TRUE(hudShows(unknown));
  // Ties the message to the error code itself, so giving this code a text of its own would have to
  // be done knowingly here as well.
  EXPECT_EQ(
      ZELTNetworkManager::showErrorInfoWithStatusCode(os::net::kURLErrorDataLengthExceedsMaximum),
      Value(unknown));

  // A stream without a length fails as soon as it passes the cap, before
  // the deadline.
  os::testing::HttpFault flood;
  // No drip interval is set, so nothing slows the stream on purpose. 64 blocks of 64 KiB make
  // exactly 4 MiB, and the next byte passes the cap.
  flood.endlessBody = true;
  sdk_.replyRaw("role/index", std::string(64 * 1024, ' '), 200, "application/octet-stream");
  sdk_.fault("role/index", flood);
  auto flooded = post(url, Value());
  EXPECT_FALSE(flooded->succeeded);
  EXPECT_EQ(flooded->message, Value(unknown));
  game_.replyRaw("menu/new", std::string(64 * 1024, ' '), 200, "application/octet-stream");
  game_.fault("menu/new", flood);
  auto floodedGet = get(ZELTServerConfig::sharedInstance().channelGameURL("menu/new"));
  EXPECT_FALSE(floodedGet->succeeded);
  EXPECT_EQ(floodedGet->message, Value(unknown));
}

TEST_F(ZELTNetworkManagerServerTest, GetTimeOutOnlyReachesTheFailureBlock) {
  ZELTNetworkManager::setTimeoutInterval(0.3);
  os::testing::HttpFault slow;
  slow.delay = 3;
  game_.fault("menu/new", slow);
  auto outcome = get(ZELTServerConfig::sharedInstance().channelGameURL("menu/new"));
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_TRUE(outcome->onMain);
  EXPECT_EQ(outcome->message, Value("网络请求超时，请稍后重试！"));
  // Gives a show that was queued by mistake the chance to appear, so the empty HUD checked next
  // means something.
  os::testing::runUntilIdle();
  EXPECT_EQ(hudText(), "");
}

TEST_F(ZELTNetworkManagerServerTest, RefusedConnection) {
  // Connecting itself fails here, so the text belongs to -1004 and not to a time-out.
  os::testing::ClosedPort refusing;
  auto outcome = post(refusing.url("/role/index"), Value::dict({{"a", 1}}));
  EXPECT_FALSE(outcome->succeeded);
  EXPECT_EQ(outcome->message, Value("服务器连接失败！"));
  EXPECT_TRUE(hudShows("服务器连接失败！"));

  auto viaGet = get(refusing.url("/role/index"));
  EXPECT_EQ(viaGet->message, Value("服务器连接失败！"));
}

TEST_F(ZELTNetworkManagerServerTest, BrokenAnswerAndBadAddress) {
  os::testing::HttpFault garbage;
  garbage.garbageResponse = true;
  sdk_.fault("init", garbage);
  auto broken = post(ZELTServerConfig::sharedInstance().channelSDKURL("init"), Value());
  EXPECT_FALSE(broken->succeeded);
  // The exact text is left open; it has to be a string, and the HUD has to show the same one.
  ASSERT_TRUE(broken->message.isString());
  EXPECT_TRUE(hudShows(broken->message.str()));

  // The text is no URL, so there is nothing to send, but the failure block must still run, once,
  // with the text of -1002.
  auto bad = post("这不是地址", Value());
  EXPECT_FALSE(bad->succeeded);
  EXPECT_EQ(bad->message, Value("不支持的URL！"));
  EXPECT_EQ(bad->calls, 1);
}

// With null blocks nobody reports the end of a request, so the servers' counters are watched
// instead of an Outcome.
TEST_F(ZELTNetworkManagerServerTest, EmptyBlocksAreNotCalled) {
  ZELTNetworkManager::PostWithURL(ZELTServerConfig::sharedInstance().channelSDKURL("init"), Value(),
                                  nullptr, nullptr);
  ZELTNetworkManager::getWithURL(ZELTServerConfig::sharedInstance().channelGameURL("menu/new"),
                                 Value(), nullptr, nullptr);
  EXPECT_TRUE(os::testing::runMainUntil(
      [&] { return sdk_.requestCount("init") == 1 && game_.requestCount("menu/new") == 1; }));
  os::testing::runUntilIdle();
}

// The unknown outcome: a request that changes state and may have reached
// the server; never a read, never one that provably stayed short of it.
TEST(ZELTNetworkManagerOutcomeTest, UnknownOnlyForStateChangesThatMayHaveReachedTheServer) {
  // The three requests are built but not sent. The claim is a GET just like the read, which shows
  // that the path decides and not the method.
  const auto claim =
      ZELTNetworkManager::requestForGET("http://127.0.0.1:1/api/store/getgm", Value());
  const auto read =
      ZELTNetworkManager::requestForGET("http://127.0.0.1:1/api/store/gmgoods", Value());
  const auto order =
      ZELTNetworkManager::requestForPOST("http://127.0.0.1:1/api/charge/order", Value::dict());
  ASSERT_TRUE(claim && read && order);
  const struct {
    const char* name;
    // A null error means that the server answered and the answer was refused, so the request had
    // certainly arrived.
    os::ErrorPtr error;
    bool mayHaveReached;
  } ends[] = {
      {"a status or body refused", nullptr, true},
      {"connection lost", os::net::makeURLError(os::net::kURLErrorNetworkConnectionLost, nullptr),
       true},
      {"time-out", os::net::makeURLError(os::net::kURLErrorTimedOut, nullptr), true},
      {"body past the bound",
       os::net::makeURLError(os::net::kURLErrorDataLengthExceedsMaximum, nullptr), true},
      {"connection refused", os::net::makeURLError(os::net::kURLErrorCannotConnectToHost, nullptr),
       false},
      {"host not found", os::net::makeURLError(os::net::kURLErrorCannotFindHost, nullptr), false},
  };
  // A refused connection and an unknown host end before the request is sent, so even an order then
  // has a known outcome: it was not placed.
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    EXPECT_EQ(ZELTNetworkManager::outcomeUnknown(*claim, end.error), end.mayHaveReached);
    EXPECT_EQ(ZELTNetworkManager::outcomeUnknown(*order, end.error), end.mayHaveReached);
    EXPECT_FALSE(ZELTNetworkManager::outcomeUnknown(*read, end.error));
  }
}

}  // namespace
