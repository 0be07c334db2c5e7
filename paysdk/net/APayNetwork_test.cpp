// The gateway POST client against a loopback gateway: the request's shape,
// the default address, replies and failures on the main queue.
#include "paysdk/net/APayNetwork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "os/dispatch/Testing.h"
#include "os/dispatch/Thread.h"
#include "os/net/URLError.h"
#include "os/testing/HttpServer.h"

namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// What one exchange left behind. done says that a block ran, succeeded says which one; body and
// headers come from the success block, error from the failure block. When neither ran in time,
// everything keeps its default.
struct Outcome {
  bool done = false;
  bool succeeded = false;
  bool onMain = false;
  os::Value body;
  os::Value headers;
  os::ErrorPtr error;
};

// Each test has a server of its own, but the client and the default address are shared by the
// whole process. The address is therefore saved before a test and put back after it.
class APayNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    server_.on("POST", "/mgw.htm", [](const HttpRequestRecord&) {
      // The length is explicit: two control bytes and five letters make 7. The bytes are not JSON,
      // so a client that tried to parse the reply would not hand them back unchanged.
      return HttpResponse(200, std::string("\x01\x02reply", 7), "application/octet-stream")
          .header("Vzp-Gzip", "2");
    });
    saved_ = APayNetwork::defaultURL();
  }
  void TearDown() override { APayNetwork::setDefaultURL(saved_); }

  // Makes the asynchronous call a blocking one: it starts the exchange, then pumps the main queue,
  // where the blocks run, until one sets done or the wait is over. Running out of time fails the
  // expectation but still returns the outcome, so callers check error for null before reading its
  // code.
  Outcome post(const std::optional<std::string>& url, const os::Value& headers,
               const std::optional<os::Data>& body, double wait = 20,
               APayNetwork::Sending sending = APayNetwork::Sending::AtMostOnce) {
    // Shared with both blocks, so a block that runs after the wait was given up still writes to
    // live memory and not to a finished stack frame.
    auto outcome = std::make_shared<Outcome>();
    APayNetwork::defaultClient().postWithUrl(
        url, headers, body,
        [outcome](const os::Value& reply, const os::Value& replyHeaders) {
          outcome->onMain = os::dispatch::Thread::isMainThread();
          outcome->succeeded = outcome->done = true;
          outcome->body = reply;
          outcome->headers = replyHeaders;
        },
        [outcome](const os::ErrorPtr& error) {
          outcome->onMain = os::dispatch::Thread::isMainThread();
          outcome->done = true;
          outcome->error = error;
        },
        sending);
    EXPECT_TRUE(os::testing::runMainUntil([&] { return outcome->done; }, wait));
    return *outcome;
  }

  HttpServer server_;
  std::string saved_;
};

TEST_F(APayNetworkTest, RequestShape) {
  // Nothing is sent here. The dictionary has one value for each path through the header loop:
  // strings, a nil, a null and a number, with Content-Type also colliding with the preset header.
  auto request = APayNetwork::requestWithUrl(
      os::URL::parse("https://gw.example/mgw.htm"),
      os::Value::dict({{"Content-Type", os::Value("application/x-custom")},
                       {"Vzp-Ver", os::Value("3")},
                       {"Absent", os::Value()},
                       {"Null", os::Value::null()},
                       {"Count", os::Value(std::int64_t{5})}}),
      os::dataFromString("body"));
  EXPECT_EQ(request.HTTPMethod(), "POST");
  EXPECT_EQ(request.timeoutInterval(), 30);
  EXPECT_EQ(request.timeoutIntervalForResource(), 30);
  // The sum, 200008, is spelled out instead of naming kMaximumReplyLength, so a change of the
  // constant fails here.
  EXPECT_EQ(request.maximumResponseBodyLength(), 5 + 99999 + 5 + 99999);
  EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "application/x-custom");  // replaced
  EXPECT_EQ(request.valueForHTTPHeaderField("Vzp-Ver"), "3");
  EXPECT_EQ(request.valueForHTTPHeaderField("Count"), "5");
  EXPECT_FALSE(request.valueForHTTPHeaderField("Absent").has_value());
  EXPECT_FALSE(request.valueForHTTPHeaderField("Null").has_value());
  EXPECT_EQ(os::stringFromData(*request.HTTPBody()), "body");

  // A nil header value has no entries to walk, so the preset Content-Type stays.
  auto bare = APayNetwork::requestWithUrl(os::URL::parse("https://gw.example/mgw.htm"), os::Value(),
                                          std::nullopt);
  EXPECT_EQ(bare.valueForHTTPHeaderField("Content-Type"), "application/octet-stream");
  EXPECT_FALSE(bare.HTTPBody().has_value());
}

