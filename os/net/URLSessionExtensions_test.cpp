// The session's hooks for the layers above: the resume/suspend hook, body
// streams of any kind (and a new one for a redirect), archived
// configurations, and the extra trusted roots in TLS checks.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/net/DataTaskOutcome_test.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/net/URLSession.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/HttpServer.h"

namespace os::net {
namespace {

using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

// Checks the session's extension points against a loopback HTTP server: the resume and suspend
// hook, body streams written by the test, archived configurations and added trust roots. Requests
// go through run(), which passes them to the runDataTask helper and gives back its outcome. The
// fixture makes a fresh server and an ephemeral session for its tests. The control hook and the
// trust roots are process-wide state, so they are cleared once a test has used them.
DataTaskOutcome run(const URLSessionPtr& session, const URLRequest& request) {
  return runDataTask(session, request);
}

// A stream of the system's own kind: the text in pieces of at most 3 bytes,
// failing with −1 after `failAfter` bytes when set.
class PiecesStream : public os::foundation::InputStream {
 public:
  PiecesStream(std::string text, long failAfter = -1)
      : text_(std::move(text)), failAfter_(failAfter) {}
  void open() override { setStreamStatus(os::foundation::StreamStatus::Open); }
  void close() override { setStreamStatus(os::foundation::StreamStatus::Closed); }
  long read(std::uint8_t* buffer, std::size_t maxLength) override {
    // The limit is compared with the bytes already handed out, before the read. With failAfter 6,
    // two reads give 3 bytes each and the third answers −1. The negative default turns the check
    // off.
    if (failAfter_ >= 0 && static_cast<long>(offset_) >= failAfter_) {
      setStreamStatus(os::foundation::StreamStatus::Error);
      return -1;
    }
    // Takes the smallest of the caller's room, three bytes and what is left. The 18 bytes of
    // "streamed in pieces" need six reads with a large buffer; the seventh finds 0 left, returns 0
    // and marks the stream AtEnd.
    std::size_t n = std::min({maxLength, std::size_t{3}, text_.size() - offset_});
    std::copy_n(text_.data() + offset_, n, buffer);
    offset_ += n;
    if (n == 0) setStreamStatus(os::foundation::StreamStatus::AtEnd);
    return static_cast<long>(n);
  }
  bool hasBytesAvailable() const override { return offset_ < text_.size(); }
  std::shared_ptr<os::foundation::InputStream> copyStream() const override {
    // Counted on the stream that is copied. The copy starts at offset 0 with the whole text,
    // however far this one has been read, which is what sending a body again needs.
    copies++;
    return std::make_shared<PiecesStream>(text_, failAfter_);
  }
  mutable int copies = 0;

 private:
  std::string text_;
  long failAfter_;
  std::size_t offset_ = 0;
};

class SessionExtensionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    session_ = URLSession::sessionWithConfiguration(
        URLSessionConfiguration::ephemeralSessionConfiguration(), nullptr,
        os::dispatch::OperationQueue::mainQueue());
    server_.on("POST", "/echo",
               [](const HttpRequestRecord& r) { return HttpResponse::text(r.body); });
  }
  // The hook outlives the test body, and the test's lambda holds references to its locals. Left in
  // place, it would write to them when a later test resumes a task.
  void TearDown() override { URLSessionTask::setControlHook(nullptr); }

  URLRequest post(const std::string& path, std::shared_ptr<os::foundation::InputStream> body) {
    URLRequest request(os::URL::parse(server_.url(path)));
    request.setHTTPMethod("POST");
    request.setHTTPBodyStream(std::move(body));
    return request;
  }

  HttpServer server_;
  URLSessionPtr session_;
};

TEST_F(SessionExtensionsTest, TheControlHookHearsEveryResumeAndSuspendWithTheStateBefore) {
  std::mutex mutex;
  std::vector<std::pair<URLSessionTaskControl, URLSessionTaskState>> calls;
  URLSessionTask::setControlHook(
      [&](const URLSessionTaskPtr&, URLSessionTaskControl call, URLSessionTaskState before) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(call, before);
      });
  server_.on("GET", "/slow", [](const HttpRequestRecord&) { return HttpResponse::text("ok"); });
  auto task = session_->dataTaskWithURL(os::URL::parse(server_.url("/slow")));
  task->resume();
  task->resume();
  task->suspend();
  task->suspend();
  task->cancel();
  std::lock_guard<std::mutex> lock(mutex);
  using C = URLSessionTaskControl;
  using S = URLSessionTaskState;
  // The second resume() and the second suspend() change nothing but are still reported, and the
  // state before the call shows it: Resume while Running, Suspend while Suspended. cancel() does
  // not call the hook, so five calls leave four entries.
  EXPECT_EQ(calls, (std::vector<std::pair<C, S>>{{C::Resume, S::Suspended},
                                                 {C::Resume, S::Running},
                                                 {C::Suspend, S::Running},
                                                 {C::Suspend, S::Suspended}}));
}

TEST_F(SessionExtensionsTest, AStreamOfAnyKindIsSentAsTheBodyAndAFailedReadFailsTheUpload) {
  auto ok = run(session_, post("/echo", std::make_shared<PiecesStream>("streamed in pieces")));
  ASSERT_EQ(ok.error, nullptr);
  EXPECT_EQ(os::stringFromData(*ok.data), "streamed in pieces");

  std::size_t before = server_.requestCount();
  // The stream breaks off after 6 of its 14 bytes. The upload must end with an error then, not be
  // closed as a shorter body that the server would take for the whole.
  auto failed = run(session_, post("/echo", std::make_shared<PiecesStream>("never complete", 6)));
  ASSERT_NE(failed.error, nullptr);
  EXPECT_EQ(failed.error->code(), kURLErrorRequestBodyStreamExhausted);
  // Nothing reached a handler as a complete body.
  for (std::size_t i = before; i < server_.requests().size(); ++i)
    EXPECT_NE(server_.requests()[i].body, "never complete");
}

