/*
 * Sends image requests through a manager to a scripted local server and checks what the completion
 * block gets, what lands in the memory and disk layers, and how many requests reached the server.
 * Completions arrive on the network thread, so a test records them under a mutex while its own
 * thread runs the main loop until enough have come. Disk stores, the finished state and additions
 * to the failed-URL set can follow the completion, so they are mostly waited for on their own. The
 * application object, the URL cache and the failed-URL set belong to the whole process, which is
 * why some tests drain, clear or take a baseline before they count.
 */
#include "platform/image/MVWebImageOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/dispatch/Thread.h"
#include "os/net/URLCache.h"
#include "os/net/URLError.h"
#include "os/testing/ClosedPort.h"
#include "os/testing/HostileImages.h"
#include "os/ui/Application.h"
#include "platform/image/MVImage.h"
#include "platform/image/MVImageCoderUtilities.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVStorageTestSupport_test.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/UIImage+MVImageCoder.h"
#include "tests/servers/ImageServer.h"

namespace {

using mvfixtures::Pixel;

// The arguments of one completion call, copied so that they can be examined after the call has
// returned. The URL is kept as its string, empty when the block received none.
struct Call {
  os::graphics::ImagePtr image;
  std::string url;
  MVWebImageOrigin origin;
  MVWebImagePhase phase;
  os::ErrorPtr error;
};

// Records every completion call (they come on the network thread).
struct Recorder {
  // Guards calls, which the network thread appends to while the test thread reads; mutable so that
  // the const readers can take it.
  mutable std::mutex lock;
  std::vector<Call> calls;
  MVWebImageCompletionBlock block() {
    // The block captures the recorder's address, so the recorder must not move and must outlive
    // the last call its request can make.
    return [this](const os::graphics::ImagePtr& image, const os::URLPtr& url,
                  MVWebImageOrigin origin, MVWebImagePhase phase, const os::ErrorPtr& error) {
      std::lock_guard<std::mutex> guard(lock);
      calls.push_back({image, url ? url->absoluteString() : "", origin, phase, error});
    };
  }
  std::size_t count() const {
    std::lock_guard<std::mutex> guard(lock);
    return calls.size();
  }
  // Needs at least one recorded call, since back() on an empty vector is undefined; tests wait
  // first. It returns a copy, so the result stays valid once the lock is released.
  Call last() const {
    std::lock_guard<std::mutex> guard(lock);
    return calls.back();
  }
  bool waitFor(std::size_t n) const {
    // Satisfied by n calls or more. A test that forbids extra calls must also let the loop go idle
    // and then compare count().
    return os::testing::runMainUntil([&] { return count() >= n; });
  }
};

// Tests call this again to compare with the bytes on disk, so equal arguments must give equal
// bytes.
os::Data pngBytes(std::uint32_t w = 8, std::uint32_t h = 6) {
  return mvfixtures::png(w, h, mvfixtures::solid(w, h, Pixel{10, 200, 30, 255}));
}

// JPEG is lossy, so tests compare this picture by its bytes and not by a pixel value.
os::Data jpegBytes() {
  return mvfixtures::encoded(
      "public.jpeg",
      {mvfixtures::bitmap(16, 16, mvfixtures::solid(16, 16, Pixel{200, 0, 0, 255}))});
}

// A single bitmap makes a GIF of one frame, which the store treats as a still picture.
os::Data stillGIFBytes() {
  return mvfixtures::encoded(
      "com.compuserve.gif",
      {mvfixtures::bitmap(4, 4, mvfixtures::solid(4, 4, Pixel{0, 0, 0, 255}))});
}

class MVWebImageOperationTest : public ::testing::Test {
 protected:
  // Each test gets its own server, an emptied cache folder and a new manager, so request counts
  // and cache contents start from nothing.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    cache = MVImageCache::initWithPath(cache_test::freshFolder("web"));
    // The queue holds each operation while it runs.
    manager = MVWebImageManager::initWithCache(cache, os::dispatch::OperationQueue::make());
    server.serve("/a.png", pngBytes(), "image/png");
    server.serve("/b.jpg", jpegBytes(), "image/jpeg");
    server.serve("/still.gif", stillGIFBytes(), "image/gif");
    // Bytes that are no picture, sent with an image content type: the transfer succeeds and the
    // failure comes from the decoder.
    server.serve("/junk", os::Data(300, 0x5A), "image/png");
  }

  // Starts a request without progress or transform blocks. The returned operation may be dropped,
  // because the queue holds it; the recorder is held by address only and must live until the
  // request has ended.
  std::shared_ptr<MVWebImageOperation> request(const std::string& path, Recorder& recorder,
                                               MVWebImageFlags options = 0) {
    return manager->requestImageWithURL(os::URL::parse(server.url(path)), options, nullptr, nullptr,
                                        recorder.block());
  }

  // Waits until the cache's queued stores have landed on disk.
  bool waitOnDisk(const std::string& key) {
    // Polls instead of asking once, because the bytes are written on the store thread and may
    // arrive after the completion call.
    return os::testing::runMainUntil(
        [&] { return cache->containsImageForKey(key, MVImageCacheTypeDisk); });
  }

  // Members are destroyed in reverse order, so the manager and the cache are released while the
  // server still exists.
  ImageServer server;
  std::shared_ptr<MVImageCache> cache;
  std::shared_ptr<MVWebImageManager> manager;
};

