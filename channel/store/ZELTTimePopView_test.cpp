/*
 * Checks the banner that ZELTTimePopView::make builds, first for its frames, label text and
 * artwork, with a readable GIF and with an unreadable one, then for which part of it receives a
 * tap. The bundle files, the window and the artwork check come from the StoreTest fixture, to
 * which this suite adds nothing.
 */
#include "channel/store/ZELTTimePopView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "channel/store/StoreTestSupport_test.h"
#include "os/ui/GestureRecognizer.h"

namespace {

using store_testing::StoreTest;

class ZELTTimePopViewTest : public StoreTest {};

TEST_F(ZELTTimePopViewTest, TheBannerPlaysItsBundleGifUnderTheLabelAndTheCloseImage) {
  const os::Data gif = ChannelGameServer::pictureGIF();
  // Written before make(), since the animated image is expected on the banner as soon as it is
  // returned.
  env_.write("Bundle/ZELTLight.bundle/timepopbg.gif", std::string(gif.begin(), gif.end()));
  auto banner = ZELTTimePopView::make();
  EXPECT_EQ(banner->view(), banner);
  EXPECT_EQ(banner->frame(), os::ui::Rect());
  EXPECT_EQ(banner->popBg()->frame(), os::ui::Rect(0, 0, 300, 75));
  ASSERT_NE(banner->popBg()->animatedImage(), nullptr);
  EXPECT_EQ(banner->popBg()->animatedImage()->frameCount(), 3u);
  EXPECT_EQ(banner->popBg()->contentMode(), os::ui::ContentMode::ScaleAspectFill);
  EXPECT_EQ(banner->lastTimeLabel()->text(), "5秒后自动关闭");
  EXPECT_EQ(banner->lastTimeLabel()->frame(), os::ui::Rect(200, 50, 75, 15));
  EXPECT_EQ(banner->lastTimeLabel()->superview(), banner->popBg());
  EXPECT_EQ(banner->closeImage()->frame(), os::ui::Rect(275, 5, 25, 25));
  EXPECT_TRUE(isArtwork(banner->closeImage()->image(), "close"));

  // Without the picture the banner still has its label and close image.
  env_.write("Bundle/ZELTLight.bundle/timepopbg.gif", "not a gif");
  // Built from the same path, so a null image here also shows that the first banner's picture is
  // not reused.
  auto plain = ZELTTimePopView::make();
  EXPECT_EQ(plain->popBg()->animatedImage(), nullptr);
  EXPECT_EQ(plain->lastTimeLabel()->text(), "5秒后自动关闭");
}

TEST_F(ZELTTimePopViewTest, TheCloseImagesTapWinsOverARecognizerOnTheWholeBanner) {
  auto banner = ZELTTimePopView::make();
  banner->setFrame(os::ui::Rect(0, 0, 300, 75));
  window_->addSubview(banner);
  std::vector<std::string> events;
  banner->addGestureRecognizer(std::make_shared<os::ui::TapGestureRecognizer>(
      [&](os::ui::GestureRecognizer&) { events.push_back("banner"); }));
  // The close image takes the tap even with no block set; the banner's recognizer must stay
  // silent.
  ASSERT_TRUE(os::testing::tap(banner->closeImage()));  // no block yet: nothing
  EXPECT_TRUE(events.empty());
  banner->setCloseBlock([&] { events.push_back("close"); });
  ASSERT_TRUE(os::testing::tap(banner->closeImage()));
  EXPECT_EQ(events, std::vector<std::string>{"close"});
  // x = 100 is left of the close image, which starts at 275, so the banner's own recognizer
  // answers.
  ASSERT_TRUE(os::testing::tapAt(banner, os::ui::Point{100, 30}));
  EXPECT_EQ(events, (std::vector<std::string>{"close", "banner"}));
}

}  // namespace
