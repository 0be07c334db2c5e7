// The annotation view's setter: the same driver as the image view's, with
// the annotation view's image and its own highlight rule for the fade.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/ui/Animation.h"
#include "platform/image/MKAnnotationView+MVWebImage.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVStorageTestSupport_test.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/MVWebImageOperation.h"
#include "platform/image/UIImage+MVImageCoder.h"
#include "tests/servers/ImageServer.h"

namespace {

using mvfixtures::Pixel;

// Records every image the view is given.
class RecordingAnnotationView : public os::ui::AnnotationView {
 public:
  // Notes the image first, then lets the base class set it, so image() and bounds() keep working.
  // Placeholders are recorded too.
  void setImage(os::graphics::ImagePtr image) override {
    shown.push_back(image);
    AnnotationView::setImage(std::move(image));
  }
  std::vector<os::graphics::ImagePtr> shown;
};

struct Call {
  os::graphics::ImagePtr image;
  MVWebImageOrigin origin;
  MVWebImagePhase phase;
};

// Collects the completions of one request. The block keeps a bare pointer to this object, so a
// test must wait for its completion before the object goes out of scope.
struct Calls {
  std::vector<Call> list;  // main thread only
  MVWebImageCompletionBlock block() {
    return [this](const os::graphics::ImagePtr& image, const os::URLPtr&, MVWebImageOrigin origin,
                  MVWebImagePhase phase, const os::ErrorPtr&) {
      EXPECT_TRUE(os::dispatch::isMainThread());
      list.push_back({image, origin, phase});
    };
  }
};

// The tests tell pictures apart by comparing ImagePtr values, not pixels.
os::graphics::ImagePtr solidImage(Pixel p) {
  return MV_imageByDecoded(
      os::graphics::Image::imageWithCGImage(mvfixtures::bitmap(2, 2, mvfixtures::solid(2, 2, p))));
}

// A baseline JPEG of noise, large enough to be shown in parts.
os::Data noiseJPEG(std::uint32_t w, std::uint32_t h) {
  // The fixed seed gives the same pixels on each run. Noise compresses badly, which keeps the file
  // large for its dimensions.
  std::mt19937 rng(11);
  std::vector<Pixel> pixels(static_cast<std::size_t>(w) * h);
  for (auto& p : pixels) {
    p = Pixel{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
              static_cast<std::uint8_t>(rng()), 255};
  }
  return mvfixtures::encoded("public.jpeg", {mvfixtures::bitmap(w, h, pixels)});
}

class MVAnnotationSetterTest : public ::testing::Test {
 protected:
  // Each test gets its own server, cache and manager, so a first load has to go to the server.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    cache = MVImageCache::initWithPath(cache_test::freshFolder("annotation"));
    manager = MVWebImageManager::initWithCache(cache, os::dispatch::OperationQueue::make());
    server.serve("/pin.png",
                 mvfixtures::png(8, 8, mvfixtures::solid(8, 8, Pixel{10, 200, 30, 255})),
                 "image/png");
    view = std::make_shared<RecordingAnnotationView>();
  }

  // Starts a request on the fixture's view with its manager and placeholder, and without a
  // transform.
  void set(const std::string& path, MVWebImageFlags options, Calls& calls,
           MVWebImageProgressBlock progress = nullptr) {
    MV_setImageWithURL(view, os::Value(server.url(path)), placeholder, options, manager,
                       std::move(progress), nullptr, calls.block());
  }

  // Members are destroyed in reverse order, so the fixture lets go of the view and the manager
  // before the server goes away.
  ImageServer server;
  std::shared_ptr<MVImageCache> cache;
  std::shared_ptr<MVWebImageManager> manager;
  std::shared_ptr<RecordingAnnotationView> view;
  os::graphics::ImagePtr placeholder = solidImage(Pixel{0, 0, 0, 255});
};

TEST_F(MVAnnotationSetterTest, PlaceholderThenPictureThenMemory) {
  Calls calls;
  set("/pin.png", 0, calls);
  // The main loop has not run yet, so this shows that the placeholder is set within the call
  // itself.
  ASSERT_EQ(view->shown, std::vector<os::graphics::ImagePtr>{placeholder});
  EXPECT_EQ(MV_imageURL(*view)->absoluteString(), server.url("/pin.png"));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !calls.list.empty(); }));
  ASSERT_EQ(calls.list.size(), 1u);
  EXPECT_EQ(calls.list[0].origin, MVWebImageOriginRemote);
  EXPECT_EQ(calls.list[0].phase, MVWebImagePhaseFinished);
  ASSERT_NE(calls.list[0].image, nullptr);
  EXPECT_EQ(view->image(), calls.list[0].image);
  // The annotation view takes the picture's size.
  EXPECT_EQ(view->bounds().size, calls.list[0].image->size());

  // A second view: served from memory within the call, no placeholder.
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return cache->containsImageForKey(server.url("/pin.png"), MVImageCacheTypeMemory); }));
  auto other = std::make_shared<RecordingAnnotationView>();
  Calls hit;
  MV_setImageWithURL(other, os::Value(server.url("/pin.png")), placeholder, 0, manager, nullptr,
                     nullptr, hit.block());
  // Checked without running the main loop: the completion must already have been called when the
  // setter returned.
  ASSERT_EQ(hit.list.size(), 1u);
  EXPECT_EQ(hit.list[0].origin, MVWebImageOriginMemoryCacheFast);
  ASSERT_EQ(other->shown.size(), 1u);
  EXPECT_NE(other->shown[0], placeholder);
  // Still one request after two views, so the second picture did not come from the server.
  EXPECT_EQ(server.requestsTo("/pin.png").size(), 1u);
}

