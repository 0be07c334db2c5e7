// Partial images of MVWebImageOperation, driven through its connection
// events with the manual clock advanced between chunks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/net/URLResponse.h"
#include "os/testing/ImageWriting.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVStorageTestSupport_test.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/MVWebImageOperation.h"
#include "tests/servers/ImageServer.h"

namespace {

std::vector<std::uint8_t> noiseRGB(std::size_t w, std::size_t h) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (auto& v : rgb) v = static_cast<std::uint8_t>(rng() & 0xFF);
  return rgb;
}

os::Data writeJPEG(std::size_t w, std::size_t h, bool progressive) {
  return os::testing::writeJPEG(w, h, noiseRGB(w, h), progressive);
}

os::Data writePNG(std::size_t w, std::size_t h, bool interlaced) {
  return os::testing::writePNG(w, h, noiseRGB(w, h), interlaced);
}

struct Partial {
  os::graphics::ImagePtr image;
  double at;  // media clock
};

// Feeds the file in chunks, advancing the clock between them; answers the
// partial images delivered.
std::vector<Partial> feed(const os::Data& file, MVWebImageFlags options, std::size_t chunk,
                          double step, bool withCompletion = true, bool knownLength = true) {
  std::vector<Partial> partials;
  MVWebImageCompletionBlock completion;
  if (withCompletion) {
    completion = [&](const os::graphics::ImagePtr& image, const os::URLPtr&,
                     MVWebImageOrigin origin, MVWebImagePhase phase, const os::ErrorPtr&) {
      EXPECT_EQ(phase, MVWebImagePhaseProgress);
      EXPECT_EQ(origin, MVWebImageOriginRemote);
      partials.push_back({image, os::dispatch::mediaTime()});
    };
  }
  auto url = os::URL::parse("http://127.0.0.1:9/p");
  auto operation = MVWebImageOperation::initWithRequest(os::net::URLRequest(url), options, nullptr,
                                                        "", nullptr, nullptr, completion);
  operation->connectionDidReceiveResponse(std::make_shared<os::net::URLResponse>(
      url, "image/jpeg", knownLength ? static_cast<std::int64_t>(file.size()) : -1, ""));
  for (std::size_t at = 0; at < file.size(); at += chunk) {
    std::size_t n = std::min(chunk, file.size() - at);
    operation->connectionDidReceiveData(os::Data(file.begin() + at, file.begin() + at + n));
    os::testing::advance(step);
  }
  return partials;
}

void expectSpacing(const std::vector<Partial>& partials, double interval) {
  for (std::size_t i = 1; i < partials.size(); ++i) {
    EXPECT_GE(partials[i].at - partials[i - 1].at, interval - 1e-9);
  }
}

TEST(MVWebImageProgressiveTest, BlurRadii) {
  struct Case {
    std::int64_t received, expected;
    std::size_t count;
    double radius;
  } cases[] = {
      {100, 1000, 1, 27.56}, {500, 1000, 1, 7.24}, {900, 1000, 1, 1.70}, {10, -1, 1, 32},
      {10, -1, 2, 16},       {10, -1, 3, 10.67},   {10, -1, 4, 8},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(MVWebImageOperation::progressiveBlurRadius(c.received, c.expected, c.count),
                c.radius, 0.01);
  }
}

TEST(MVWebImageProgressiveTest, PlainPartialsAreThrottled) {
  os::Data jpeg = writeJPEG(96, 64, false);
  auto partials = feed(jpeg, MVWebImageFlagProgressive, 300, 0.1);
  ASSERT_GE(partials.size(), 2u);
  expectSpacing(partials, 0.2);
  EXPECT_EQ(partials[0].image->CGImage()->width(), 96u);
}

