#include "os/net/Testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "os/dispatch/OperationQueue.h"
#include "os/net/URLSession.h"
#include "os/testing/HttpServer.h"

namespace os::net {
namespace {

using os::testing::HttpFault;
using os::testing::HttpRequestRecord;
using os::testing::HttpResponse;
using os::testing::HttpServer;

class LoadsEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    server_.onPrefix("GET", "/", [](const HttpRequestRecord& request) {
      return HttpResponse::text("reply of " + request.path);
    });
    // Completions on the main queue, as the system's clients take them.
    session_ = URLSession::sessionWithConfiguration(
        URLSessionConfiguration::ephemeralSessionConfiguration(), nullptr,
        os::dispatch::OperationQueue::mainQueue());
  }
  void TearDown() override {
    server_.stop();
    os::testing::runMainUntilLoadsEnd();
  }

  // A started GET of the path; `then` runs in its completion.
  std::shared_ptr<URLSessionDataTask> get(const std::string& path,
                                          std::function<void(std::string)> then) {
    auto task = session_->dataTaskWithURL_completionHandler(
        os::URL::parse(server_.url(path)),
        [then](std::optional<os::Data> data, URLResponsePtr, os::ErrorPtr) {
          then(data ? std::string(data->begin(), data->end()) : std::string("(failed)"));
        });
    task->resume();
    return task;
  }

  HttpServer server_;
  URLSessionPtr session_;
};

TEST_F(LoadsEndTest, ReturnsOnceEveryReplyIsTakenAlsoThoseOfLoadsTheRepliesStart) {
  // Slower than a quick look would allow for: the wait is on the replies.
  HttpFault slow;
  slow.delay = 0.4;
  server_.setFault("/", slow);
  std::string first, second;
  get("/first", [&](std::string body) {
    first = body;
    // The first reply's handler asks again from the main queue's next turn.
    os::dispatch::mainQueue()->async([&] { get("/second", [&](std::string b) { second = b; }); });
  });
  EXPECT_EQ(loadsInFlight(), 1);
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_EQ(first, "reply of /first");
  EXPECT_EQ(second, "reply of /second");
  EXPECT_EQ(loadsInFlight(), 0);
}

TEST_F(LoadsEndTest, ALoadTheServerHoldsIsReportedAndCancelledOnesEnd) {
  HttpFault held;
  held.steps = {2};
  server_.setFault("/held", held);
  std::string body;
  auto task = get("/held", [&](std::string b) { body = b; });
  ASSERT_TRUE(os::testing::runMainUntil([&] { return server_.requestsHeldAtStep("/held") == 1; }));
  // A negative answer can only come from the bound: a short one here.
  EXPECT_FALSE(os::testing::runMainUntilLoadsEnd(0.2));
  EXPECT_EQ(body, "");
  server_.releaseStep("/held");
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_EQ(body, "reply of /held");

  // Cancelled while it runs, and cancelled before it was ever resumed.
  server_.setFault("/held", held);
  auto running = get("/held", [&](std::string b) { body = b; });
  running->cancel();
  auto never = session_->dataTaskWithURL_completionHandler(
      os::URL::parse(server_.url("/never")),
      [](std::optional<os::Data>, URLResponsePtr, os::ErrorPtr) {});
  never->cancel();
  never->resume();
  ASSERT_TRUE(os::testing::runMainUntilLoadsEnd());
  EXPECT_EQ(body, "(failed)");
  EXPECT_EQ(loadsInFlight(), 0);
  server_.releaseStep("/held", 10);
}

}  // namespace
}  // namespace os::net