TEST_F(MVAnnotationSetterTest, SupersededAndCancelledRequestsAreNeverShown) {
  server.serve("/slow.png", mvfixtures::png(8, 8, mvfixtures::solid(8, 8, Pixel{200, 0, 0, 255})),
               "image/png");
  // The delay keeps the first request unfinished while the second one replaces it.
  server.script("/slow.png", ImageServer::delayed(0.3));
  Calls first, second;
  set("/slow.png", 0, first);
  set("/pin.png", 0, second);
  // Waits for both lists, so the test does not depend on which completion comes first.
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return !first.list.empty() && !second.list.empty(); }));
  ASSERT_EQ(first.list.size(), 1u);
  EXPECT_EQ(first.list[0].phase, MVWebImagePhaseCancelled);
  EXPECT_EQ(first.list[0].image, nullptr);
  // Both calls set the placeholder, so it may appear more than once; what must not appear is the
  // slow picture.
  for (const auto& image : view->shown) {
    EXPECT_TRUE(image == placeholder || image == second.list[0].image);
  }

  Calls cancelled;
  set("/slow.png", MVWebImageFlagReload, cancelled);
  // Cancelled before the main loop runs again, so the completion has not yet been delivered on it.
  MV_cancelCurrentImageRequest(*view);
  // The URL is gone at once, although the cancelled completion is only awaited below.
  EXPECT_EQ(MV_imageURL(*view), nullptr);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !cancelled.list.empty(); }));
  EXPECT_EQ(cancelled.list[0].phase, MVWebImagePhaseCancelled);
  // Lets leftover work finish, so that a picture arriving late would be caught by the next check.
  os::testing::runUntilIdle();
  EXPECT_EQ(view->image(), placeholder);
}

TEST_F(MVAnnotationSetterTest, ManualSetAndNoPlaceholderBits) {
  Calls manual;
  set("/pin.png", MVWebImageFlagManualSet, manual);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !manual.list.empty(); }));
  EXPECT_NE(manual.list[0].image, nullptr);
  // The picture went to the completion only; the view still has the placeholder set when the
  // request began.
  EXPECT_EQ(view->image(), placeholder);

  // A picture different from the placeholder, so the check below can tell which of the two is on
  // view.
  auto before = solidImage(Pixel{9, 9, 9, 255});
  view->setImage(before);
  // Drops the entries made so far, so the count below covers the second request alone.
  view->shown.clear();
  Calls keep;
  set("/pin.png", MVWebImageFlagNoPlaceholder | MVWebImageFlagReload, keep);
  // The first half already loaded this URL. Without the reload bit a memory hit could replace the
  // old picture within the call, before this check.
  EXPECT_EQ(view->image(), before);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !keep.list.empty(); }));
  // One entry means that no placeholder was set before the final picture.
  ASSERT_EQ(view->shown.size(), 1u);
  EXPECT_EQ(view->shown[0], keep.list[0].image);
}

// The fade: 0.4 s for a partial picture (a stepped body holds the rest
// back), 0.2 s for the final one; none while the view is highlighted.
TEST_F(MVAnnotationSetterTest, PartialAndFinalPicturesFadeUnlessHighlighted) {
  const os::Data jpeg = noiseJPEG(64, 48);
  // Integer division: a body of 4001 bytes would give a first step of 2000 and leave 2001.
  const std::size_t half = jpeg.size() / 2;
  server.serve("/map.jpg", jpeg, "image/jpeg");
  server.script("/map.jpg", ImageServer::stepped({half}));
  os::testing::advance(1);  // well past any earlier partial image
  // Atomic, so the test need not rely on the thread that runs the progress block.
  std::atomic<std::int64_t> received{0};
  Calls calls;
  set("/map.jpg", MVWebImageFlagFadeIn | MVWebImageFlagProgressive, calls,
      [&](std::int64_t bytes, std::int64_t) { received = bytes; });
  // Both conditions are needed: the byte count shows that the first step has arrived, the list
  // that a partial picture was delivered. The server holds the rest until releaseStep, so the
  // final picture cannot slip in.
  ASSERT_TRUE(os::testing::runMainUntil(
      [&] { return received.load() == static_cast<std::int64_t>(half) && !calls.list.empty(); }));
  ASSERT_EQ(calls.list.size(), 1u);
  EXPECT_EQ(calls.list[0].phase, MVWebImagePhaseProgress);
  EXPECT_EQ(view->image(), calls.list[0].image);
  auto fade = std::dynamic_pointer_cast<os::ui::Transition>(
      view->layer()->animationForKey("MVWebImageFade"));
  // The cast gives null both for a missing animation and for one of another type, so this check
  // covers both.
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration, 0.4);
  EXPECT_EQ(fade->type, "fade");

  server.releaseStep("/map.jpg");
  ASSERT_TRUE(os::testing::runMainUntil([&] { return calls.list.size() == 2; }));
  EXPECT_EQ(calls.list[1].phase, MVWebImagePhaseFinished);
  EXPECT_EQ(view->image(), calls.list[1].image);
  fade = std::dynamic_pointer_cast<os::ui::Transition>(
      view->layer()->animationForKey("MVWebImageFade"));
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration, 0.2);

  // Removes the final picture's fade; otherwise the last check would find it and fail although no
  // new fade was added.
  view->layer()->removeAnimationForKey("MVWebImageFade");
  view->setHighlighted(true);
  Calls highlighted;
  set("/pin.png", MVWebImageFlagFadeIn, highlighted);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !highlighted.list.empty(); }));
  // The highlight suppresses only the fade; the picture itself is still set.
  EXPECT_EQ(view->image(), highlighted.list[0].image);
  EXPECT_EQ(view->layer()->animationForKey("MVWebImageFade"), nullptr);
}

}  // namespace