// Asks for one picture three times and expects it from the network, then from memory, then from
// disk, with a single request reaching the server.
TEST_F(MVWebImageOperationTest, DownloadThenMemoryThenDisk) {
  Recorder first;
  auto operation = request("/a.png", first);
  ASSERT_TRUE(first.waitFor(1));
  Call call = first.last();
  ASSERT_NE(call.image, nullptr);
  EXPECT_EQ(call.origin, MVWebImageOriginRemote);
  EXPECT_EQ(call.phase, MVWebImagePhaseFinished);
  EXPECT_EQ(call.error, nullptr);
  EXPECT_EQ(call.url, server.url("/a.png"));
  // PNG is lossless, so the first pixel must be exactly the colour that was encoded.
  EXPECT_EQ(mvfixtures::pixelsOf(call.image->CGImage())[0], (Pixel{10, 200, 30, 255}));
  // The completion can run before the operation is marked finished, so this state is waited for as
  // well.
  EXPECT_TRUE(os::testing::runMainUntil([&] { return operation->isFinished(); }));
  // PNG bytes are kept as downloaded.
  std::string key = server.url("/a.png");
  // The disk copy must exist before the memory layer is emptied below; otherwise the third request
  // could go back to the server.
  ASSERT_TRUE(waitOnDisk(key));
  EXPECT_EQ(cache->getImageDataForKey(key), pngBytes());

  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return cache->containsImageForKey(key, MVImageCacheTypeMemory); }));
  Recorder second;
  request("/a.png", second);
  ASSERT_TRUE(second.waitFor(1));
  EXPECT_EQ(second.last().origin, MVWebImageOriginMemoryCache);

  // With the memory layer empty, only the disk lookup can answer the third request without the
  // network.
  cache->memoryCache()->removeAllObjects();
  Recorder third;
  request("/a.png", third);
  ASSERT_TRUE(third.waitFor(1));
  EXPECT_EQ(third.last().origin, MVWebImageOriginDiskCache);
  ASSERT_NE(third.last().image, nullptr);
  // Still one request after three completions, which shows that the later two were answered by the
  // cache.
  EXPECT_EQ(server.requestsTo("/a.png").size(), 1u);
  // The request as sent.
  auto sent = server.requestsTo("/a.png")[0];
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.header("Accept"), "image/*;q=0.8");
  EXPECT_FALSE(sent.hasHeader("Cookie"));
}

// A request that follows a completion finds the image in memory: the memory
// layer holds it when the completion runs, and the bytes reach the disk
// afterwards unless the disk is not to be used.
TEST_F(MVWebImageOperationTest, MemoryLayerHoldsTheImageWhenTheCompletionRuns) {
  struct Case {
    const char* path;
    MVWebImageFlags options;
    bool onDisk;
  } cases[] = {
      {"/a.png", 0, true},
      {"/b.jpg", 0, true},
      {"/c.png", MVWebImageFlagNoDiskCache, false},
  };
  server.serve("/c.png", pngBytes(5, 5), "image/png");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.onDisk ? "" : " memory only"));
    const std::string key = server.url(c.path);
    // Stays -1 until the block has looked, then becomes 0 for absent or 1 for present, so a block
    // that never ran cannot pass for a miss.
    std::atomic<int> inMemory{-1};
    std::atomic<bool> done{false};
    manager->requestImageWithURL(
        os::URL::parse(key), c.options, nullptr, nullptr,
        [&](const os::graphics::ImagePtr& image, const os::URLPtr&, MVWebImageOrigin,
            MVWebImagePhase phase, const os::ErrorPtr&) {
          // A failed request never sets done, so it shows up as a wait that does not succeed.
          if (phase != MVWebImagePhaseFinished || !image) return;
          // The lookup happens inside the block. Made after the wait, it would also pass if the
          // image reached memory later than the completion.
          inMemory = cache->containsImageForKey(key, MVImageCacheTypeMemory) ? 1 : 0;
          done = true;
        });
    ASSERT_TRUE(os::testing::runMainUntil([&] { return done.load(); }));
    EXPECT_EQ(inMemory.load(), 1);
    if (c.onDisk) {
      ASSERT_TRUE(waitOnDisk(key));
      EXPECT_FALSE(cache->getImageDataForKey(key).empty());
    } else {
      // Absence means something only once pending work has run, so the loop goes idle before the
      // disk is checked.
      os::testing::runUntilIdle();
      EXPECT_FALSE(cache->containsImageForKey(key, MVImageCacheTypeDisk));
    }
    Recorder again;
    // The same options are used again, so the memory-only case also shows that skipping the disk
    // does not skip the memory lookup.
    request(c.path, again, c.options);
    ASSERT_TRUE(again.waitFor(1));
    EXPECT_EQ(again.last().origin, MVWebImageOriginMemoryCache);
    EXPECT_EQ(server.requestsTo(c.path).size(), 1u);
  }
}

