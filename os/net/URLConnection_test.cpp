// Run-loop connections against the loopback server.
#include "os/net/URLConnection.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Testing.h"
#include "os/dispatch/Thread.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/HttpServer.h"

namespace os::net {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// Records connection events and the run loop each arrived on.
class ConnectionRecorder : public URLConnectionDelegate {
 public:
  // Guards events, loops and body. The response and error are written without it, before ended is
  // set, so tests read them only once they have seen ended become true.
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<os::dispatch::RunLoopPtr> loops;
  std::string body;
  URLResponsePtr response;
  os::ErrorPtr error;
  std::atomic<bool> ended{false};
  std::function<void(const URLAuthenticationChallengePtr&)> onChallenge;

  // Both lists grow together, so loops[i] is the run loop on which events[i] arrived.
  void note(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
    loops.push_back(os::dispatch::RunLoop::currentRunLoop());
  }
  std::vector<std::string> eventList() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }
  void connection_didReceiveResponse(const URLConnectionPtr&, const URLResponsePtr& r) override {
    note("response");
    response = r;
  }
  // A run of chunks counts as one "data" event, so expected lists don't depend on how the body was
  // split: 70000 bytes in five chunks give one entry and five appends. The inner block drops the
  // lock before note(), which takes the same non-recursive mutex. Only the first chunk of a run
  // has its run loop recorded.
  void connection_didReceiveData(const URLConnectionPtr&, const os::Data& d) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!events.empty() && events.back() == "data") {
        body.append(d.begin(), d.end());
        return;
      }
    }
    note("data");
    std::lock_guard<std::mutex> lock(mutex);
    body.append(d.begin(), d.end());
  }
  void connectionDidFinishLoading(const URLConnectionPtr&) override {
    note("finish");
    ended = true;
  }
  void connection_didFailWithError(const URLConnectionPtr&, const os::ErrorPtr& e) override {
    note("fail");
    error = e;
    ended = true;
  }
  void connection_willSendRequestForAuthenticationChallenge(
      const URLConnectionPtr&, const URLAuthenticationChallengePtr& challenge) override {
    note("challenge");
    // Without a handler the recorder behaves like the delegate's default, so tests that set none
    // still see the challenge in their event list.
    if (onChallenge) {
      onChallenge(challenge);
    } else {
      challenge->sender()->performDefaultHandlingForAuthenticationChallenge(*challenge);
    }
  }
};

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    server_.on("GET", "/page", [](const HttpRequestRecord&) {
      return HttpResponse(200, std::string(70000, 'p'), "text/html; charset=utf-8");
    });
    server_.on("GET", "/slow", [](const HttpRequestRecord&) { return HttpResponse::text("late"); });
    os::testing::HttpFault slow;
    // Ten times the 0.3 time-outs that the tests set on this path, so those requests end before
    // the answer comes.
    slow.delay = 3;
    server_.setFault("/slow", slow);
  }
  void TearDown() override { server_.stop(); }
  URLRequest request(const std::string& path) {
    return URLRequest(os::URL::parse(server_.url(path)));
  }
  HttpServer server_;
};

TEST_F(ConnectionTest, DeliversEveryEventOnTheStartingThreadsRunLoop) {
  auto thread = os::dispatch::Thread::makeRunLoopThread("connection thread");
  auto recorder = std::make_shared<ConnectionRecorder>();
  URLConnectionPtr connection;
  // The lambda writes a local by reference and the next assertion reads it, so the call has to be
  // complete before going on, which is what the last argument asks for.
  thread->perform(
      [&] { connection = URLConnection::connectionWithRequest(request("/page"), recorder); }, true);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return recorder->ended.load(); }));
  EXPECT_EQ(recorder->eventList(), (std::vector<std::string>{"response", "data", "finish"}));
  // Comparing with the thread's own run loop shows that the loop was taken from the thread that
  // called start(), not from the main thread, where the test waits.
  for (const auto& loop : recorder->loops) EXPECT_EQ(loop, thread->runLoop());
  EXPECT_EQ(recorder->body.size(), 70000u);
  // The type and the encoding are the two halves of the served "text/html; charset=utf-8".
  EXPECT_EQ(recorder->response->MIMEType(), "text/html");
  EXPECT_EQ(recorder->response->textEncodingName(), "utf-8");
}

