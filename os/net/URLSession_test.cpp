// Sessions and tasks against the loopback test server, through real sockets.
#include "os/net/URLSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/Environment.h"
#include "os/net/DataTaskOutcome_test.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/NetworkReachability.h"
#include "os/net/URLError.h"
#include "os/testing/ClosedPort.h"
#include "os/testing/HttpServer.h"

namespace os::net {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

using Outcome = DataTaskOutcome;

// Runs sessions against a loopback HTTP server, so a check covers the socket, the transport and
// the delivery of the result. Simple loads go through run(), which waits for a completion handler;
// the outcome is then compared with what the server recorded. Faults set for a path make the
// server delay, cut or spoil its answer. Delegate tests use a Recorder that keeps events in order,
// and trust tests start a TLS server of their own. Those two fixtures wait for their session's
// invalidation before they stop the server.
URLRequest requestFor(const std::string& url) { return URLRequest(os::URL::parse(url)); }

// The shared cookie store and URL cache live in the application container:
// every test of this binary uses one temporary container, removed at the end.
class TemporaryContainer : public ::testing::Environment {
 public:
  // GoogleTest sets up global environments before the first test, so the container path is in
  // place before a session can open the shared stores. The process id in the name keeps two runs
  // at the same time out of each other's directory.
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("os-net-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path_);
    os::foundation::Environment::setContainerPath(path_.string());
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // fail a finished run.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

 private:
  std::filesystem::path path_;
};

// Registered while statics are initialised, before the tests run. GoogleTest takes ownership of
// the environment, so nothing deletes it here; the variable exists to make the call happen.
[[maybe_unused]] ::testing::Environment* const kContainer =
    ::testing::AddGlobalTestEnvironment(new TemporaryContainer);

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The upload tests write their source files here. Creating the directory again for the next
    // test does nothing when it is already there.
    container_ = std::filesystem::path(os::foundation::Environment::containerPath()) / "Documents";
    std::filesystem::create_directories(container_);
    ASSERT_TRUE(server_.start());
    auto config = URLSessionConfiguration::ephemeralSessionConfiguration();
    session_ = URLSession::sessionWithConfiguration(config, nullptr,
                                                    os::dispatch::OperationQueue::mainQueue());
  }
  void TearDown() override {
    // The simulated flags belong to the process, not to the fixture. A test that set them and left
    // early at a failed assertion would otherwise pass its offline state on to the tests after it.
    NetworkReachability::setSimulatedFlags(std::nullopt);
    server_.stop();
  }

  // Runs a data task with a completion handler and waits for it.
  Outcome run(const URLRequest& request, const URLSessionPtr& session = nullptr) {
    // Without a session argument the fixture's ephemeral one is used, so tests with special
    // settings pass their own.
    return runDataTask(session ? session : session_, request);
  }

  std::filesystem::path container_;
  HttpServer server_;
  URLSessionPtr session_;
};

TEST_F(SessionTest, GetDeliversBodyResponseAndSendsDefaultHeaders) {
  server_.on("GET", "/hello", [](const HttpRequestRecord&) {
    return HttpResponse(200, "hi there", "Text/Plain; charset=UTF-8").header("X-Reply", "yes");
  });
  URLRequest request = requestFor(server_.url("/hello?a=1&b=two%20words"));
  request.setValue("abc", "x-custom");
  Outcome out = run(request);

  ASSERT_EQ(out.error, nullptr);
  EXPECT_EQ(out.body(), "hi there");
  auto http = asHTTPResponse(out.response);
  ASSERT_NE(http, nullptr);
  EXPECT_EQ(http->statusCode(), 200);
  // The server sent "Text/Plain; charset=UTF-8". The type comes back in lower case and without its
  // parameter, while the charset keeps the spelling it was sent with.
  EXPECT_EQ(http->MIMEType(), "text/plain");
  EXPECT_EQ(http->textEncodingName(), "UTF-8");
  // The eight bytes of "hi there".
  EXPECT_EQ(http->expectedContentLength(), 8);
  EXPECT_EQ(http->valueForHTTPHeaderField("x-reply"), "yes");
  EXPECT_EQ(http->URL()->absoluteString(), request.URL()->absoluteString());

  auto seen = server_.lastRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "GET");
  EXPECT_EQ(seen->path, "/hello");
  // The server decodes the query, so "two words" shows that %20 arrived as written, neither
  // dropped nor escaped a second time.
  EXPECT_EQ(seen->queryItems.at("b"), "two words");
  EXPECT_EQ(seen->header("Accept"), "*/*");
  EXPECT_EQ(seen->header("Accept-Encoding"), "gzip, deflate");
  EXPECT_EQ(seen->header("Connection"), "keep-alive");
  // Set as x-custom and looked up as X-Custom: field names match whatever their case, here as in
  // the response above.
  EXPECT_EQ(seen->header("X-Custom"), "abc");
  EXPECT_FALSE(seen->hasHeader("Expect"));
}

TEST_F(SessionTest, ConnectionsAreKeptAliveBetweenRequests) {
  server_.on("GET", "/k", [](const HttpRequestRecord&) { return HttpResponse::text("k"); });
  run(requestFor(server_.url("/k")));
  run(requestFor(server_.url("/k")));
  auto seen = server_.requestsTo("/k");
  ASSERT_EQ(seen.size(), 2u);
  // The client's port stands for the connection, since a second socket open to the same server
  // would show another port.
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);  // one connection for both
}

// A request sent at most once takes a connection of its own and leaves it
// closed: when that connection dies before the answer, the request fails and
// is not sent again on another, whether or not the server did the work.
// Every method that may change state is sent so unless its client marks it
// as a read; a read (a GET, or a POST marked so) keeps the one resend on a
// fresh connection, and a GET marked at most once loses it.
TEST_F(SessionTest, RequestsThatChangeStateAreSentAtMostOnceByDefault) {
  // Counts handler runs apart from requests received. With closeWithoutAnswer a request is
  // recorded but the handler does not run, so the two numbers differ.
  std::atomic<int> work{0};
  server_.on("GET", "/warm", [](const HttpRequestRecord&) { return HttpResponse::text("w"); });
  server_.on("*", "/act", [&work](const HttpRequestRecord&) {
    ++work;
    return HttpResponse::json("{\"done\":1}");
  });
  struct Case {
    const char* method;
    std::optional<bool> atMostOnce;  // the client's mark; nullopt: none
    bool sentOnce;
  };
  // The client's mark wins over the method in both directions: a GET marked true is sent once, a
  // POST marked false may be sent again. Without a mark, POST, PUT, PATCH and DELETE are sent
  // once, while GET and HEAD keep the resend.
  const Case cases[] = {
      {"POST", std::nullopt, true},   {"PUT", std::nullopt, true}, {"PATCH", std::nullopt, true},
      {"DELETE", std::nullopt, true}, {"POST", true, true},        {"GET", true, true},
      {"GET", std::nullopt, false},   {"POST", false, false},      {"HEAD", std::nullopt, false},
  };
  auto requestOf = [this](const Case& c) {
    URLRequest request = requestFor(server_.url("/act"));
    request.setHTTPMethod(c.method);
    if (std::string(c.method) != "GET" && std::string(c.method) != "HEAD") {
      request.setHTTPBody(os::dataFromString("amount=6"));
    }
    if (c.atMostOnce) request.setHTTPShouldSendAtMostOnce(*c.atMostOnce);
    return request;
  };
  for (const Case& c : cases) {
    // Checks the request's own answer before any traffic, so a wrong default shows up apart from a
    // wrong transport.
    EXPECT_EQ(requestOf(c).HTTPShouldSendAtMostOnce(), c.sentOnce) << c.method;
    for (bool workDone : {false, true}) {
      SCOPED_TRACE(
          std::string(c.method) +
          (c.atMostOnce ? (*c.atMostOnce ? " marked at most once" : " marked a read") : "") +
          (workDone ? ", closed after the work" : ", closed without an answer"));
      // The handler count and the request record start afresh for this combination. Without that,
      // the counts below would include the attempts of the runs before.
      server_.clearRequests();
      work = 0;
      // A kept-alive connection is open to the server when the request goes
      // out.
      ASSERT_EQ(run(requestFor(server_.url("/warm"))).error, nullptr);
      os::testing::HttpFault fault;
      (workDone ? fault.closeAfterHandler : fault.closeWithoutAnswer) = true;
      // The fault spoils one request. A resend therefore meets a working server, which the read
      // cases need in order to succeed.
      fault.times = 1;
      server_.setFault("/act", fault);

      Outcome out = run(requestOf(c));
      server_.clearFaults();
      if (c.sentOnce) {
        ASSERT_NE(out.error, nullptr);
        EXPECT_EQ(out.error->domain(), os::kURLErrorDomain);
        EXPECT_EQ(out.error->code(), kURLErrorNetworkConnectionLost);
        // The request did go out, so the error must not tell the caller that it never reached the
        // server. A caller that believed so could repeat a change the server has already made.
        EXPECT_FALSE(requestNeverReachedServer(out.error));
        EXPECT_EQ(server_.requestsTo("/act").size(), 1u);
        // The client sees the same error in both runs, yet the work was done once in one of them
        // and not at all in the other. That uncertainty is why such a request is not repeated.
        EXPECT_EQ(work.load(), workDone ? 1 : 0);
      } else {
        // The one resend, on a new connection, is answered.
        ASSERT_EQ(out.error, nullptr) << out.error->description();
        auto seen = server_.requestsTo("/act");
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_NE(seen[0].remotePort, seen[1].remotePort);
        // Closed after the work, the first try and the resend both ran the handler, which makes 2.
        // Closed without an answer, the resend alone did, which makes 1.
        EXPECT_EQ(work.load(), workDone ? 2 : 1);
      }
    }
  }

  // Answered, a request sent at most once went out on a new connection that
  // nothing used after it.
  server_.clearRequests();
  // Loaded first so that an idle connection is there to be reused; only then does a new port for
  // the POST mean something.
  ASSERT_EQ(run(requestFor(server_.url("/warm"))).error, nullptr);
  Outcome paid = run(requestOf(cases[0]));
  ASSERT_EQ(paid.error, nullptr) << paid.error->description();
  EXPECT_EQ(paid.body(), "{\"done\":1}");
  ASSERT_EQ(run(requestFor(server_.url("/warm"))).error, nullptr);
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 3u);
  // Record 0 is the warm-up, 1 the POST and 2 the second warm-up. The POST did not take the open
  // connection, and the load after it did not take the POST's.
  EXPECT_NE(seen[1].remotePort, seen[0].remotePort);
  EXPECT_NE(seen[2].remotePort, seen[1].remotePort);
}