// Two kinds of failure are told apart: bytes that arrived whole but could not be decoded have a
// remote origin and the image error domain, while a bad status or a broken transfer has no origin
// and the URL error domain.
TEST_F(MVWebImageOperationTest, FailuresAsTabled) {
  server.script("/missing", ImageServer::status(404));
  server.script("/error", ImageServer::status(500));
  // A 304 carries no picture, so the operation reports it as an error with the status as its code,
  // like 404 and 500.
  server.script("/unchanged", ImageServer::status(304));
  // The body breaks off early although the full length was announced, which gives a lost
  // connection and not a decode error.
  server.script("/cut", ImageServer::truncated(10));
  server.serve("/cut", pngBytes(40, 40), "image/png");
  struct Case {
    const char* path;
    MVWebImageOrigin origin;
    std::string domain;
    std::int64_t code;
  } cases[] = {
      {"/junk", MVWebImageOriginRemote, "com.tovalin.image", -1},
      {"/missing", MVWebImageOriginNone, os::kURLErrorDomain, 404},
      {"/error", MVWebImageOriginNone, os::kURLErrorDomain, 500},
      {"/unchanged", MVWebImageOriginNone, os::kURLErrorDomain, 304},
      {"/cut", MVWebImageOriginNone, os::kURLErrorDomain, os::net::kURLErrorNetworkConnectionLost},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Recorder recorder;
    request(c.path, recorder);
    ASSERT_TRUE(recorder.waitFor(1));
    Call call = recorder.last();
    EXPECT_EQ(call.image, nullptr);
    EXPECT_EQ(call.origin, c.origin);
    EXPECT_EQ(call.phase, MVWebImagePhaseFinished);
    ASSERT_NE(call.error, nullptr);
    EXPECT_EQ(call.error->domain(), c.domain);
    EXPECT_EQ(call.error->code(), c.code);
    os::testing::runUntilIdle();
    // A failed request must leave nothing under its key, or a later request would find it in the
    // cache.
    EXPECT_FALSE(cache->containsImageForKey(server.url(c.path)));
  }
  // The blacklist bit was not set for the first failure, so this request is tried again and
  // reaches the decoder.
  Recorder junk;
  request("/junk", junk);
  ASSERT_TRUE(junk.waitFor(1));
  EXPECT_EQ(junk.last().error->localizedDescription(), "Web image decode fail.");
}

