// The connection operation against loopback servers: states and their
// notifications, cancel, pause and resume, whole bodies, trust, archiving,
// copying and the background task.
#include "paysdk/net/APURLConnectionOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/TestSupport.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/security/TrustedRoots.h"
#include "os/testing/HttpServer.h"
#include "paysdk/net/APHTTPRequestOperation.h"
#include "paysdk/net/NetTestSupport_test.h"

namespace {

using os::testing::HttpFault;
using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;
using paysdk_net_test::Body;
using paysdk_net_test::waitFinished;

using Change = APURLConnectionOperation::KeyValueChange;

// The will/did notifications an operation sends, in order.
struct ChangeLog {
  // Guards the entries: changes are reported from the network thread as well as from the thread
  // that calls the operation.
  std::mutex mutex;
  std::vector<std::string> entries;
  // The observer keeps a plain pointer to this log, so the log must live until the operation has
  // made its last change.
  void attach(APURLConnectionOperation& op) {
    op.addKeyValueObserver([this](APURLConnectionOperation&, const std::string& key, Change c) {
      std::lock_guard<std::mutex> guard(mutex);
      entries.push_back((c == Change::WillChange ? "will " : "did ") + key);
    });
  }
  // Hands out a copy taken under the lock, so a test can compare it while further changes may
  // still arrive.
  std::vector<std::string> list() {
    std::lock_guard<std::mutex> guard(mutex);
    return entries;
  }
};

// The operation's two notifications as they were posted.
struct NoticeLog {
  // Filled on the main queue, without a lock. A test has to run the main queue before it can
  // expect names here.
  std::vector<std::string> names;
  std::vector<os::foundation::ObservationToken> tokens;
  // The observer blocks hold the operation itself, so it stays alive as long as they do.
  explicit NoticeLog(const APURLConnectionOperationPtr& op) {
    for (const char* name : {APURLConnectionOperation::kDidStartNotification,
                             APURLConnectionOperation::kDidFinishNotification}) {
      // No sender is given, so notices of other operations may arrive too. The comparison of the
      // notice's operation picks out the right ones.
      tokens.push_back(os::foundation::NotificationCenter::defaultCenter().addObserverForName(
          name, nullptr, os::dispatch::mainQueue(),
          [this, op](const os::foundation::Notification& n) {
            auto notice = n.object.objectAs<APURLConnectionOperation::Notice>();
            if (notice && notice->operation == op) names.push_back(n.name);
          }));
    }
  }
};

// A plain HTTP server with three routes: a five-byte page, a 3000-byte body that supports ranges,
// and a redirect to the page. Tests change how a route behaves by setting a fault on its path, and
// one adds a route of its own.
class ConnectionOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    server_.on("GET", "/page",
               [](const HttpRequestRecord&) { return HttpResponse::text("hello"); });
    // With a 206 the server library sends the range asked for, with its
    // "Content-Range".
    server_.on("GET", "/big", [](const HttpRequestRecord& r) {
      int status = r.hasHeader("Range") ? 206 : 200;
      // The ETag is what a paused load later sends back as "If-Range".
      return HttpResponse(status, Body(3000), "application/octet-stream").header("ETag", "\"v1\"");
    });
    server_.on("GET", "/redirect",
               [](const HttpRequestRecord&) { return HttpResponse::redirect("/page"); });
  }
  os::net::URLRequest request(const std::string& path) {
    return os::net::URLRequest(os::URL::parse(server_.url(path)));
  }
  HttpServer server_;
};

