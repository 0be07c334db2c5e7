// The URL request operation: its states, cancellation, and the reply text
// by the response's character set, over loopback HTTP.
#include "rpc/ZRURLRequestOperation.h"

#include <gtest/gtest.h>

#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/StringEncoding.h"
#include "os/net/URLError.h"
#include "os/testing/HttpServer.h"

namespace {

using Op = ZRURLRequestOperation;

// Checks the rule table alone, with no operation object. Ready to finished appears twice because
// only the cancelled flag decides it, while finished to ready stays refused even when cancelled.
// The source value 7 is no named state and shows that unknown sources are let through to paused.
TEST(ZRURLRequestOperationTest, StateTransitionTable) {
  struct Case {
    std::int32_t from, to;
    bool cancelled, valid;
  } cases[] = {
      {Op::kReady, Op::kExecuting, false, true},
      {Op::kReady, Op::kPaused, false, true},
      {Op::kReady, Op::kFinished, false, false},
      {Op::kReady, Op::kFinished, true, true},
      {Op::kExecuting, Op::kFinished, false, true},
      {Op::kExecuting, Op::kPaused, false, true},
      {Op::kExecuting, Op::kReady, false, false},
      {Op::kFinished, Op::kReady, true, false},
      {Op::kFinished, Op::kExecuting, false, false},
      {Op::kPaused, Op::kReady, false, true},
      {Op::kPaused, Op::kExecuting, false, false},
      {Op::kNone, Op::kFinished, false, true},
      {7, Op::kPaused, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Op::stateTransitionIsValid(c.from, c.to, c.cancelled), c.valid)
        << c.from << " -> " << c.to << (c.cancelled ? " cancelled" : "");
  }
  // The value 5 names no state and gets the fallback key.
  EXPECT_EQ(Op::keyPathFromState(Op::kPaused), "isPaused");
  EXPECT_EQ(Op::keyPathFromState(Op::kFinished), "isFinished");
  EXPECT_EQ(Op::keyPathFromState(5), "state");
}

// Drives setState by hand without start(), so no thread or connection takes part.
TEST(ZRURLRequestOperationTest, SetStateIgnoresInvalidChanges) {
  auto op = std::make_shared<Op>();
  EXPECT_EQ(op->state(), Op::kReady);
  EXPECT_TRUE(op->isReady());
  op->setState(Op::kFinished);
  EXPECT_EQ(op->state(), Op::kReady) << "finished from ready needs a cancellation";
  op->setState(Op::kPaused);
  EXPECT_FALSE(op->isReady());
  // The detour through ready is needed because the table refuses paused to executing.
  op->setState(Op::kReady);
  op->setState(Op::kExecuting);
  EXPECT_TRUE(op->isExecuting());
  op->setState(Op::kFinished);
  EXPECT_TRUE(op->isFinished());
  // The qualified call reads the base flag, which the class's own isFinished() hides, and so
  // proves that setState passed the change on.
  EXPECT_TRUE(op->Operation::isFinished()) << "the queue sees it finished";
  op->setState(Op::kReady);
  EXPECT_TRUE(op->isFinished()) << "nothing leaves finished";
}

// Gives each test its own loopback server and queue. run() queues a GET, pumps the main thread
// until the operation finishes, and returns it for inspection. Members are destroyed in reverse
// order, so the queue is released before the server.
class ZRURLRequestOperationLoopbackTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body.
  void SetUp() override { ASSERT_TRUE(server_.start()); }
  std::shared_ptr<Op> run(const std::string& path) {
    auto op = std::make_shared<Op>(os::net::URLRequest(os::URL::parse(server_.url(path))));
    op->setNetworkActivityIndicatorVisible(false);
    queue_->addOperation(op);
    // ASSERT cannot be used in a function that returns a value, so after a failed wait the
    // unfinished operation is still returned.
    EXPECT_TRUE(os::testing::runMainUntil([&] { return op->isFinished(); }));
    return op;
  }
  os::testing::HttpServer server_;
  os::dispatch::OperationQueuePtr queue_ = os::dispatch::OperationQueue::make();
};

