// The RPC client end to end over loopback HTTP against the security RPC
// gateway stand-in: the request bytes, the choice of config, the reply
// envelope and its errors, the ETag cache, and calls from many threads.
#include "rpc/ZRRpcClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/crypto/Base64.h"
#include "os/crypto/Digest.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/Testing.h"
#include "os/dispatch/Thread.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/testing/ClosedPort.h"
#include "os/ui/Application.h"
#include "rpc/RpcTestModels_test.h"
#include "rpc/ZRGZipUtil.h"
#include "rpc/ZRRpcException.h"
#include "rpc/ZRRpcUtils.h"
#include "rpc/ZRURLCache.h"
#include "tests/servers/SecurityRPCGateway.h"

namespace {

using os::Value;
using Gateway = SecurityRPCGateway;

constexpr const char* kEcho = "test.rpc.echo";

// The outcome of one synchronous call.
struct Outcome {
  // Stays nil when the call threw.
  Value result;
  bool threw = false;
  std::int32_t code = 0;
  std::string reason;  // the exception's reason (the error's description)
  // The exception's info: the error's own entries plus the one under "operation" that
  // executeOperation adds.
  Value userInfo;
};

// Turns the throwing call into a value, so that a test can look at a failure field by field and
// carry on. An exception of another type is not caught here and fails the test.
Outcome call(ZRRpcClient& client, const ZRRpcMethodPtr& method, const Value& params) {
  Outcome out;
  try {
    out.result = client.executeMethod(method, params);
  } catch (const ZRRpcException& e) {
    out.threw = true;
    out.code = e.code();
    out.reason = e.reason();
    out.userInfo = e.userInfo();
  }
  return out;
}

// Records the operation of every synchronous call; optionally marks it
// cancelled before it is sent.
class RecordingInterceptor : public ZRRpcInterceptor {
 public:
  bool cancelBefore = false;
  // Strong references, so a test can still inspect an operation after its call has ended. Filled
  // without a lock, so it suits tests that make their calls from one thread.
  std::vector<std::shared_ptr<ZRRpcOperation>> seen;
  std::shared_ptr<ZRRpcOperation> beforeRpcOperation(std::shared_ptr<ZRRpcOperation> op) override {
    seen.push_back(op);
    // Sets the error and still returns the operation, which exercises the client's check for the
    // cancelled code and not its check for a missing operation.
    if (cancelBefore)
      op->setError(os::Error::make(os::kURLErrorDomain, os::net::kURLErrorCancelled));
    return op;
  }
  std::shared_ptr<ZRRpcOperation> afterRpcOperation(std::shared_ptr<ZRRpcOperation> op) override {
    return op;
  }
};

// Gives each test its own gateway but the process-wide shared client. SetUp therefore has to undo
// what an earlier test may have left: cached replies, per-type configs, interceptors, this
// thread's config and the global config that points to the previous gateway.
class ZRRpcClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gateway_.start());
    ZRURLCache::setSharedCache(std::make_shared<ZRURLCache>());
    // A new cache object is not enough: it opens the same database on disk, so replies stored by
    // an earlier test have to be removed too.
    ZRURLCache::sharedCache()->removeAllCachedResponses();
    auto& client = ZRRpcClient::defaultClient();
    client.configManager()->setOperationTypeConfigs({});
    client.setInterceptors({});
    // A config left in this thread's slot would serve the next call in place of the global one.
    ZRRpcConfigManager::setLocalRpcConfig(nullptr);
    auto global = ZRRpcConfig::make();
    global->gatewayURL = os::URL::parse(gateway_.gatewayURL());
    global->requestGZip = true;  // as the shared client makes it
    client.setConfig(global, ZRRpcConfigScopeGlobal);
  }
  void TearDown() override { gateway_.stop(); }

  ZRRpcClient& client() { return ZRRpcClient::defaultClient(); }
  // A per-type config for the gateway, compression off.
  ZRRpcConfigPtr registerType(const std::string& type, bool gzip = false, double timeout = 10.0) {
    auto config = ZRRpcConfig::make();
    config->gatewayURL = os::URL::parse(gateway_.gatewayURL());
    config->operationType = type;
    config->requestGZip = gzip;
    config->timeout = timeout;
    // The config names an operation type, so it is filed under that type and the global config
    // keeps serving the others.
    client().setConfig(config, ZRRpcConfigScopeGlobal);
    // This is the registered object itself, not a copy. A test can go on changing it, as
    // RefusedConnectionIsANetworkError does with the address.
    return config;
  }

  Gateway gateway_;
};

// --- request bytes ----------------------------------------------------------------