// A request sent at most once never follows a redirect: the redirect is its
// answer, whatever the status, and the address it names hears nothing. A
// read follows it (307 and 308 with the same method and body).
TEST_F(SessionTest, RequestsSentAtMostOnceTakeARedirectAsTheirAnswer) {
  // Answers with the method and body it received, so the reply itself shows what the redirect made
  // of the request.
  server_.on("*", "/elsewhere", [](const HttpRequestRecord& r) {
    return HttpResponse::text(r.method + " " + r.body);
  });
  for (int status : {301, 302, 303, 307, 308}) {
    server_.on("*", "/pay/" + std::to_string(status), [status](const HttpRequestRecord&) {
      return HttpResponse::redirect("/elsewhere", status);
    });
  }
  for (int status : {301, 302, 303, 307, 308}) {
    for (bool read : {false, true}) {
      SCOPED_TRACE(std::to_string(status) + (read ? " read" : " at most once"));
      server_.clearRequests();
      URLRequest request = requestFor(server_.url("/pay/" + std::to_string(status)));
      request.setHTTPMethod("POST");
      request.setHTTPBody(os::dataFromString("amount=6"));
      if (read) request.setHTTPShouldSendAtMostOnce(false);
      Outcome out = run(request);
      ASSERT_EQ(out.error, nullptr) << out.error->description();
      auto http = asHTTPResponse(out.response);
      ASSERT_NE(http, nullptr);
      if (read) {
        EXPECT_EQ(http->statusCode(), 200);
        // 307 and 308 keep the method and body, which gives "POST amount=6". After 301, 302 and
        // 303 the request is a GET without a body, so the handler's space is all that follows:
        // "GET ".
        EXPECT_EQ(out.body(), status == 307 || status == 308 ? "POST amount=6" : "GET ");
        EXPECT_EQ(server_.requestsTo("/elsewhere").size(), 1u);
      } else {
        EXPECT_EQ(http->statusCode(), status);
        // The response still carries the address that was asked for, a second sign that the
        // redirect itself was taken as the answer.
        EXPECT_EQ(http->URL()->absoluteString(), request.URL()->absoluteString());
        EXPECT_TRUE(server_.requestsTo("/elsewhere").empty());
      }
    }
  }
}

TEST_F(SessionTest, SharedSessionAnswersOnItsOwnQueue) {
  server_.on("GET", "/shared", [](const HttpRequestRecord&) { return HttpResponse::text("s"); });
  // The handler runs off the main thread while this one polls. body is written before done is set
  // and read after done is seen, so it needs no lock of its own.
  std::atomic<bool> done{false};
  // Starts as true, so the check below passes only when the handler has run and stored false.
  std::atomic<bool> onMain{true};
  std::string body;
  URLSession::sharedSession()
      ->dataTaskWithURL_completionHandler(
          os::URL::parse(server_.url("/shared")),
          [&](std::optional<os::Data> d, URLResponsePtr, os::ErrorPtr) {
            onMain = os::dispatch::isMainThread();
            body = d ? os::stringFromData(*d) : "";
            done = true;
          })
      ->resume();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
  EXPECT_FALSE(onMain);
  EXPECT_EQ(body, "s");
  URLSession::sharedSession()->invalidateAndCancel();  // ignored for the shared session
  // Read after invalidateAndCancel(), so it also shows that the shared session still answers with
  // its settings, among them the process's shared cookie store.
  EXPECT_EQ(URLSession::sharedSession()->configuration().HTTPCookieStorage,
            HTTPCookieStorage::sharedHTTPCookieStorage());
}

