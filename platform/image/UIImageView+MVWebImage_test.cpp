/*
 * Exercises the image view setters against a real manager, a cache and a local image server, using
 * a view that records each image it receives. A typical test starts a load, checks what the call
 * did synchronously, then runs the main loop until the completion has been recorded and checks
 * phase, origin and view. The fixture builds a new cache, manager and view for each test, so a
 * picture loaded by one test cannot answer a request in another.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "os/dispatch/Testing.h"
#include "os/ui/Animation.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVStorageTestSupport_test.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/UIImage+MVImageCoder.h"
#include "platform/image/UIImageView+MVWebImage.h"
#include "tests/servers/ImageServer.h"

namespace {

using mvfixtures::Pixel;

// Records every image the view is given.
class RecordingImageView : public os::ui::ImageView {
 public:
  // The pointer is copied into the list before it is moved to the base class; in the other order
  // the list would receive an empty pointer.
  void setImage(os::graphics::ImagePtr image) override {
    shown.push_back(image);
    ImageView::setImage(std::move(image));
  }
  // Placeholders and results land here in order, so the size counts the changes: a plain remote
  // load gives 2, a memory hit 1.
  std::vector<os::graphics::ImagePtr> shown;
};

struct ImageCall {
  os::graphics::ImagePtr image;
  MVWebImageOrigin origin;
  MVWebImagePhase phase;
  os::ErrorPtr error;
};

struct ImageCalls {
  std::vector<ImageCall> list;  // main thread only
  // The block captures this, so the ImageCalls object must outlive the request. The tests keep it
  // on the stack and wait for its list to fill before leaving the scope.
  MVWebImageCompletionBlock block() {
    return [this](const os::graphics::ImagePtr& image, const os::URLPtr&, MVWebImageOrigin origin,
                  MVWebImagePhase phase, const os::ErrorPtr& error) {
      EXPECT_TRUE(os::dispatch::isMainThread());
      list.push_back({image, origin, phase, error});
    };
  }
};

// Tests compare images by pointer, not by pixels, so the result of one call must be kept and
// reused wherever the same picture is expected.
os::graphics::ImagePtr solidImage(Pixel p) {
  return MV_imageByDecoded(
      os::graphics::Image::imageWithCGImage(mvfixtures::bitmap(2, 2, mvfixtures::solid(2, 2, p))));
}

class MVWebImageSetterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    cache = MVImageCache::initWithPath(cache_test::freshFolder("setter"));
    manager = MVWebImageManager::initWithCache(cache, os::dispatch::OperationQueue::make());
    server.serve("/a.png", mvfixtures::png(8, 8, mvfixtures::solid(8, 8, Pixel{10, 200, 30, 255})),
                 "image/png");
    view = std::make_shared<RecordingImageView>();
  }

  // Always goes through the fixture's manager; with nullptr the shared manager would be used and
  // the test's own cache would be bypassed.
  void set(const std::string& path, MVWebImageFlags options, ImageCalls& calls) {
    MV_setImageWithURL(view, os::Value(server.url(path)), placeholder, options, manager, nullptr,
                       nullptr, calls.block());
  }

  ImageServer server;
  std::shared_ptr<MVImageCache> cache;
  std::shared_ptr<MVWebImageManager> manager;
  std::shared_ptr<RecordingImageView> view;
  os::graphics::ImagePtr placeholder = solidImage(Pixel{0, 0, 0, 255});
};

TEST_F(MVWebImageSetterTest, PlaceholderThenPicture) {
  ImageCalls calls;
  set("/a.png", 0, calls);
  // The main loop has not run yet, so this shows that the placeholder is set inside the call
  // itself.
  ASSERT_EQ(view->shown.size(), 1u);
  EXPECT_EQ(view->shown[0], placeholder);
  EXPECT_EQ(MV_imageURL(*view)->absoluteString(), server.url("/a.png"));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !calls.list.empty(); }));
  ASSERT_EQ(calls.list.size(), 1u);
  EXPECT_EQ(calls.list[0].origin, MVWebImageOriginRemote);
  EXPECT_EQ(calls.list[0].phase, MVWebImagePhaseFinished);
  ASSERT_EQ(view->shown.size(), 2u);
  EXPECT_EQ(view->shown[1], calls.list[0].image);
  EXPECT_EQ(view->image(), calls.list[0].image);
}

TEST_F(MVWebImageSetterTest, MemoryHitIsShownAtOnceWithoutPlaceholder) {
  auto cached = solidImage(Pixel{1, 2, 3, 255});
  // Stored under the URL's text, which is the key the manager must arrive at for the hit below.
  cache->setImage(cached, os::Data(), server.url("/a.png"), MVImageCacheTypeMemory);
  ImageCalls calls;
  set("/a.png", 0, calls);
  ASSERT_EQ(calls.list.size(), 1u);  // synchronously
  EXPECT_EQ(calls.list[0].origin, MVWebImageOriginMemoryCacheFast);
  EXPECT_EQ(calls.list[0].phase, MVWebImagePhaseFinished);
  EXPECT_EQ(view->shown, std::vector<os::graphics::ImagePtr>{cached});
  // Running until idle gives a stray fetch the chance to reach the server before the request count
  // is taken as zero.
  os::testing::runUntilIdle();
  EXPECT_EQ(server.requestCount(), 0u);
  // With the reload bit the memory step is skipped.
  ImageCalls reload;
  set("/a.png", MVWebImageFlagReload, reload);
  // The picture is still in memory, so an empty list right after the call shows that it was not
  // used.
  EXPECT_TRUE(reload.list.empty());
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !reload.list.empty(); }));
  EXPECT_EQ(reload.list[0].origin, MVWebImageOriginRemote);
}

TEST_F(MVWebImageSetterTest, InvalidURLShowsPlaceholderAndCallsNothing) {
  ImageCalls calls;
  MV_setImageWithURL(view, os::Value("http://[not a url"), placeholder, 0, manager, nullptr,
                     nullptr, calls.block());
  // No completion is expected, so there is no event to wait for; the loop runs until idle instead.
  os::testing::runUntilIdle();
  EXPECT_EQ(view->shown, std::vector<os::graphics::ImagePtr>{placeholder});
  EXPECT_TRUE(calls.list.empty());
  EXPECT_EQ(MV_imageURL(*view), nullptr);
}

TEST_F(MVWebImageSetterTest, SupersededRequestIsReportedCancelledAndNeverShown) {
  server.serve("/slow.png", mvfixtures::png(8, 8, mvfixtures::solid(8, 8, Pixel{200, 0, 0, 255})),
               "image/png");
  // The delay makes the first answer arrive after the second one, the order in which a stale
  // picture could overwrite the newer.
  server.script("/slow.png", ImageServer::delayed(0.3));
  ImageCalls first, second;
  set("/slow.png", 0, first);
  set("/a.png", 0, second);
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return !first.list.empty() && !second.list.empty(); }));
  ASSERT_EQ(first.list.size(), 1u);
  EXPECT_EQ(first.list[0].phase, MVWebImagePhaseCancelled);
  EXPECT_EQ(first.list[0].image, nullptr);
  EXPECT_EQ(second.list[0].phase, MVWebImagePhaseFinished);
  // Only placeholders and the second picture were shown.
  for (const auto& image : view->shown) {
    EXPECT_TRUE(image == placeholder || image == second.list[0].image);
  }
  EXPECT_EQ(view->image(), second.list[0].image);
}

TEST_F(MVWebImageSetterTest, CancelClearsTheURLAndMakesTheResultStale) {
  server.script("/a.png", ImageServer::delayed(0.2));
  ImageCalls calls;
  set("/a.png", 0, calls);
  MV_cancelCurrentImageRequest(*view);
  // Checked before the main loop runs: the URL goes at once, whereas the completion comes later.
  EXPECT_EQ(MV_imageURL(*view), nullptr);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !calls.list.empty(); }));
  EXPECT_EQ(calls.list[0].phase, MVWebImagePhaseCancelled);
  // Lets queued main-thread work finish after the cancel report, so a late change to the view
  // would be noticed.
  os::testing::runUntilIdle();
  EXPECT_EQ(view->image(), placeholder);
}

// The steps share one view, cache and URL. Later loads add the reload flag because the picture
// from the first load could otherwise come straight from memory.
TEST_F(MVWebImageSetterTest, ManualSetNoPlaceholderAndFade) {
  // Bit 13: the view keeps the placeholder; the completion gets the picture.
  ImageCalls manual;
  set("/a.png", MVWebImageFlagManualSet, manual);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !manual.list.empty(); }));
  EXPECT_NE(manual.list[0].image, nullptr);
  EXPECT_EQ(view->image(), placeholder);

  // Bit 9: the view keeps what it showed until the result.
  auto before = solidImage(Pixel{9, 9, 9, 255});
  view->setImage(before);
  // Drops the earlier records, including the set just made, so the count of 1 below means the
  // result alone, with no placeholder before it.
  view->shown.clear();
  ImageCalls keep;
  set("/a.png", MVWebImageFlagNoPlaceholder | MVWebImageFlagReload, keep);
  EXPECT_EQ(view->image(), before);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !keep.list.empty(); }));
  EXPECT_EQ(view->shown.size(), 1u);

  // Bit 12: a final image fades in over 0.2 s; a highlighted view gets none.
  ImageCalls fade;
  set("/a.png", MVWebImageFlagFadeIn | MVWebImageFlagReload, fade);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !fade.list.empty(); }));
  // The cast gives null for a missing animation as well as for one of another type, hence the
  // assertion before its fields are read.
  auto animation = std::dynamic_pointer_cast<os::ui::Transition>(
      view->layer()->animationForKey("MVWebImageFade"));
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->duration, 0.2);
  EXPECT_EQ(animation->type, "fade");
  EXPECT_EQ(animation->timingFunction, os::ui::kTimingFunctionEaseInEaseOut);
  // Without this removal, the last check could find the animation left by this load and fail.
  view->layer()->removeAnimationForKey("MVWebImageFade");
  view->setHighlighted(true);
  ImageCalls highlighted;
  set("/a.png", MVWebImageFlagFadeIn | MVWebImageFlagReload, highlighted);
  ASSERT_TRUE(os::testing::runMainUntil([&] { return !highlighted.list.empty(); }));
  EXPECT_EQ(view->layer()->animationForKey("MVWebImageFade"), nullptr);
}

TEST_F(MVWebImageSetterTest, HighlightedImageLoadsBesideTheImage) {
  ImageCalls normal, highlighted;
  set("/a.png", 0, normal);
  // Same view and same URL as the normal load, so only the separate setter keeps this call from
  // superseding it; both must end as finished.
  MV_setHighlightedImageWithURL(view, os::Value(server.url("/a.png")), placeholder, 0, manager,
                                nullptr, nullptr, highlighted.block());
  EXPECT_EQ(MV_highlightedImageURL(*view)->absoluteString(), server.url("/a.png"));
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return !normal.list.empty() && !highlighted.list.empty(); }));
  EXPECT_EQ(normal.list[0].phase, MVWebImagePhaseFinished);
  EXPECT_EQ(highlighted.list[0].phase, MVWebImagePhaseFinished);
  EXPECT_NE(view->highlightedImage(), nullptr);
  // The placeholder was set first, so a non-null image alone would not prove that the picture
  // arrived.
  EXPECT_NE(view->highlightedImage(), placeholder);
  MV_cancelCurrentHighlightedImageRequest(*view);
  EXPECT_EQ(MV_highlightedImageURL(*view), nullptr);
}

}  // namespace