// The first part checks the static rules without any operation, the second the same rules through
// the setters. Ready may become finished only when cancelled. Paused leads only back to ready,
// even when cancelled, and finished leads nowhere. From 0 and 7, which are none of the four
// states, the tested moves are allowed.
TEST(ConnectionOperationStates, TransitionTableAndKeyPaths) {
  using Op = APURLConnectionOperation;
  // from, to, cancelled, allowed
  const std::vector<std::tuple<int, int, bool, bool>> cases = {
      {Op::kReady, Op::kExecuting, false, true},
      {Op::kReady, Op::kPaused, false, true},
      {Op::kReady, Op::kFinished, false, false},
      {Op::kReady, Op::kFinished, true, true},
      {Op::kReady, Op::kReady, false, false},
      {Op::kExecuting, Op::kPaused, false, true},
      {Op::kExecuting, Op::kFinished, false, true},
      {Op::kExecuting, Op::kReady, false, false},
      {Op::kFinished, Op::kReady, true, false},
      {Op::kFinished, Op::kExecuting, false, false},
      {Op::kFinished, Op::kPaused, false, false},
      {Op::kPaused, Op::kReady, false, true},
      {Op::kPaused, Op::kExecuting, false, false},
      {Op::kPaused, Op::kFinished, true, false},
      {0, Op::kFinished, false, true},
      {7, Op::kPaused, false, true},
  };
  for (const auto& [from, to, cancelled, allowed] : cases) {
    EXPECT_EQ(Op::stateTransitionIsValid(from, to, cancelled), allowed)
        << from << " -> " << to << (cancelled ? " (cancelled)" : "");
  }
  // The plain numbers fix the values of the states: 1 ready, 2 executing, 3 finished and -1
  // paused. A number outside these gives the path "state".
  EXPECT_EQ(Op::keyPathFromState(1), "isReady");
  EXPECT_EQ(Op::keyPathFromState(2), "isExecuting");
  EXPECT_EQ(Op::keyPathFromState(3), "isFinished");
  EXPECT_EQ(Op::keyPathFromState(-1), "isPaused");
  EXPECT_EQ(Op::keyPathFromState(0), "state");

  // A ready operation refuses finished until it is cancelled; a finished
  // one ignores cancel, pause and every state change.
  auto op = std::make_shared<Op>(os::net::URLRequest(os::URL::parse("http://127.0.0.1:9/x")));
  EXPECT_TRUE(op->isReady());
  // A refused change is dropped silently: no error, and the state stays as it was.
  op->setState(Op::kFinished);
  EXPECT_TRUE(op->isReady());
  op->cancel();
  op->setState(Op::kFinished);
  EXPECT_TRUE(op->isFinished());
  // Attached only once the operation is finished, so an empty list means that none of the four
  // calls below sent a notification.
  ChangeLog log;
  log.attach(*op);
  op->cancel();
  op->pause();
  op->setState(Op::kReady);
  op->resume();
  EXPECT_TRUE(op->isFinished());
  EXPECT_TRUE(log.list().empty());
  EXPECT_TRUE(op->isConcurrent());
}

TEST_F(ConnectionOperationTest, LoadsOnTheNetworkThreadWithNotificationsInOrder) {
  auto op = std::make_shared<APURLConnectionOperation>(request("/redirect"));
  ChangeLog changes;
  changes.attach(*op);
  NoticeLog notices(op);
  std::string redirectThread;
  std::vector<std::int64_t> progress;
  bool progressOnMain = true;
  // Returning the request lets the redirect go on. The block runs on the network thread, and the
  // name it stores is read only after the operation has finished.
  op->setRedirectResponseBlock([&](const os::net::URLConnectionPtr&, const os::net::URLRequest& r,
                                   const os::net::URLResponsePtr&) {
    redirectThread = os::dispatch::Thread::currentThread()->name();
    return std::optional<os::net::URLRequest>(r);
  });
  // The second argument is the running total, so the last entry must equal the length of the body.
  op->setDownloadProgressBlock([&](std::uint64_t, std::int64_t total, std::int64_t) {
    progressOnMain = progressOnMain && os::dispatch::Thread::isMainThread();
    progress.push_back(total);
  });
  EXPECT_EQ(op->state(), APURLConnectionOperation::kReady);
  op->start();
  ASSERT_TRUE(waitFinished(op));
  // The notices arrive through the main queue and may come later than the finished state, so they
  // are awaited separately.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return notices.names.size() == 2; }));

  EXPECT_EQ(redirectThread, "VZNetworking");
  EXPECT_EQ(op->networkRequestThread()->name(), "VZNetworking");
  EXPECT_EQ(op->transportError(), nullptr);
  EXPECT_EQ(os::stringFromData(*op->responseData()), "hello");
  EXPECT_EQ(op->responseString(), "hello");
  // Each change of state is announced for both key paths, nested: will new, will old, did old, did
  // new. From ready to executing that gives "will isExecuting", "will isReady", "did isReady",
  // "did isExecuting".
  EXPECT_EQ(changes.list(),
            (std::vector<std::string>{"will isExecuting", "will isReady", "did isReady",
                                      "did isExecuting", "will isFinished", "will isExecuting",
                                      "did isExecuting", "did isFinished"}));
  // The finish notification really is named "1"; observers must use the constant.
  EXPECT_EQ(notices.names,
            (std::vector<std::string>{"com.sdpnet.networking.operation.APstart", "1"}));
  // The byte count may lag behind the finished state, so the main queue runs until all 5 bytes of
  // "hello" are counted.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return op->totalBytesRead() == 5; }));
  EXPECT_TRUE(progressOnMain);
  EXPECT_EQ(progress.back(), 5);
  EXPECT_NE(op->description().find("state: isFinished, cancelled: NO request: "),
            std::string::npos);
}