TEST_F(SessionTest, PostSendsBodyOnceWithOneContentLength) {
  server_.on("POST", "/form", [](const HttpRequestRecord& r) {
    return HttpResponse::json("{\"got\":\"" + r.form.at("name") + "\"}");
  });
  URLRequest request = requestFor(server_.url("/form"));
  request.setHTTPMethod("POST");
  std::string body = "name=J%C3%BCrgen+K&age=42";
  request.setHTTPBody(os::dataFromString(body));
  request.setValue("application/x-www-form-urlencoded", "Content-Type");
  request.setValue("999", "Content-Length");  // a wrong length the caller set itself
  Outcome out = run(request);

  ASSERT_EQ(out.error, nullptr) << out.error->description();
  // The server's form decoding turns %C3%BC into the two UTF-8 bytes of ü and the plus sign into a
  // space. The undecoded body is compared separately below.
  EXPECT_EQ(out.body(), "{\"got\":\"J\xC3\xBCrgen K\"}");
  EXPECT_EQ(out.response->MIMEType(), "application/json");
  auto seen = server_.lastRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  EXPECT_EQ(seen->body, body);
  // The transport's own length must replace the caller's 999, not join it. Two lengths that differ
  // would leave the end of the body unclear to the server.
  EXPECT_EQ(seen->headerCount("Content-Length"), 1u);
  EXPECT_EQ(seen->header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(seen->form.at("age"), "42");
  // libcurl can add "Expect: 100-continue" to a request with a body and then wait for the server's
  // go-ahead. The header must not be sent.
  EXPECT_FALSE(seen->hasHeader("Expect"));
}

TEST_F(SessionTest, SessionHeadersAndRequestHeadersMerge) {
  auto config = URLSessionConfiguration::ephemeralSessionConfiguration();
  config.HTTPAdditionalHeaders.set("User-Agent", "GameHost/1.0");
  config.HTTPAdditionalHeaders.set("X-Both", "session");
  auto session = URLSession::sessionWithConfiguration(config, nullptr,
                                                      os::dispatch::OperationQueue::mainQueue());
  server_.on("*", "/h", [](const HttpRequestRecord&) { return HttpResponse::text("ok"); });
  URLRequest request = requestFor(server_.url("/h"));
  request.setValue("request", "x-both");
  request.setHTTPMethod("PUT");
  request.setHTTPBody(os::dataFromString("payload"));
  ASSERT_EQ(run(request, session).error, nullptr);
  auto seen = server_.lastRequest();
  EXPECT_EQ(seen->method, "PUT");
  EXPECT_EQ(seen->body, "payload");
  EXPECT_EQ(seen->header("User-Agent"), "GameHost/1.0");
  // The request's x-both and the session's X-Both are one field despite their case. The request's
  // value replaces the session's, so the name arrives once.
  EXPECT_EQ(seen->headerCount("X-Both"), 1u);
  EXPECT_EQ(seen->header("X-Both"), "request");
}

// A field set to "" is sent with an empty value (a gateway reads its
// presence), from the request and from the session alike; libcurl would
// drop a "Name:" line, so the transport writes "Name;".
TEST_F(SessionTest, EmptyHeaderValuesAreSentAsPresentAndEmpty) {
  auto config = URLSessionConfiguration::ephemeralSessionConfiguration();
  config.HTTPAdditionalHeaders.set("X-Session-Empty", "");
  // Empty in the session but set in the request: the request's value must win here as well, and
  // the field must not arrive twice.
  config.HTTPAdditionalHeaders.set("X-Overridden", "");
  auto session = URLSession::sessionWithConfiguration(config, nullptr,
                                                      os::dispatch::OperationQueue::mainQueue());
  server_.on("POST", "/mgw.htm", [](const HttpRequestRecord&) { return HttpResponse::text("ok"); });
  URLRequest request = requestFor(server_.url("/mgw.htm"));
  request.setHTTPMethod("POST");
  request.setHTTPBody(os::dataFromString("frame"));
  request.setValue("", "Vzp-Param");
  request.setValue("true", "Vzp-Gzip");
  request.setValue("set", "X-Overridden");
  ASSERT_EQ(run(request, session).error, nullptr);

  auto seen = server_.lastRequest();
  ASSERT_TRUE(seen);
  struct Expected {
    const char* name;
    std::size_t count;
    const char* value;
  };
  // Count and value are both needed, because header() gives "" for an absent field too. The Expect
  // row shows that with a count of 0, while the empty fields have a count of 1.
  const Expected expected[] = {
      {"Vzp-Param", 1, ""},       {"X-Session-Empty", 1, ""}, {"Vzp-Gzip", 1, "true"},
      {"X-Overridden", 1, "set"}, {"Expect", 0, ""},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(seen->headerCount(e.name), e.count) << e.name;
    EXPECT_EQ(seen->header(e.name), e.value) << e.name;
  }
  EXPECT_EQ(seen->body, "frame");
}

// Transport failures map to the platform's URL error codes, with the
// failing URL in the user info.
TEST_F(SessionTest, TransportFailuresMapToURLErrors) {
  server_.on("*", "/slow", [](const HttpRequestRecord&) { return HttpResponse::text("late"); });
  server_.on("*", "/close", [](const HttpRequestRecord&) { return HttpResponse::text("x"); });
  server_.on("*", "/short",
             [](const HttpRequestRecord&) { return HttpResponse::text(std::string(1000, 'a')); });
  server_.on("*", "/garbage", [](const HttpRequestRecord&) { return HttpResponse::text("x"); });
  os::testing::HttpFault slow;
  // Ten times the 0.3 s time-out of its case, so that a slow machine does not turn the expected
  // time-out into an answer.
  slow.delay = 3;
  server_.setFault("/slow", slow);
  os::testing::HttpFault close;
  close.closeWithoutAnswer = true;
  server_.setFault("/close", close);
  os::testing::HttpFault truncated;
  // The reply stops long before its thousand bytes. It must be reported as a lost connection and
  // not be passed on as a short body.
  truncated.truncateAfter = 10;
  server_.setFault("/short", truncated);
  os::testing::HttpFault garbage;
  garbage.garbageResponse = true;
  server_.setFault("/garbage", garbage);

  os::testing::ClosedPort closed;
  std::string refused = closed.url("/x");

  struct Case {
    std::string url;
    double timeout;
    std::int64_t code;
    std::string description;
  };
  // The https case speaks TLS to the port of the plain HTTP server, so the handshake fails. The
  // ftp case fails because of its scheme. An empty description means that the text is not
  // compared, as for /garbage.
  const Case cases[] = {
      {server_.url("/slow"), 0.3, kURLErrorTimedOut, "The request timed out."},
      {refused, 60, kURLErrorCannotConnectToHost, "Could not connect to the server."},
      {server_.url("/close"), 60, kURLErrorNetworkConnectionLost,
       "The network connection was lost."},
      {server_.url("/short"), 60, kURLErrorNetworkConnectionLost,
       "The network connection was lost."},
      {server_.url("/garbage"), 60, kURLErrorBadServerResponse, ""},
      {"ftp://127.0.0.1/file", 60, kURLErrorUnsupportedURL, "unsupported URL"},
      {"https://127.0.0.1:" + std::to_string(server_.port()) + "/plain", 60,
       kURLErrorSecureConnectionFailed,
       "An SSL error has occurred and a secure connection to the server cannot be made."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    URLRequest request = requestFor(c.url);
    request.setTimeoutInterval(c.timeout);
    Outcome out = run(request);
    ASSERT_NE(out.error, nullptr);
    EXPECT_EQ(out.error->domain(), os::kURLErrorDomain);
    EXPECT_EQ(out.error->code(), c.code);
    // A failed load hands over no data at all, not even the part of /short that did arrive.
    EXPECT_FALSE(out.data.has_value());
    // The user info names the failing address twice: as a string equal to the one asked for, and
    // as a URL value.
    EXPECT_EQ(out.error->userInfo()[os::kURLErrorFailingURLStringErrorKey].str(), c.url);
    EXPECT_TRUE(out.error->userInfo()[os::kURLErrorFailingURLErrorKey].isURL());
    if (!c.description.empty()) {
      EXPECT_EQ(out.error->localizedDescription(), c.description);
    }
  }
}

TEST_F(SessionTest, ScriptedFaultsShapeTheAnswer) {
  server_.on("GET", "/api", [](const HttpRequestRecord&) { return HttpResponse::json("{}"); });
  os::testing::HttpFault unavailable;
  unavailable.status = 503;
  unavailable.times = 1;
  server_.setFault("/api", unavailable);
  Outcome first = run(requestFor(server_.url("/api")));
  EXPECT_EQ(first.status(), 503);  // an HTTP status is an answer, not an error
  EXPECT_EQ(first.error, nullptr);
  EXPECT_EQ(run(requestFor(server_.url("/api"))).status(), 200);  // only once

  os::testing::HttpFault garbage;
  garbage.garbageBody = true;
  garbage.times = 1;
  server_.setFault("/api", garbage);
  Outcome mangled = run(requestFor(server_.url("/api")));
  EXPECT_EQ(mangled.status(), 200);
  // This fault leaves the status alone and spoils the body. The session passes it on without an
  // error, so judging the content is left to the caller.
  EXPECT_NE(mangled.body(), "{}");

  // A slow drip takes longer than the time-out in all, but never stalls
  // that long: the time-out counts time without progress.
  server_.on("GET", "/drip",
             [](const HttpRequestRecord&) { return HttpResponse::text("0123456789abcdef"); });
  os::testing::HttpFault drip;
  // Sixteen bytes in pieces of two make eight pieces, 0.1 s apart. That is 0.7 s or more in all
  // against a time-out of 0.5 s, while a single gap stays far below it.
  drip.dripInterval = 0.1;
  drip.dripChunk = 2;
  server_.setFault("/drip", drip);
  URLRequest dripping = requestFor(server_.url("/drip"));
  dripping.setTimeoutInterval(0.5);
  Outcome dripped = run(dripping);
  EXPECT_EQ(dripped.error, nullptr);
  EXPECT_EQ(dripped.body(), "0123456789abcdef");
}

TEST_F(SessionTest, SimulatedOfflineDeviceFailsWithNotConnected) {
  server_.on("GET", "/x", [](const HttpRequestRecord&) { return HttpResponse::text("x"); });
  // With no flags set the network counts as unreachable. The load fails before a request is sent,
  // which the server's count of 0 confirms below.
  NetworkReachability::setSimulatedFlags(0);
  Outcome out = run(requestFor(server_.url("/x")));
  EXPECT_EQ(out.code(), kURLErrorNotConnectedToInternet);
  EXPECT_EQ(out.error->localizedDescription(), "The Internet connection appears to be offline.");
  EXPECT_EQ(server_.requestCount(), 0u);
  // Reachable with the WWAN flag is enough for this session. The same request now succeeds, so the
  // failure above came from the flags.
  NetworkReachability::setSimulatedFlags(kReachabilityReachable | kReachabilityIsWWAN);
  EXPECT_EQ(run(requestFor(server_.url("/x"))).body(), "x");
}

TEST_F(SessionTest, GzipBodiesAreDecoded) {
  std::string text(5000, 'z');
  // The long run of one letter shrinks to very little under gzip; the different ending shows that
  // decoding went on to the last byte.
  text += "end";
  server_.on("GET", "/gz", [&](const HttpRequestRecord&) {
    return HttpResponse(200, os::testing::gzip(text), "text/plain")
        .header("Content-Encoding", "gzip");
  });
  server_.on("GET", "/badgz", [](const HttpRequestRecord&) {
    // The header promises gzip but the bytes are plain text. The load must fail then, and not hand
    // the undecoded bytes to a caller who expects text.
    return HttpResponse(200, "not gzip at all", "text/plain").header("Content-Encoding", "gzip");
  });
  EXPECT_EQ(run(requestFor(server_.url("/gz"))).body(), text);
  EXPECT_EQ(run(requestFor(server_.url("/badgz"))).code(), kURLErrorCannotDecodeContentData);
}

TEST_F(SessionTest, RedirectsAreFollowedAndPostBecomesGetOn303) {
  server_.on("*", "/old", [](const HttpRequestRecord&) { return HttpResponse::redirect("/new"); });
  server_.on("POST", "/submit",
             [](const HttpRequestRecord&) { return HttpResponse::redirect("/done", 303); });
  server_.on("*", "/new", [](const HttpRequestRecord&) { return HttpResponse::text("new place"); });
  server_.on("*", "/done", [](const HttpRequestRecord& r) { return HttpResponse::text(r.method); });
  server_.on("*", "/loop",
             [](const HttpRequestRecord&) { return HttpResponse::redirect("/loop"); });

  Outcome out = run(requestFor(server_.url("/old")));
  EXPECT_EQ(out.body(), "new place");
  // The response reports the address that answered in the end, not the one first asked for.
  EXPECT_EQ(out.response->URL()->absoluteString(), server_.url("/new"));

  // A POST its client marked as a read (one sent at most once takes the
  // redirect as its answer).
  URLRequest post = requestFor(server_.url("/submit"));
  post.setHTTPMethod("POST");
  post.setHTTPBody(os::dataFromString("a=1"));
  post.setHTTPShouldSendAtMostOnce(false);
  EXPECT_EQ(run(post).body(), "GET");
  auto done = server_.requestsTo("/done");
  ASSERT_EQ(done.size(), 1u);
  // The body goes together with the method: a GET made from the POST must not carry "a=1" to the
  // new address.
  EXPECT_TRUE(done[0].body.empty());

  // The path redirects to itself, so nothing but the limit on redirects can end this load.
  EXPECT_EQ(run(requestFor(server_.url("/loop"))).code(), kURLErrorHTTPTooManyRedirects);
}

TEST_F(SessionTest, FiftyConcurrentRequestsComplete) {
  server_.onPrefix("GET", "/n/", [](const HttpRequestRecord& r) {
    // Cuts the three characters of "/n/", so /n/7 answers "echo 7". The numbered echo shows
    // further down that no answer went to the wrong request.
    return HttpResponse::text("echo " + r.path.substr(3));
  });
  std::vector<std::shared_ptr<Outcome>> outcomes;
  for (int i = 0; i < 50; ++i) {
    // Shared by the list and the handler. If the wait below gives up and the test returns, an
    // answer that comes later still has an outcome to write to.
    auto outcome = std::make_shared<Outcome>();
    outcomes.push_back(outcome);
    session_
        ->dataTaskWithRequest_completionHandler(
            requestFor(server_.url("/n/" + std::to_string(i))),
            [outcome](std::optional<os::Data> d, URLResponsePtr r, os::ErrorPtr e) {
              outcome->data = std::move(d);
              outcome->response = std::move(r);
              outcome->error = std::move(e);
              outcome->done = true;
            })
        ->resume();
  }
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] {
        for (const auto& o : outcomes) {
          if (!o->done) return false;
        }
        return true;
      },
      30));
  // The answers may finish in another order than they were started; the comparison goes by index,
  // so the order does not matter.
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(outcomes[i]->error, nullptr);
    EXPECT_EQ(outcomes[i]->body(), "echo " + std::to_string(i));
  }
  // Fifty records for fifty tasks: no request was lost, and none was sent a second time.
  EXPECT_EQ(server_.requestCount(), 50u);
}

