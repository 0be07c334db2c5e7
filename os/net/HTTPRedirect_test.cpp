// Redirects through every loading API that follows them: a load that began on
// https never goes on to plain http, whether the server's Location or the
// delegate's answer names the plain address; redirects that stay on https, or
// that move up to it, are followed as before.
#include "os/net/HTTPRedirect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/RunLoop.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/net/URLConnection.h"
#include "os/net/URLError.h"
#include "os/net/URLSession.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/HttpServer.h"

namespace os::net {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// What one load ended with.
struct Outcome {
  // Stays 0 when the load succeeds, since the runners below write it only from an error.
  std::int64_t code = 0;
  std::string body;
};

// The address a delegate answers a redirect with instead of the proposed one
// (nullptr: the proposed request, unchanged).
using Replacement = os::URLPtr;

// The result is never nullopt, so the delegates here always have the redirect followed and never
// take it as the final answer. Only the address is replaced: the proposed request's method, fields
// and body go along to the new one, which is what makes a wrong hop visible at the landing page.
std::optional<URLRequest> answerFor(URLRequest proposed, const Replacement& replacement) {
  if (replacement) proposed.setURL(replacement);
  return proposed;
}

// ---- the loading APIs, each run to its end on the main queue ---------------------------

URLSessionPtr plainSession() {
  // With no delegate, nobody is asked about a redirect, so only the server's Location can choose
  // the next address. Completion handlers run on the main queue and therefore need waitFor() to
  // turn it.
  return URLSession::sessionWithConfiguration(
      URLSessionConfiguration::ephemeralSessionConfiguration(), nullptr,
      os::dispatch::OperationQueue::mainQueue());
}

// The flag and the outcome are shared with the completion handler, so they outlive the runner's
// frame even if the wait gives up before the handler has run.
Outcome waitFor(const std::shared_ptr<Outcome>& outcome, const std::shared_ptr<bool>& done) {
  // An EXPECT rather than an ASSERT, because gtest's ASSERT macros return without a value and
  // can't be used in a function that returns an Outcome. After a failed wait the outcome is
  // returned as far as it got.
  EXPECT_TRUE(os::testing::runMainUntil([&] { return *done; }));
  return *outcome;
}

// The replacement goes unused here, as in the other runners without a delegate; it is taken only
// so that the function fits LoadingAPI::run.
Outcome sessionDataTask(const URLRequest& request, const Replacement&) {
  auto outcome = std::make_shared<Outcome>();
  auto done = std::make_shared<bool>(false);
  plainSession()
      ->dataTaskWithRequest_completionHandler(
          request,
          [outcome, done](std::optional<os::Data> data, URLResponsePtr, os::ErrorPtr error) {
            if (error) outcome->code = error->code();
            if (data) outcome->body = os::stringFromData(*data);
            *done = true;
          })
      ->resume();
  return waitFor(outcome, done);
}

Outcome sessionUploadTask(const URLRequest& request, const Replacement&) {
  auto outcome = std::make_shared<Outcome>();
  auto done = std::make_shared<bool>(false);
  // The upload call takes the body as an argument of its own, so it is removed from the request: a
  // body that reaches the landing page can then only have come from that argument.
  URLRequest bare = request;
  os::Data body = request.HTTPBody().value_or(os::Data());
  bare.setHTTPBody(std::nullopt);
  plainSession()
      ->uploadTaskWithRequest_fromData_completionHandler(
          bare, body,
          [outcome, done](std::optional<os::Data> data, URLResponsePtr, os::ErrorPtr error) {
            if (error) outcome->code = error->code();
            if (data) outcome->body = os::stringFromData(*data);
            *done = true;
          })
      ->resume();
  return waitFor(outcome, done);
}

Outcome sessionDownloadTask(const URLRequest& request, const Replacement&) {
  auto outcome = std::make_shared<Outcome>();
  auto done = std::make_shared<bool>(false);
  plainSession()
      ->downloadTaskWithRequest_completionHandler(
          request,
          [outcome, done](os::URLPtr location, URLResponsePtr, os::ErrorPtr error) {
            if (error) outcome->code = error->code();
            if (location) {
              // A download ends with a file rather than bytes, so the body is read back from disk,
              // inside the handler while the location is at hand. On an error there may be no
              // location, and the body stays empty.
              auto data = os::foundation::FileManager::dataWithContentsOfFile(location->path());
              if (data) outcome->body = os::stringFromData(*data);
            }
            *done = true;
          })
      ->resume();
  return waitFor(outcome, done);
}

// A session delegate that answers redirects and keeps the body and the end.
class SessionRedirectDelegate : public URLSessionDelegate {
 public:
  explicit SessionRedirectDelegate(Replacement replacement)
      : replacement_(std::move(replacement)) {}
  Outcome outcome;
  bool completed = false;
  bool invalidated = false;

