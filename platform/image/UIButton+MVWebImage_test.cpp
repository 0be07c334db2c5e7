/*
 * Tests web image loading into buttons and layers, and the setter underneath, against a test
 * server that serves two small PNGs. The fixture builds a cache and a manager for each test, and
 * the tests pass that manager in explicitly. The button and layer tests start their requests,
 * check the URL at once, then run the main queue until a captured counter or flag shows the end.
 * The last test drives the setter directly and needs no waiting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "os/dispatch/Testing.h"
#include "platform/image/CALayer+MVWebImage.h"
#include "platform/image/MVImageFixtures_test.h"
#include "platform/image/MVStorageTestSupport_test.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/UIButton+MVWebImage.h"
#include "platform/image/_MVWebImageSetter.h"
#include "tests/servers/ImageServer.h"

namespace {

using mvfixtures::Pixel;

// GoogleTest builds a new fixture object for each test, so the server's request count and the
// manager are not shared between them.
class MVWebImageButtonLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here skips the test body, so no test waits on a server that did not start.
    ASSERT_TRUE(server.start());
    cache = MVImageCache::initWithPath(cache_test::freshFolder("button"));
    manager = MVWebImageManager::initWithCache(cache, os::dispatch::OperationQueue::make());
    // This picture is 4 pixels wide and the next one 6, so a width tells which of them arrived.
    server.serve("/a.png", mvfixtures::png(4, 4, mvfixtures::solid(4, 4, Pixel{5, 6, 7, 255})),
                 "image/png");
    server.serve("/b.png", mvfixtures::png(6, 6, mvfixtures::solid(6, 6, Pixel{9, 8, 7, 255})),
                 "image/png");
  }
  ImageServer server;
  std::shared_ptr<MVImageCache> cache;
  std::shared_ptr<MVWebImageManager> manager;
};

TEST_F(MVWebImageButtonLayerTest, ButtonMaskStartsOneRequestPerSingleState) {
  auto button = std::make_shared<os::ui::Button>();
  // Captured by reference in the completion, so the test has to wait for both calls before it
  // leaves this scope.
  int calls = 0;
  auto mask = os::ui::kControlStateHighlighted | os::ui::kControlStateSelected;
  MV_setImageWithURL(button, os::Value(server.url("/a.png")), mask, nullptr, 0, manager, nullptr,
                     nullptr,
                     [&](const os::graphics::ImagePtr&, const os::URLPtr&, MVWebImageOrigin,
                         MVWebImagePhase phase, const os::ErrorPtr&) {
                       // A cancelled call would fail here and still be counted.
                       EXPECT_EQ(phase, MVWebImagePhaseFinished);
                       ++calls;
                     });
  MV_setBackgroundImageWithURL(button, os::Value(server.url("/b.png")), os::ui::kControlStateNormal,
                               nullptr, 0, manager, nullptr, nullptr, nullptr);
  EXPECT_EQ(MV_imageURLForState(*button, mask)->absoluteString(), server.url("/a.png"));
  // The mask did not contain normal, and the background request for normal is stored apart from
  // the images.
  EXPECT_EQ(MV_imageURLForState(*button, os::ui::kControlStateNormal), nullptr);
  EXPECT_EQ(MV_backgroundImageURLForState(*button, os::ui::kControlStateNormal)->absoluteString(),
            server.url("/b.png"));
  // The background request has no completion, so its end is seen by its image appearing.
  ASSERT_TRUE(os::testing::runMainUntil([&] {
    return calls == 2 && button->backgroundImageForState(os::ui::kControlStateNormal) != nullptr;
  }));
  EXPECT_NE(button->imageForState(os::ui::kControlStateHighlighted), nullptr);
  EXPECT_NE(button->imageForState(os::ui::kControlStateSelected), nullptr);
  EXPECT_EQ(button->imageForState(os::ui::kControlStateDisabled), nullptr);
  MV_cancelImageRequestForState(*button, mask);
  EXPECT_EQ(MV_imageURLForState(*button, os::ui::kControlStateSelected), nullptr);
  // A mask without any of the three single states reads the normal setter.
  EXPECT_EQ(MV_imageURLForState(*button, 8), nullptr);
}

TEST_F(MVWebImageButtonLayerTest, LayerContentsAndFade) {
  auto layer = std::make_shared<os::ui::Layer>();
  bool done = false;
  MV_setImageWithURL(layer, os::Value(server.url("/a.png")), nullptr, MVWebImageFlagFadeIn, manager,
                     nullptr, nullptr,
                     [&](const os::graphics::ImagePtr& image, const os::URLPtr&, MVWebImageOrigin,
                         MVWebImagePhase, const os::ErrorPtr&) {
                       EXPECT_NE(image, nullptr);
                       done = true;
                     });
  EXPECT_EQ(MV_imageURL(*layer)->absoluteString(), server.url("/a.png"));
  // done is set in the completion, so the contents and the fade are checked only after the image
  // was handed over.
  ASSERT_TRUE(os::testing::runMainUntil([&] { return done; }));
  ASSERT_NE(layer->contents(), nullptr);
  EXPECT_EQ(layer->contents()->width(), 4u);
  EXPECT_NE(layer->animationForKey("MVWebImageFade"), nullptr);
  // Cancelling clears the stored URL even though the request has already ended.
  MV_cancelCurrentImageRequest(*layer);
  EXPECT_EQ(MV_imageURL(*layer), nullptr);
}

TEST_F(MVWebImageButtonLayerTest, NoOperationGivesTheCreateError) {
  auto layer = std::make_shared<os::ui::Layer>();
  os::ErrorPtr error;
  // Starts as cancelled, so the later check for finished proves that the completion set it.
  MVWebImagePhase phase = MVWebImagePhaseCancelled;
  // The manager answers no operation without a URL.
  auto setter = std::make_shared<_MVWebImageSetter>();
  // The returned sentinel stands for the current request and has to be handed to
  // setOperationWithSentinel.
  std::int32_t s1 = setter->cancelWithNewURL(nullptr);
  setter->setOperationWithSentinel(s1, nullptr, 0, *manager, nullptr, nullptr,
                                   [&](const os::graphics::ImagePtr&, const os::URLPtr&,
                                       MVWebImageOrigin, MVWebImagePhase p, const os::ErrorPtr& e) {
                                     phase = p;
                                     error = e;
                                   });
  // The main queue has not been run since the call, so the completion must have come from within
  // it.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(phase, MVWebImagePhaseFinished);
  EXPECT_EQ(error->domain(), "com.tovalin.webimage");
  EXPECT_EQ(error->localizedDescription(), "MVWebImageOperation create failed.");
  // A stale sentinel is reported as cancelled without asking the manager.
  setter->cancel();
  // cancel has moved the sentinel on, so s1 no longer matches. The new value is kept to show that
  // a stale call leaves it alone.
  std::int32_t before = setter->sentinel();
  setter->setOperationWithSentinel(
      s1, os::URL::parse(server.url("/a.png")), 0, *manager, nullptr, nullptr,
      [&](const os::graphics::ImagePtr&, const os::URLPtr&, MVWebImageOrigin, MVWebImagePhase p,
          const os::ErrorPtr&) { phase = p; });
  EXPECT_EQ(phase, MVWebImagePhaseCancelled);
  EXPECT_EQ(setter->sentinel(), before);
  // The second URL is one the server does serve, so the zero count rests on the stale check and
  // not on a bad address.
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