// ---- limits of a whole load -------------------------------------------------

// A session with the given limits on a whole load and a long idle time-out, so
// only the limits can end a load that keeps receiving bytes.
URLSessionPtr limitedSession(double resourceSeconds, std::int64_t maximumBody,
                             std::shared_ptr<URLSessionDelegate> delegate = nullptr) {
  auto config = URLSessionConfiguration::ephemeralSessionConfiguration();
  config.timeoutIntervalForRequest = 30;
  config.timeoutIntervalForResource = resourceSeconds;
  // 0 leaves the body without a maximum, which is what the tests of the time limit pass.
  config.maximumResponseBodyLength = maximumBody;
  return URLSession::sessionWithConfiguration(config, std::move(delegate),
                                              os::dispatch::OperationQueue::mainQueue());
}

// Bytes that keep coming never let the idle time-out pass, but the whole
// exchange has a limit: a trickle (a byte every 0.2 s, 40 s in all) and an
// endless stream both end at it with −1001, after their response arrived.
TEST_F(SessionTest, ResourceTimeoutEndsTricklingAndEndlessReplies) {
  server_.on("GET", "/trickle", [](const HttpRequestRecord&) {
    return HttpResponse(200, std::string(200, 't'), "application/octet-stream");
  });
  server_.on("GET", "/stream", [](const HttpRequestRecord&) {
    return HttpResponse(200, std::string(512, 's'), "application/octet-stream");
  });
  server_.on("GET", "/quick", [](const HttpRequestRecord&) { return HttpResponse::text("quick"); });
  os::testing::HttpFault trickle;
  trickle.dripInterval = 0.2;
  trickle.dripChunk = 1;
  server_.setFault("/trickle", trickle);
  os::testing::HttpFault endless;
  endless.endlessBody = true;
  endless.dripInterval = 0.01;
  endless.dripChunk = 512;
  server_.setFault("/stream", endless);

  // At a byte every 0.2 s, 0.6 s lets about three of the 200 trickled bytes through. The response
  // is in and the body under way when the limit ends the load.
  auto session = limitedSession(0.6, 0);
  for (const char* path : {"/trickle", "/stream"}) {
    SCOPED_TRACE(path);
    Outcome out = run(requestFor(server_.url(path)), session);
    EXPECT_EQ(out.code(), kURLErrorTimedOut);
    ASSERT_NE(out.error, nullptr);
    EXPECT_EQ(out.error->localizedDescription(), "The request timed out.");
    // The response came before the limit, so its status stays available beside the error. The
    // partial body is not handed over.
    EXPECT_EQ(out.status(), 200);
    EXPECT_FALSE(out.data.has_value());
  }
  // The limit runs for one load, not for the session: after two loads have used it up, a quick one
  // still succeeds.
  EXPECT_EQ(run(requestFor(server_.url("/quick")), session).body(), "quick");

  // A request's own limit holds where it is the smaller one.
  URLRequest own = requestFor(server_.url("/stream"));
  own.setTimeoutIntervalForResource(0.3);
  // The session would allow 600 s and the stream has no end, so the request's own 0.3 s must have
  // ended this load.
  EXPECT_EQ(run(own, limitedSession(600, 0)).code(), kURLErrorTimedOut);
}

// Holds every redirect decision without answering.
class RedirectHolder : public URLSessionDelegate {
 public:
  int redirects = 0;
  std::function<void(std::optional<URLRequest>)> held;
  void URLSession_task_willPerformHTTPRedirection(
      const URLSessionPtr&, const std::shared_ptr<URLSessionTask>&, const HTTPURLResponsePtr&,
      URLRequest, std::function<void(std::optional<URLRequest>)> completion) override {
    ++redirects;
    // Kept without being called, which leaves the task waiting for a decision. The test calls it
    // after the task has failed, to show that a late answer does no harm.
    held = std::move(completion);
  }
};