// Content-Length that lies, and bodies without one.
TEST_F(MVWebImageOperationTest, LyingAndMissingLengths) {
  const os::Data png = pngBytes(40, 40);
  const auto size = static_cast<std::int64_t>(png.size());
  // A shorter length: the client stops at the announced end, so an image
  // followed by junk comes out whole and the junk is never stored.
  os::Data padded = png;
  // The file is the whole PNG plus 300 bytes, while the announced length is that of the PNG alone.
  padded.insert(padded.end(), 300, 0x5A);
  server.serve("/padded.png", padded, "image/png");
  server.script("/padded.png", ImageServer::lyingLength(png.size()));
  // A shorter length that cuts the picture itself: not decodable.
  server.serve("/short.png", png, "image/png");
  // Integer division here and in the table rounds the same way, so the announced length equals the
  // expected value even when the size is odd.
  server.script("/short.png", ImageServer::lyingLength(png.size() / 2));
  // A longer length: the body ends early and the connection is lost (never
  // blacklisted). 2^40 announced bytes are refused before any byte is kept
  // (beyond the 64 MiB a picture may have), as too much data.
  server.serve("/long.png", png, "image/png");
  // The server announces 4096 bytes more than it has, so the connection ends while the client is
  // still waiting for them.
  server.script("/long.png", ImageServer::lyingLength(png.size() + 4096));
  server.serve("/huge.png", png, "image/png");
  // The limit of 64 MiB is 2^26 bytes, so 2^40 is 16384 times too much, and the length alone is
  // enough to refuse it.
  server.script("/huge.png", ImageServer::lyingLength(std::uint64_t{1} << 40));
  // No length: the end of the connection, or chunks, end the body.
  server.serve("/open.png", png, "image/png");
  server.script("/open.png", ImageServer::withoutLength());
  server.serve("/chunked.png", png, "image/png");
  server.script("/chunked.png", ImageServer::withoutLength(true));

  struct Case {
    const char* path;
    std::int64_t expected;  // as the progress block sees it
    bool image;             // else the error below, with origin as tabled
    std::int64_t code;
    bool blacklisted;
  } cases[] = {
      {"/padded.png", size, true, 0, false},
      {"/short.png", size / 2, false, -1, true},
      {"/long.png", size + 4096, false, os::net::kURLErrorNetworkConnectionLost, false},
      {"/huge.png", 0, false, os::net::kURLErrorDataLengthExceedsMaximum, true},
      {"/open.png", -1, true, 0, false},
      {"/chunked.png", -1, true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::mutex lock;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    Recorder recorder;
    // The blacklist bit is set so that the last column can be checked. Each path is requested
    // once, so a failure in one case cannot refuse another.
    manager->requestImageWithURL(
        os::URL::parse(server.url(c.path)), MVWebImageFlagBlacklistFailures,
        [&](std::int64_t received, std::int64_t expected) {
          std::lock_guard<std::mutex> guard(lock);
          progress.emplace_back(received, expected);
        },
        nullptr, recorder.block());
    ASSERT_TRUE(recorder.waitFor(1));
    Call call = recorder.last();
    EXPECT_EQ(call.phase, MVWebImagePhaseFinished);
    {
      std::lock_guard<std::mutex> guard(lock);
      // No response reaches the operation when the length is refused.
      ASSERT_EQ(progress.empty(), c.expected == 0);
      // The expected size must be the same in every call, and is -1 when the server announced no
      // length.
      for (const auto& p : progress) EXPECT_EQ(p.second, c.expected);
      if (!progress.empty()) {
        // The first report comes with the response, before any body byte, so it starts at 0
        // received.
        EXPECT_EQ(progress.front().first, 0);
      }
    }
    const std::string key = server.url(c.path);
    if (c.image) {
      ASSERT_NE(call.image, nullptr);
      EXPECT_EQ(call.origin, MVWebImageOriginRemote);
      EXPECT_EQ(call.error, nullptr);
      EXPECT_EQ(mvfixtures::pixelsOf(call.image->CGImage())[0], (Pixel{10, 200, 30, 255}));
      ASSERT_TRUE(waitOnDisk(key));
      // For the padded file this equals the PNG alone: the 300 extra bytes were never taken into
      // the body.
      EXPECT_EQ(cache->getImageDataForKey(key), png);
    } else {
      EXPECT_EQ(call.image, nullptr);
      ASSERT_NE(call.error, nullptr);
      EXPECT_EQ(call.error->code(), c.code);
      // Code -1 is the decoder's, raised after a complete download, so the origin is remote. The
      // other codes end the transfer itself and leave no origin.
      EXPECT_EQ(call.origin, c.code == -1 ? MVWebImageOriginRemote : MVWebImageOriginNone);
      // For a URL that must stay out of the set, the wait below is satisfied at once, so pending
      // work is run first to let a late addition show.
      os::testing::runUntilIdle();
      EXPECT_FALSE(cache->containsImageForKey(key));
      // A lost connection says nothing about the URL.
      EXPECT_TRUE(os::testing::runMainUntil(
          [&] { return MVWebImageOperation::isURLBlacklisted(key) == c.blacklisted; }));
    }
  }
}

TEST_F(MVWebImageOperationTest, RefusedConnection) {
  // Gives an address on which nothing listens, so the connection is refused and no server is
  // involved.
  os::testing::ClosedPort closed;
  std::string url = closed.url("/a.png");
  Recorder recorder;
  manager->requestImageWithURL(os::URL::parse(url), MVWebImageFlagBlacklistFailures, nullptr,
                               nullptr, recorder.block());
  ASSERT_TRUE(recorder.waitFor(1));
  EXPECT_EQ(recorder.last().origin, MVWebImageOriginNone);
  ASSERT_NE(recorder.last().error, nullptr);
  // Unlike a connection lost during the transfer, a refused one does put the URL into the
  // failed-URL set.
  EXPECT_EQ(recorder.last().error->code(), os::net::kURLErrorCannotConnectToHost);
  // The URL joins the set right after the completion call.
  EXPECT_TRUE(
      os::testing::runMainUntil([&] { return MVWebImageOperation::isURLBlacklisted(url); }));
}

TEST_F(MVWebImageOperationTest, RedirectIsStoredUnderTheOriginalKey) {
  // The cache key comes from the URL that was asked for, not from the one that answered. A later
  // request for the first address can thus be served from the cache, and the target gets no entry.
  server.script("/moved.png", ImageServer::redirect("/a.png"));
  Recorder recorder;
  request("/moved.png", recorder);
  ASSERT_TRUE(recorder.waitFor(1));
  ASSERT_NE(recorder.last().image, nullptr);
  EXPECT_TRUE(waitOnDisk(server.url("/moved.png")));
  EXPECT_FALSE(cache->containsImageForKey(server.url("/a.png")));
}

TEST_F(MVWebImageOperationTest, BlacklistAndItsExemptions) {
  // One hundred bytes of value 1 cannot be decoded, so the first request fails with -1 and marks
  // the URL.
  server.serve("/bad", os::Data(100, 1), "image/png");
  Recorder first, second, third;
  request("/bad", first, MVWebImageFlagBlacklistFailures);
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_EQ(first.last().error->code(), -1);
  EXPECT_TRUE(MVWebImageOperation::isURLBlacklisted(server.url("/bad")));
  request("/bad", second, MVWebImageFlagBlacklistFailures);
  ASSERT_TRUE(second.waitFor(1));
  // The second request is refused before any connection is made: its code differs from the decode
  // error, and the server's count stays at 1.
  EXPECT_EQ(second.last().error->code(), os::net::kURLErrorFileDoesNotExist);
  EXPECT_EQ(second.last().error->localizedDescription(), "Failed to load URL, blacklisted.");
  EXPECT_EQ(server.requestsTo("/bad").size(), 1u);
  // Without the bit it downloads again.
  request("/bad", third);
  ASSERT_TRUE(third.waitFor(1));
  // The set is consulted only for requests that carry the bit, so the third one raises the count
  // to 2 although the URL is still marked.
  EXPECT_EQ(server.requestsTo("/bad").size(), 2u);
  // A lost connection (-1005) says nothing about the URL.
  server.serve("/lost", pngBytes(40, 40), "image/png");
  // The transfer breaks off after a few bytes of a valid picture, so the failure lies with the
  // connection and not with the file.
  server.script("/lost", ImageServer::truncated(5));
  Recorder lost;
  request("/lost", lost, MVWebImageFlagBlacklistFailures);
  ASSERT_TRUE(lost.waitFor(1));
  EXPECT_EQ(lost.last().error->code(), os::net::kURLErrorNetworkConnectionLost);
  EXPECT_FALSE(MVWebImageOperation::isURLBlacklisted(server.url("/lost")));
  // A 404 does.
  server.script("/gone", ImageServer::status(404));
  Recorder gone;
  request("/gone", gone, MVWebImageFlagBlacklistFailures);
  ASSERT_TRUE(gone.waitFor(1));
  EXPECT_TRUE(os::testing::runMainUntil(
      [&] { return MVWebImageOperation::isURLBlacklisted(server.url("/gone")); }));
}

TEST_F(MVWebImageOperationTest, CancelBeforeStartGivesOnePhaseZeroCall) {
  Recorder recorder;
  os::net::URLRequest request(os::URL::parse(server.url("/a.png")));
  // Built directly and not through the manager, so no queue can start the operation before it is
  // cancelled.
  auto operation = MVWebImageOperation::initWithRequest(request, 0, cache, "", nullptr, nullptr,
                                                        recorder.block());
  operation->cancel();
  // Cancelling an operation that has not started only marks it; it must still be started to become
  // finished, which is what a queue waits for.
  EXPECT_FALSE(operation->isFinished());
  operation->start();
  // start() sees the mark and finishes on the calling thread at once, while the completion call
  // comes later from the network thread.
  EXPECT_TRUE(operation->isFinished());
  ASSERT_TRUE(recorder.waitFor(1));
  os::testing::runUntilIdle();
  // The loop has gone idle, so a second call from either cancel() or start() would have been
  // counted by now.
  EXPECT_EQ(recorder.count(), 1u);
  EXPECT_EQ(recorder.last().phase, MVWebImagePhaseCancelled);
  EXPECT_EQ(recorder.last().image, nullptr);
  EXPECT_EQ(recorder.last().error, nullptr);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(MVWebImageOperationTest, CancelMidDripDeliversNoImage) {
  server.serve("/slow.png", pngBytes(64, 64), "image/png");
  // Sends 64 bytes every 0.05 s, slowly enough to cancel while the body is still arriving.
  server.script("/slow.png", ImageServer::drip(0.05, 64));
  Recorder recorder;
  std::atomic<int> progressCalls{0};
  auto operation = manager->requestImageWithURL(
      os::URL::parse(server.url("/slow.png")), 0,
      [&](std::int64_t, std::int64_t) { ++progressCalls; }, nullptr, recorder.block());
  // The first progress call comes with the response and 0 bytes, so the second one means that part
  // of the body has arrived.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return progressCalls.load() >= 2; }));
  operation->cancel();
  ASSERT_TRUE(recorder.waitFor(1));
  EXPECT_TRUE(operation->isFinished());
  os::testing::runUntilIdle();
  // The single call is the one for the cancellation; neither an image nor an error may follow it.
  EXPECT_EQ(recorder.count(), 1u);
  EXPECT_EQ(recorder.last().phase, MVWebImagePhaseCancelled);
  EXPECT_EQ(recorder.last().image, nullptr);
}

// Files that declare far more than they hold each end (a header alone is no
// picture; an animation past its budget is its first frame), and a small
// picture asked for afterwards still comes.
TEST_F(MVWebImageOperationTest, OversizedDeclarationsEndAndLaterImagesLoad) {
  // The header declares 10000 by 9999 pixels, nearly 100 million, and no pixel data follows.
  server.serve("/header.bmp", os::testing::bmpHeaderOnly(10000, 9999), "image/bmp");
  // At four bytes a pixel, one 10000 by 10000 frame takes 400 MB, so even the first frame is not
  // delivered.
  server.serve("/screen.gif", os::testing::gifOfTinyFrames(10000, 10000, 5000), "image/gif");
  // Here a frame is only 40,000 bytes, but 100,000 of them come to 4 GB. One frame is affordable,
  // so the picture comes without its animation.
  server.serve("/frames.gif", os::testing::gifOfTinyFrames(100, 100, 100000), "image/gif");
  struct Case {
    const char* path;
    bool image;
  };
  const Case cases[] = {{"/header.bmp", false}, {"/screen.gif", false}, {"/frames.gif", true}};
  for (const Case& c : cases) {
    Recorder recorder;
    auto operation = request(c.path, recorder);
    ASSERT_TRUE(recorder.waitFor(1)) << c.path;
    Call call = recorder.last();
    EXPECT_EQ(call.phase, MVWebImagePhaseFinished) << c.path;
    EXPECT_EQ(call.image != nullptr, c.image) << c.path;
    // A finished request gives an image or an error, never both and never neither.
    EXPECT_EQ(call.error == nullptr, c.image) << c.path;
    if (call.image) {
      ASSERT_TRUE(call.image->CGImage()) << c.path;
      EXPECT_EQ(call.image->CGImage()->width(), 100u) << c.path;
      auto animated = std::dynamic_pointer_cast<MVImage>(call.image);
      // The result may be a plain image, for which the cast gives null, or an MVImage holding at
      // most one frame; both count as not animated.
      EXPECT_TRUE(!animated || animated->animatedImageFrameCount() <= 1) << c.path;
    }
  }
  Recorder small;
  request("/a.png", small);
  ASSERT_TRUE(small.waitFor(1));
  EXPECT_NE(small.last().image, nullptr);
}

// A decode that takes long (here a transform held by the test) holds up no
// later request while the pool has a free queue.
TEST_F(MVWebImageOperationTest, AStalledDecodeHoldsUpNoOtherRequest) {
  struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    // Set from inside the transform and polled by the test without the mutex, so it has to be
    // atomic.
    std::atomic<bool> entered{false};
    void release() {
      {
        // The flag changes under the mutex. Otherwise the notification could fall between the
        // waiter's check of the flag and its going to sleep, and be missed.
        std::lock_guard<std::mutex> guard(lock);
        open = true;
      }
      opened.notify_all();
    }
    ~Gate() { release(); }
  };
  // Shared with the transform block, so the gate stays alive for a decode thread that is still
  // waiting on it, even if the test ends early.
  auto gate = std::make_shared<Gate>();
  Recorder stalled;
  // Reload skips the cache lookups, so the picture is certain to be downloaded, decoded and passed
  // to the transform, which then occupies one decode thread.
  auto held = manager->requestImageWithURL(
      os::URL::parse(server.url("/a.png")), MVWebImageFlagReload, nullptr,
      [gate](const os::graphics::ImagePtr& image, const os::URLPtr&) {
        gate->entered = true;
        std::unique_lock<std::mutex> lock(gate->lock);
        gate->opened.wait(lock, [&] { return gate->open; });
        return image;
      },
      stalled.block());
  // The other requests start only when one decode thread is known to be blocked.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return gate->entered.load(); }));
  // More requests, one after the other, than the pool has queues: pictures
  // (a decode and a store each) and missing files (a disk lookup only).
  server.script("/missing", ImageServer::status(404));
  // With 8 cores this makes 34 requests for a pool of 8 threads, enough to reach a blocked queue
  // if work were handed out in turn. hardware_concurrency() may return 0, hence the lower bound of
  // 1.
  const unsigned count = 4 * std::max(1u, std::thread::hardware_concurrency()) + 2;
  for (unsigned i = 0; i < count; ++i) {
    Recorder recorder;
    const bool picture = i % 2 == 0;
    // Pictures use reload so that each is decoded again and not taken from memory. The missing
    // file goes without it, so its disk lookup also needs a decode thread.
    request(picture ? "/b.jpg" : "/missing", recorder, picture ? MVWebImageFlagReload : 0);
    ASSERT_TRUE(recorder.waitFor(1)) << "request " << i;
    EXPECT_EQ(recorder.last().image != nullptr, picture) << "request " << i;
  }
  // The first picture is still held here, so the requests above really did overtake it.
  EXPECT_EQ(stalled.count(), 0u);
  gate->release();
  ASSERT_TRUE(stalled.waitFor(1));
  EXPECT_NE(stalled.last().image, nullptr);
}

// Decodes run on the decode threads, never more of them than cores (16 at
// most), however many pictures come at once: not on the shared worker pool,
// whose threads (and so malloc arenas holding the pictures) grow in number
// under load.
TEST_F(MVWebImageOperationTest, DecodesRunOnTheDecodeThreadsAlone) {
  struct Seen {
    std::mutex lock;
    std::vector<std::string> names;
    std::set<std::thread::id> threads;
  };
  auto seen = std::make_shared<Seen>();
  // hardware_concurrency() may return 0 when the number is unknown, so at least one thread is
  // assumed; the upper bound matches the pool's limit of 16.
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  // On 8 cores this makes 25 requests, more than the pool can decode at once, so some decodes have
  // to wait.
  const unsigned count = 3 * cores + 1;
  // Created at full size and never grown, because each completion block keeps the address of its
  // recorder.
  std::vector<Recorder> recorders(count);
  for (unsigned i = 0; i < count; ++i) {
    manager->requestImageWithURL(
        os::URL::parse(server.url(i % 2 ? "/a.png" : "/b.jpg")), MVWebImageFlagReload, nullptr,
        [seen](const os::graphics::ImagePtr& image, const os::URLPtr&) {
          std::lock_guard<std::mutex> guard(seen->lock);
          // The transform runs as part of the decode, so the thread it sees is the one that
          // decoded the picture.
          seen->names.push_back(os::dispatch::Thread::currentThread()->name());
          seen->threads.insert(std::this_thread::get_id());
          return image;
        },
        recorders[i].block());
  }
  for (unsigned i = 0; i < count; ++i) {
    ASSERT_TRUE(recorders[i].waitFor(1)) << "request " << i;
    EXPECT_NE(recorders[i].last().image, nullptr) << "request " << i;
  }
  std::lock_guard<std::mutex> guard(seen->lock);
  // One name for each request: with reload, repeated URLs are decoded every time and none is
  // answered from memory.
  ASSERT_EQ(seen->names.size(), count);
  for (const std::string& name : seen->names) {
    EXPECT_EQ(name, MVWebImageOperation::kDecodeThreadName);
  }
  // An upper bound only, since a few threads may handle all the work when decodes are quick.
  EXPECT_LE(seen->threads.size(), cores);
}

// Bit 5 holds a background task while the download runs; when the
// background time runs out the operation is cancelled and the task ends.
TEST_F(MVWebImageOperationTest, BackgroundTaskBit) {
  auto& app = os::ui::Application::sharedInstance();
  // A disk cache of an earlier test can still be held by work on the network
  // or the store thread; whichever thread lets it go closes its database
  // inside a background task of its own. Those threads finish what they hold
  // first, so no such task comes or goes while this test counts.
  MVWebImageOperation::networkThread()->perform([] {}, true);
  // Drained after the network thread, so that a store queued by work finished there is waited for
  // too.
  MVWebImageOperation::storeThread()->perform([] {}, true);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return app.backgroundTaskCount() == 0; }));
  const std::size_t before = 0;
  server.serve("/held.png", pngBytes(64, 64), "image/png");
  // The server holds the response at the step until releaseStep(), so the tasks are counted while
  // the operation is certainly running, with no guess about timing.
  server.script("/held.png", ImageServer::stepped({100}));
  auto heldRequest = [&](Recorder& recorder, MVWebImageFlags options) {
    // Reload: every request goes to the server.
    auto operation = request("/held.png", recorder, options | MVWebImageFlagReload);
    // EXPECT is used because ASSERT returns without a value, which a lambda that returns the
    // operation does not allow.
    EXPECT_TRUE(
        os::testing::runMainUntil([&] { return server.requestsHeldAtStep("/held.png") == 1; }));
    return operation;
  };

  Recorder plain;
  auto withoutBit = heldRequest(plain, 0);
  // Without the bit a running download asks for no background time.
  EXPECT_EQ(app.backgroundTaskCount(), before);
  server.releaseStep("/held.png");
  ASSERT_TRUE(plain.waitFor(1));

  Recorder finished;
  auto operation = heldRequest(finished, MVWebImageFlagBackgroundTask);
  EXPECT_EQ(app.backgroundTaskCount(), before + 1);
  server.releaseStep("/held.png");
  ASSERT_TRUE(finished.waitFor(1));
  EXPECT_NE(finished.last().image, nullptr);
  // The task ends as the operation ends, which may be after the completion call, so the count is
  // read only once the operation is finished.
  EXPECT_TRUE(os::testing::runMainUntil([&] { return operation->isFinished(); }));
  EXPECT_EQ(app.backgroundTaskCount(), before);

  Recorder expired;
  auto expiring = heldRequest(expired, MVWebImageFlagBackgroundTask);
  EXPECT_EQ(app.backgroundTaskCount(), before + 1);
  app.enterBackground();
  // Moves the test clock one second past the allowance, so the background time runs out without
  // real waiting.
  os::testing::advance(os::ui::Application::kBackgroundTimeAllowance + 1);
  ASSERT_TRUE(expired.waitFor(1));
  EXPECT_EQ(expired.last().phase, MVWebImagePhaseCancelled);
  EXPECT_TRUE(expiring->isCancelled());
  EXPECT_TRUE(expiring->isFinished());
  EXPECT_EQ(app.backgroundTaskCount(), before);
  // The application object is shared by all tests, so it is brought back to the foreground.
  app.enterForeground();
  // The cancelled request never passed its step on the server, so it is let go before the test
  // ends.
  server.releaseStep("/held.png");
}

