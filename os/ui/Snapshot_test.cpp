#include "os/ui/Snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "os/graphics/ImageContext.h"
#include "os/graphics/ImageSource.h"
#include "os/testing/UI.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ShapeLayer.h"
#include "os/ui/Window.h"

namespace os::ui {
namespace {

struct RGBA {
  int r, g, b, a;
};

RGBA rgbaAt(const ImagePtr& image, int x, int y) {
  std::uint8_t p[4];
  image->CGImage()->pixelRGBA(static_cast<std::size_t>(x), static_cast<std::size_t>(y), p);
  return {p[0], p[1], p[2], p[3]};
}

int darkPixels(const ImagePtr& image, const Rect& r) {
  int n = 0;
  for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y) {
    for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x) {
      RGBA p = rgbaAt(image, x, y);
      if (p.r + p.g + p.b < 200 && p.a > 200) ++n;
    }
  }
  return n;
}

class SnapshotTest : public ::testing::Test {
 protected:
  void TearDown() override { os::testing::resetUI(); }
};

TEST_F(SnapshotTest, SmallScreenWithPanelLabelButtonAndImage) {
  auto window = std::make_shared<Window>(Rect(0, 0, 240, 200));
  window->setBackgroundColor(Color::colorWithRed(0.2, 0.4, 0.8));
  window->makeKeyAndVisible();

  auto panel = std::make_shared<View>(Rect(20, 20, 200, 160));
  panel->setBackgroundColor(Color::whiteColor());
  panel->layer()->setCornerRadius(16);
  panel->layer()->setBorderWidth(2);
  panel->layer()->setBorderColor(Color::colorWithRed(1, 0.5, 0));
  panel->setClipsToBounds(true);
  window->addSubview(panel);

  auto label = std::make_shared<Label>(Rect(10, 10, 180, 30));
  label->setText("充值 Store");
  label->setFont(text::Font::boldSystemFontOfSize(20));
  label->setTextAlignment(TextAlignment::Center);
  panel->addSubview(label);

  auto button = std::make_shared<Button>(Rect(10, 110, 100, 40));
  button->setBackgroundColor(Color::colorWithRed(0, 0.6, 0));
  button->setTitle("Buy", kControlStateNormal);
  button->layer()->setCornerRadius(8);
  panel->addSubview(button);

  auto image = graphics::Image::imageWithColor(Color::redColor(), {40, 40}, 1);
  auto imageView = std::make_shared<ImageView>(Rect(140, 60, 50, 30));
  imageView->setImage(image);
  imageView->setContentMode(ContentMode::ScaleAspectFit);
  panel->addSubview(imageView);

  auto faded = std::make_shared<View>(Rect(10, 60, 40, 40));
  faded->setBackgroundColor(Color::blackColor());
  faded->setAlpha(0.5);
  panel->addSubview(faded);

  auto ring = ShapeLayer::layer();
  ring->setPath(graphics::Path::bezierPathWithOvalInRect(Rect(70, 60, 40, 40)));
  ring->setFillColor(std::nullopt);
  ring->setStrokeColor(Color::blueColor());
  ring->setLineWidth(4);
  ring->setStrokeEnd(0.5);
  panel->layer()->addSublayer(ring);

  const char* dir = std::getenv("GH_BINARY_DIR");
  // Kept in the build folder under CTest, so it can be looked at; elsewhere in
  // the temporary folder, never in the folder the binary was started from.
  std::string path = (dir ? std::string(dir) : std::filesystem::temp_directory_path().string()) +
                     "/os_ui_snapshot.png";
  ASSERT_TRUE(snapshot(window, path, 1)) << path;
  ASSERT_TRUE(std::filesystem::exists(path));

  auto shot = snapshotImage(*window, 1);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->size(), (Size{240, 200}));
  RGBA bg = rgbaAt(shot, 5, 5);
  EXPECT_EQ(bg.b, 204);  // window background
  EXPECT_EQ(bg.r, 51);
  RGBA corner = rgbaAt(shot, 21, 21);  // outside the panel's rounded corner
  EXPECT_EQ(corner.b, 204) << "rounded corners show what is behind";
  RGBA border = rgbaAt(shot, 120, 21);
  EXPECT_EQ(border.r, 255);
  EXPECT_NEAR(border.g, 128, 1);
  EXPECT_EQ(border.b, 0);
  RGBA inside = rgbaAt(shot, 120, 100);
  EXPECT_EQ(inside.r + inside.g + inside.b, 3 * 255);  // panel white
  // The image is fitted: 30x30 centred in 50x30 at (160+10, 80).
  RGBA red = rgbaAt(shot, 20 + 140 + 25, 20 + 60 + 15);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  RGBA besideImage = rgbaAt(shot, 20 + 140 + 2, 20 + 60 + 15);
  EXPECT_EQ(besideImage.g, 255) << "aspect fit leaves the sides";
  // Half-transparent black over white.
  RGBA grey = rgbaAt(shot, 20 + 10 + 20, 20 + 60 + 20);
  EXPECT_NEAR(grey.r, 128, 2);
  // The button's green and the stroke's blue.
  EXPECT_GT(rgbaAt(shot, 20 + 10 + 3, 20 + 110 + 20).g, 140);
  // Half the ring is stroked (strokeEnd 0.5): its lower half, not the upper.
  RGBA lower = rgbaAt(shot, 20 + 90, 20 + 100);
  RGBA upper = rgbaAt(shot, 20 + 90, 20 + 60);
  EXPECT_GT(lower.b, 200);
  EXPECT_LT(lower.r, 60);
  EXPECT_EQ(upper.r, 255) << "beyond strokeEnd nothing is drawn";
  // Text is drawn: dark pixels in the label, light ones in the button title.
  EXPECT_GT(darkPixels(shot, Rect(30, 30, 180, 30)), 20);
  int light = 0;
  for (int y = 135; y < 165; ++y) {
    for (int x = 35; x < 125; ++x) {
      RGBA p = rgbaAt(shot, x, y);
      if (p.r > 200 && p.g > 200 && p.b > 200) ++light;
    }
  }
  EXPECT_GT(light, 10) << "white title on the green button";
}