// A delegate that answers the new-body-stream question, or refuses.
class BodyStreamDelegate : public URLSessionDelegate {
 public:
  bool refuse = false;
  std::atomic<int> asked{0};
  void URLSession_task_needNewBodyStream(
      const URLSessionPtr& session, const std::shared_ptr<URLSessionTask>& task,
      std::function<void(std::shared_ptr<os::foundation::InputStream>)> completion) override {
    ++asked;
    // A null stream means there is no replacement, which fails the task. Otherwise the base class
    // copies the original request's stream, and that raises the copies count the test reads.
    if (refuse) return completion(nullptr);
    URLSessionDelegate::URLSession_task_needNewBodyStream(session, task, completion);
  }
};

TEST_F(SessionExtensionsTest, ARedirectKeepingTheBodyAsksForANewStream) {
  server_.on("POST", "/moved",
             [](const HttpRequestRecord&) { return HttpResponse::redirect("/echo", 307); });
  auto delegate = std::make_shared<BodyStreamDelegate>();
  auto session =
      URLSession::sessionWithConfiguration(URLSessionConfiguration::ephemeralSessionConfiguration(),
                                           delegate, os::dispatch::OperationQueue::mainQueue());
  // Marked as reads: a request sent at most once takes the redirect as its
  // answer.
  auto resent = [this](std::shared_ptr<os::foundation::InputStream> stream) {
    URLRequest request = post("/moved", std::move(stream));
    request.setHTTPShouldSendAtMostOnce(false);
    return request;
  };
  auto body = std::make_shared<PiecesStream>("sent twice");
  auto outcome = run(session, resent(body));
  ASSERT_EQ(outcome.error, nullptr);
  EXPECT_EQ(os::stringFromData(*outcome.data), "sent twice");  // whole, not truncated
  // One redirect leads to one question and one copy. Sending the used stream a second time would
  // leave both counts at 0 and the echoed text short.
  EXPECT_EQ(delegate->asked, 1);
  EXPECT_EQ(body->copies, 1);

  delegate->refuse = true;
  // This stream can be copied, so the failure comes from the delegate's null answer and not from
  // the stream.
  auto refused = run(session, resent(std::make_shared<PiecesStream>("x")));
  ASSERT_NE(refused.error, nullptr);
  EXPECT_EQ(refused.error->code(), kURLErrorRequestBodyStreamExhausted);
  session->invalidateAndCancel();
}

TEST(URLSessionConfigurationTest, AnArchivedConfigurationReadsBackWithItsSettings) {
  auto configuration = URLSessionConfiguration::ephemeralSessionConfiguration();
  configuration.identifier = "bg.one";
  configuration.timeoutIntervalForRequest = 12.5;
  configuration.HTTPMaximumConnectionsPerHost = 2;
  configuration.allowsCellularAccess = false;
  configuration.HTTPAdditionalHeaders.set("X-A", "1");
  configuration.requestCachePolicy = URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
  // The settings go through the archiver's bytes and back, not just through archiveValue(), so the
  // dictionary must also hold nothing the keyed archiver cannot write.
  auto data =
      os::foundation::KeyedArchiver::archivedDataWithRootObject(configuration.archiveValue());
  ASSERT_TRUE(data.has_value());
  auto back = URLSessionConfiguration::fromArchiveValue(
      os::foundation::KeyedUnarchiver::unarchiveObjectWithData(*data));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->identifier, "bg.one");
  EXPECT_EQ(back->timeoutIntervalForRequest, 12.5);
  EXPECT_EQ(back->HTTPMaximumConnectionsPerHost, 2);
  EXPECT_FALSE(back->allowsCellularAccess);
  EXPECT_EQ(back->HTTPAdditionalHeaders.value("X-A"), "1");
  EXPECT_EQ(back->requestCachePolicy, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  EXPECT_TRUE(back->isEphemeral);
  EXPECT_NE(back->URLCache, nullptr);  // a fresh one of its own
  // A dictionary with an unknown key alone is refused. Filling in the defaults for it would hide
  // that the value was no configuration.
  EXPECT_FALSE(URLSessionConfiguration::fromArchiveValue(os::Value::dict({{"a", 1}})).has_value());
}

TEST(TrustedRootsTLSTest, AnInstalledTestAuthorityIsTrustedByDefaultHandling) {
  HttpServer::Options options;
  options.tls = true;
  HttpServer server(options);
  ASSERT_TRUE(server.start());
  server.on("GET", "/s", [](const HttpRequestRecord&) { return HttpResponse::text("tls ok"); });
  auto session =
      URLSession::sessionWithConfiguration(URLSessionConfiguration::ephemeralSessionConfiguration(),
                                           nullptr, os::dispatch::OperationQueue::mainQueue());
  URLRequest request(os::URL::parse(server.url("/s")));
  // Loaded once before the authority is installed: this failure shows that the later success comes
  // from the added root.
  auto refused = run(session, request);
  ASSERT_NE(refused.error, nullptr);

  os::security::TrustedRoots::add(server.authorityCertificateDER());
  auto trusted = run(session, request);
  // The roots go before the assertions, because a failed ASSERT_EQ returns from the test and would
  // leave the authority trusted for the tests that follow.
  os::security::TrustedRoots::removeAll();
  ASSERT_EQ(trusted.error, nullptr) << trusted.error->description();
  EXPECT_EQ(os::stringFromData(*trusted.data), "tls ok");
}

}  // namespace
}  // namespace os::net
