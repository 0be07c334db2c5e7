/*
 * Runs the icon setter against a local image server and a view that records what it is given. The
 * fixture writes a 4 × 4 placeholder into the resource bundle and serves a 6 × 6 picture, so the
 * size tells the two apart. Remote images arrive only while the main loop is run, which is why the
 * tests wait with runMainUntil before looking at the final image.
 */
#include <gtest/gtest.h>

#include "os/dispatch/Testing.h"
#include "os/foundation/TestSupport.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIImageView+MVExtension.h"
#include "tests/servers/ImageServer.h"

using os::graphics::Color;
using os::graphics::Image;

namespace {

// An image view that records every image it is given.
struct RecordingImageView : os::ui::ImageView {
  // Null images are recorded too. The history is needed because the placeholder may already be
  // replaced when the view's current image is read.
  std::vector<os::ui::ImagePtr> shown;
  void setImage(os::ui::ImagePtr image) override {
    // The pointer is copied here first, since the next line moves it away.
    shown.push_back(image);
    ImageView::setImage(std::move(image));
  }
};

// The served picture is 6 × 6 pixels (its point size follows the screen scale).
bool isRemote(const os::ui::ImagePtr& image) {
  // Size times scale gives pixels: 3 points at scale 2 count as 6, just like 6 points at scale 1.
  return image && image->size().width * image->scale() == 6;
}

class GameIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    Image::clearNamedCache();
    env.write(
        "Bundle/ZURAR.bundle/mv_placeholder.png",
        os::graphics::PNGRepresentation(*Image::imageWithColor(Color::grayColor(), {4, 4}, 1)));
    server.serve(
        "/icon.png",
        os::graphics::PNGRepresentation(*Image::imageWithColor(Color::redColor(), {6, 6}, 1)),
        "image/png");
    view = std::make_shared<RecordingImageView>();
  }
  // Runs before the fixture's members are destroyed, so cached placeholders do not outlive the
  // environment their files came from.
  void TearDown() override { Image::clearNamedCache(); }

  os::foundation::testsupport::ScopedEnvironment env;
  ImageServer server;
  std::shared_ptr<RecordingImageView> view;
};

TEST_F(GameIconTest, PlaceholderAtOnceThenTheRemoteImage) {
  setGameIconWithUrlStr(view, server.url("/icon.png"), "mv_placeholder");
  ASSERT_FALSE(view->shown.empty());
  ASSERT_TRUE(view->shown[0]);

  EXPECT_EQ(view->shown[0]->size(), (os::ui::Size{4, 4}));
  ASSERT_TRUE(os::testing::runMainUntil([&] { return isRemote(view->image()); }));
}

TEST_F(GameIconTest, A404KeepsThePlaceholder) {
  server.script("/gone.png", ImageServer::status(404));
  setGameIconWithUrlStr(view, server.url("/gone.png"), "mv_placeholder");
  ASSERT_TRUE(
      os::testing::runMainUntil([&] { return server.requestsTo("/gone.png").size() == 1; }));
  // The request having reached the server does not mean the 404 has been handled. Without this
  // extra step the checks below could pass before the failure had any chance to change the image.
  os::testing::advance(1);
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->size(), (os::ui::Size{4, 4}));
}

TEST_F(GameIconTest, NoURLOrNoPlaceholder) {
  auto before = Image::imageWithColor(Color::blueColor(), {2, 2}, 1);
  view->setImage(before);
  // Drops the entry made by setting the blue image, so that an empty list means the calls below
  // set nothing.
  view->shown.clear();
  // Not a URL, no placeholder: the image stays.
  setGameIconWithUrlStr(view, "not a url", "");
  setGameIconWithUrlStr(view, "", "");
  EXPECT_TRUE(view->shown.empty());
  EXPECT_EQ(view->image(), before);
  // Not a URL, a placeholder: shown at once.
  setGameIconWithUrlStr(view, "icon.png", "mv_placeholder");
  ASSERT_EQ(view->shown.size(), 1u);
  EXPECT_EQ(view->image()->size(), (os::ui::Size{4, 4}));
  // A URL without a placeholder: nothing until the image arrives.
  view->shown.clear();
  setGameIconWithUrlStr(view, server.url("/icon.png"), "");
  // Null entries are accepted, as the absent placeholder may be passed on as null. The blue image
  // (2 pixels wide) or the grey placeholder (4) would fail here.
  for (const auto& image : view->shown) {
    if (image) {
      EXPECT_TRUE(isRemote(image));  // only a memory hit
    }
  }
  ASSERT_TRUE(os::testing::runMainUntil([&] { return isRemote(view->image()); }));
}

}  // namespace