TEST_F(MVWebImageOperationTest, ReloadAndCachePolicyBitsSkipTheLookups) {
  std::string key = server.url("/a.png");
  // A different picture is placed in memory under this URL's key. A request that looked there
  // would report a memory origin and never reach the server.
  cache->setImage(MV_imageByDecoded(os::graphics::Image::imageWithCGImage(
                      mvfixtures::bitmap(2, 2, mvfixtures::solid(2, 2, Pixel{1, 2, 3, 255})))),
                  os::Data(), key, MVImageCacheTypeMemory);
  for (MVWebImageFlags bit : {MVWebImageFlagReload, MVWebImageFlagURLCachePolicy}) {
    Recorder recorder;
    request("/a.png", recorder, bit);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.last().origin, MVWebImageOriginRemote);
  }
  // The second request goes to the server although the first has just downloaded the same picture,
  // so each bit skips the lookups by itself.
  EXPECT_EQ(server.requestsTo("/a.png").size(), 2u);
}

// The URL cache takes a downloaded response only with the URL cache policy.
TEST_F(MVWebImageOperationTest, URLCacheTakesTheResponseOnlyWithItsPolicy) {
  auto urlCache = os::net::URLCache::sharedURLCache();
  ASSERT_NE(urlCache, nullptr);
  // Entries left by earlier tests would be mistaken for ones stored here.
  urlCache->removeAllCachedResponses();
  struct Case {
    const char* path;
    MVWebImageFlags options;
    bool stored;
  };
  // Each case has its own path, so a response stored for one cannot be found when another is
  // checked.
  for (const Case& c : {Case{"/a.png", 0, false}, Case{"/b.jpg", MVWebImageFlagReload, false},
                        Case{"/still.gif", MVWebImageFlagURLCachePolicy, true}}) {
    SCOPED_TRACE(c.path);
    Recorder recorder;
    auto operation = request(c.path, recorder, c.options);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_NE(recorder.last().image, nullptr);
    ASSERT_TRUE(os::testing::runMainUntil([&] { return operation->isFinished(); }));
    // A request with default settings is enough to look up a stored response by its URL.
    os::net::URLRequest plain(os::URL::parse(server.url(c.path)));
    EXPECT_EQ(urlCache->cachedResponseForRequest(plain) != nullptr, c.stored);
  }
  urlCache->removeAllCachedResponses();
}