  void URLSession_task_willPerformHTTPRedirection(
      const URLSessionPtr&, const std::shared_ptr<URLSessionTask>&, const HTTPURLResponsePtr&,
      URLRequest newRequest,
      std::function<void(std::optional<URLRequest>)> completionHandler) override {
    // Answers within the callback itself, so the load goes on without another turn by the test.
    completionHandler(answerFor(std::move(newRequest), replacement_));
  }
  void URLSession_dataTask_didReceiveData(const URLSessionPtr&,
                                          const std::shared_ptr<URLSessionDataTask>&,
                                          const os::Data& data) override {
    // Appends, since one body may arrive in several pieces.
    outcome.body.append(data.begin(), data.end());
  }
  void URLSession_task_didCompleteWithError(const URLSessionPtr&,
                                            const std::shared_ptr<URLSessionTask>&,
                                            const os::ErrorPtr& error) override {
    // The error is null after a success, which leaves the code at 0.
    if (error) outcome.code = error->code();
    completed = true;
  }
  void URLSession_didBecomeInvalidWithError(const URLSessionPtr&, const os::ErrorPtr&) override {
    invalidated = true;
  }

 private:
  Replacement replacement_;
};

// Runs the one session API here whose redirects a delegate answers. The delegate is shared with
// the session, so its flags and outcome can be read after each wait.
Outcome sessionDelegateDataTask(const URLRequest& request, const Replacement& replacement) {
  auto delegate = std::make_shared<SessionRedirectDelegate>(replacement);
  auto session =
      URLSession::sessionWithConfiguration(URLSessionConfiguration::ephemeralSessionConfiguration(),
                                           delegate, os::dispatch::OperationQueue::mainQueue());
  session->dataTaskWithRequest(request)->resume();
  EXPECT_TRUE(os::testing::runMainUntil([&] { return delegate->completed; }));
  // The session is ended and its last callback awaited before the runner returns, so that nothing
  // of this session is still running when the next API is tried.
  session->finishTasksAndInvalidate();
  EXPECT_TRUE(os::testing::runMainUntil([&] { return delegate->invalidated; }));
  return delegate->outcome;
}

// Blocks the calling thread until the load ends, so unlike the other runners it neither turns the
// main queue nor needs shared state: the error and the data are plain locals.
Outcome connectionSynchronous(const URLRequest& request, const Replacement&) {
  URLResponsePtr response;
  os::ErrorPtr error;
  auto data = URLConnection::sendSynchronousRequest(request, &response, &error);
  Outcome outcome;
  if (error) outcome.code = error->code();
  if (data) outcome.body = os::stringFromData(*data);
  return outcome;
}

Outcome connectionAsynchronous(const URLRequest& request, const Replacement&) {
  auto outcome = std::make_shared<Outcome>();
  auto done = std::make_shared<bool>(false);
  URLConnection::sendAsynchronousRequest(
      request, os::dispatch::OperationQueue::mainQueue(),
      [outcome, done](URLResponsePtr, std::optional<os::Data> data, os::ErrorPtr error) {
        if (error) outcome->code = error->code();
        if (data) outcome->body = os::stringFromData(*data);
        *done = true;
      });
  return waitFor(outcome, done);
}

// A connection delegate that answers redirects and keeps the body and the end.
class ConnectionRedirectDelegate : public URLConnectionDelegate {
 public:
  explicit ConnectionRedirectDelegate(Replacement replacement)
      : replacement_(std::move(replacement)) {}
  Outcome outcome;
  // Set last by both ending callbacks, after the outcome is written. A waiter that reads true
  // therefore sees a complete outcome, even if the callbacks run on another thread.
  std::atomic<bool> ended{false};