// Rows of the label's area holding dark ink, counted as separate bands.
int inkBands(const ImagePtr& image, const Rect& r) {
  int bands = 0;
  bool inBand = false;
  for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y) {
    const bool ink = darkPixels(image, Rect(r.origin.x, y, r.size.width, 1)) > 0;
    if (ink && !inBand) ++bands;
    inBand = ink;
  }
  return bands;
}

TEST_F(SnapshotTest, MultiLineLabelsWrapWhateverTheirTruncationAndCutTheLastLine) {
  // A long text without spaces (as Chinese is) in labels of the default
  // truncating mode: every line the label allows is drawn, not just one.
  const std::string text = "根据国家规定未成年玩家每日在线时间受限您今天的游戏时间已经到达上限";
  struct Case {
    int lines;
    double height;
    int bands;
  } cases[] = {{0, 100, 3}, {2, 100, 2}, {0, 50, 2}, {1, 100, 1}};
  for (const auto& c : cases) {
    auto window = std::make_shared<Window>(Rect(0, 0, 200, 120));
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    auto label = std::make_shared<Label>(Rect(0, 0, 200, c.height));
    label->setNumberOfLines(c.lines);
    label->setFont(text::Font::systemFontOfSize(16));
    label->setTextColor(Color::blackColor());
    label->setText(text);
    window->addSubview(label);
    auto image = snapshotImage(*window, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(inkBands(image, Rect(0, 0, 200, c.height)), c.bands)
        << "lines " << c.lines << ", height " << c.height;
    os::testing::resetUI();
  }
}

TEST_F(SnapshotTest, LabelsDrawWithinTheirFrames) {
  // Long texts of every shape in labels of every kind, over a white window:
  // every pixel outside the label's frame stays white.
  const std::string lines = "第一行文字\nsecond line of text\n第三行\nfourth\nfifth line\nsixth";
  const std::string word(50000, 'w');
  std::string manyBreaks(3000, '\n');
  manyBreaks += "end";
  struct Case {
    const std::string* text;
    int lines;
    double height;
    text::LineBreakMode mode;
    bool shadow;
  };
  const text::LineBreakMode tail = text::LineBreakMode::ByTruncatingTail;
  const Case cases[] = {
      {&lines, 0, 40, tail, false},
      {&lines, 3, 40, tail, false},
      {&lines, 1, 10, tail, false},
      {&lines, 0, 0, tail, false},
      {&lines, 0, 25, text::LineBreakMode::ByWordWrapping, true},
      {&lines, 2, 60, text::LineBreakMode::ByCharWrapping, false},
      {&lines, 1, 30, text::LineBreakMode::ByClipping, true},
      {&word, 0, 50, tail, false},
      {&word, 3, 50, tail, true},
      {&word, 1, 12, text::LineBreakMode::ByTruncatingMiddle, false},
      {&manyBreaks, 0, 45, tail, false},
  };
  const Rect frame(60, 60, 120, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.text->substr(0, 12) << ", lines " << c.lines << ", height " << c.height);
    auto window = std::make_shared<Window>(Rect(0, 0, 240, 240));
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    auto label =
        std::make_shared<Label>(Rect(frame.origin.x, frame.origin.y, frame.size.width, c.height));
    label->setNumberOfLines(c.lines);
    label->setLineBreakMode(c.mode);
    label->setFont(text::Font::systemFontOfSize(17));
    label->setTextColor(Color::blackColor());
    if (c.shadow) {
      label->setShadowColor(Color::redColor());
      label->setShadowOffset({0, 6});
    }
    label->setText(*c.text);
    window->addSubview(label);
    auto image = snapshotImage(*window, 2);
    ASSERT_NE(image, nullptr);
    int outside = 0, inside = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 480; ++x) {
        const RGBA p = rgbaAt(image, x, y);
        const bool white = p.r == 255 && p.g == 255 && p.b == 255;
        const bool in = x >= 2 * frame.origin.x && x < 2 * (frame.origin.x + frame.size.width) &&
                        y >= 2 * frame.origin.y && y < 2 * (frame.origin.y + c.height);
        (in ? inside : outside) += white ? 0 : 1;
      }
    }
    EXPECT_EQ(outside, 0);
    if (c.height >= 20 && c.text != &manyBreaks) {
      EXPECT_GT(inside, 0);
    }
    os::testing::resetUI();
  }
}