TEST(MVWebImageProgressiveTest, BlurredModeOnlyForProgressiveFiles) {
  // Baseline JPEG and plain PNG are given up at once.
  EXPECT_TRUE(feed(writeJPEG(96, 64, false), MVWebImageFlagProgressiveBlurred, 300, 0.5).empty());
  EXPECT_TRUE(feed(writePNG(128, 96, false), MVWebImageFlagProgressiveBlurred, 1001, 0.5).empty());
  // Progressive JPEG: blurred partials at most every 0.4 s.
  auto jpeg = feed(writeJPEG(96, 64, true), MVWebImageFlagProgressiveBlurred, 257, 0.25);
  ASSERT_FALSE(jpeg.empty());
  expectSpacing(jpeg, 0.4);
  // Interlaced PNG: shown once the bottom-right pixel is no longer clear.
  auto png = feed(writePNG(256, 192, true), MVWebImageFlagProgressiveBlurred, 1001, 0.5);
  ASSERT_FALSE(png.empty());
  for (const auto& partial : png) {
    auto px = mvfixtures::pixelsOf(partial.image->CGImage());
    EXPECT_GT(px.back()[3], 0);
  }
}

TEST(MVWebImageProgressiveTest, GateSkipsSmallAndNearlyWholeChunks) {
  os::Data jpeg = writeJPEG(96, 64, false);
  EXPECT_TRUE(feed(jpeg, MVWebImageFlagProgressive, 16, 0.5).empty());
  // One chunk of the whole file: beyond 0.99 of the expected size.
  EXPECT_TRUE(feed(jpeg, MVWebImageFlagProgressive, jpeg.size(), 0.5).empty());
  // Without the bits, or without a completion, nothing is decoded.
  EXPECT_TRUE(feed(jpeg, 0, 300, 0.5).empty());
  EXPECT_TRUE(feed(jpeg, MVWebImageFlagProgressive, 300, 0.5, false).empty());
  // With no length, the whole file in one chunk is still shown.
  EXPECT_EQ(feed(jpeg, MVWebImageFlagProgressive, jpeg.size(), 0.5, true, false).size(), 1u);
}

// --- over HTTP, with bodies released step by step ------------------------------

// One download from the stand-in whose body the server holds at the given
// offsets; the test releases each step and looks at what was shown. What the
// operation reports lands in a state shared with its blocks, so a late call
// (the cancel on release) finds it alive.
class SteppedDownload {
 public:
  SteppedDownload(ImageServer& server, std::shared_ptr<MVWebImageManager> manager, std::string path,
                  const os::Data& file, std::vector<std::size_t> steps, MVWebImageFlags options)
      : server_(server), path_(std::move(path)), steps_(steps), state_(std::make_shared<State>()) {
    server.serve(path_, file, "image/jpeg");
    server.script(path_, ImageServer::stepped(std::move(steps)));
    auto state = state_;
    operation_ = manager->requestImageWithURL(
        os::URL::parse(server.url(path_)), options,
        [state](std::int64_t received, std::int64_t) { state->received = received; }, nullptr,
        [state](const os::graphics::ImagePtr& image, const os::URLPtr&, MVWebImageOrigin,
                MVWebImagePhase phase, const os::ErrorPtr&) {
          std::lock_guard<std::mutex> guard(state->lock);
          if (phase == MVWebImagePhaseProgress) {
            state->partials.push_back({image, os::dispatch::mediaTime()});
          } else {
            state->final = image;
            state->finished = true;
          }
        });
  }
  ~SteppedDownload() {
    if (operation_) operation_->cancel();
  }

  // Waits until the body has arrived up to step `index` and the network
  // thread is done with it; answers the partial images so far.
  std::vector<Partial> reach(std::size_t index) {
    const auto bytes = static_cast<std::int64_t>(steps_[index]);
    EXPECT_TRUE(os::testing::runMainUntil([&] {
      return state_->received.load() == bytes && server_.requestsHeldAtStep(path_) == 1;
    }));
    settle();
    return partials();
  }
  void release() { server_.releaseStep(path_); }
  // Releases the last step and waits for the final call.
  os::graphics::ImagePtr finish() {
    release();
    EXPECT_TRUE(os::testing::runMainUntil([&] {
      std::lock_guard<std::mutex> guard(state_->lock);
      return state_->finished;
    }));
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->final;
  }
  std::vector<Partial> partials() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->partials;
  }

 private:
  struct State {
    std::atomic<std::int64_t> received{0};
    std::mutex lock;
    std::vector<Partial> partials;
    os::graphics::ImagePtr final;
    bool finished = false;
  };

  // Everything queued on the network thread before now has run.
  static void settle() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    MVWebImageOperation::networkThread()->perform([done] { *done = true; });
    EXPECT_TRUE(os::testing::runMainUntil([&] { return done->load(); }));
  }

  ImageServer& server_;
  std::string path_;
  std::vector<std::size_t> steps_;
  std::shared_ptr<State> state_;
  std::shared_ptr<MVWebImageOperation> operation_;
};

class MVWebImageSteppedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    manager = MVWebImageManager::initWithCache(
        MVImageCache::initWithPath(cache_test::freshFolder("stepped")),
        os::dispatch::OperationQueue::make());
    os::testing::advance(1);  // well past any earlier partial image
  }
  // Steps at 30, 45, 60 and 75 % of a file: the first already holds
  // whole rows of blocks (a tall picture has many).
  static std::vector<std::size_t> quarters(const os::Data& file) {
    const std::size_t n = file.size();
    return {n * 30 / 100, n * 45 / 100, n * 60 / 100, n * 75 / 100};
  }
  ImageServer server;
  std::shared_ptr<MVWebImageManager> manager;
};

TEST_F(MVWebImageSteppedTest, PlainPartialsFollowTheStepsAndTheClock) {
  const os::Data jpeg = writeJPEG(96, 320, false);
  SteppedDownload download(server, manager, "/plain.jpg", jpeg, quarters(jpeg),
                           MVWebImageFlagProgressive);
  // The first step: one partial picture of the whole size.
  auto partials = download.reach(0);
  ASSERT_EQ(partials.size(), 1u);
  EXPECT_EQ(partials[0].image->CGImage()->width(), 96u);
  EXPECT_EQ(partials[0].image->CGImage()->height(), 320u);
  // More bytes with the clock standing still, then 0.15 s later: nothing.
  download.release();
  EXPECT_EQ(download.reach(1).size(), 1u);
  os::testing::advance(0.15);
  download.release();
  EXPECT_EQ(download.reach(2).size(), 1u);
  // 0.3 s after the first: the next one.
  os::testing::advance(0.15);
  download.release();
  partials = download.reach(3);
  ASSERT_EQ(partials.size(), 2u);
  EXPECT_GE(partials[1].at - partials[0].at, 0.2 - 1e-9);
  // The rest comes without the clock moving: only the final picture.
  auto image = download.finish();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->CGImage()->width(), 96u);
  EXPECT_EQ(download.partials().size(), 2u);
}

TEST_F(MVWebImageSteppedTest, BlurredPartialsOnlyForProgressiveFilesAtMostEveryFourTenths) {
  // A baseline JPEG is given up after the first look.
  const os::Data baseline = writeJPEG(96, 320, false);
  {
    SteppedDownload download(server, manager, "/baseline.jpg", baseline, quarters(baseline),
                             MVWebImageFlagProgressiveBlurred);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(download.reach(i).empty());
      os::testing::advance(0.5);
      if (i < 3) download.release();
    }
    EXPECT_NE(download.finish(), nullptr);
    EXPECT_TRUE(download.partials().empty());
  }
  // A progressive one: blurred partials, never closer than 0.4 s although
  // the clock moves 0.3 s between steps.
  const os::Data progressive = writeJPEG(96, 64, true);
  const std::size_t n = progressive.size();
  std::vector<std::size_t> steps;
  for (std::size_t i = 1; i < 10; ++i) steps.push_back(n * i / 10);
  SteppedDownload download(server, manager, "/progressive.jpg", progressive, steps,
                           MVWebImageFlagProgressiveBlurred);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    download.reach(i);
    os::testing::advance(0.3);
    if (i + 1 < steps.size()) download.release();
  }
  ASSERT_NE(download.finish(), nullptr);
  auto partials = download.partials();
  ASSERT_FALSE(partials.empty());
  EXPECT_LT(partials.size(), steps.size());
  expectSpacing(partials, 0.4);
  for (const auto& partial : partials) EXPECT_EQ(partial.image->CGImage()->width(), 96u);
}

}  // namespace