TEST_F(ConnectionTest, ScheduledOnTheMainRunLoopAndCancelledHearsNothing) {
  auto recorder = std::make_shared<ConnectionRecorder>();
  // Passing false holds back the start, so the run loop can be set first.
  auto connection = URLConnection::make(request("/slow"), recorder, false);
  connection->scheduleInRunLoop(os::dispatch::RunLoop::mainRunLoop());
  connection->start();
  // Once the test drops its own reference below, only the connection side can keep the recorder
  // alive. The connection variable is still in scope, so expiry proves that cancelling released
  // the delegate rather than that the connection was destroyed.
  std::weak_ptr<ConnectionRecorder> weak = recorder;
  connection->cancel();
  recorder.reset();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return weak.expired(); }));  // released

  auto failing = std::make_shared<ConnectionRecorder>();
  URLRequest r = request("/slow");
  r.setTimeoutInterval(0.3);
  // The returned connection is dropped at once; the load goes on because its client holds the
  // connection until the end.
  URLConnection::connectionWithRequest(r, failing);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return failing->ended.load(); }));
  EXPECT_EQ(failing->eventList(), (std::vector<std::string>{"fail"}));
  // No run loop was given, so the one of the starting thread was used, here the main thread
  // running the test.
  EXPECT_EQ(failing->loops[0], os::dispatch::RunLoop::mainRunLoop());
  EXPECT_EQ(failing->error->code(), kURLErrorTimedOut);
}

TEST_F(ConnectionTest, SynchronousRequestsReturnTheBodyOrTheError) {
  URLResponsePtr response;
  os::ErrorPtr error;
  auto data = URLConnection::sendSynchronousRequest(request("/page"), &response, &error);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->size(), 70000u);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(asHTTPResponse(response)->statusCode(), 200);

  URLRequest slow = request("/slow");
  slow.setTimeoutInterval(0.3);
  // Reuses the variables of the successful load, so the null error must be replaced by the
  // time-out.
  data = URLConnection::sendSynchronousRequest(slow, &response, &error);
  EXPECT_FALSE(data);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), kURLErrorTimedOut);

  server_.on("GET", "/missing",
             [](const HttpRequestRecord&) { return HttpResponse(404, "gone", "text/plain"); });
  // The error still holds the time-out from the load above, so the null expected below also shows
  // that a success clears it.
  data = URLConnection::sendSynchronousRequest(request("/missing"), &response, &error);
  ASSERT_TRUE(data);  // an HTTP error status is an answer, not a failure
  EXPECT_EQ(os::stringFromData(*data), "gone");
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(asHTTPResponse(response)->statusCode(), 404);
}

// A plain HTTP server addressed over https answers the handshake in plain
// HTTP: the handshake fails at once with the secure-connection error, with a
// delegate (the path that hands server trust to it) or without, however long
// the request would wait for a silent server.
TEST_F(ConnectionTest, APlainServerAddressedOverHTTPSFailsTheHandshakeAtOnce) {
  // The port is that of the plain server; only the scheme differs from a request that would
  // succeed.
  URLRequest secure(
      os::URL::parse("https://127.0.0.1:" + std::to_string(server_.port()) + "/page"));
  // Far longer than the test should take, so that a load that merely waits for its time-out can't
  // pass as one that fails at once.
  secure.setTimeoutInterval(600);

  auto recorder = std::make_shared<ConnectionRecorder>();
  auto connection = URLConnection::connectionWithRequest(secure, recorder);
  ASSERT_TRUE(connection);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return recorder->ended.load(); }));
  // There is no "challenge" entry: a plain HTTP answer carries no certificate for the delegate to
  // judge.
  EXPECT_EQ(recorder->eventList(), std::vector<std::string>{"fail"});
  ASSERT_NE(recorder->error, nullptr);
  EXPECT_EQ(recorder->error->code(), kURLErrorSecureConnectionFailed);

  // Held by a shared pointer because a failed assertion leaves the test early while the background
  // block may still be writing to it.
  struct Blocking {
    std::atomic<bool> done{false};
    os::ErrorPtr error;
    std::optional<os::Data> data;
  };
  auto blocking = std::make_shared<Blocking>();
  // The blocking call runs on another thread so that the main thread stays free for runMainUntil.
  // The done flag is set after the data and error, which makes them ready to read once it is seen.
  os::dispatch::globalQueue()->async([blocking, secure] {
    blocking->data = URLConnection::sendSynchronousRequest(secure, nullptr, &blocking->error);
    blocking->done = true;
  });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return blocking->done.load(); }));
  EXPECT_FALSE(blocking->data);
  ASSERT_NE(blocking->error, nullptr);
  EXPECT_EQ(blocking->error->code(), kURLErrorSecureConnectionFailed);
  EXPECT_TRUE(server_.requests().empty());  // nothing reached a handler
}