TEST_F(ConnectionOperationTest, ACancelledOperationNeverConnects) {
  // Started by hand and through a queue: no request reaches the server, and
  // the operation ends with -999 naming the URL.
  auto queue = os::dispatch::OperationQueue::make();
  for (bool onQueue : {false, true}) {
    auto op = std::make_shared<APURLConnectionOperation>(request("/page"));
    ChangeLog changes;
    changes.attach(*op);
    // Cancelling before the start only marks the operation. It still has to be started, by hand or
    // by the queue, to reach finished; a queue would otherwise wait for it.
    op->cancel();
    EXPECT_TRUE(op->isCancelled());
    if (onQueue) {
      queue->addOperation(op);
    } else {
      op->start();
    }
    ASSERT_TRUE(waitFinished(op));
    ASSERT_NE(op->error(), nullptr);
    EXPECT_EQ(op->error()->domain(), os::kURLErrorDomain);
    EXPECT_EQ(op->error()->code(), os::net::kURLErrorCancelled);
    EXPECT_EQ(op->error()->userInfo()[os::kURLErrorFailingURLErrorKey].url()->absoluteString(),
              server_.url("/page"));
    // The cancel mark is announced first, before any change of state.
    EXPECT_EQ(changes.list().front(), "will isCancelled");
    EXPECT_EQ(changes.list()[1], "did isCancelled");
  }
  // Counted over both rounds, so neither way of starting may have sent a request.
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(ConnectionOperationTest, CancellingARunningLoadEndsItWithTheCancellationError) {
  HttpFault slow;
  // Holds the answer back, so that the load is still waiting when it is cancelled.
  slow.delay = 5;
  server_.setFault("/page", slow);
  auto op = std::make_shared<APURLConnectionOperation>(request("/page"));
  op->start();
  // Waiting for the request to arrive makes this a cancel in mid-load. Without it the test could
  // slip into the case of an operation cancelled before it connects.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return server_.requestCount() == 1; }));
  op->cancel();
  ASSERT_TRUE(waitFinished(op));
  EXPECT_EQ(op->error()->code(), os::net::kURLErrorCancelled);
  // A cancelled load has no body at all, not an empty one.
  EXPECT_FALSE(op->responseData().has_value());
  server_.clearFaults();
}

TEST_F(ConnectionOperationTest, PauseAfterAThousandBytesResumesWithARange) {
  // The first answer drips 1000 bytes, then waits long before the rest: the
  // operation is paused in between. The resumed request asks for the rest.
  HttpFault drip;
  drip.dripInterval = 3;
  // The first piece is exactly 1000 bytes, which makes the offset in the range header predictable.
  drip.dripChunk = 1000;
  // Only the first answer drips; the one to the resumed request comes at normal speed.
  drip.times = 1;
  server_.setFault("/big", drip);
  auto op = std::make_shared<APHTTPRequestOperation>(request("/big"));
  NoticeLog notices(op);
  op->start();
  // The pause must not come earlier: the number of bytes received so far becomes the start of the
  // range.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return op->totalBytesRead() >= 1000; }));
  op->pause();
  EXPECT_TRUE(op->isPaused());
  EXPECT_FALSE(op->isExecuting());
  // The header is set by the pause, before any resume. Bytes 0 to 999 are here, so the rest starts
  // at 1000.
  EXPECT_EQ(op->request().valueForHTTPHeaderField("Range"), "bytes=1000-");
  // With this header the server sends the remaining part only if the body still has the same ETag;
  // otherwise it answers with the whole body.
  EXPECT_EQ(op->request().valueForHTTPHeaderField("If-Range"), "\"v1\"");
  // The finish notice also comes on a pause. An observer cannot take it as proof that the
  // operation is finished.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return notices.names.size() == 2; }));
  EXPECT_EQ(notices.names.back(), "1");  // posted by the pause

  op->resume();
  ASSERT_TRUE(waitFinished(op));
  ASSERT_EQ(op->error(), nullptr) << op->error()->description();
  // The 1000 bytes kept over the pause and the 2000 of the second answer, joined in order.
  EXPECT_EQ(op->responseData()->size(), 3000u);
  // The response is that of the second request; the first answer had status 200.
  EXPECT_EQ(op->HTTPResponse()->statusCode(), 206);
  EXPECT_TRUE(os::stringFromData(*op->responseData()) == Body(3000));
  auto requests = server_.requestsTo("/big");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].hasHeader("Range"));
  EXPECT_EQ(requests[1].header("Range"), "bytes=1000-");
  EXPECT_EQ(requests[1].header("If-Range"), "\"v1\"");
}