  std::optional<URLRequest> connection_willSendRequest_redirectResponse(
      const URLConnectionPtr&, const URLRequest& request, const URLResponsePtr&) override {
    // The connection takes the answer as a return value, where the session hands over a completion
    // handler.
    return answerFor(request, replacement_);
  }
  void connection_didReceiveData(const URLConnectionPtr&, const os::Data& data) override {
    outcome.body.append(data.begin(), data.end());
  }
  void connectionDidFinishLoading(const URLConnectionPtr&) override { ended = true; }
  void connection_didFailWithError(const URLConnectionPtr&, const os::ErrorPtr& error) override {
    outcome.code = error->code();
    ended = true;
  }

 private:
  Replacement replacement_;
};

Outcome connectionDelegate(const URLRequest& request, const Replacement& replacement) {
  auto delegate = std::make_shared<ConnectionRedirectDelegate>(replacement);
  // The false keeps the connection from starting at once, so it can be put on the main run loop
  // first. Its callbacks then arrive while runMainUntil() turns that loop.
  auto connection = URLConnection::make(request, delegate, false);
  connection->scheduleInRunLoop(os::dispatch::RunLoop::mainRunLoop());
  connection->start();
  EXPECT_TRUE(os::testing::runMainUntil([&] { return delegate->ended.load(); }));
  return delegate->outcome;
}

// One way to load a request. A plain function pointer is enough because no runner keeps state
// between calls; the name labels failures through SCOPED_TRACE.
struct LoadingAPI {
  const char* name;
  Outcome (*run)(const URLRequest&, const Replacement&);
  bool asksADelegate;  // whether a delegate answers its redirects
};

// EveryAPIRefusesToLeaveHttps walks this table, so a new loading API is covered by adding a row.
// asksADelegate must be true only for a runner that uses its replacement, or the delegate part of
// the test would load the proposed address and fail.
const LoadingAPI kAPIs[] = {
    {"session data task", sessionDataTask, false},
    {"session upload task", sessionUploadTask, false},
    {"session download task", sessionDownloadTask, false},
    {"session data task with a delegate", sessionDelegateDataTask, true},
    {"synchronous connection", connectionSynchronous, false},
    {"asynchronous connection", connectionAsynchronous, false},
    {"connection with a delegate", connectionDelegate, true},
};

// Sets up one https server and one plain server that redirect to each other and to themselves.
// Both have a /landing page whose text begins with "secure" or "plain" and repeats the request's
// body, so a single string shows which server answered and whether the body survived the
// redirects.
class SecureRedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpServer::Options options;
    options.tls = true;
    secure_ = std::make_unique<HttpServer>(options);
    // A fatal failure here makes gtest skip the test body, so no load runs against a server that
    // isn't up.
    ASSERT_TRUE(secure_->start());
    ASSERT_TRUE(plain_.start());
    // Without this root the server's certificate would fail the TLS check, and the loads would end
    // with a certificate error before any redirect was seen.
    os::security::TrustedRoots::add(secure_->authorityCertificateDER());
    // 307 keeps the method and the body: a plain hop would carry them in clear.
    secure_->on("*", "/to-plain", [this](const HttpRequestRecord&) {
      return HttpResponse::redirect(plain_.url("/landing"), 307);
    });
    secure_->on("*", "/to-secure", [this](const HttpRequestRecord&) {
      return HttpResponse::redirect(secure_->url("/landing"), 307);
    });
    // The upward case: the load begins on plain http, so leavesSecureTransport() answers false for
    // any target.
    plain_.on("*", "/to-secure", [this](const HttpRequestRecord&) {
      return HttpResponse::redirect(secure_->url("/landing"), 307);
    });
    secure_->on("*", "/landing",
                [](const HttpRequestRecord& r) { return HttpResponse::text("secure " + r.body); });
    plain_.on("*", "/landing",
              [](const HttpRequestRecord& r) { return HttpResponse::text("plain " + r.body); });
  }
  // gtest also calls this when SetUp() stopped at a failed ASSERT. The trusted roots are shared by
  // the whole process, so they are emptied here to keep them out of later tests.
  void TearDown() override {
    os::security::TrustedRoots::removeAll();
    plain_.stop();
    if (secure_) secure_->stop();
  }

  // A POST with a body, because a 307 must carry both along: a GET would not show whether they
  // were lost or sent to the wrong server.
  static URLRequest post(const std::string& url) {
    URLRequest request(os::URL::parse(url));
    request.setHTTPMethod("POST");
    request.setHTTPBody(os::dataFromString("sealed=1"));
    // Marked as a read: a request sent at most once follows no redirect.
    request.setHTTPShouldSendAtMostOnce(false);
    return request;
  }

  std::unique_ptr<HttpServer> secure_;
  HttpServer plain_;
};