TEST_F(ConnectionTest, AsynchronousRequestsAnswerOnTheQueue) {
  // Plain variables are enough here, since the handler runs on the main queue, the same thread
  // that checks them. They are captured by reference, so the test has to wait for the handler
  // before it ends.
  bool done = false;
  bool onMain = false;
  std::string body;
  URLConnection::sendAsynchronousRequest(
      request("/page"), os::dispatch::OperationQueue::mainQueue(),
      [&](URLResponsePtr, std::optional<os::Data> d, os::ErrorPtr e) {
        onMain = os::dispatch::isMainThread();
        // A failure leaves the body empty, so the size check below catches it without a separate
        // error check.
        body = d && !e ? os::stringFromData(*d) : "";
        done = true;
      });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(body.size(), 70000u);
}

// A connection has no configuration: its request carries the limits of the
// whole load, the body's size after decoding and the time from start to the
// end of the body.
TEST_F(ConnectionTest, RequestLimitsHoldForConnections) {
  URLRequest small = request("/page");  // 70000 bytes
  small.setMaximumResponseBodyLength(1000);
  URLResponsePtr response;
  os::ErrorPtr error;
  EXPECT_FALSE(URLConnection::sendSynchronousRequest(small, &response, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), kURLErrorDataLengthExceedsMaximum);
  // The limit is inclusive: a body of exactly 70000 bytes passes a maximum of 70000, where 1000
  // made the same page fail.
  small.setMaximumResponseBodyLength(70000);
  auto whole = URLConnection::sendSynchronousRequest(small, &response, &error);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 70000u);

  server_.on("GET", "/stream", [](const HttpRequestRecord&) {
    return HttpResponse(200, std::string(256, 's'), "application/octet-stream");
  });
  os::testing::HttpFault endless;
  // The steady pieces count as progress, so only the limit on the whole load can end it. At one
  // piece of 256 bytes every 0.01, a limit of 0.5 leaves room for about 50 pieces, some 12800
  // bytes.
  endless.endlessBody = true;
  endless.dripInterval = 0.01;
  endless.dripChunk = 256;
  server_.setFault("/stream", endless);
  URLRequest bounded = request("/stream");
  bounded.setTimeoutIntervalForResource(0.5);
  auto recorder = std::make_shared<ConnectionRecorder>();
  auto connection = URLConnection::make(bounded, recorder, false);
  connection->scheduleInRunLoop(os::dispatch::RunLoop::mainRunLoop());
  connection->start();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return recorder->ended.load(); }));
  // The delegate has already been given part of the body when the load fails, unlike the
  // synchronous call, which drops a partial body.
  EXPECT_EQ(recorder->eventList(), (std::vector<std::string>{"response", "data", "fail"}));
  EXPECT_EQ(recorder->error->code(), kURLErrorTimedOut);
  EXPECT_GT(recorder->body.size(), 0u);
}

