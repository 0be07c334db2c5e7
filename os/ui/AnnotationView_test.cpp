/*
 * Checks that an annotation view takes its size from its image while its centre stays put, and
 * that the image reaches the rendered pixels.
 */
#include "os/ui/AnnotationView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "os/graphics/Image.h"
#include "os/ui/Snapshot.h"

namespace os::ui {
namespace {

TEST(AnnotationView, TheImageSizesTheViewAroundItsCentre) {
  auto view = std::make_shared<AnnotationView>(Rect(100, 200, 10, 10));
  EXPECT_EQ(view->className(), "MKAnnotationView");
  EXPECT_EQ(view->image(), nullptr);
  // The size is in points, so the scale of 2 does not enter the frame. The old centre is (105,
  // 205), and a 30 by 20 image puts the origin at 105 - 15 = 90 and 205 - 10 = 195.
  auto image =
      graphics::Image::imageWithColor(graphics::Color::colorWithRed(0, 1, 0), Size{30, 20}, 2);
  view->setImage(image);
  EXPECT_EQ(view->image(), image);
  EXPECT_EQ(view->frame(), Rect(90, 195, 30, 20));
  EXPECT_EQ(view->center(), (Point{105, 205}));
  // Taking the image away keeps the size.
  view->setImage(nullptr);
  EXPECT_EQ(view->image(), nullptr);
  EXPECT_EQ(view->frame(), Rect(90, 195, 30, 20));
}

TEST(AnnotationView, HighlightIsKeptAndTheImageIsDrawn) {
  auto view = std::make_shared<AnnotationView>();
  EXPECT_FALSE(view->isHighlighted());
  view->setHighlighted(true);
  EXPECT_TRUE(view->isHighlighted());
  view->setImage(
      graphics::Image::imageWithColor(graphics::Color::colorWithRed(1, 0, 0), Size{4, 4}, 1));
  auto shot = snapshotImage(*view, 1);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->CGImage()->width(), 4u);
  std::uint8_t p[4] = {};
  shot->CGImage()->pixelRGBA(2, 2, p);
  // Red and alpha near 255 with green near 0 show an opaque red pixel, with some room for
  // rounding.
  EXPECT_GT(p[0], 240);
  EXPECT_LT(p[1], 10);
  EXPECT_GT(p[3], 240);
}

}  // namespace
}  // namespace os::ui