// A label of a font larger than any cairo makes (a failure that would stop
// the whole context drawing) is drawn as the largest font, beside an
// ordinary label that is drawn too, at the screen's scale and past it.
TEST_F(SnapshotTest, ALabelOfAFontPastTheLargestIsDrawnBesideAnOrdinaryOne) {
  for (double size : {1e5, 1e6, 2e6}) {
    for (double scale : {3.0, 4.0}) {
      SCOPED_TRACE(::testing::Message() << size << " points at scale " << scale);
      auto window = std::make_shared<Window>(Rect(0, 0, 200, 200));
      window->setBackgroundColor(Color::whiteColor());
      window->makeKeyAndVisible();
      // A square far larger than the window, centred on it: the window
      // shows its middle.
      auto huge = std::make_shared<Label>(Rect(100 - 50000, 100 - 50000, 100000, 100000));
      huge->setFont(text::Font::systemFontOfSize(size));
      huge->setTextAlignment(TextAlignment::Center);
      huge->setTextColor(Color::redColor());
      huge->setText("\u25a0");
      window->addSubview(huge);
      auto ordinary = std::make_shared<Label>(Rect(10, 10, 180, 30));
      ordinary->setFont(text::Font::systemFontOfSize(15));
      ordinary->setTextColor(Color::blueColor());
      ordinary->setText("An ordinary label");
      window->addSubview(ordinary);
      auto image = snapshotImage(*window, scale);
      ASSERT_NE(image, nullptr);
      int red = 0, blue = 0;
      for (int y = 0; y < static_cast<int>(200 * scale); ++y) {
        for (int x = 0; x < static_cast<int>(200 * scale); ++x) {
          const RGBA p = rgbaAt(image, x, y);
          red += p.r > 200 && p.g < 60 && p.b < 60;
          blue += p.b > 150 && p.r < 100 && p.g < 100;
        }
      }
      // At the screen's scale the square fills most of the window; past it,
      // it is drawn smaller from its top left, outside the window.
      if (scale == 3) {
        EXPECT_GT(red, 20000 * scale * scale);
      }
      EXPECT_GT(blue, 50);
      os::testing::resetUI();
    }
  }
}

TEST_F(SnapshotTest, RenderInContextDrawsALayerIntoTheCurrentImageContext) {
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  view->setBackgroundColor(Color::greenColor());
  graphics::beginImageContextWithOptions({10, 10}, false, 1);
  view->layer()->renderInContext(*graphics::getCurrentContext());
  auto image = graphics::getImageFromCurrentImageContext();
  graphics::endImageContext();
  ASSERT_TRUE(image);
  EXPECT_EQ(rgbaAt(image, 5, 5).g, 255);
  EXPECT_EQ(rgbaAt(image, 5, 5).r, 0);
  EXPECT_FALSE(snapshotImage(*std::make_shared<View>()));
}

TEST_F(SnapshotTest, ShapeMaskCutsTheLayer) {
  auto view = std::make_shared<View>(Rect(0, 0, 40, 40));
  view->setBackgroundColor(Color::blueColor());
  auto mask = ShapeLayer::layer();
  mask->setPath(graphics::Path::bezierPathWithOvalInRect(Rect(0, 0, 40, 40)));
  view->layer()->setMask(mask);
  auto shot = snapshotImage(*view, 1);
  ASSERT_TRUE(shot);
  EXPECT_EQ(rgbaAt(shot, 20, 20).b, 255);
  EXPECT_EQ(rgbaAt(shot, 1, 1).a, 0) << "outside the mask's path";
}

}  // namespace
}  // namespace os::ui