TEST_F(ConnectionOperationTest, AResumedLoadAnsweredWhollyStartsTheBodyAgain) {
  HttpFault drip;
  drip.dripInterval = 3;
  drip.dripChunk = 1000;
  drip.times = 1;
  server_.setFault("/whole", drip);
  // Status 200 whatever the request asks for, and no ETag, unlike "/big".
  server_.on("GET", "/whole", [](const HttpRequestRecord&) {
    return HttpResponse(200, Body(3000), "application/octet-stream");
  });
  auto op = std::make_shared<APHTTPRequestOperation>(request("/whole"));
  op->start();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return op->totalBytesRead() >= 1000; }));
  op->pause();
  // The next answer is written by the server itself, which ignores "Range".
  HttpFault plain;
  plain.framing = HttpFault::Framing::Close;
  plain.times = 1;
  // Set between pause and resume, so it applies to the second request only.
  server_.setFault("/whole", plain);
  op->resume();
  ASSERT_TRUE(waitFinished(op));
  ASSERT_EQ(op->error(), nullptr);
  // A 200 in reply to a range request carries the body from its first byte, so the 1000 bytes
  // already held must be thrown away. Keeping them would give 4000.
  EXPECT_EQ(op->responseData()->size(), 3000u);  // not 1000 + 3000
  EXPECT_TRUE(os::stringFromData(*op->responseData()) == Body(3000));
}

TEST_F(ConnectionOperationTest, DrippedBodiesArriveWholeAndCutBodiesFail) {
  struct Case {
    const char* name;
    HttpFault fault;
    bool succeeds;
  };
  HttpFault dripped;
  dripped.dripInterval = 0.001;
  // 3000 bytes in pieces of 7 make 429 pieces, the last of 4 bytes, so the body has to be put
  // together from many small deliveries.
  dripped.dripChunk = 7;
  HttpFault cut;
  // The connection ends after 1200 of the 3000 bytes. The load must notice the shortfall and not
  // pass off the part as a whole body.
  cut.truncateAfter = 1200;
  HttpFault closed;
  closed.closeWithoutAnswer = true;
  const std::vector<Case> cases = {
      {"dripped", dripped, true}, {"truncated", cut, false}, {"closed", closed, false}};
  for (const Case& c : cases) {
    // Removes the fault of the previous case before the next one is set.
    server_.clearFaults();
    server_.setFault("/big", c.fault);
    auto op = std::make_shared<APURLConnectionOperation>(request("/big"));
    op->start();
    ASSERT_TRUE(waitFinished(op)) << c.name;
    if (c.succeeds) {
      EXPECT_EQ(op->error(), nullptr) << c.name;
      // The fallback to empty data turns a missing body into a failed check instead of a read from
      // an empty optional.
      EXPECT_TRUE(os::stringFromData(op->responseData().value_or(os::Data())) == Body(3000))
          << c.name;
    } else {
      EXPECT_NE(op->error(), nullptr) << c.name;
      // The 1200 bytes that did arrive in the truncated case are not handed out either.
      EXPECT_FALSE(op->responseData().has_value()) << c.name;
    }
  }
  server_.clearFaults();
}