// The exchange is not over while the delegate decides about a redirect: the
// whole-load limit runs on, with no transfer under way.
TEST_F(SessionTest, ResourceTimeoutCountsWhileTheDelegateDecidesARedirect) {
  server_.on("GET", "/moved",
             [](const HttpRequestRecord&) { return HttpResponse::redirect("/x"); });
  auto holder = std::make_shared<RedirectHolder>();
  Outcome out = run(requestFor(server_.url("/moved")), limitedSession(0.5, 0, holder));
  EXPECT_EQ(holder->redirects, 1);
  EXPECT_EQ(out.code(), kURLErrorTimedOut);
  // Without a decision the new address must not be asked, neither before the limit nor after it.
  EXPECT_EQ(server_.requestsTo("/x").size(), 0u);
  if (holder->held) holder->held(std::nullopt);  // too late: the task is over
}

// The maximum counts body bytes after content decoding: a plain body over it,
// a small gzip body that inflates past it and a stream without a length fail
// with −1103; a body of exactly the maximum, decoded or not, arrives whole.
TEST_F(SessionTest, BodiesOverTheMaximumFailWithDataLengthExceedsMaximum) {
  constexpr std::int64_t kMaximum = 64 * 1024;
  const std::string atMaximum(kMaximum, 'm');
  const std::string huge(4 << 20, 'z');  // 4 MiB inflated, a few KiB on the wire
  server_.on("GET", "/exact", [&](const HttpRequestRecord&) {
    return HttpResponse(200, atMaximum, "application/octet-stream");
  });
  server_.on("GET", "/over", [&](const HttpRequestRecord&) {
    // One byte over the maximum, 65537 against 65536. Together with /exact it fixes the limit as
    // inclusive: a body of just that size is still accepted.
    return HttpResponse(200, atMaximum + "!", "application/octet-stream");
  });
  server_.on("GET", "/gz-exact", [&](const HttpRequestRecord&) {
    return HttpResponse(200, os::testing::gzip(atMaximum), "text/plain")
        .header("Content-Encoding", "gzip");
  });
  server_.on("GET", "/gz-bomb", [&](const HttpRequestRecord&) {
    return HttpResponse(200, os::testing::gzip(huge), "text/plain")
        .header("Content-Encoding", "gzip");
  });
  server_.on("GET", "/stream", [](const HttpRequestRecord&) {
    return HttpResponse(200, std::string(4096, 's'), "application/octet-stream");
  });
  os::testing::HttpFault endless;
  endless.endlessBody = true;
  server_.setFault("/stream", endless);
  // The compressed reply is smaller than the maximum. /gz-bomb can therefore fail only if the
  // decoded bytes are counted, not those on the wire.
  ASSERT_LT(os::testing::gzip(huge).size(), static_cast<std::size_t>(kMaximum));

  struct Case {
    const char* path;
    std::int64_t code;
    std::size_t length;  // of the body on success
  };
  const Case cases[] = {
      {"/exact", 0, atMaximum.size()},
      {"/over", kURLErrorDataLengthExceedsMaximum, 0},
      {"/gz-exact", 0, atMaximum.size()},
      {"/gz-bomb", kURLErrorDataLengthExceedsMaximum, 0},
      {"/stream", kURLErrorDataLengthExceedsMaximum, 0},
  };
  auto session = limitedSession(600, kMaximum);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome out = run(requestFor(server_.url(c.path)), session);
    EXPECT_EQ(out.code(), c.code);
    if (c.code == 0) {
      ASSERT_TRUE(out.data.has_value());
      // The length is compared as well, so a body cut off at the maximum and passed on without an
      // error would be noticed.
      EXPECT_EQ(out.data->size(), c.length);
    } else {
      ASSERT_NE(out.error, nullptr);
      EXPECT_EQ(out.error->localizedDescription(), "resource exceeds maximum size");
      EXPECT_EQ(out.error->userInfo()[os::kURLErrorFailingURLStringErrorKey].str(),
                server_.url(c.path));
      EXPECT_FALSE(out.data.has_value());
    }
  }

  // A request's own maximum holds where it is the smaller one; a session
  // without one leaves the body unbounded.
  URLRequest own = requestFor(server_.url("/exact"));
  own.setMaximumResponseBodyLength(1000);
  // The body has 65536 bytes and the session's maximum would let it through; the request's 1000
  // stops it.
  EXPECT_EQ(run(own, session).code(), kURLErrorDataLengthExceedsMaximum);
  EXPECT_EQ(run(own, limitedSession(600, 500)).code(), kURLErrorDataLengthExceedsMaximum);
  Outcome unbounded = run(requestFor(server_.url("/gz-bomb")), limitedSession(600, 0));
  ASSERT_TRUE(unbounded.data.has_value());
  // With a maximum of 0, all 4194304 decoded bytes arrive from the same reply that failed above.
  EXPECT_EQ(unbounded.data->size(), huge.size());
}

// ---- delegate events ------------------------------------------------------

// Records what a session delegate hears; runs on the main queue.
class Recorder : public URLSessionDelegate {
 public:
  std::vector<std::string> events;
  os::Data data;
  os::ErrorPtr error;
  bool completed = false;
  bool invalidated = false;
  URLResponsePtr response;
  URLSessionResponseDisposition disposition = URLSessionResponseDisposition::Allow;
  std::shared_ptr<URLSessionDownloadTask> downloadTask;
  std::string downloaded;
  std::string downloadPath;
  std::int64_t lastSent = 0, lastExpectedToSend = 0, sentCalls = 0;
  bool refuseRedirects = false;
  std::vector<URLAuthenticationChallengePtr> challenges;
  std::function<void(const URLAuthenticationChallengePtr&, AuthChallengeCompletion)> onChallenge;
  bool offMain = false;
  bool cacheNothing = false;
  int willCacheCalls = 0;