// zlib's own format, as "Content-Encoding: deflate" means it.
std::string deflated(const std::string& text) {
  // compressBound gives the worst-case size for the buffer. compress2 then writes the real length
  // back into size, and the string is cut to it; without the resize, zero bytes would trail the
  // stream.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                      Z_BEST_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

// The maximum counts the body after content decoding: a few KiB on the wire
// that inflate to 64 MiB stop at the maximum, and the delegate never gets
// more than the maximum of them; a coded body that inflates to exactly the
// maximum arrives whole.
TEST_F(ConnectionTest, CompressedBodiesStopAtTheMaximumAfterDecoding) {
  // 262144 bytes, which is also the exact length of the body that must arrive whole.
  constexpr std::int64_t kMaximum = 256 * 1024;
  const std::string exact(kMaximum, 'e');
  std::string gzipBomb, deflateBomb;
  {
    // 64 << 20 is 67108864 bytes, 256 times the maximum. The block frees this buffer once both
    // compressed forms exist.
    const std::string zeros(64 << 20, '\0');
    gzipBomb = os::testing::gzip(zeros);
    deflateBomb = deflated(zeros);
  }
  // At under 131072 bytes the compressed form is less than half the maximum, so a limit that
  // counted bytes on the wire would let it through. Only counting decoded bytes can make this case
  // fail.
  ASSERT_LT(gzipBomb.size(), 128u * 1024);
  server_.on("GET", "/gzip-bomb", [&](const HttpRequestRecord&) {
    return HttpResponse(200, gzipBomb, "application/json").header("Content-Encoding", "gzip");
  });
  server_.on("GET", "/deflate-bomb", [&](const HttpRequestRecord&) {
    return HttpResponse(200, deflateBomb, "application/json").header("Content-Encoding", "deflate");
  });
  server_.on("GET", "/gzip-exact", [&](const HttpRequestRecord&) {
    return HttpResponse(200, os::testing::gzip(exact), "application/json")
        .header("Content-Encoding", "gzip");
  });
  struct Case {
    const char* path;
    // The error code expected, with 0 standing for a load that succeeds.
    std::int64_t code;
  };
  const Case cases[] = {
      {"/gzip-bomb", kURLErrorDataLengthExceedsMaximum},
      {"/deflate-bomb", kURLErrorDataLengthExceedsMaximum},
      {"/gzip-exact", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    URLRequest bounded = request(c.path);
    bounded.setMaximumResponseBodyLength(kMaximum);
    auto recorder = std::make_shared<ConnectionRecorder>();
    // Each case gets a fresh recorder and connection, as a connection starts only once and the
    // recorder's events pile up.
    auto connection = URLConnection::make(bounded, recorder, false);
    connection->scheduleInRunLoop(os::dispatch::RunLoop::mainRunLoop());
    connection->start();
    ASSERT_TRUE(os::testing::runMainUntil([&] { return recorder->ended.load(); }));
    if (c.code == 0) {
      EXPECT_EQ(recorder->error, nullptr);
      EXPECT_EQ(recorder->body, exact);
    } else {
      ASSERT_NE(recorder->error, nullptr);
      EXPECT_EQ(recorder->error->code(), c.code);
      // Some decoded bytes may have been delivered before the failure, so the check is an upper
      // bound and not an empty body.
      EXPECT_LE(recorder->body.size(), static_cast<std::size_t>(kMaximum));
    }
  }
}

TEST_F(ConnectionTest, FileURLsLoadWithATypeFromTheExtension) {
  // The process id in the name keeps test processes running side by side off each other's file.
  auto path =
      std::filesystem::temp_directory_path() / ("conn-" + std::to_string(::getpid()) + ".json");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the load reads it.
  std::ofstream(path) << "{\"a\":1}";
  auto recorder = std::make_shared<ConnectionRecorder>();
  URLConnection::connectionWithRequest(URLRequest(os::URL::fileURL(path.string())), recorder);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return recorder->ended.load(); }));
  EXPECT_EQ(recorder->body, "{\"a\":1}");
  EXPECT_EQ(recorder->response->MIMEType(), "application/json");
  // The text {"a":1} is seven bytes long.
  EXPECT_EQ(recorder->response->expectedContentLength(), 7);
  // A file load has a response but no HTTP status or headers, so the conversion gives null.
  EXPECT_EQ(asHTTPResponse(recorder->response), nullptr);
  // Removing the file lets the same path serve as the missing one below.
  std::filesystem::remove(path);

  auto missing = std::make_shared<ConnectionRecorder>();
  URLConnection::connectionWithRequest(URLRequest(os::URL::fileURL(path.string())), missing);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return missing->ended.load(); }));
  EXPECT_EQ(missing->error->code(), kURLErrorFileDoesNotExist);
  // make() turns the scheme down before it creates a connection or loader, so the caller gets null
  // and the delegate is sent no error.
  EXPECT_EQ(URLConnection::connectionWithRequest(
                URLRequest(os::URL::parse("gopher://example.test/")), missing),
            nullptr);
}