TEST_F(ConnectionOperationTest, AStreamThatRefusesBytesFailsTheLoad) {
  auto op = std::make_shared<APURLConnectionOperation>(request("/big"));
  ChangeLog changes;
  changes.attach(*op);
  // The directory does not exist, so the file cannot be opened and the stream cannot take any
  // bytes. The server's answer itself is in order, so the error has to come from the writing side.
  auto stream =
      os::foundation::OutputStream::outputStreamToFileAtPath("/nonexistent-dir/x/body", false);
  op->setOutputStream(stream);
  // Setting the stream is announced at once, before the operation starts.
  EXPECT_EQ(changes.list(), (std::vector<std::string>{"will outputStream", "did outputStream"}));
  op->start();
  ASSERT_TRUE(waitFinished(op));
  ASSERT_NE(op->error(), nullptr);
  EXPECT_FALSE(op->responseData().has_value());
}

TEST_F(ConnectionOperationTest, ArchivedStateAndCopies) {
  HttpFault slow;
  // Keeps the first operation running long enough to be archived in the middle of its load.
  slow.delay = 5;
  server_.setFault("/page", slow);
  auto running = std::make_shared<APURLConnectionOperation>(request("/page"));
  running->setAllowsInvalidSSLCertificate(true);
  running->start();
  // The state is already executing when `start` returns, so no waiting is needed here.
  ASSERT_TRUE(running->isExecuting());
  auto archive = running->archivedData();
  ASSERT_TRUE(archive.has_value());
  EXPECT_TRUE(running->isPaused());  // archiving pauses
  auto back = APURLConnectionOperation::unarchive(*archive);
  ASSERT_NE(back, nullptr);
  // The archived operation was paused, yet the restored one is ready and can be started like a new
  // one.
  EXPECT_EQ(back->state(), APURLConnectionOperation::kReady);
  EXPECT_EQ(back->request().URL()->absoluteString(), server_.url("/page"));
  EXPECT_TRUE(back->allowsInvalidSSLCertificate());
  EXPECT_FALSE(back->isCancelled());
  // The next operation loads the same path and needs a prompt answer.
  server_.clearFaults();

  auto done = std::make_shared<APURLConnectionOperation>(request("/page"));
  done->start();
  ASSERT_TRUE(waitFinished(done));
  // The archive holds the byte count too, so it must be complete before archiving; the restored
  // operation is checked for 5.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done->totalBytesRead() == 5; }));
  auto restored = APURLConnectionOperation::unarchive(*done->archivedData());
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->isFinished());
  EXPECT_EQ(os::stringFromData(*restored->responseData()), "hello");
  EXPECT_EQ(restored->totalBytesRead(), 5);
  auto response = os::net::asHTTPResponse(restored->response());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->statusCode(), 200);
  EXPECT_EQ(restored->responseString(), "hello");
  // Data that is not an archive gives null, so callers must check the result before using it.
  EXPECT_EQ(APURLConnectionOperation::unarchive(os::dataFromString("no archive")), nullptr);

  // A copy: same class and request, the blocks, the certificate switch; a
  // fresh state.
  auto http = std::make_shared<APHTTPRequestOperation>(request("/page"));
  int redirects = 0;
  http->setRedirectResponseBlock([&](const os::net::URLConnectionPtr&, const os::net::URLRequest& r,
                                     const os::net::URLResponsePtr&) {
    ++redirects;
    return std::optional<os::net::URLRequest>(r);
  });
  http->setAllowsInvalidSSLCertificate(true);
  // The original is cancelled before the copy is made, to show that this mark is not carried over.
  http->cancel();
  auto copy = http->copy();
  // `copy` is called for its run-time class: the cast would give null if only the base part had
  // been copied.
  EXPECT_NE(std::dynamic_pointer_cast<APHTTPRequestOperation>(copy), nullptr);
  EXPECT_TRUE(copy->allowsInvalidSSLCertificate());
  EXPECT_FALSE(copy->isCancelled());
  EXPECT_TRUE(copy->isReady());
  // Called directly, with no connection and no redirect response. The copied block runs all the
  // same, and the counter it shares with the original goes to 1.
  copy->connection_willSendRequest_redirectResponse(nullptr, request("/x"), nullptr);
  EXPECT_EQ(redirects, 1);
}