  void note(std::string e) {
    // Remembers a call on another thread instead of failing at once. A test reads the flag at its
    // end, so one wrong call among many is enough to show.
    if (!os::dispatch::isMainThread()) offMain = true;
    events.push_back(std::move(e));
  }
  void URLSession_didBecomeInvalidWithError(const URLSessionPtr&, const os::ErrorPtr&) override {
    note("invalid");
    invalidated = true;
  }
  void URLSession_didReceiveChallenge(const URLSessionPtr&,
                                      const URLAuthenticationChallengePtr& challenge,
                                      AuthChallengeCompletion completion) override {
    note("challenge");
    challenges.push_back(challenge);
    if (onChallenge) {
      // The completion moves to the test's handler. The load waits until it is called, so a
      // handler that drops it leaves the task without a decision.
      onChallenge(challenge, std::move(completion));
    } else {
      completion(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
    }
  }
  void URLSession_task_willPerformHTTPRedirection(
      const URLSessionPtr&, const std::shared_ptr<URLSessionTask>&, const HTTPURLResponsePtr& r,
      URLRequest newRequest, std::function<void(std::optional<URLRequest>)> completion) override {
    note("redirect " + std::to_string(r->statusCode()));
    if (refuseRedirects) {
      // nullopt refuses the new request, and the redirect response itself then becomes the answer
      // of the task.
      completion(std::nullopt);
    } else {
      completion(std::move(newRequest));
    }
  }
  void URLSession_task_didSendBodyData(const URLSessionPtr&, const std::shared_ptr<URLSessionTask>&,
                                       std::int64_t, std::int64_t total,
                                       std::int64_t expected) override {
    // Progress calls do not go through note(), because their number depends on how the body is
    // split and would make the list of events differ from run to run. The thread is therefore
    // checked here.
    if (!os::dispatch::isMainThread()) offMain = true;
    ++sentCalls;
    lastSent = total;
    lastExpectedToSend = expected;
  }
  void URLSession_task_didCompleteWithError(const URLSessionPtr&,
                                            const std::shared_ptr<URLSessionTask>&,
                                            const os::ErrorPtr& e) override {
    note("complete");
    error = e;
    completed = true;
  }
  void URLSession_dataTask_didReceiveResponse(
      const URLSessionPtr&, const std::shared_ptr<URLSessionDataTask>&, const URLResponsePtr& r,
      std::function<void(URLSessionResponseDisposition)> completion) override {
    note("response");
    response = r;
    completion(disposition);
  }
  void URLSession_dataTask_didBecomeDownloadTask(
      const URLSessionPtr&, const std::shared_ptr<URLSessionDataTask>&,
      const std::shared_ptr<URLSessionDownloadTask>& dl) override {
    note("became download");
    downloadTask = dl;
  }
  void URLSession_dataTask_didReceiveData(const URLSessionPtr&,
                                          const std::shared_ptr<URLSessionDataTask>&,
                                          const os::Data& d) override {
    // A body may come in several pieces. Pieces in a row are noted as one "data", so a test can
    // compare the whole list of events, while the bytes of every piece are still appended.
    if (events.empty() || events.back() != "data") note("data");
    data.insert(data.end(), d.begin(), d.end());
  }
  void URLSession_dataTask_willCacheResponse(
      const URLSessionPtr&, const std::shared_ptr<URLSessionDataTask>&,
      const CachedURLResponsePtr& proposed,
      std::function<void(CachedURLResponsePtr)> completion) override {
    // Kept out of the event list and counted before the answer, so a refused response counts too.
    // A null answer tells the session to store nothing.
    ++willCacheCalls;
    completion(cacheNothing ? nullptr : proposed);
  }
  void URLSession_downloadTask_didFinishDownloadingToURL(
      const URLSessionPtr&, const std::shared_ptr<URLSessionDownloadTask>&,
      const os::URLPtr& location) override {
    note("downloaded");
    // The file is removed when this call returns, so it is read here. The path is kept for a later
    // check that the file is gone.
    downloadPath = location->fileSystemPath();
    std::ifstream in(downloadPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    downloaded = ss.str();
  }
};

// Adds a second session, with a Recorder as its delegate, to the one of SessionTest. run() without
// a session argument still uses the first one, so such loads leave no events in the Recorder.
class DelegateTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    recorder_ = std::make_shared<Recorder>();
    delegateSession_ = URLSession::sessionWithConfiguration(
        URLSessionConfiguration::ephemeralSessionConfiguration(), recorder_,
        os::dispatch::OperationQueue::mainQueue());
  }
  void TearDown() override {
    delegateSession_->invalidateAndCancel();
    // The invalidation event comes after those of the tasks, so waiting for it lets the queued
    // events run while the recorder and the server still exist. A test that has already seen it
    // passes through at once.
    os::testing::runMainUntil([&] { return recorder_->invalidated; });
    SessionTest::TearDown();
  }
  bool waitCompleted() {
    // completed is not reset here. A test that loads more than once has to clear it first, or the
    // wait ends at once on the result of the load before.
    return os::testing::runMainUntil([&] { return recorder_->completed; });
  }

  std::shared_ptr<Recorder> recorder_;
  URLSessionPtr delegateSession_;
};

TEST_F(DelegateTest, ResponseDataAndCompletionArriveInOrderOnTheDelegateQueue) {
  std::string body(200000, 'b');
  server_.on("GET", "/big", [&](const HttpRequestRecord&) { return HttpResponse::text(body); });
  auto task = delegateSession_->dataTaskWithRequest(requestFor(server_.url("/big")));
  // Made but not resumed, so it sends nothing and adds no events. It shows that two tasks of a
  // session get different identifiers, even for the same address.
  auto other = delegateSession_->dataTaskWithRequest(requestFor(server_.url("/big")));
  EXPECT_NE(task->taskIdentifier(), other->taskIdentifier());
  EXPECT_EQ(task->state(), URLSessionTaskState::Suspended);
  task->resume();
  EXPECT_EQ(task->state(), URLSessionTaskState::Running);
  ASSERT_TRUE(waitCompleted());
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"response", "data", "complete"}));
  EXPECT_FALSE(recorder_->offMain);
  EXPECT_EQ(recorder_->error, nullptr);
  EXPECT_EQ(os::stringFromData(recorder_->data), body);
  EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
  EXPECT_EQ(task->countOfBytesReceived(), 200000);
  // The expected count starts at −1, for unknown. Here it has taken the length of the reply and
  // agrees with the bytes received.
  EXPECT_EQ(task->countOfBytesExpectedToReceive(), 200000);
  EXPECT_EQ(asHTTPResponse(task->response())->statusCode(), 200);
  other->cancel();
}

TEST_F(DelegateTest, CancelDispositionEndsTheTaskCancelled) {
  server_.on("GET", "/x", [](const HttpRequestRecord&) { return HttpResponse::text("data"); });
  recorder_->disposition = URLSessionResponseDisposition::Cancel;
  auto task = delegateSession_->dataTaskWithRequest(requestFor(server_.url("/x")));
  task->resume();
  ASSERT_TRUE(waitCompleted());
  // The answer at the response stops the body, so "data" must be missing from the list. The
  // completion still comes, with the same code as after cancel().
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"response", "complete"}));
  ASSERT_NE(recorder_->error, nullptr);
  EXPECT_EQ(recorder_->error->code(), kURLErrorCancelled);
  EXPECT_EQ(recorder_->error->localizedDescription(), "cancelled");
  EXPECT_EQ(task->error()->code(), kURLErrorCancelled);
}

TEST_F(DelegateTest, BecomeDownloadHandsTheBodyOverAsAFile) {
  server_.on("GET", "/file", [](const HttpRequestRecord&) {
    return HttpResponse(200, "file body", "application/octet-stream");
  });
  recorder_->disposition = URLSessionResponseDisposition::BecomeDownload;
  // The returned pointer is dropped after resume(), so a started load has to keep its task alive
  // by itself until it completes.
  delegateSession_->dataTaskWithRequest(requestFor(server_.url("/file")))->resume();
  ASSERT_TRUE(waitCompleted());
  // After the switch the body goes into the file, so there is no "data" event. The new task is
  // announced before its file, and one completion ends the whole load.
  EXPECT_EQ(recorder_->events,
            (std::vector<std::string>{"response", "became download", "downloaded", "complete"}));
  EXPECT_EQ(recorder_->downloaded, "file body");
  ASSERT_NE(recorder_->downloadTask, nullptr);
  EXPECT_EQ(recorder_->downloadTask->kind(), URLSessionTask::Kind::Download);
  EXPECT_FALSE(std::filesystem::exists(recorder_->downloadPath));  // removed after the call
}

TEST_F(DelegateTest, UploadsReportProgressAndArriveWhole) {
  std::string body(300000, 'u');
  server_.on("POST", "/up", [](const HttpRequestRecord& r) {
    return HttpResponse::text(std::to_string(r.body.size()));
  });
  URLRequest request = requestFor(server_.url("/up"));
  request.setHTTPMethod("POST");
  request.setValue("application/octet-stream", "Content-Type");
  auto task = delegateSession_->uploadTaskWithRequest_fromData(request, os::dataFromString(body));
  task->resume();
  ASSERT_TRUE(waitCompleted());
  EXPECT_EQ(recorder_->error, nullptr);
  ASSERT_NE(recorder_->response, nullptr);
  EXPECT_EQ(asHTTPResponse(recorder_->response)->statusCode(), 200);
  // The server answers with the size it received, in digits, so this checks the length at the far
  // end and not what the client believes it sent.
  EXPECT_EQ(os::stringFromData(recorder_->data), "300000");
  // How many progress calls there are depends on how the body is split. At least one must come,
  // and the last one must report the full total.
  EXPECT_GE(recorder_->sentCalls, 1);
  EXPECT_EQ(recorder_->lastSent, 300000);
  EXPECT_EQ(recorder_->lastExpectedToSend, 300000);
  EXPECT_EQ(task->countOfBytesSent(), 300000);
  EXPECT_FALSE(recorder_->offMain);
}