TEST(ConnectionTrustTest, ChallengeAnswersGoThroughTheSender) {
  HttpServer::Options options;
  options.tls = true;
  HttpServer server(options);
  ASSERT_TRUE(server.start());
  server.on("GET", "/s", [](const HttpRequestRecord&) { return HttpResponse::text("tls ok"); });
  URLRequest request(os::URL::parse(server.url("/s")));

  auto refusing = std::make_shared<ConnectionRecorder>();
  refusing->onChallenge = [](const URLAuthenticationChallengePtr& c) {
    // The first certificate of the chain must hold data, which shows that the delegate gets the
    // server's real chain to judge.
    EXPECT_EQ(c->protectionSpace().serverTrust()->certificateChain()[0].empty(), false);
    // Cancelling ends the load with the context's cancel code, not with a certificate error.
    c->sender()->cancelAuthenticationChallenge(*c);
  };
  URLConnection::connectionWithRequest(request, refusing);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return refusing->ended.load(); }));
  // No "response" entry: the refusal comes during the handshake, before any HTTP answer.
  EXPECT_EQ(refusing->eventList(), (std::vector<std::string>{"challenge", "fail"}));
  EXPECT_EQ(refusing->error->code(), kURLErrorUserCancelledAuthentication);

  auto trusting = std::make_shared<ConnectionRecorder>();
  // Accepts whatever chain the server presented by turning its trust into a credential, in place
  // of the default check.
  trusting->onChallenge = [](const URLAuthenticationChallengePtr& c) {
    c->sender()->useCredential(
        URLCredential::credentialForTrust(c->protectionSpace().serverTrust()), *c);
  };
  // The refusal above doesn't carry over, because each connection's context has its own trust
  // decisions; this one is asked again and answers for itself.
  URLConnection::connectionWithRequest(request, trusting);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return trusting->ended.load(); }));
  EXPECT_EQ(trusting->body, "tls ok");

  URLResponsePtr response;
  os::ErrorPtr error;
  // The synchronous call has no delegate, so its context delivers no challenges and the default
  // check decides. It fails although the connection above has just accepted the same server, which
  // shows that the acceptance stayed with that connection.
  EXPECT_FALSE(URLConnection::sendSynchronousRequest(request, &response, &error));
  EXPECT_EQ(error->code(), kURLErrorServerCertificateUntrusted);
  server.stop();
}

// Default handling of a connection's trust challenge verifies the chain
// against the system's authorities and those installed on the device: the
// test authority installed in the device folder passes, and fails again once
// uninstalled; a self-signed server is refused either way.
TEST(ConnectionTrustTest, DefaultHandlingTrustsAnAuthorityInstalledOnTheDevice) {
  HttpServer::Options options;
  options.tls = true;
  HttpServer server(options);
  ASSERT_TRUE(server.start());
  // Each load on a connection of its own: a connection already verified
  // stays open for reuse after the authority goes.
  server.on("GET", "/s", [](const HttpRequestRecord&) {
    return HttpResponse::text("tls ok").header("Connection", "close");
  });
  // The copy keeps TLS on and changes only who signed the certificate.
  HttpServer::Options selfSignedOptions = options;
  selfSignedOptions.selfSigned = true;
  HttpServer selfSigned(selfSignedOptions);
  ASSERT_TRUE(selfSigned.start());
  selfSigned.on("GET", "/s", [](const HttpRequestRecord&) { return HttpResponse::text("x"); });

  auto load = [](const std::string& url) {
    auto recorder = std::make_shared<ConnectionRecorder>();
    URLConnection::connectionWithRequest(URLRequest(os::URL::parse(url)), recorder);
    // An EXPECT rather than an ASSERT, since ASSERT returns without a value and this lambda has to
    // return the recorder.
    EXPECT_TRUE(os::testing::runMainUntil([&] { return recorder->ended.load(); }));
    return recorder;
  };
  // Before the installation the authority is unknown, so the refusal here shows that the later
  // success comes from installing it.
  auto refused = load(server.url("/s"));
  ASSERT_NE(refused->error, nullptr);
  EXPECT_EQ(refused->error->code(), kURLErrorServerCertificateUntrusted);

  ASSERT_TRUE(os::security::TrustedRoots::install(server.authorityCertificateDER()));
  auto trusted = load(server.url("/s"));
  // GoogleTest evaluates the streamed message only when the comparison fails, so the null error of
  // a successful load isn't dereferenced.
  EXPECT_EQ(trusted->error, nullptr) << trusted->error->description();
  EXPECT_EQ(trusted->body, "tls ok");
  // "localhost" is on the certificate too.
  auto named = load("https://localhost:" + std::to_string(server.port()) + "/s");
  EXPECT_EQ(named->body, "tls ok");
  // Loaded while the test authority is still installed, to show that the installation covers what
  // that authority signed and nothing more.
  auto stranger = load(selfSigned.url("/s"));
  ASSERT_NE(stranger->error, nullptr);
  EXPECT_EQ(stranger->error->code(), kURLErrorServerCertificateUntrusted);

  // With every answer closing its connection, the next load needs a new handshake and so meets the
  // changed set of authorities.
  os::security::TrustedRoots::uninstall(server.authorityCertificateDER());
  auto again = load(server.url("/s"));
  ASSERT_NE(again->error, nullptr);
  EXPECT_EQ(again->error->code(), kURLErrorServerCertificateUntrusted);
  // The delegate is asked even when default handling will refuse the chain; the recorder has no
  // handler, so it passes the challenge on to that default.
  EXPECT_EQ(again->eventList(), (std::vector<std::string>{"challenge", "fail"}));
}

}  // namespace
}  // namespace os::net