TEST_F(MVWebImageOperationTest, NoDiskCacheStoresInMemoryOnly) {
  Recorder recorder;
  request("/b.jpg", recorder, MVWebImageFlagNoDiskCache);
  ASSERT_TRUE(recorder.waitFor(1));
  std::string key = server.url("/b.jpg");
  // Memory is confirmed first, so the missing disk entry below cannot be explained by a store that
  // failed altogether.
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return cache->containsImageForKey(key, MVImageCacheTypeMemory); }));
  os::testing::runUntilIdle();
  EXPECT_FALSE(cache->containsImageForKey(key, MVImageCacheTypeDisk));
}

TEST_F(MVWebImageOperationTest, BytesKeptOnDiskByFormat) {
  Recorder jpeg, gif;
  request("/b.jpg", jpeg);
  request("/still.gif", gif);
  ASSERT_TRUE(jpeg.waitFor(1));
  ASSERT_TRUE(gif.waitFor(1));
  ASSERT_TRUE(waitOnDisk(server.url("/b.jpg")));
  // Encoding the JPEG again would change its bytes, so equality shows that the downloaded file
  // itself was written.
  EXPECT_EQ(cache->getImageDataForKey(server.url("/b.jpg")), jpegBytes());
  // A still GIF is stored as a fresh encoding of the image.
  ASSERT_TRUE(waitOnDisk(server.url("/still.gif")));
  os::Data stored = cache->getImageDataForKey(server.url("/still.gif"));
  EXPECT_NE(stored, stillGIFBytes());
  // Differing bytes alone could still be another GIF, so the format is checked as well.
  EXPECT_NE(MVImageFormatFromData(stored), MVImageFormatGIF);
}