TEST_F(ZRRpcClientTest, RequestBodiesAndHeaders) {
  // The form is the exact body expected. A missing parameter list goes out as a literal [], while
  // an empty list is serialized and escaped to %5B%5D. Only the parameters are escaped; the type
  // "a&b=c d" is sent as it stands.
  struct Case {
    const char* what;
    std::string type;
    Value params;
    std::string form;
  } cases[] = {
      {"a null parameter", kEcho, Value::array({Value::null()}),
       "operationType=test.rpc.echo&requestData=%5Bnull%5D"},
      {"no parameter list", kEcho, Value(), "operationType=test.rpc.echo&requestData=[]"},
      {"an empty list", kEcho, Value::array(), "operationType=test.rpc.echo&requestData=%5B%5D"},
      {"type written unescaped", "a&b=c d", Value::array({"x y/é"}),
       "operationType=a&b=c d&requestData=%5B%22x%20y%2F%C3%A9%22%5D"},
      {"a map and a number", kEcho, Value::array({Value::dict({{"k", 1.5}})}),
       "operationType=test.rpc.echo&requestData=%5B%7B%22k%22%3A1.5%7D%5D"},
  };
  auto recorder = std::make_shared<RecordingInterceptor>();
  client().addInterceptor(recorder);
  for (const auto& c : cases) {
    // Compression is off for these types, so the length header can be checked against the plain
    // form below.
    registerType(c.type);
    // Forgets the previous case, so that the single request counted below belongs to this one.
    gateway_.clearRequests();
    Outcome out = call(client(), ZRRpcMethod::make(c.type, "NSString"), c.params);
    EXPECT_FALSE(out.threw) << c.what << ": " << out.reason;
    auto requests = gateway_.requests();
    ASSERT_EQ(requests.size(), 1u) << c.what;
    const auto& r = requests[0];
    EXPECT_EQ(r.form, c.form) << c.what;
    EXPECT_EQ(r.http.method, "POST");
    EXPECT_EQ(r.operationType, c.type) << c.what << ": the gateway splits at the first separator";
    EXPECT_EQ(r.http.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(r.http.header("Connection"), "Keep-Alive");
    EXPECT_EQ(r.http.header("Content-Length"), std::to_string(c.form.size())) << c.what;
    // "Cookie" goes out empty ("Cookie:"), which the loopback server's
    // parser drops; the request as sent shows it.
    ASSERT_FALSE(recorder->seen.empty());
    EXPECT_EQ(recorder->seen.back()->request()->valueForHTTPHeaderField("Cookie"),
              std::optional<std::string>(""))
        << c.what;
    EXPECT_FALSE(r.http.hasHeader("If-None-Match")) << c.what;
    EXPECT_FALSE(r.compressed) << c.what;
  }
  // A fresh lower-case uuid for every request.
  std::set<std::string> uuids;
  gateway_.clearRequests();
  for (int i = 0; i < 2; ++i) call(client(), ZRRpcMethod::make(kEcho, "NSString"), Value());
  for (const auto& r : gateway_.requests()) {
    std::string uuid = r.http.header("uuid");
    // A uuid's text has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid, os::describe(Value(uuid)));
    EXPECT_EQ(uuid.find_first_of("ABCDEF"), std::string::npos) << uuid;
    uuids.insert(uuid);
  }
  // The set drops duplicates, so two entries mean that the two requests carried different ids.
  EXPECT_EQ(uuids.size(), 2u);
}

// Registers no type, so the global config from SetUp serves "t" with compression on and the size
// alone decides.
TEST_F(ZRRpcClientTest, SharedClientCompressesFrom160Bytes) {
  // Body = "operationType=t&requestData=%5B%22" + L letters + "%22%5D": 40 + L bytes.
  struct Case {
    // The limit is met from both sides: 119 letters make 159 bytes, which go out plain, and 120
    // make 160, which are compressed.
    std::size_t letters;
    bool compressed;
  } cases[] = {{119, false}, {120, true}, {400, true}};
  for (const auto& c : cases) {
    gateway_.clearRequests();
    Outcome out = call(client(), ZRRpcMethod::make("t", "NSString"),
                       Value::array({std::string(c.letters, 'x')}));
    EXPECT_FALSE(out.threw) << out.reason;
    auto requests = gateway_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    std::string form =
        "operationType=t&requestData=%5B%22" + std::string(c.letters, 'x') + "%22%5D";
    EXPECT_EQ(form.size(), 40 + c.letters);
    EXPECT_EQ(r.form, form) << c.letters;
    EXPECT_EQ(r.compressed, c.compressed) << c.letters;
    if (c.compressed) {
      EXPECT_EQ(r.http.header("Content-Encoding"), "gzip");
      // Compressing the same form again gives the length to expect, since the header must count
      // the compressed bytes and not the form's.
      auto gz = ZRGZipUtil::compressGZip(os::Data(form.begin(), form.end()));
      ASSERT_TRUE(gz);
      EXPECT_EQ(r.http.header("Content-Length"), std::to_string(gz->size()));
    } else {
      EXPECT_FALSE(r.http.hasHeader("Content-Encoding"));
      EXPECT_EQ(r.http.header("Content-Length"), std::to_string(form.size()));
    }
  }
}

TEST(ZRGZipUtilTest, CompressesAsGzipAndRefusesNothing) {
  // Empty input gives no data at all, not a gzip stream of nothing.
  EXPECT_FALSE(ZRGZipUtil::compressGZip(os::Data()));
  std::string text(5000, 'a');
  auto gz = ZRGZipUtil::compressGZip(os::Data(text.begin(), text.end()));
  ASSERT_TRUE(gz);
  ASSERT_GT(gz->size(), 10u);
  // The first two bytes are gzip's fixed signature, and the ninth is the header field that tells
  // the compression level used.
  EXPECT_EQ((*gz)[0], 0x1f);
  EXPECT_EQ((*gz)[1], 0x8b);
  EXPECT_EQ((*gz)[8], 2) << "level 9 marks the header as best compression";
  EXPECT_LT(gz->size(), 100u);
}

// --- config choice -------------------------------------------------------------------

TEST_F(ZRRpcClientTest, ConfigChoice) {
  const std::string letters(200, 'y');  // long enough to be compressed when asked
  // Shows which config served a call by whether its body arrived compressed: in this test the
  // typed and the thread config have compression off and the global one has it on. A missing
  // request would also read as false, which is why the call itself is checked first.
  auto compressedFor = [&](const std::string& type) {
    gateway_.clearRequests();
    Outcome out = call(client(), ZRRpcMethod::make(type, "NSString"), Value::array({letters}));
    EXPECT_FALSE(out.threw) << out.reason;
    auto r = gateway_.lastRequestFor(type);
    return r && r->compressed;
  };

  // A typed config given scope 1 lands in the per-type map, not the thread slot.
  auto typed = ZRRpcConfig::make();
  // Naming a type is what files this config by type; the scope passed with it does not matter
  // then.
  typed->operationType = "typed";
  typed->gatewayURL = os::URL::parse(gateway_.gatewayURL());
  client().setConfig(typed, ZRRpcConfigScopeThread);
  EXPECT_EQ(client().configForScope(ZRRpcConfigScopeThread), nullptr);
  EXPECT_EQ(client().configManager()->operationTypeConfigs().at("typed"), typed);
  EXPECT_FALSE(compressedFor("typed")) << "the typed config (compression off) wins";
  EXPECT_TRUE(compressedFor("other")) << "the shared client's global config compresses";
  EXPECT_FALSE(ZRRpcConfig().requestGZip) << "a fresh config does not";

  // A thread-scoped config serves one call.
  auto local = ZRRpcConfig::make();
  local->gatewayURL = os::URL::parse(gateway_.gatewayURL());
  client().setConfig(local, ZRRpcConfigScopeThread);
  EXPECT_EQ(client().configForScope(ZRRpcConfigScopeThread), local) << "reading leaves it";
  // This call takes the config out of the thread's slot. The identical call after it gives the
  // opposite answer because the slot is empty again.
  EXPECT_FALSE(compressedFor("other"));
  EXPECT_TRUE(compressedFor("other")) << "the next call is back on the global config";
  // A scope the manager does not know gives no config and no failure.
  EXPECT_EQ(client().configForScope(7), nullptr);

  // The slot belongs to the thread that filled it.
  client().setConfig(local, ZRRpcConfigScopeThread);
  // Starts as true, so the check below can pass only if the other thread really ran and found its
  // own slot empty.
  std::atomic<bool> seenElsewhere{true};
  std::atomic<bool> done{false};
  os::dispatch::globalQueue()->async([&] {
    seenElsewhere = ZRRpcConfigManager::localRpcConfig() != nullptr;
    done = true;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
  EXPECT_FALSE(seenElsewhere);
  // No call has used up this config, so it has to be taken out by hand.
  ZRRpcConfigManager::setLocalRpcConfig(nullptr);

  auto copy = typed->copy();
  // The copy is a separate object with the same fields, so changing one does not touch the
  // registered other.
  EXPECT_NE(copy, typed);
  EXPECT_EQ(copy->operationType, "typed");
  EXPECT_EQ(copy->timeout, 10.0);
}

TEST_F(ZRRpcClientTest, TimeOutsOfTheTwoPaths) {
  // 30 seconds differs from the default of 10, so the two paths can be told apart by the value on
  // the request.
  registerType(kEcho, false, 30.0);
  auto recorder = std::make_shared<RecordingInterceptor>();
  client().addInterceptor(recorder);
  call(client(), ZRRpcMethod::make(kEcho, "NSString"), Value());
  ASSERT_EQ(recorder->seen.size(), 1u);
  EXPECT_EQ(recorder->seen[0]->request()->timeoutInterval(), 10.0) << "synchronous: 10.0 s";
  // executeOperation sets the start time just before queueing, so a value above zero shows that
  // the step was taken.
  EXPECT_GT(recorder->seen[0]->startTime(), 0.0);

  std::atomic<bool> done{false};
  auto op = client().executeMethodAsync(ZRRpcMethod::make(kEcho, "NSString"), Value(),
                                        [&](const Value&, const os::ErrorPtr&) { done = true; });
  EXPECT_EQ(op->request()->timeoutInterval(), 30.0) << "asynchronous: the config's";
  EXPECT_FALSE(op->requestBodyGZip()) << "the asynchronous path keeps the defaults";
  EXPECT_EQ(op->copy()->request()->timeoutInterval(), 10.0);
  // The recorder is still registered and saw the first call only, so the count would be 2 if the
  // asynchronous path passed the interceptors.
  EXPECT_EQ(recorder->seen.size(), 1u) << "no interceptor on the asynchronous path";
  // The block refers to a local of this test, so the test must not return before the block has
  // run.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
}

// --- envelope and errors ------------------------------------------------------------------

TEST_F(ZRRpcClientTest, EnvelopesAndErrors) {
  registerType(kEcho);
  // The rows fix which text a failure shows. Tips win over the memo as the description, and the
  // memo stays as the failure reason; a memo alone serves as both. Without a status the code is 0
  // and the description is "0". A status written as text counts like the number. A 304 with
  // nothing cached is reported as an empty body.
  struct Case {
    const char* what;
    Gateway::Reply reply;
    std::string returnType;
    // Checked separately from the code, because a missing status and an HTTP 500 also give code 0.
    bool threw;
    std::int32_t code;
    std::string reason;         // the exception's reason: the error's description
    std::string failureReason;  // NSLocalizedFailureReason
    // A reply without a result member succeeds with nil, which prints as "(null)".
    std::string result;         // "%@" of the result
  } cases[] = {
      {"success", Gateway::Reply::result("ok"), "@\"NSString\"", false, 0, "", "", "ok"},
      {"status as text \"1000\"",
       Gateway::Reply::withEnvelope(Value::dict({{"resultStatus", "1000"}, {"result", "t"}})),
       "NSString", false, 0, "", "", "t"},
      {"no result member", Gateway::Reply::result(Value()), "NSString", false, 0, "", "", "(null)"},
      {"missing status", Gateway::Reply::withEnvelope(Value::dict({{"result", "x"}})), "NSString",
       true, 0, "0", "", ""},
      {"memo and tips", Gateway::Reply::failure(3001, "the memo", "the tips"), "NSString", true,
       3001, "the tips", "the memo", ""},
      {"memo only", Gateway::Reply::failure(3002, "the memo"), "NSString", true, 3002, "the memo",
       "the memo", ""},
      {"HTTP 500", Gateway::Reply::raw("{}", 500), "NSString", true, 0, "系统错误，请稍候再试。",
       "服务器返回的 HTTP 状态码: 500", ""},
      {"empty body", Gateway::Reply::raw(""), "NSString", true, 1, "服务端返回的数据为空。",
       "服务端返回的数据为空。", ""},
      {"not JSON", Gateway::Reply::raw("<html>oops"), "NSString", true, 2,
       "服务端返回的数据格式不正确。", "The response string: <html>oops", ""},
      {"304 without an entry", Gateway::Reply::raw("", 304), "NSString", true, 1,
       "服务端返回的数据为空。", "服务端返回的数据为空。", ""},
      {"decoder failure", Gateway::Reply::result(Value::array({1})), "NSDictionary", true, 2,
       "服务端返回的数据格式不正确。",
       "The response string: {\"resultStatus\":1000,\"result\":[1]}", ""},
  };
  for (const auto& c : cases) {
    // The scripted reply serves a single request, so each row gets its own answer.
    gateway_.replyOnce(kEcho, c.reply);
    // The class given for the dictionary is that of its values, so this row asks for a map of
    // texts and gets the list [1], which cannot be decoded as one.
    auto method = ZRRpcMethod::make(
        kEcho, c.returnType,
        c.returnType == "NSDictionary" ? os::runtime::Class::named("NSString") : nullptr);
    Outcome out = call(client(), method, Value::array({1}));
    EXPECT_EQ(out.threw, c.threw) << c.what;
    EXPECT_EQ(out.code, c.code) << c.what;
    EXPECT_EQ(out.reason, c.reason) << c.what;
    if (c.threw) {
      EXPECT_EQ(out.userInfo[os::kLocalizedFailureReasonErrorKey].str(), c.failureReason) << c.what;
      // The error itself has no such entry; finding it shows that the client added the operation
      // before throwing.
      EXPECT_TRUE(out.userInfo["operation"].isObject()) << c.what;
    } else {
      EXPECT_EQ(os::describe(out.result), c.result) << c.what;
    }
  }
}

TEST_F(ZRRpcClientTest, AFailedReplyIsLoggedByItsSize) {
  registerType(kEcho);
  gateway_.replyOnce(kEcho, Gateway::Reply::raw("<html>oops"));
  // Captures from here on, after the set-up and before the call whose failure is to be logged.
  os::testing::LogCapture log;
  Outcome out = call(client(), ZRRpcMethod::make(kEcho, "NSString", nullptr), Value::array({1}));
  EXPECT_TRUE(out.threw);
  // The body "<html>oops" is 10 bytes long: 6 for the tag and 4 for the word.
  EXPECT_TRUE(log.contains("responseData=<10 bytes>"));
  // The bytes themselves never reach the log, in hex or otherwise.
  EXPECT_FALSE(log.contains("3c68746d"));
  EXPECT_FALSE(log.contains("<html>oops\nresponseData"));
}

TEST_F(ZRRpcClientTest, RefusedConnectionIsANetworkError) {
  os::testing::ClosedPort closed;
  auto config = registerType(kEcho);
  // Changes the config after registering it; the call sees the new address because the manager
  // holds this same object. Nothing listens on the port, so the connection is refused.
  config->gatewayURL = os::URL::parse(closed.url("/gateway"));
  // Catches directly and not through call(), because the exception's name and operation are not
  // part of Outcome.
  try {
    client().executeMethod(ZRRpcMethod::make(kEcho, "NSString"), Value());
    FAIL() << "no exception";
  } catch (const ZRRpcException& e) {
    EXPECT_EQ(e.code(), ZRRpcErrorCodeNetwork);
    EXPECT_EQ(e.reason(), "网络无法连接");
    EXPECT_EQ(std::string(e.name()), "ZRRpcException");
    // The transport's own error stays reachable under this key, while the code and the text are
    // those of the RPC client.
    EXPECT_TRUE(e.userInfo()[kZRRpcErrorCauseError].isError());
    ASSERT_TRUE(e.operation());
    // The operation handed out with the exception has ended, so its state no longer changes under
    // the reader.
    EXPECT_TRUE(e.operation()->isFinished());
  }
}

// The return type names a model class, so the reply's map has to come back as that object with its
// fields filled. The second call sends the asdid of the first and must get the same one back.
TEST_F(ZRRpcClientTest, DecodedModelResult) {
  registerType(Gateway::kStaticDataReport);
  auto method = ZRRpcMethod::make(Gateway::kStaticDataReport, "@\"RTReportResult\"");
  Outcome first = call(client(), method, Value::array({Value::dict({{"asdid", ""}})}));
  ASSERT_FALSE(first.threw) << first.reason;
  auto r = first.result.objectAs<rpctest::ReportResult>();
  // Null if the result is of another class, so this has to hold before the fields are read.
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->asdid.str().size(), 24u);
  EXPECT_EQ(r->vkeySwitch, Value("100"));
  EXPECT_EQ(r->bugTrackSwitch, Value("1"));
  Outcome again = call(client(), method, Value::array({Value::dict({{"asdid", r->asdid}})}));
  EXPECT_EQ(again.result.objectAs<rpctest::ReportResult>()->asdid, r->asdid);
}

TEST_F(ZRRpcClientTest, InterceptorCancelSendsNothing) {
  auto recorder = std::make_shared<RecordingInterceptor>();
  recorder->cancelBefore = true;
  client().addInterceptor(recorder);
  // A null interceptor is ignored, as the count of 1 shows; storing it would crash the loop in
  // executeOperation.
  client().addInterceptor(nullptr);
  EXPECT_EQ(client().interceptors().size(), 1u);
  Outcome out = call(client(), ZRRpcMethod::make(kEcho, "NSString"), Value());
  // A cancellation made by an interceptor is a quiet end: no exception, a nil result and no
  // request at the gateway.
  EXPECT_FALSE(out.threw);
  EXPECT_TRUE(out.result.isNil());
  EXPECT_EQ(gateway_.requestCount(), 0u);
}

TEST_F(ZRRpcClientTest, AsyncCompletionOnTheMainQueueAndCancellation) {
  registerType(kEcho);
  gateway_.replyOnce(kEcho, Gateway::Reply::result("async"));
  std::atomic<int> calls{0};
  // Plain variables are enough here: the block runs on the main queue, which this test itself
  // drives while it waits.
  bool onMain = false;
  Value result;
  client().executeMethodAsync(ZRRpcMethod::make(kEcho, "NSString"), Value(),
                              [&](const Value& r, const os::ErrorPtr& error) {
                                onMain = os::dispatch::Thread::isMainThread();
                                result = r;
                                EXPECT_FALSE(error);
                                ++calls;
                                // Thrown after the count has gone up, so the wait below still
                                // ends. That the test goes on at all shows that the exception was
                                // stopped before it reached the main queue.
                                throw std::runtime_error("dropped by the client");
                              });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return calls.load() == 1; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(result, Value("async"));

  // A running call is cancelled by the thread that made it: error 4.
  Gateway::Reply slow = Gateway::Reply::result("late");
  // Keeps the second call running long enough to be cancelled in the middle.
  slow.delay = 3;
  gateway_.replyOnce(kEcho, slow);
  os::ErrorPtr failure;
  std::atomic<bool> done{false};
  auto op = client().executeMethodAsync(ZRRpcMethod::make(kEcho, "NSString"), Value(),
                                        [&](const Value&, const os::ErrorPtr& error) {
                                          failure = error;
                                          done = true;
                                        });
  // The first call made one request, so a count of 2 means that the second has reached the
  // gateway. The operation is then running, and only a running one takes notice of a cancel.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return gateway_.requestCount() == 2; }));
  // This thread made the operation, which is what the client compares; the thread that runs it
  // does not matter.
  client().cancelAllOperationsInThread(os::dispatch::Thread::currentThread());
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), ZRRpcErrorCodeCancelled);
  EXPECT_EQ(failure->localizedDescription(), "网络已取消");
  // The two codes differ by design: the error carries the RPC client's own code for a cancel, and
  // the cause beneath it keeps the transport's.
  EXPECT_EQ(failure->userInfo()[kZRRpcErrorCauseError].error()->code(),
            os::net::kURLErrorCancelled);
}