TEST_F(DelegateTest, UploadsFromFilesAndStreams) {
  server_.on("POST", "/up", [](const HttpRequestRecord& r) { return HttpResponse::text(r.body); });
  auto path = (container_ / "upload.bin").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // upload opens the file.
  std::ofstream(path) << "from a file";
  URLRequest request = requestFor(server_.url("/up"));
  request.setHTTPMethod("POST");
  Outcome fromFile;
  delegateSession_
      ->uploadTaskWithRequest_fromFile_completionHandler(
          request, os::URL::fileURL(path),
          [&](std::optional<os::Data> d, URLResponsePtr, os::ErrorPtr e) {
            fromFile.data = d;
            fromFile.error = e;
            fromFile.done = true;
          })
      ->resume();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return fromFile.done; }));
  EXPECT_EQ(fromFile.body(), "from a file");
  // The 11 bytes of "from a file": the length is known from the file before the body is sent.
  EXPECT_EQ(server_.lastRequest()->header("Content-Length"), "11");

  // A missing file does not prevent the task from being made. The failure reaches the completion
  // handler after resume(), like any other error of a load.
  Outcome missing;
  delegateSession_
      ->uploadTaskWithRequest_fromFile_completionHandler(
          request, os::URL::fileURL(path + ".missing"),
          [&](std::optional<os::Data>, URLResponsePtr, os::ErrorPtr e) {
            missing.error = e;
            missing.done = true;
          })
      ->resume();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return missing.done; }));
  EXPECT_EQ(missing.code(), kURLErrorFileDoesNotExist);

  URLRequest streamed = request;
  streamed.setHTTPBodyStream(
      os::foundation::InputStream::inputStreamWithData(os::dataFromString("streamed body")));
  // This task has no handler, so its events go to the Recorder, unlike those of the two uploads
  // before it. That is why waitCompleted() works here and the recorded data holds this reply
  // alone.
  delegateSession_->uploadTaskWithStreamedRequest(streamed)->resume();
  ASSERT_TRUE(waitCompleted());
  EXPECT_EQ(os::stringFromData(recorder_->data), "streamed body");
  EXPECT_EQ(server_.lastRequest()->body, "streamed body");
}

TEST_F(DelegateTest, DownloadTaskHandsAFileToTheCompletionHandler) {
  server_.on("GET", "/dl", [](const HttpRequestRecord&) { return HttpResponse::text("payload"); });
  std::string content, path;
  bool done = false;
  delegateSession_
      ->downloadTaskWithURL_completionHandler(
          os::URL::parse(server_.url("/dl")),
          [&](os::URLPtr location, URLResponsePtr response, os::ErrorPtr error) {
            // A failed ASSERT in a lambda leaves just the lambda. done then stays false, and the
            // wait after resume() fails the test as a whole.
            ASSERT_EQ(error, nullptr);
            ASSERT_NE(location, nullptr);
            EXPECT_EQ(asHTTPResponse(response)->statusCode(), 200);
            path = location->fileSystemPath();
            std::ifstream in(path);
            // The content has to be read while the handler runs; the check below finds the file
            // gone afterwards.
            std::getline(in, content);
            done = true;
          })
      ->resume();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done; }));
  EXPECT_EQ(content, "payload");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(recorder_->events.empty());  // the handler replaces the delegate's events
}

TEST_F(DelegateTest, RedirectsCanBeRefused) {
  server_.on("GET", "/from", [](const HttpRequestRecord&) {
    HttpResponse r = HttpResponse::redirect("/to", 301);
    // Gives the redirect a body of its own. Without one there would be no "data" event to show
    // that a refused redirect is delivered like an ordinary response.
    r.body = "moved";
    return r;
  });
  server_.on("GET", "/to", [](const HttpRequestRecord&) { return HttpResponse::text("there"); });
  recorder_->refuseRedirects = true;
  delegateSession_->dataTaskWithRequest(requestFor(server_.url("/from")))->resume();
  ASSERT_TRUE(waitCompleted());
  EXPECT_EQ(recorder_->events,
            (std::vector<std::string>{"redirect 301", "response", "data", "complete"}));
  EXPECT_EQ(asHTTPResponse(recorder_->response)->statusCode(), 301);
  EXPECT_EQ(os::stringFromData(recorder_->data), "moved");
  EXPECT_TRUE(server_.requestsTo("/to").empty());
}

TEST_F(DelegateTest, WillCacheDecidesWhatIsStored) {
  server_.on("GET", "/c", [](const HttpRequestRecord&) {
    // Keeps the response fresh for 600 seconds, so the cache may answer a repeated load without
    // asking the server.
    return HttpResponse::text("cacheable").header("Cache-Control", "max-age=600");
  });
  recorder_->cacheNothing = true;
  auto load = [&] {
    // Still true from the load before; without the reset waitCompleted() would return before this
    // load has done anything.
    recorder_->completed = false;
    delegateSession_->dataTaskWithRequest(requestFor(server_.url("/c")))->resume();
    return waitCompleted();
  };
  ASSERT_TRUE(load());
  ASSERT_TRUE(load());
  EXPECT_EQ(recorder_->willCacheCalls, 2);
  EXPECT_EQ(server_.requestCount(), 2u);  // nothing was stored
  recorder_->cacheNothing = false;
  ASSERT_TRUE(load());
  ASSERT_TRUE(load());
  EXPECT_EQ(server_.requestCount(), 3u);  // the fourth came from the cache
  // Loads one to three came from the server and were proposed for storing. The fourth was answered
  // by the cache and is not proposed again, so the count stays at 3.
  EXPECT_EQ(recorder_->willCacheCalls, 3);
}

TEST_F(DelegateTest, SuspendResumeAndCancelMoveTheTaskState) {
  server_.on("GET", "/slow", [](const HttpRequestRecord&) { return HttpResponse::text("late"); });
  os::testing::HttpFault slow;
  // Long enough that no answer arrives while the states are checked. cancel() ends the load, so
  // the test does not sit out the delay.
  slow.delay = 5;
  server_.setFault("/slow", slow);
  auto task = delegateSession_->dataTaskWithRequest(requestFor(server_.url("/slow")));
  task->resume();
  task->suspend();
  // suspend() changes the state inside the call, under the task's lock, so the new state can be
  // read at once without running the main queue.
  EXPECT_EQ(task->state(), URLSessionTaskState::Suspended);
  task->resume();
  EXPECT_EQ(task->state(), URLSessionTaskState::Running);
  task->cancel();
  EXPECT_EQ(task->state(), URLSessionTaskState::Canceling);
  ASSERT_TRUE(waitCompleted());
  // Canceling was the state in between. Once the delegate has heard of the completion, the task
  // must answer Completed.
  EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
  EXPECT_EQ(recorder_->error->code(), kURLErrorCancelled);
  task->resume();  // nothing happens to a completed task
  EXPECT_EQ(task->state(), URLSessionTaskState::Completed);
}

TEST_F(DelegateTest, InvalidateAndCancelEndsTasksThenReleasesTheDelegate) {
  server_.on("GET", "/slow", [](const HttpRequestRecord&) { return HttpResponse::text("late"); });
  os::testing::HttpFault slow;
  slow.delay = 5;
  server_.setFault("/slow", slow);
  delegateSession_->dataTaskWithRequest(requestFor(server_.url("/slow")))->resume();
  std::weak_ptr<Recorder> weak = recorder_;
  delegateSession_->invalidateAndCancel();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return recorder_->invalidated; }));
  // The task's completion has to come before the session's last event, so that a delegate can let
  // go of everything when it hears "invalid".
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"complete", "invalid"}));
  EXPECT_EQ(recorder_->error->code(), kURLErrorCancelled);
  // After its last event the session no longer holds the delegate. The Recorder itself lives on
  // through the fixture's own pointer, so its events can still be read.
  EXPECT_EQ(delegateSession_->delegate(), nullptr);
  // The request goes through a completion handler, which must still be called. A task of an ended
  // session reports its failure there and does not leave its caller waiting.
  Outcome late = run(requestFor(server_.url("/slow")), delegateSession_);
  EXPECT_EQ(late.code(), kURLErrorCancelled);  // no new work after invalidation
}

TEST_F(DelegateTest, FinishTasksAndInvalidateLetsRunningTasksFinish) {
  server_.on("GET", "/x", [](const HttpRequestRecord&) { return HttpResponse::text("x"); });
  delegateSession_->dataTaskWithRequest(requestFor(server_.url("/x")))->resume();
  // Called right after resume(), before the main queue has delivered anything. The load must still
  // bring its full answer, and "invalid" must wait until the task has completed.
  delegateSession_->finishTasksAndInvalidate();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return recorder_->invalidated; }));
  EXPECT_EQ(recorder_->events,
            (std::vector<std::string>{"response", "data", "complete", "invalid"}));
  EXPECT_EQ(recorder_->error, nullptr);
}

// ---- server trust ------------------------------------------------------------