TEST_F(APayNetworkTest, PostsAndHandsTheRawReplyBackOnMain) {
  // The body starts with a zero byte, so it needs the explicit length 2; built from the bare
  // literal it would be empty. It also shows that the body is sent as bytes, not as text.
  auto outcome = post(server_.url("/mgw.htm"), os::Value::dict({{"Vzp-Ver", os::Value("3")}}),
                      os::dataFromString(std::string("\x00\xff", 2)));
  ASSERT_TRUE(outcome.succeeded) << (outcome.error ? outcome.error->description() : "");
  EXPECT_TRUE(outcome.onMain);
  EXPECT_EQ(outcome.body.data(), os::dataFromString(std::string("\x01\x02reply", 7)));
  EXPECT_EQ(outcome.headers["Vzp-Gzip"].str(), "2");
  auto record = server_.lastRequest();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->method, "POST");
  EXPECT_EQ(record->header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(record->header("Vzp-Ver"), "3");
  EXPECT_EQ(record->body, std::string("\x00\xff", 2));
}

// A request goes out at most once by default: on a connection of its own,
// so when it dies before the answer (with or without the gateway's work
// done) it fails and is not sent again. A read is sent once more on a fresh
// connection.
TEST_F(APayNetworkTest, ARequestIsSentAtMostOnceUnlessItIsARead) {
  EXPECT_TRUE(APayNetwork::requestWithUrl(os::URL::parse(server_.url("/mgw.htm")), os::Value(),
                                          std::nullopt)
                  .HTTPShouldSendAtMostOnce());
  EXPECT_FALSE(APayNetwork::requestWithUrl(os::URL::parse(server_.url("/mgw.htm")), os::Value(),
                                           std::nullopt, APayNetwork::Sending::Read)
                   .HTTPShouldSendAtMostOnce());
  for (auto sending : {APayNetwork::Sending::AtMostOnce, APayNetwork::Sending::Read}) {
    // The result must follow from the sending mode alone. Whether the gateway had done its work
    // before the connection died makes no difference to the client, which cannot tell the two
    // apart.
    for (bool workDone : {false, true}) {
      const bool read = sending == APayNetwork::Sending::Read;
      SCOPED_TRACE(std::string(read ? "a read, " : "") +
                   (workDone ? "closed after the work" : "closed without an answer"));
      // A connection kept alive by an earlier exchange.
      ASSERT_TRUE(post(server_.url("/mgw.htm"), os::Value(), os::dataFromString("x"), 20,
                       APayNetwork::Sending::Read)
                      .succeeded);
      // Counted after the warm-up exchange, so the difference below comes from the request under
      // test and its possible resend.
      const std::size_t sent = server_.requestsTo("/mgw.htm").size();
      os::testing::HttpFault fault;
      (workDone ? fault.closeAfterHandler : fault.closeWithoutAnswer) = true;
      // One fault only: the first attempt meets it, and the resend of a read finds a gateway that
      // answers. That is why a read ends in success here.
      fault.times = 1;
      server_.setFault("/mgw.htm", fault);
      auto outcome =
          post(server_.url("/mgw.htm"), os::Value(), os::dataFromString("pay"), 20, sending);
      server_.clearFaults();
      EXPECT_EQ(outcome.succeeded, read);
      // From 5 requests before, a default send must lead to 6 and a read to 7. Attempts that died
      // unanswered count as well.
      EXPECT_EQ(server_.requestsTo("/mgw.htm").size(), sent + (read ? 2 : 1));
      if (read) continue;
      ASSERT_NE(outcome.error, nullptr);
      EXPECT_EQ(outcome.error->code(), os::net::kURLErrorNetworkConnectionLost);
    }
  }
}

TEST_F(APayNetworkTest, AServerErrorEndsInTheFailureBlock) {
  server_.on("POST", "/mgw.htm", [](const HttpRequestRecord&) {
    return HttpResponse(500, "busy", "application/octet-stream");
  });
  auto outcome = post(server_.url("/mgw.htm"), os::Value(), os::dataFromString("x"));
  EXPECT_FALSE(outcome.succeeded);
  EXPECT_TRUE(outcome.onMain);
  ASSERT_NE(outcome.error, nullptr);
  EXPECT_EQ(outcome.error->code(), -1011);

  // Nothing is expected to listen on port 1, so there is no HTTP reply at all. The test asks for
  // some error without fixing its code.
  auto unreachable = post("http://127.0.0.1:1/mgw.htm", os::Value(), std::nullopt);
  EXPECT_FALSE(unreachable.succeeded);
  EXPECT_NE(unreachable.error, nullptr);
}

