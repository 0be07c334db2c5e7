/*
 * Exercises the manager through its public calls and the operations it hands back. The request,
 * credential and key tests read the settings off an operation made for an unreachable address,
 * then cancel it. One test loads from a local server to see an operation start without a queue.
 * The last drives the network activity count with the test clock, working from the count it finds,
 * since that count is shared by the whole process.
 */
#include "platform/image/MVWebImageManager.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/dispatch/Testing.h"
#include "os/dispatch/Thread.h"
#include "os/ui/Application.h"
#include "platform/image/MVStorageTestSupport_test.h"
#include "tests/servers/ImageServer.h"

namespace {

// An address nothing listens on: the requests below are inspected, not run
// to the end.
os::URLPtr testURL() { return os::URL::parse("http://127.0.0.1:9/pic.png"); }

TEST(MVWebImageManagerTest, RequestShapeFollowsTheBits) {
  // With no cache, startOperation skips the memory and disk lookups and goes straight to
  // startRequest.
  auto manager = MVWebImageManager::initWithCache(nullptr, os::dispatch::OperationQueue::make());
  EXPECT_EQ(manager->timeout(), 15.0);
  auto plain = manager->requestImageWithURL(testURL(), 0, nullptr, nullptr, nullptr);
  const auto& request = plain->request();
  EXPECT_EQ(request.timeoutInterval(), 15.0);
  EXPECT_EQ(request.valueForHTTPHeaderField("Accept"), "image/*;q=0.8");
  EXPECT_EQ(request.allHTTPHeaderFields().count(), 1u);
  EXPECT_FALSE(request.HTTPShouldHandleCookies());
  EXPECT_TRUE(request.HTTPShouldUsePipelining());
  // This holds even once the operation has run: startRequest switches to the stricter policy on
  // its own copy, so request() still shows what the manager set.
  EXPECT_EQ(request.cachePolicy(), os::net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  auto bits = manager->requestImageWithURL(
      testURL(), MVWebImageFlagURLCachePolicy | MVWebImageFlagCookies, nullptr, nullptr, nullptr);
  EXPECT_TRUE(bits->request().HTTPShouldHandleCookies());
  EXPECT_EQ(bits->request().cachePolicy(), os::net::URLRequestCachePolicy::UseProtocolCachePolicy);
  plain->cancel();
  bits->cancel();
}

TEST(MVWebImageManagerTest, FiltersDecideHeadersAndKey) {
  auto manager = MVWebImageManager::initWithCache(nullptr, os::dispatch::OperationQueue::make());
  EXPECT_FALSE(manager->headersForURL(nullptr).has_value());
  EXPECT_EQ(manager->cacheKeyForURL(nullptr), "");
  EXPECT_EQ(manager->cacheKeyForURL(testURL()), testURL()->absoluteString());
  // The filter's result replaces the headers outright: returning none removes even the default
  // Accept field.
  manager->setHeadersFilter([](const os::URLPtr&, const os::net::HTTPHeaderFields&) {
    return os::net::HTTPHeaderFields();
  });
  // The key must not be empty, because initWithRequest puts the absolute URL in place of an empty
  // one.
  manager->setCacheKeyFilter([](const os::URLPtr& url) { return "key:" + url->path(); });
  auto operation = manager->requestImageWithURL(testURL(), 0, nullptr, nullptr, nullptr);
  EXPECT_TRUE(operation->request().allHTTPHeaderFields().empty());
  EXPECT_EQ(operation->cacheKey(), "key:/pic.png");
  operation->cancel();
}

TEST(MVWebImageManagerTest, CredentialOnlyWithNameAndPassword) {
  auto manager = MVWebImageManager::initWithCache(nullptr, os::dispatch::OperationQueue::make());
  // One row for each mix of empty and set values; only the row with both set yields a credential.
  struct Case {
    const char* user;
    const char* password;
    bool credential;
  } cases[] = {{"", "", false}, {"u", "", false}, {"", "p", false}, {"u", "p", true}};
  for (const auto& c : cases) {
    manager->setUsername(c.user);
    manager->setPassword(c.password);
    auto operation = manager->requestImageWithURL(testURL(), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(operation->credential() != nullptr, c.credential) << c.user << "/" << c.password;
    // A failed EXPECT does not end the test, so the pointer is checked before it is used.
    if (operation->credential()) {
      EXPECT_EQ(operation->credential()->persistence(),
                os::net::URLCredentialPersistence::ForSession);
    }
    operation->cancel();
  }
}

TEST(MVWebImageManagerTest, WithoutQueueTheOperationStartsBeforeReturning) {
  ImageServer server;
  ASSERT_TRUE(server.start());
  // The delay keeps the load from ending before the checks below look at the operation's state.
  server.script("/slow.png", ImageServer::delayed(0.2));
  auto manager = MVWebImageManager::initWithCache(nullptr, nullptr);
  // Atomic because the completion runs on the network thread while this thread polls the value.
  std::atomic<int> calls{0};
  auto operation = manager->requestImageWithURL(
      os::URL::parse(server.url("/slow.png")), 0, nullptr, nullptr,
      [&](const os::graphics::ImagePtr&, const os::URLPtr&, MVWebImageOrigin, MVWebImagePhase,
          const os::ErrorPtr&) { ++calls; });
  EXPECT_TRUE(operation->isStarted());
  EXPECT_TRUE(operation->isExecuting());
  operation->cancel();
  // cancel() only posts the cancelled completion to the network thread. Waiting for it also keeps
  // that block from touching calls after the test has returned.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return calls.load() == 1; }));
}

TEST(MVWebImageManagerTest, IndicatorFollowsTheCountAfterOneThirtiethSecond) {
  auto& app = os::ui::Application::sharedInstance();
  app.setNetworkActivityIndicatorVisible(false);
  std::int64_t base = MVWebImageManager::currentNetworkActivityCount();
  MVWebImageManager::incrementNetworkActivityCount();
  MVWebImageManager::incrementNetworkActivityCount();
  MVWebImageManager::decrementNetworkActivityCount();
  // Two up and one down: base + 2 - 1.
  EXPECT_EQ(MVWebImageManager::currentNetworkActivityCount(), base + 1);
  EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());  // not before the timer
  os::testing::advance(MVWebImageManager::kIndicatorDelay);
  EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
  MVWebImageManager::decrementNetworkActivityCount();
  MVWebImageManager::decrementNetworkActivityCount();
  // The count is not held at zero: from base + 1, two decrements give base - 1.
  EXPECT_EQ(MVWebImageManager::currentNetworkActivityCount(), base - 1);
  os::testing::advance(MVWebImageManager::kIndicatorDelay);
  EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
  MVWebImageManager::incrementNetworkActivityCount();
  EXPECT_EQ(MVWebImageManager::currentNetworkActivityCount(), base);
  // Lets the timer of the last change run out before the part with the second thread begins.
  os::testing::advance(MVWebImageManager::kIndicatorDelay);
  // From another thread the change is queued to the main thread.
  auto thread = os::dispatch::Thread::makeRunLoopThread("indicator-test");
  // Not waiting in perform(): a main thread waiting there runs due main-queue
  // work, which could include the queued change itself.
  std::atomic<bool> ran{false};
  thread->perform(
      [&ran] {
        MVWebImageManager::incrementNetworkActivityCount();
        ran = true;
      },
      false);
  while (!ran) std::this_thread::yield();
  // ran is set after the increment has returned, so an unchanged count here shows the change was
  // queued, not made on the calling thread.
  EXPECT_EQ(MVWebImageManager::currentNetworkActivityCount(), base);
  os::testing::runUntilIdle();
  EXPECT_EQ(MVWebImageManager::currentNetworkActivityCount(), base + 1);
  // Brings the process-wide count back to base, and the advance lets the indicator follow, so
  // later tests do not inherit this one's state.
  MVWebImageManager::decrementNetworkActivityCount();
  os::testing::advance(MVWebImageManager::kIndicatorDelay);
}

}  // namespace
