/*
 * Exercises the PNG writer against real files: one case reads the picture back and checks its
 * pixel size, the other checks that failure leaves no files. Each test works in a folder of its
 * own, made before it and removed with its contents after it.
 */
#include "os/graphics/PNGFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "os/graphics/Bitmap.h"
#include "os/graphics/Image.h"
#include "os/testing/TemporaryHome.h"

namespace {

namespace g = os::graphics;

class PNGFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = os::testing::TemporaryHome::makeFolder("gh_pngfile_"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(PNGFileTest, WritesTheDrawingAtItsScaleIntoANewFolder) {
  const std::string path = dir_ + "/a/b/red@2x.png";
  ASSERT_TRUE(g::drawPNGFile(
      path, g::Size{3, 2}, 2,
      [](g::Context& c) {
        c.setFillColor(g::Color::colorWithRed(1, 0, 0));
        c.fillRect(g::Rect{0, 0, 1, 2});
      },
      "test"));
  // Success must have renamed the temporary file, not copied it.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  auto image = g::Image::imageWithContentsOfFile(path);
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->CGImage());
  // 3 by 2 points at scale 2 give 6 by 4 pixels.
  EXPECT_EQ(image->CGImage()->width(), 6u);
  EXPECT_EQ(image->CGImage()->height(), 4u);
}

TEST_F(PNGFileTest, AFolderThatCannotBeMadeFailsAndLeavesNothing) {
  {
    // A plain file stands where the folder would have to be.
    std::ofstream blocker(dir_ + "/file");
    blocker << "x";
  }
  const std::string path = dir_ + "/file/picture.png";
  EXPECT_FALSE(g::drawPNGFile(
      path, g::Size{2, 2}, 1, [](g::Context&) {}, "test"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