TEST_F(SecureRedirectTest, EveryAPIRefusesToLeaveHttps) {
  for (const LoadingAPI& api : kAPIs) {
    SCOPED_TRACE(api.name);
    // The servers live through the whole loop, so the count is reset for each API and the numbers
    // below speak of that API alone.
    plain_.clearRequests();
    Outcome refused = api.run(post(secure_->url("/to-plain")), nullptr);
    EXPECT_EQ(refused.code, kURLErrorAppTransportSecurityRequiresSecureConnection);
    // The error code alone would not show that the plain server was left untouched; a count of
    // zero does.
    EXPECT_EQ(plain_.requestCount(), 0u);

    // Staying on https, and going up to it, are followed.
    Outcome secure = api.run(post(secure_->url("/to-secure")), nullptr);
    EXPECT_EQ(secure.code, 0);
    EXPECT_EQ(secure.body, "secure sealed=1");
    // This load does contact the plain server once, for the redirect itself, which the count at
    // the end of the loop includes.
    Outcome up = api.run(post(plain_.url("/to-secure")), nullptr);
    EXPECT_EQ(up.code, 0);
    EXPECT_EQ(up.body, "secure sealed=1");

    // A delegate can't take the load to plain http either.
    if (api.asksADelegate) {
      // The server's Location stays on https here, so propose() accepts it, and the refusal has to
      // come from the second check, made by the Loader on the delegate's answer. Without that
      // check the landing page would be loaded from the plain server and the count would be 2.
      Outcome replaced =
          api.run(post(secure_->url("/to-secure")), os::URL::parse(plain_.url("/landing")));
      EXPECT_EQ(replaced.code, kURLErrorAppTransportSecurityRequiresSecureConnection);
      EXPECT_EQ(plain_.requestCount(), 1u);  // only the /to-secure above
    }
  }
}

// Pins the number and the text as well as the name, since callers may compare or show either.
TEST(HTTPRedirectTest, TheRefusalIsAURLErrorThatSaysWhy) {
  auto error = makeURLError(kURLErrorAppTransportSecurityRequiresSecureConnection,
                            os::URL::parse("https://pay.test/mgw.htm"));
  EXPECT_EQ(error->domain(), os::kURLErrorDomain);
  EXPECT_EQ(error->code(), -1022);
  EXPECT_EQ(error->localizedDescription(),
            "The resource could not be loaded because the App Transport Security policy requires "
            "the use of a secure connection.");
}

// The rule looks at schemes alone, in any letter case: moving from a.test to b.test on https is
// allowed, and a load that is already on http has no https to leave.
TEST(HTTPRedirectTest, LeavingSecureTransport) {
  struct Case {
    const char* from;
    const char* to;
    bool leaves;
  };
  const Case cases[] = {
      {"https://a.test/x", "http://a.test/x", true},
      {"HTTPS://a.test/x", "ftp://a.test/x", true},
      {"https://a.test/x", "", true},  // no address at all
      {"https://a.test/x", "HTTPS://b.test/y", false},
      {"http://a.test/x", "http://b.test/y", false},
      {"http://a.test/x", "https://b.test/y", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HTTPRedirect::leavesSecureTransport(os::URL::parse(c.from), os::URL::parse(c.to)),
              c.leaves)
        << c.from << " -> " << c.to;
  }
}

}  // namespace
}  // namespace os::net