TEST(ConnectionOperationStreams, BodyStreamsAndTextEncodings) {
  auto op = std::make_shared<APURLConnectionOperation>(
      os::net::URLRequest(os::URL::parse("http://127.0.0.1:9/x")));
  ChangeLog changes;
  changes.attach(*op);
  // The input stream becomes the body stream of the operation's request, and the change is
  // announced under the stream's own key.
  op->setInputStream(os::foundation::InputStream::inputStreamWithData(os::dataFromString("abc")));
  EXPECT_EQ(changes.list(), (std::vector<std::string>{"will inputStream", "did inputStream"}));
  EXPECT_NE(op->request().HTTPBodyStream(), nullptr);
  auto again = op->connection_needNewBodyStream(nullptr);
  ASSERT_NE(again, nullptr);
  // A body stream that has been read cannot be sent a second time, so a request for a new one must
  // yield a different stream.
  EXPECT_NE(again, op->inputStream());

  // No encoding name: UTF-8.
  auto plain = std::make_shared<APURLConnectionOperation>(
      os::net::URLRequest(os::URL::parse("http://127.0.0.1:9/x")));
  // Asked here before any response and again below after one, with the same result.
  EXPECT_EQ(plain->responseStringEncoding(), os::foundation::StringEncoding::UTF8);
  plain->connection_didReceiveResponse(
      nullptr, std::make_shared<os::net::URLResponse>(os::URL::parse("http://127.0.0.1:9/x"),
                                                      "text/plain", -1, ""));
  EXPECT_EQ(plain->responseStringEncoding(), os::foundation::StringEncoding::UTF8);
}

TEST_F(ConnectionOperationTest, TheBackgroundTaskEndsWithTheOperationOrCancelsIt) {
  auto& app = os::ui::Application::sharedInstance();
  // The application object is shared, so the test compares with the count found at the start and
  // not with zero.
  std::size_t before = app.backgroundTaskCount();
  HttpFault slow;
  // Without the delay the load could finish by itself before the background time runs out.
  slow.delay = 5;
  server_.setFault("/page", slow);
  auto op = std::make_shared<APURLConnectionOperation>(request("/page"));
  bool expired = false;
  op->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] { expired = true; });
  auto task = op->backgroundTaskIdentifier();
  EXPECT_NE(task, os::ui::kBackgroundTaskInvalid);
  // The second call changes nothing: the identifier stays, and so does the first handler, which
  // still runs below although null was passed here.
  op->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);  // one is held already
  EXPECT_EQ(op->backgroundTaskIdentifier(), task);
  EXPECT_EQ(app.backgroundTaskCount(), before + 1);
  op->start();
  app.enterBackground();
  // One past the allowance, so the background time is over and the task expires.
  os::testing::advance(os::ui::Application::kBackgroundTimeAllowance + 1);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return expired; }));
  ASSERT_TRUE(waitFinished(op));
  // The test never calls `cancel`; the expiry of the task did it, after which the operation ended
  // in the usual way.
  EXPECT_EQ(op->error()->code(), os::net::kURLErrorCancelled);
  // Both the identifier and the application's count must be back to their starting values, so the
  // task is neither left open nor ended twice over.
  EXPECT_EQ(op->backgroundTaskIdentifier(), os::ui::kBackgroundTaskInvalid);
  EXPECT_EQ(app.backgroundTaskCount(), before);
  // Puts the shared application back in the foreground for the tests that follow.
  app.enterForeground();
  server_.clearFaults();
}

}  // namespace