TEST_F(ZRRpcClientTest, ActivityIndicatorFollowsTheCall) {
  registerType(kEcho);
  auto& app = os::ui::Application::sharedInstance();
  // Starts from a known state, since the application object is shared by the whole process.
  app.setNetworkActivityIndicatorVisible(false);
  Gateway::Reply slow = Gateway::Reply::result("x");
  // Without a delay the call could end before the wait below had a chance to see the indicator on.
  slow.delay = 0.5;
  gateway_.replyOnce(kEcho, slow);
  std::atomic<bool> done{false};
  client().executeMethodAsync(ZRRpcMethod::make(kEcho, "NSString"), Value(),
                              [&](const Value&, const os::ErrorPtr&) { done = true; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return app.isNetworkActivityIndicatorVisible(); }));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
  // Lets work still waiting on the main queue run first, because the indicator may be turned off
  // after the completion block.
  os::testing::runUntilIdle();
  EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
}

// --- threads ------------------------------------------------------------------------------

TEST_F(ZRRpcClientTest, EightThreadsEachGetTheirOwnResult) {
  registerType(Gateway::kStaticDataReport);
  constexpr int kThreads = 8;
  std::mutex m;
  // Sized beforehand so that no thread makes the vector grow; the lock covers the writes to it.
  std::vector<std::string> got(kThreads);
  std::atomic<int> done{0};
  for (int i = 0; i < kThreads; ++i) {
    os::dispatch::globalQueue()->async([&, i] {
      auto method = ZRRpcMethod::make(Gateway::kStaticDataReport, "@\"RTReportResult\"");
      // Each thread sends an id of its own and expects it back, so a reply handed to the wrong
      // caller shows up as a wrong text.
      Outcome out = call(client(), method,
                         Value::array({Value::dict({{"asdid", "asdid-" + std::to_string(i)}})}));
      auto r = out.result.objectAs<rpctest::ReportResult>();
      std::lock_guard<std::mutex> guard(m);
      // A failed call leaves its reason here, so the comparison below prints why it failed.
      got[i] = r ? r->asdid.str() : out.reason;
      // Counted after the slot is written, so once the count reaches 8 all the texts are in place.
      ++done;
    });
  }
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load() == kThreads; }, 60));
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(got[i], "asdid-" + std::to_string(i));
  // One request for each call: none was merged with another, repeated or answered without the
  // gateway.
  EXPECT_EQ(gateway_.requestsFor(Gateway::kStaticDataReport).size(), std::size_t(kThreads));
}