TEST_F(MVWebImageOperationTest, NoDecodeAndFirstFrameBits) {
  Recorder plain, first;
  request("/a.png", plain, MVWebImageFlagNoDecode);
  ASSERT_TRUE(plain.waitFor(1));
  // A still file is decoded by the image class itself; the bit only skips
  // the extra display copy.
  ASSERT_NE(plain.last().image, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MVImage>(plain.last().image), nullptr);
  // A different file from the one above, which may already be in memory and would then come back
  // as it was stored, without this bit having any effect.
  request("/b.jpg", first, MVWebImageFlagFirstFrameOnly);
  ASSERT_TRUE(first.waitFor(1));
  ASSERT_NE(first.last().image, nullptr);
  // With the first-frame bit the result is a plain image, while the request above gave an MVImage.
  EXPECT_EQ(std::dynamic_pointer_cast<MVImage>(first.last().image), nullptr);
}

TEST_F(MVWebImageOperationTest, ProgressWithLength) {
  std::mutex lock;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  Recorder recorder;
  manager->requestImageWithURL(
      os::URL::parse(server.url("/a.png")), 0,
      [&](std::int64_t received, std::int64_t expected) {
        // Progress calls come on the network thread, so the list needs the lock both here and when
        // it is read.
        std::lock_guard<std::mutex> guard(lock);
        progress.emplace_back(received, expected);
      },
      nullptr, recorder.block());
  ASSERT_TRUE(recorder.waitFor(1));
  std::lock_guard<std::mutex> guard(lock);
  auto size = static_cast<std::int64_t>(pngBytes().size());
  // There is one call for the response and at least one for the body. How many chunks arrive is
  // not fixed, so only the first and last calls are compared.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), std::make_pair(std::int64_t{0}, size));
  EXPECT_EQ(progress.back(), std::make_pair(size, size));
}