class TrustTest : public ::testing::Test {
 protected:
  // There is no SetUp() in this fixture: a test calls start() first and picks the certificate.
  // false gives a server certificate issued by an authority, a chain of two; true gives a single
  // self-signed one.
  void start(bool selfSigned) {
    HttpServer::Options options;
    options.tls = true;
    options.selfSigned = selfSigned;
    server_ = std::make_unique<HttpServer>(options);
    ASSERT_TRUE(server_->start());
    server_->on("GET", "/secure", [](const HttpRequestRecord& r) {
      // The text tells whether the request came in over TLS, so a body of "secret" also shows that
      // the connection was encrypted.
      return HttpResponse::text(r.secure ? "secret" : "plain");
    });
    recorder_ = std::make_shared<Recorder>();
    session_ = URLSession::sessionWithConfiguration(
        URLSessionConfiguration::ephemeralSessionConfiguration(), recorder_,
        os::dispatch::OperationQueue::mainQueue());
  }
  void TearDown() override {
    // Events still queued for the main queue would be dropped between tests:
    // wait for the session to wind down.
    if (session_) {
      // recorder_ is set before session_ in start(), so a session that exists has a recorder to
      // wait on. When start() stopped early, both are skipped.
      session_->invalidateAndCancel();
      os::testing::runMainUntil([&] { return recorder_->invalidated; });
    }
    if (server_) server_->stop();
  }
  Outcome get(const URLSessionPtr& session) {
    return get(session, requestFor(server_->url("/secure")));
  }
  Outcome get(const URLSessionPtr& session, const URLRequest& request) {
    // Shared with the handler, so an answer that comes after the wait has given up still has an
    // outcome to write to. The caller gets a copy.
    auto outcome = std::make_shared<Outcome>();
    session
        ->dataTaskWithRequest_completionHandler(
            request,
            [outcome](std::optional<os::Data> d, URLResponsePtr r, os::ErrorPtr e) {
              outcome->data = std::move(d);
              outcome->response = std::move(r);
              outcome->error = std::move(e);
              outcome->done = true;
            })
        ->resume();
    EXPECT_TRUE(os::testing::runMainUntil([&] { return outcome->done; }));
    return *outcome;
  }
  void answer(URLSessionAuthChallengeDisposition disposition, bool withTrust) {
    recorder_->onChallenge = [disposition, withTrust](const URLAuthenticationChallengePtr& c,
                                                      AuthChallengeCompletion completion) {
      // The credential is made from the trust carried by this very challenge, so accepting applies
      // to the chain the server has just presented. Without trust the disposition goes out with a
      // null credential.
      completion(disposition,
                 withTrust ? URLCredential::credentialForTrust(c->protectionSpace().serverTrust())
                           : nullptr);
    };
  }

  std::unique_ptr<HttpServer> server_;
  std::shared_ptr<Recorder> recorder_;
  URLSessionPtr session_;
};

TEST_F(TrustTest, ChallengeShowsThePresentedChainBeforeAnythingIsSent) {
  start(false);
  answer(URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge, false);
  Outcome out = get(session_);
  // Refusing in the delegate reads as a cancelled load, not as a certificate error. Default
  // handling, further down, gives the certificate's own code.
  EXPECT_EQ(out.code(), kURLErrorCancelled);
  ASSERT_EQ(recorder_->challenges.size(), 1u);
  const URLProtectionSpace& space = recorder_->challenges[0]->protectionSpace();
  EXPECT_EQ(space.authenticationMethod(), kURLAuthenticationMethodServerTrust);
  EXPECT_EQ(space.host(), "127.0.0.1");
  EXPECT_EQ(space.port(), server_->port());
  EXPECT_EQ(space.protocol(), "https");
  ASSERT_NE(space.serverTrust(), nullptr);
  ASSERT_EQ(space.serverTrust()->certificateCount(), 2u);
  // The chain starts with the server's own certificate and the authority that issued it follows.
  // Code that looks at the first entry relies on this order.
  EXPECT_EQ(space.serverTrust()->certificateChain()[0], server_->serverCertificateDER());
  EXPECT_EQ(space.serverTrust()->certificateChain()[1], server_->authorityCertificateDER());
  // The decision falls before any HTTP request is sent, so a refused server learns neither the
  // path nor the headers.
  EXPECT_EQ(server_->requestCount(), 0u);
}

TEST_F(TrustTest, AcceptedTrustLoadsAndIsAskedOncePerSession) {
  start(false);
  answer(URLSessionAuthChallengeDisposition::UseCredential, true);
  EXPECT_EQ(get(session_).body(), "secret");
  EXPECT_EQ(get(session_).body(), "secret");
  // Two loads but one challenge: the session keeps the delegate's decision for this server. The
  // two requests counted below show that the second answer did not come from a cache.
  EXPECT_EQ(recorder_->challenges.size(), 1u);
  EXPECT_EQ(server_->requestCount(), 2u);
}

// Over TLS too, a field set to "" arrives present and empty.
TEST_F(TrustTest, EmptyHeaderValuesArriveOverTLS) {
  start(false);
  answer(URLSessionAuthChallengeDisposition::UseCredential, true);
  URLRequest request = requestFor(server_->url("/secure"));
  request.setValue("", "Vzp-Param");
  request.setValue("true", "Vzp-Gzip");
  EXPECT_EQ(get(session_, request).body(), "secret");
  auto seen = server_->lastRequest();
  ASSERT_TRUE(seen);
  // Makes sure that the recorded request came over TLS, since the plain connection is covered by a
  // test of its own.
  EXPECT_TRUE(seen->secure);
  // The count tells an empty field from a missing one, as the value is "" in both cases.
  EXPECT_EQ(seen->headerCount("Vzp-Param"), 1u);
  EXPECT_EQ(seen->header("Vzp-Param"), "");
  EXPECT_EQ(seen->header("Vzp-Gzip"), "true");
}

TEST_F(TrustTest, DefaultHandlingRefusesAnUnknownAuthority) {
  start(false);
  answer(URLSessionAuthChallengeDisposition::PerformDefaultHandling, false);
  Outcome out = get(session_);
  EXPECT_EQ(out.code(), kURLErrorServerCertificateUntrusted);
  // The message names the host, so the test looks for the address in it and does not compare the
  // whole text.
  EXPECT_NE(out.error->localizedDescription().find("127.0.0.1"), std::string::npos);
  EXPECT_EQ(server_->requestCount(), 0u);

  // Without a delegate the system's authorities decide at once.
  auto plain =
      URLSession::sessionWithConfiguration(URLSessionConfiguration::ephemeralSessionConfiguration(),
                                           nullptr, os::dispatch::OperationQueue::mainQueue());
  // The same code as with a delegate that asks for default handling, so having no delegate and
  // leaving the decision to the system come to the same result.
  EXPECT_EQ(get(plain).code(), kURLErrorServerCertificateUntrusted);
}

TEST_F(TrustTest, SelfSignedCertificateCanBeAcceptedOrRejected) {
  start(true);
  answer(URLSessionAuthChallengeDisposition::UseCredential, true);
  EXPECT_EQ(get(session_).body(), "secret");
  ASSERT_EQ(recorder_->challenges.size(), 1u);
  // The self-signed certificate stands alone in its chain, where the server with an authority
  // presents two.
  EXPECT_EQ(recorder_->challenges[0]->protectionSpace().serverTrust()->certificateCount(), 1u);

  // A second session is needed: the first has accepted this server already and would not ask
  // again.
  auto other = std::make_shared<Recorder>();
  other->onChallenge = [](const URLAuthenticationChallengePtr&, AuthChallengeCompletion c) {
    c(URLSessionAuthChallengeDisposition::RejectProtectionSpace, nullptr);
  };
  auto session =
      URLSession::sessionWithConfiguration(URLSessionConfiguration::ephemeralSessionConfiguration(),
                                           other, os::dispatch::OperationQueue::mainQueue());
  // Rejecting the protection space ends the load with the same code as cancelling the challenge.
  EXPECT_EQ(get(session).code(), kURLErrorCancelled);
  // TearDown() winds down session_ alone, so this session is invalidated and waited for here,
  // while its own recorder is still in scope.
  session->invalidateAndCancel();
  os::testing::runMainUntil([&] { return other->invalidated; });
}

}  // namespace
}  // namespace os::net