// A response given before the start is the reply: the operation finishes at
// once and nothing is sent.
TEST_F(ZRRpcClientTest, ResponseGivenBeforeTheStartIsTheReply) {
  auto op = ZRRpcOperation::make(os::URL::parse(gateway_.gatewayURL()),
                                 ZRRpcMethod::make(kEcho, "NSString"), Value());
  op->setNetworkActivityIndicatorVisible(false);
  std::string body = Gateway::jsonText(Gateway::Reply::result("given").envelope);
  // Response and data are both set before the start, and together they stand for the whole reply.
  op->setResponse(os::net::HTTPURLResponse::make(os::URL::parse(gateway_.gatewayURL()), 200, {}));
  op->setResponseData(os::Data(body.begin(), body.end()));
  // Started directly, without the client or its queue, so the operation is finished by the time
  // this returns.
  op->start();
  EXPECT_TRUE(op->isFinished());
  EXPECT_FALSE(op->error());
  EXPECT_EQ(op->resultObject(), Value("given"));
  // Gives a request sent by mistake time to arrive before the count is checked.
  os::testing::runUntilIdle();
  EXPECT_EQ(gateway_.requestCount(), 0u);
}

TEST_F(ZRRpcClientTest, DecodeFailureRaisesInTheCallerAndTheThreadGoesOn) {
  registerType(kEcho);
  gateway_.replyOnce(kEcho, Gateway::Reply::result(Value::array({"not a map"})));
  std::atomic<bool> done{false};
  // Written by the worker thread and read here only after done is set, which is the last thing the
  // worker does.
  Outcome failed, next;
  os::dispatch::globalQueue()->async([&] {
    auto method = ZRRpcMethod::make(kEcho, "NSDictionary", os::runtime::Class::named("NSString"));
    failed = call(client(), method, Value());
    // Made on the same thread right after the exception, to show that the failed call left neither
    // the thread nor the client unusable.
    next = call(client(), ZRRpcMethod::make(kEcho, "NSString"), Value());
    done = true;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
  EXPECT_TRUE(failed.threw);
  EXPECT_EQ(failed.code, ZRRpcErrorCodeBadFormat);
  auto cause = failed.userInfo[os::kUnderlyingErrorKey].error();
  ASSERT_TRUE(cause);
  // Compared letter for letter, so this text has to stay as the decoder writes it.
  EXPECT_EQ(cause->domain(), "NSClassCastExpcetion");
  EXPECT_FALSE(next.threw) << next.reason;
}

// --- bounds of an exchange -------------------------------------------------------------------

// Each fault of the gateway ends the call within its bound with the Part's
// failure, and the next call is answered. The asynchronous path's bound is
// the config's time-out (2 s here); the synchronous path's, 10 s, is the
// security SDK's report's (tested there).
TEST_F(ZRRpcClientTest, FaultsEndWithinTheBoundsAndTheNextCallIsAnswered) {
  // A time-out of 2 seconds, far below the default of 10, keeps the cases short; the asynchronous
  // path applies it.
  registerType(kEcho, false, 2.0);
  using os::testing::HttpFault;
  HttpFault endless;  // 64 KiB after 64 KiB, without end
  endless.endlessBody = true;
  // One request uses the fault up, so it cannot spoil the call that follows.
  endless.times = 1;
  HttpFault drip;  // never quiet for long: 1 byte every 0.25 s, a minute for the body
  drip.dripInterval = 0.25;
  drip.dripChunk = 1;
  drip.times = 1;
  const std::string dripped =
      Gateway::jsonText(Gateway::Reply::result(std::string(200, 'x')).envelope);
  // How long the stand-in takes to drip the whole body.
  const double dripSeconds = dripped.size() * drip.dripInterval / drip.dripChunk;
  // With 200 letters the envelope is 233 bytes, which at 4 bytes a second take about 58 seconds.
  // Half of that, some 29 seconds, must lie well above the time-out plus a slow machine's delay,
  // or the time check below would prove nothing.
  ASSERT_GT(dripSeconds / 2, 2.0 + os::testing::kConditionBoundSeconds / 4);
  // Covers both kinds of failure. The transport ends a body that is too long or too slow, and the
  // same length limit meets a small gzip body that unpacks to 64 MiB. Garbage and a result of the
  // wrong type arrive whole and fail in the reading. The last row shows that an HTTP error status
  // outweighs an envelope that is itself good.
  struct Case {
    const char* what;
    Gateway::Reply reply;
    // Most rows need none, as the reply alone is what goes wrong.
    std::optional<HttpFault> fault;
    std::int32_t code;
    std::string description;
    std::int64_t transportCode;  // of the cause; 0: no transport failure
  } cases[] = {
      {"a body without end",
       Gateway::Reply::raw(std::string(64 * 1024, ' '), 200, "application/octet-stream"), endless,
       ZRRpcErrorCodeNetwork, "网络无法连接", os::net::kURLErrorDataLengthExceedsMaximum},
      {"a drip", Gateway::Reply::raw(dripped, 200, "application/octet-stream"), drip,
       ZRRpcErrorCodeNetwork, "网络无法连接", os::net::kURLErrorTimedOut},
      {"a gzip bomb", Gateway::Reply::gzipBomb(64u << 20), std::nullopt, ZRRpcErrorCodeNetwork,
       "网络无法连接", os::net::kURLErrorDataLengthExceedsMaximum},
      {"garbage", Gateway::Reply::raw("{resultStatus:1000, not JSON"), std::nullopt,
       ZRRpcErrorCodeBadFormat, "服务端返回的数据格式不正确。", 0},
      {"a result of the wrong type", Gateway::Reply::result(Value::array({"not a map"})),
       std::nullopt, ZRRpcErrorCodeBadFormat, "服务端返回的数据格式不正确。", 0},
      {"an HTTP error with a good body",
       Gateway::Reply::raw(Gateway::jsonText(Gateway::Reply::result("ok").envelope), 500),
       std::nullopt, ZRRpcErrorCodeNetwork, "系统错误，请稍候再试。", 0},
  };
  // A map of texts: a list is the wrong type.
  auto mapOfTexts = [] {
    return ZRRpcMethod::make(kEcho, "NSDictionary", os::runtime::Class::named("NSString"));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes replies and faults an earlier case may have left unused.
    gateway_.resetScripts();
    gateway_.replyOnce(kEcho, c.reply);
    if (c.fault) gateway_.fault(*c.fault);
    std::atomic<bool> done{false};
    Value result;
    os::ErrorPtr failure;
    // One call on the client; its answer lands in result and failure.
    const auto callAndWait = [&] {
      // Cleared before every call, because this runs twice in a case and a flag left set would end
      // the second wait at once.
      done = false;
      client().executeMethodAsync(mapOfTexts(), Value(),
                                  [&](const Value& r, const os::ErrorPtr& error) {
                                    result = r;
                                    failure = error;
                                    done = true;
                                  });
      // False when the wait ran out, which the callers treat as a call that never ended.
      return os::testing::runMainUntil([&] { return done.load(); });
    };
    // A steady clock, so a change of the system time during the wait cannot distort the
    // measurement.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(callAndWait());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Ended by the call's bound (2 s), not by the server: the drip alone
    // takes a minute. The margin is a loaded machine's, not a timing.
    EXPECT_LT(seconds, dripSeconds / 2) << "the call ran until the server ended it";
    ASSERT_TRUE(failure);
    EXPECT_TRUE(result.isNil());
    EXPECT_EQ(failure->code(), c.code);
    EXPECT_EQ(failure->localizedDescription(), c.description);
    const auto cause = failure->userInfo()[kZRRpcErrorCauseError].error();
    // A failure without a transport cause reads as 0, which is what the table holds for those
    // rows.
    EXPECT_EQ(cause ? cause->code() : 0, c.transportCode);
    if (c.transportCode == os::net::kURLErrorTimedOut) {
      // The call must not give up early either; the tenth of a second below the 2 allows for timer
      // inaccuracy.
      EXPECT_GE(seconds, 1.9);
    }

    // The next call, on the same client, is answered.
    gateway_.resetScripts();
    // A map with a text value, as the method's return type asks, so this reply decodes where the
    // faulty ones did not.
    gateway_.replyOnce(kEcho, Gateway::Reply::result(Value::dict({{"next", "call"}})));
    ASSERT_TRUE(callAndWait());
    // The second call overwrites both variables, so neither can still hold the faulty call's
    // outcome.
    EXPECT_FALSE(failure);
    EXPECT_EQ(result, Value::dict({{"next", "call"}}));
  }
}

// --- the ETag cache ------------------------------------------------------------------------

TEST_F(ZRRpcClientTest, ETagCacheAnswers304AlsoAfterANewProcess) {
  registerType(kEcho);  // compression off: lookup and store use the same key
  gateway_.setETagsEnabled(true);
  auto method = ZRRpcMethod::make(kEcho, "NSString");
  Value params = Value::array({"same body"});
  // A standing reply, not a single one, since the same answer has to be there for several calls.
  gateway_.reply(kEcho, Gateway::Reply::result("cached result"));

  Outcome first = call(client(), method, params);
  ASSERT_FALSE(first.threw) << first.reason;
  // Nothing is cached yet, so there is no tag to send.
  EXPECT_FALSE(gateway_.requests().back().http.hasHeader("If-None-Match"));

  Outcome second = call(client(), method, params);
  ASSERT_FALSE(second.threw) << second.reason;
  // The result must be the same although the gateway may now answer that nothing changed; the body
  // then comes from the cache.
  EXPECT_EQ(second.result, Value("cached result"));
  std::string etag = gateway_.requests().back().http.header("If-None-Match");
  // An MD5 in hexadecimal has 32 digits, and the two quotes around it belong to the tag.
  EXPECT_EQ(etag.size(), 34u);

  // A new process: a cache on the same "RPC.db", nothing in memory.
  ZRURLCache::setSharedCache(std::make_shared<ZRURLCache>());
  // With no entry in memory, the tag sent by the third call can only come from the database.
  EXPECT_EQ(ZRURLCache::sharedCache()->memoryEntryCount(), 0u);
  Outcome third = call(client(), method, params);
  ASSERT_FALSE(third.threw) << third.reason;
  EXPECT_EQ(third.result, Value("cached result"));
  EXPECT_EQ(gateway_.requests().back().http.header("If-None-Match"), etag);

  // Another body has no entry.
  call(client(), method, Value::array({"other body"}));
  EXPECT_FALSE(gateway_.requests().back().http.hasHeader("If-None-Match"));
}

// A reply is stored only when its tag is the MD5 of its body, in lower case and within quotes;
// each row but the last breaks one of these conditions.
TEST_F(ZRRpcClientTest, OnlyAValidETagIsStored) {
  registerType(kEcho);
  auto method = ZRRpcMethod::make(kEcho, "NSString");
  struct Case {
    const char* what;
    // The last three rows get their tag in the loop, because it depends on the MD5 of the reply's
    // body.
    std::optional<std::string> etag;
    bool stored;
  } cases[] = {
      {"no ETag", std::nullopt, false},
      {"not the body's MD5", "\"0123456789abcdef0123456789abcdef\"", false},
      {"unquoted", "", false},
      {"upper-case", "", false},
      {"valid", "", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A different request body for each row gives each its own cache entry, so one row cannot find
    // what another stored.
    Value params = Value::array({std::string("body ") + std::to_string(n++)});
    Gateway::Reply reply = Gateway::Reply::result("r");
    // The tag has to match the bytes the gateway sends, so the text is made by the gateway's own
    // function.
    std::string body = Gateway::jsonText(reply.envelope);
    std::string md5 = os::crypto::md5Hex(body);
    if (std::string(c.what) == "unquoted") {
      reply.etag = md5;
    } else if (std::string(c.what) == "upper-case") {
      // Goes through unsigned char because toupper is undefined for negative character values.
      for (char& ch : md5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      reply.etag = "\"" + md5 + "\"";
    } else if (std::string(c.what) == "valid") {
      reply.etag = "\"" + md5 + "\"";
    } else {
      reply.etag = c.etag;
    }
    gateway_.replyOnce(kEcho, reply);
    call(client(), method, params);
    // Built but never started. Making an operation already looks in the cache and adds the header
    // for a stored tag, so the header tells whether the reply was kept, without another request.
    auto probe = ZRRpcOperation::make(os::URL::parse(gateway_.gatewayURL()), method, params);
    EXPECT_EQ(probe->request()->valueForHTTPHeaderField("If-None-Match").has_value(), c.stored)
        << c.what;
  }
}

}  // namespace

namespace {

TEST_F(ZRRpcClientTest, ErrorLogUploadIsDecodedByTheGateway) {
  auto config = registerType(Gateway::kErrorLogCollect);
  // The registered object is changed after registration, as the manager shares it.
  config->networkActivityIndicatorVisible = false;
  std::string json = "{\"type\":\"\",\"error\":\"20240101,boom,t,z,app;\"}";
  std::string gz = os::testing::gzip(json);
  // Four plain letters mark the data as compressed and come before the gzip bytes; the Base64 then
  // covers both.
  std::string packed = "gzip" + gz;
  os::crypto::Base64EncodeOptions options;
  // This alphabet has - and _ in place of + and /, so the payload holds neither of the characters
  // that form data and addresses treat specially.
  options.alphabet = os::crypto::Base64Alphabet::URLSafe;
  std::string payload = os::crypto::base64Encode(std::string_view(packed), options);
  Outcome out = call(client(), ZRRpcMethod::make(Gateway::kErrorLogCollect, "@\"NSString\""),
                     Value::array({payload}));
  ASSERT_FALSE(out.threw) << out.reason;
  EXPECT_EQ(out.result, Value(Gateway::kErrorLogDelivered));
  auto r = gateway_.lastRequestFor(Gateway::kErrorLogCollect);
  ASSERT_TRUE(r);
  // The gateway undid both layers and parsed the JSON, so equal fields show that marker,
  // compression and alphabet are what it expects.
  EXPECT_EQ(r->errorLog["error"], Value("20240101,boom,t,z,app;"));
  EXPECT_EQ(r->errorLog["type"], Value(""));
}

}  // namespace