TEST_F(MVWebImageOperationTest, NetworkIndicatorFollowsTheCount) {
  auto& app = os::ui::Application::sharedInstance();
  app.setNetworkActivityIndicatorVisible(false);
  // The count is shared by the whole process, so changes are measured from its value at the start.
  std::int64_t before = MVWebImageManager::currentNetworkActivityCount();
  server.serve("/slow.png", pngBytes(64, 64), "image/png");
  // 16 bytes every 0.1 s: the body (about a hundred bytes) takes over half a
  // second of real time, so the download is still running when the clock is
  // moved past the indicator delay, however loaded the machine.
  server.script("/slow.png", ImageServer::drip(0.1, 16));
  Recorder recorder;
  request("/slow.png", recorder, MVWebImageFlagNetworkIndicator);
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return MVWebImageManager::currentNetworkActivityCount() == before + 1; }));
  // The indicator follows the count only after a delay, which is passed by moving the test clock.
  os::testing::advance(MVWebImageManager::kIndicatorDelay);
  EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
  ASSERT_TRUE(recorder.waitFor(1));
  // The count may drop only after the completion call, so it is waited for before the clock is
  // moved to hide the indicator.
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return MVWebImageManager::currentNetworkActivityCount() == before; }));
  os::testing::advance(MVWebImageManager::kIndicatorDelay);
  EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
}

TEST_F(MVWebImageOperationTest, DescriptionOfAnIdleOperation) {
  os::net::URLRequest request(os::URL::parse(server.url("/a.png")));
  // A null cache and null blocks are accepted when an operation is created.
  auto operation =
      MVWebImageOperation::initWithRequest(request, 0, nullptr, "", nullptr, nullptr, nullptr);
  std::string text = operation->description();
  // The address differs from run to run, so only the text before and after it is compared.
  EXPECT_TRUE(text.starts_with("<MVWebImageOperation: 0x"));
  EXPECT_TRUE(text.ends_with(" executing:NO finished:NO cancelled:NO>"));
  // An empty cache key is replaced by the request's URL string.
  EXPECT_EQ(operation->cacheKey(), server.url("/a.png"));
  // A request without a URL gives no operation, so callers have to check for nullptr.
  EXPECT_EQ(MVWebImageOperation::initWithRequest(os::net::URLRequest(), 0, nullptr, "", nullptr,
                                                 nullptr, nullptr),
            nullptr);
}

}  // namespace