// Every fault ends in the failure block within the client's bounds (30 s
// for the whole exchange, kMaximumReplyLength decoded bytes), and the next
// request is answered.
TEST_F(APayNetworkTest, FaultsEndInTheFailureBlockWithinTheBounds) {
  // 64u << 20 is 67108864 zero bytes, which gzip shrinks to roughly 65 KB. That is below the
  // 200008 byte limit, so only a count of the decoded bytes can stop it.
  const std::string bomb = os::testing::gzip(std::string(64u << 20, '\0'));
  server_.on("POST", "/bomb", [&](const HttpRequestRecord&) {
    return HttpResponse(200, bomb, "application/octet-stream").header("Content-Encoding", "gzip");
  });
  // One byte more than a gateway may send, and exactly as much.
  const auto bodyOf = [](std::size_t n) {
    // n is captured by value because the handler is called long after bodyOf has returned.
    return [n](const HttpRequestRecord&) {
      return HttpResponse(200, std::string(n, 'f'), "application/octet-stream");
    };
  };
  server_.on("POST", "/over", bodyOf(APayNetwork::kMaximumReplyLength + 1));
  server_.on("POST", "/largest", bodyOf(APayNetwork::kMaximumReplyLength));
  server_.on("POST", "/endless", bodyOf(64u << 10));
  server_.on("POST", "/drip", bodyOf(16));
  // The status is a good 200; it is the content type that gets this reply refused, with a
  // different code from that of a bad status.
  server_.on("POST", "/page", [](const HttpRequestRecord&) {
    return HttpResponse(200, "<html>busy</html>", "image/png");
  });
  os::testing::HttpFault endless;
  endless.endlessBody = true;
  server_.setFault("/endless", endless);
  os::testing::HttpFault drip;
  drip.endlessBody = true;
  // A piece every 2 s is progress, so the 30 s idle time-out does not fire. The expected time-out
  // can then come only from the bound on the whole exchange.
  drip.dripInterval = 2;
  server_.setFault("/drip", drip);
  os::testing::HttpFault garbage;
  garbage.garbageResponse = true;
  server_.setFault("/garbage", garbage);
  os::testing::HttpFault error;
  error.status = 503;
  server_.setFault("/mgw.htm", error);

  // Within: the seconds that tell a bound from none. An endless body or a
  // drip without end never ends without one; the margins are a loaded
  // machine's (a sanitizer build beside a full suite), not a timing.
  struct Case {
    const char* path;
    long code;  // 0: answered
    double within;
  };
  constexpr double kMargin = os::testing::kConditionBoundSeconds / 2;
  // /over and /largest lie on either side of the limit: 200009 bytes fail and 200008 are answered,
  // which makes the limit inclusive.
  const Case cases[] = {
      {"/endless", os::net::kURLErrorDataLengthExceedsMaximum, kMargin},
      {"/bomb", os::net::kURLErrorDataLengthExceedsMaximum, kMargin},
      {"/over", os::net::kURLErrorDataLengthExceedsMaximum, kMargin},
      {"/largest", 0, kMargin},
      {"/garbage", os::net::kURLErrorBadServerResponse, kMargin},
      {"/page", os::net::kURLErrorCannotDecodeContentData, kMargin},
      {"/mgw.htm", os::net::kURLErrorBadServerResponse, kMargin},
      {"/drip", os::net::kURLErrorTimedOut, APayNetwork::kTimeoutInterval + kMargin},
  };
  // The cases share one client and run in turn, so each also shows that the failure before it left
  // the client usable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto start = std::chrono::steady_clock::now();
    auto outcome = post(server_.url(c.path), os::Value(), os::dataFromString("x"), c.within);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Stops when neither block ran, so that default values are not judged as a result.
    ASSERT_TRUE(outcome.done);
    EXPECT_LT(seconds, c.within);
    EXPECT_TRUE(outcome.onMain);
    if (c.code == 0) {
      EXPECT_TRUE(outcome.succeeded);
      EXPECT_EQ(outcome.body.data().size(),
                static_cast<std::size_t>(APayNetwork::kMaximumReplyLength));
      continue;
    }
    EXPECT_FALSE(outcome.succeeded);
    ASSERT_NE(outcome.error, nullptr);
    EXPECT_EQ(outcome.error->code(), c.code) << outcome.error->description();
  }
  // The client is not worn out: the next request is answered.
  server_.clearFaults();
  auto next = post(server_.url("/mgw.htm"), os::Value(), os::dataFromString("x"));
  EXPECT_TRUE(next.succeeded);
  EXPECT_EQ(next.body.data(), os::dataFromString(std::string("\x01\x02reply", 7)));
}

TEST_F(APayNetworkTest, ANilAddressGoesToTheConfiguredDefault) {
  // Holds only while nothing else in the process has configured an address, which is why TearDown
  // must restore it.
  EXPECT_EQ(saved_, APayNetwork::kUnconfiguredURL);
  APayNetwork::setDefaultURL(server_.url("/mgw.htm"));
  // If this address were taken up, the post below would fail instead of reaching the server.
  APayNetwork::defaultClient().setUrl("http://127.0.0.1:1/elsewhere");  // changes nothing
  EXPECT_EQ(APayNetwork::defaultURL(), server_.url("/mgw.htm"));
  auto outcome = post(std::nullopt, os::Value(), os::dataFromString("x"));
  EXPECT_TRUE(outcome.succeeded);
  EXPECT_EQ(server_.requestsTo("/mgw.htm").size(), 1u);
  EXPECT_EQ(&APayNetwork::defaultClient(), &APayNetwork::defaultClient());
  // -1 is the queue's default setting, which leaves the number of parallel operations to the
  // queue.
  EXPECT_EQ(APayNetwork::defaultClient().operationQueue()->maxConcurrentOperationCount(), -1);
}

}  // namespace