// Covers a named multi-byte set, a named single-byte set, the UTF-8 default and undecodable bytes.
// The two Chinese characters take 4 bytes in GB18030 but 6 in UTF-8, so the size checks count raw
// bytes, not decoded text. The "/bad" bytes are invalid UTF-8: the load succeeds with 3 bytes of
// data, yet the text is nullopt.
TEST_F(ZRURLRequestOperationLoopbackTest, ReplyTextByCharacterSet) {
  std::string chinese = "中文";
  auto gb = os::foundation::encodeString(chinese, os::foundation::StringEncoding::GB18030);
  ASSERT_TRUE(gb);
  auto latin = os::foundation::encodeString("é", os::foundation::StringEncoding::ISOLatin1);
  ASSERT_TRUE(latin);
  struct Case {
    const char* path;
    std::string body;
    std::string contentType;
    std::optional<std::string> text;
  } cases[] = {
      {"/gbk", std::string(gb->begin(), gb->end()), "text/plain; charset=GBK", chinese},
      {"/latin", std::string(latin->begin(), latin->end()), "text/plain; charset=iso-8859-1", "é"},
      {"/none", chinese, "application/json", chinese},
      {"/bad", "\xff\xfe\xfd", "text/plain", std::nullopt},
  };
  for (const auto& c : cases) {
    // Captured by copy because the server belongs to the fixture and outlives the local case
    // table.
    server_.on("GET", c.path, [c](const os::testing::HttpRequestRecord&) {
      return os::testing::HttpResponse(200, c.body, c.contentType);
    });
    auto op = run(c.path);
    EXPECT_FALSE(op->error()) << c.path;
    EXPECT_EQ(op->responseString(), c.text) << c.path;
    EXPECT_EQ(op->totalBytesRead(), static_cast<std::int64_t>(c.body.size())) << c.path;
    ASSERT_TRUE(op->responseData()) << c.path;
    EXPECT_EQ(op->responseData()->size(), c.body.size()) << c.path;
  }
}

TEST_F(ZRURLRequestOperationLoopbackTest, CancelOnlyOnceStarted) {
  // Still ready: cancel changes nothing.
  auto waiting = std::make_shared<Op>(os::net::URLRequest(os::URL::parse(server_.url("/x"))));
  waiting->cancel();
  EXPECT_FALSE(waiting->isCancelled());
  EXPECT_FALSE(waiting->error());
  EXPECT_TRUE(waiting->isReady());

  // Running: -999, the connection cancelled, finished.
  os::testing::HttpFault slow;
  // Holds the reply back so that cancel() meets a load still in progress.
  slow.delay = 5;
  server_.setFault("/slow", slow);
  server_.on("GET", "/slow", [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse::text("late");
  });
  auto op = std::make_shared<Op>(os::net::URLRequest(os::URL::parse(server_.url("/slow"))));
  op->setNetworkActivityIndicatorVisible(false);
  queue_->addOperation(op);
  // A request seen by the server proves the connection was started, so the cancel goes through
  // cancelConnection and not the early exit in startConnection.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return server_.requestCount() == 1; }));
  op->cancel();
  ASSERT_TRUE(os::testing::runMainUntil([&] { return op->isFinished(); }));
  EXPECT_TRUE(op->isCancelled());
  ASSERT_TRUE(op->error());
  EXPECT_EQ(op->error()->code(), os::net::kURLErrorCancelled);
  EXPECT_EQ(op->error()->userInfo()[os::kURLErrorFailingURLErrorKey].url()->absoluteString(),
            server_.url("/slow"));
  // The failure path never fills responseData_.
  EXPECT_FALSE(op->responseData());
  op->cancel();  // finished: nothing more
  EXPECT_TRUE(op->isFinished());
}

// Sends a body in pieces to check that they are joined without loss: 300000 bytes in chunks of
// 40000 make seven full chunks and a last one of 20000.
TEST_F(ZRURLRequestOperationLoopbackTest, EveryReceivedByteReachesTheReply) {
  std::string big(300000, 'z');
  os::testing::HttpFault drip;
  drip.dripInterval = 0.001;
  drip.dripChunk = 40000;
  server_.setFault("/big", drip);
  server_.on("GET", "/big", [big](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse::text(big);
  });
  auto op = run("/big");
  ASSERT_TRUE(op->responseData());
  EXPECT_EQ(op->responseData()->size(), big.size());
}

}  // namespace
