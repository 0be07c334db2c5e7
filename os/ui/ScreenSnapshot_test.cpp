/*
 * Checks screen snapshots pixel by pixel: stacking by window level, placement, skipped windows,
 * the PNG file and the empty screen. The fixture sets a small device profile for each test and
 * undoes it afterwards, and its helper builds windows of one plain colour, so a single pixel tells
 * which window lies on top there.
 */
#include "os/ui/ScreenSnapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "os/device/DeviceProfile.h"
#include "os/graphics/ImageSource.h"
#include "os/testing/UI.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

struct RGB {
  int r, g, b;
  bool operator==(const RGB&) const = default;
};

RGB pixel(const ImagePtr& image, int x, int y) {
  std::uint8_t p[4];
  image->CGImage()->pixelRGBA(static_cast<std::size_t>(x), static_cast<std::size_t>(y), p);
  return {p[0], p[1], p[2]};
}

// Lets gtest print the colours when a comparison fails.
std::ostream& operator<<(std::ostream& out, const RGB& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

class ScreenSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::device::DeviceProfile profile;
    profile.screenWidth = 100;
    profile.screenHeight = 80;
    // At scale 1 a point is a pixel, so the tests can use window coordinates as pixel positions.
    profile.scale = 1;
    profile.safeAreaInsets = {0, 0, 0, 0};
    os::device::DeviceProfile::setCurrent(profile);
  }
  // The current profile is global: left in place, it would give later tests a 100 by 80 screen.
  void TearDown() override {
    os::testing::resetUI();
    os::device::DeviceProfile::reset();
  }
  static std::shared_ptr<Window> window(const Rect& frame, const Color& color,
                                        WindowLevel level = kWindowLevelNormal) {
    auto w = std::make_shared<Window>(frame);
    w->setBackgroundColor(color);
    w->setWindowLevel(level);
    return w;
  }
};

TEST_F(ScreenSnapshotTest, VisibleWindowsBackToFrontEachInItsPlace) {
  const Color red = Color::colorWithRed(1, 0, 0), green = Color::colorWithRed(0, 1, 0),
              blue = Color::colorWithRed(0, 0, 1), white = Color::whiteColor();
  // The game's window fills the screen; an overlay of a higher level shown
  // first still lies above a later normal window; a hidden and a transparent
  // window draw nothing.
  auto game = window(Rect(0, 0, 100, 80), red);
  game->makeKeyAndVisible();
  auto overlay = window(Rect(60, 40, 40, 40), blue, 2000);
  overlay->setHidden(false);
  // Overlaps the overlay in x 60 to 80 and y 40 to 60; the pixel (70, 50) checked below lies
  // there.
  auto later = window(Rect(40, 20, 40, 40), green);
  later->setHidden(false);
  // Never shown: the test counts on a new window staying out of the picture until setHidden(false)
  // or makeKeyAndVisible().
  auto hidden = window(Rect(0, 0, 20, 20), white);
  auto clear = window(Rect(0, 60, 20, 20), white);
  clear->setAlpha(0);
  clear->setHidden(false);
  // A subview at its place inside a moved window.
  auto panel = std::make_shared<View>(Rect(5, 5, 10, 10));
  panel->setBackgroundColor(white);
  later->addSubview(panel);

  auto image = snapshotScreenImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size().width, 100);
  EXPECT_EQ(image->size().height, 80);
  EXPECT_EQ(pixel(image, 2, 2), (RGB{255, 0, 0})) << "hidden window drawn";
  EXPECT_EQ(pixel(image, 2, 70), (RGB{255, 0, 0})) << "transparent window drawn";
  // The panel at (5, 5) in the window at (40, 20) covers x 45 to 55 and y 25 to 35, so this pixel
  // is still green and (50, 30) is white.
  EXPECT_EQ(pixel(image, 42, 22), (RGB{0, 255, 0}));
  EXPECT_EQ(pixel(image, 50, 30), (RGB{255, 255, 255})) << "subview of the green window";
  EXPECT_EQ(pixel(image, 70, 50), (RGB{0, 0, 255})) << "higher level lies above";
  EXPECT_EQ(pixel(image, 90, 10), (RGB{255, 0, 0}));

  const auto path = std::filesystem::temp_directory_path() / "screen-snapshot-test.png";
  ASSERT_TRUE(snapshotScreen(path.string()));
  auto source = graphics::ImageSource::createWithFile(path.string());
  EXPECT_TRUE(source && source->count() == 1);
  std::filesystem::remove(path);
  // The folder does not exist, so the file cannot be opened and the result is false.
  EXPECT_FALSE(snapshotScreen("/nonexistent-folder/x.png"));
}

// With no windows the drawing loop does nothing, and the black fill alone remains.
TEST_F(ScreenSnapshotTest, NoWindowIsABlackScreen) {
  auto image = snapshotScreenImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(pixel(image, 50, 40), (RGB{0, 0, 0}));
}

}  // namespace
}  // namespace os::ui
