// The HUD's indicator, background and button views, checked by pixels.
#include <gtest/gtest.h>

#include "os/device/DeviceProfile.h"
#include "os/graphics/Bitmap.h"
#include "os/ui/Snapshot.h"
#include "platform/ui/hud/MVBackgroundView.h"
#include "platform/ui/hud/MVBarProgressView.h"
#include "platform/ui/hud/MVProgressHUDRoundedButton.h"
#include "platform/ui/hud/MVRoundProgressView.h"
#include "platform/ui/hud/sd_LGBarProgressView.h"

using os::ui::Color;
using os::ui::Rect;
using os::ui::View;

namespace {

// Straight RGBA of a point (scale 1) of a view drawn on black.
struct Pixels {
  os::graphics::BitmapPtr bitmap;
  int alphaAt(double x, double y) const { return at(x, y)[3]; }
  int whiteAt(double x, double y) const { return at(x, y)[0]; }
  std::array<std::uint8_t, 4> at(double x, double y) const {
    std::array<std::uint8_t, 4> rgba{};
    bitmap->pixelRGBA(static_cast<std::size_t>(x), static_cast<std::size_t>(y), rgba.data());
    return rgba;
  }
};

Pixels draw(View& view) {
  auto image = os::ui::snapshotImage(view, 1);
  return {image->uprightBitmap()};
}

TEST(MVHUDViewsTest, BarFillsByProgress) {
  MVBarProgressView bar(Rect(0, 0, 120, 10));
  EXPECT_EQ(bar.intrinsicContentSize(), (os::ui::Size{120, 10}));
  EXPECT_EQ(MVBarProgressView().frame(), Rect(0, 0, 120, 20));
  struct Case {
    float progress;
    double filledX;  // a point of the fill's middle row that is filled
    double emptyX;   // a point of the same row that is not
  };
  // r = 3, r' = 1: the fill runs from x = 4; the row y = 5 is its middle.
  const Case cases[] = {
      {0.02f, 4.5, 6.5},      // amount 2.4: the left end only (to r' + 4 = 5)
      {0.5f, 58.5, 61.5},     // amount 60: straight to x = 60
      {0.99f, 115.5, 116.5},  // amount 118.8: into the right end (right = 115)
  };
  for (const auto& c : cases) {
    bar.setProgress(c.progress);
    const Pixels p = draw(bar);
    EXPECT_GT(p.alphaAt(c.filledX, 5), 150) << c.progress;  // edges are antialiased
    EXPECT_LT(p.alphaAt(c.emptyX, 5), 60) << c.progress;
    // The track's border is drawn between 1 and 3 pt from the edges.
    EXPECT_GT(p.alphaAt(60, 1.5), 200) << c.progress;
    EXPECT_LT(p.alphaAt(60, 0.2), 60) << c.progress;
  }
}

TEST(MVHUDViewsTest, LowBarDrawsWithClampedRadii) {
  // 6 pt high: r = max(0, 1) = 1, r' = max(0, −1) = 0.
  for (float progress : {0.0f, 0.5f, 1.0f}) {
    MVBarProgressView bar(Rect(0, 0, 60, 6));
    bar.setProgress(progress);
    const Pixels p = draw(bar);
    EXPECT_GT(p.alphaAt(30, 1.5), 200);  // the border
  }
  sd_LGBarProgressView older(Rect(0, 0, 120, 10));
  older.setProgress(0.5f);
  const Pixels p = draw(older);
  EXPECT_GT(p.alphaAt(58.5, 5), 200);
  EXPECT_GT(p.alphaAt(60, 1.5), 200);
}

TEST(MVHUDViewsTest, RoundViewAtZeroAndOne) {
  for (bool annular : {false, true}) {
    MVRoundProgressView round;
    EXPECT_EQ(round.frame(), Rect(0, 0, 37, 37));
    round.setAnnular(annular);
    round.setBackgroundTintColor(Color::colorWithWhite(1, 0));  // only the progress shows
    Pixels p = draw(round);
    // At 0: the outline (outlined style) or nothing (ring: track is clear).
    const double onCircle = annular ? 1 : 1;
    EXPECT_EQ(p.alphaAt(18.5, onCircle) > 200, !annular) << annular;
    EXPECT_LT(p.alphaAt(18.5, 18.5), 30);
    // At 1 the arc closes the circle: the left side is painted too.
    round.setProgress(1);
    p = draw(round);
    const double arcInset = annular ? 1 : 2.5;
    EXPECT_GT(p.alphaAt(arcInset, 18.5), 200) << annular;
    EXPECT_GT(p.alphaAt(37 - arcInset, 18.5), 200) << annular;
    EXPECT_LT(p.alphaAt(18.5, 18.5), 30);
  }
}

TEST(MVHUDViewsTest, RedrawOnlyOnChange) {
  MVRoundProgressView round;
  round.layer()->displayIfNeeded();
  round.setProgress(0);
  round.setProgressTintColor(Color::colorWithWhite(1, 1));
  round.setAnnular(true);  // stored only
  EXPECT_FALSE(round.layer()->needsDisplay());
  round.setProgress(0.25f);
  EXPECT_TRUE(round.layer()->needsDisplay());

  MVBarProgressView bar;
  bar.layer()->displayIfNeeded();
  bar.setLineColor(Color::redColor());  // stored only
  bar.setProgressColor(Color::whiteColor());
  EXPECT_FALSE(bar.layer()->needsDisplay());
  bar.setProgressRemainingColor(Color::redColor());
  EXPECT_TRUE(bar.layer()->needsDisplay());
}

TEST(MVHUDViewsTest, BackgroundStyles) {
  auto view = MVBackgroundView::make(Rect(0, 0, 50, 50));
  ASSERT_TRUE(view->effectView());
  EXPECT_EQ(view->subviews().front(), view->effectView());
  EXPECT_TRUE(view->clipsToBounds());
  EXPECT_FALSE(view->backgroundColor().has_value());  // iOS 13 on: blur only
  view->setStyle(MVProgressHUDBackgroundStyleSolid);
  EXPECT_FALSE(view->effectView());
  EXPECT_TRUE(view->subviews().empty());
  EXPECT_FALSE(view->backgroundColor().has_value());  // transparent until a colour is set
  view->setColor(Color::redColor());
  EXPECT_EQ(view->backgroundColor(), Color::redColor());
  EXPECT_EQ(view->intrinsicContentSize(), (os::ui::Size{0, 0}));
}

TEST(MVHUDViewsTest, RoundedButton) {
  struct Case {
    double height;
    double radius;
  };
  for (const Case c : {Case{30, 15}, Case{31, 16}}) {
    MVProgressHUDRoundedButton button(Rect(0, 0, 80, c.height));
    button.layoutSubviews();
    EXPECT_EQ(button.layer()->cornerRadius(), c.radius);
    EXPECT_EQ(button.layer()->borderWidth(), 1);
  }
  MVProgressHUDRoundedButton button;
  button.setTitleColor(Color::greenColor(), os::ui::kControlStateSelected);
  EXPECT_EQ(*button.layer()->borderColor(), Color::greenColor());
  button.setHighlighted(true);
  EXPECT_EQ(button.backgroundColor(), Color::greenColor().colorWithAlphaComponent(0.1));
  button.setHighlighted(false);
  EXPECT_EQ(button.backgroundColor(), Color::clearColor());
}

}  // namespace
