// Draws the floating button's and the user-centre tab bar's images of the
// platform resource bundle ZURAR.bundle into a folder (all at scale 2, "@2x"):
//   mv_suIcon_right     the button docked right: a purple disc in the left
//                       (visible) half of 60 x 90
//   mv_suIcon_left      docked left: the disc in the right half
//   mv_suIcon_center    dragged: the disc in the middle
//   mv_tabbar_<n>0/1    the five tab icons (one .. five), grey when not
//                       chosen and blue ("#4988FD") when chosen: a person,
//                       a gift, a check list, a book and a speech bubble
//   mv_tab_noPic        the empty activity list: an empty grey tray, 120 x 95
//   mv_tab_gamePlace    a game icon's placeholder: a grey rounded square
//                       with a pad, 60 x 60
//   mv_login_subArrow   the sub-account row's expand arrow, pointing right
//                       (turned a quarter turn when expanded), 16 x 16
//   mv_su_dot           the server-opening row's dot (drawn as a template
//                       by the row), 10 x 10
//   mv_tab_ping_good0/1 the review like icon: a thumb up, grey (not liked)
//                       or purple (liked), 18 x 18
//   mv_tab_ping_gold<n> the reward ribbon of levels 1 to 3: a band of 90 x 20,
//                       light purple for level 1, light gold above, edged
//   mv_tab_ping_topPic  the review list's banner to the review rules: a
//                       purple band with a scroll and coins, 375 x 44
//   mv_su_couponCellBg  the claim centre's voucher card, 240 x 110: white
//                       with a purple amount block on the left 36 and a
//                       dashed tear line and claim pill in the right 179
//   mv_tab_myCouponBg0/1  the player's voucher card, 260 x 100, unusable
//                       (grey) and usable (purple): the detail side in the
//                       left 226, a round notch edge in the right 18
//   mv_tab_autoArrow    the ledger filter's arrow, pointing down, 15 x 15
//
//   make_usercenter_images BUNDLE_FOLDER
#include <cstdio>
#include <functional>
#include <string>

#include "os/graphics/Color.h"
#include "os/graphics/Context.h"
#include "os/graphics/PNGFile.h"

namespace {

namespace g = os::graphics;

g::Color rgb(int r, int gr, int b) {
  return g::Color::colorWithRed(r / 255.0, gr / 255.0, b / 255.0);
}

bool drawPNG(const std::string& path, g::Size size, const std::function<void(g::Context&)>& draw) {
  return g::drawPNGFile(path, size, 2, draw, "make_usercenter_images");
}

// The button's mark: a purple disc with a white ring, centred at x.
void buttonMark(g::Context& c, double x) {
  c.setFillColor(rgb(96, 54, 231));
  c.fillEllipseInRect(g::Rect{x - 14, 31, 28, 28});
  c.setStrokeColor(g::Color::whiteColor());
  c.setLineWidth(2);
  c.strokeEllipseInRect(g::Rect{x - 7, 38, 14, 14});
}

void person(g::Context& c, const g::Color& color) {
  c.setFillColor(color);
  c.fillEllipseInRect(g::Rect{8, 2, 8, 8});
  c.fillEllipseInRect(g::Rect{4, 12, 16, 14});
}

void gift(g::Context& c, const g::Color& color) {
  c.setFillColor(color);
  c.fillRect(g::Rect{3, 9, 18, 4});
  c.fillRect(g::Rect{5, 13, 14, 9});
  c.setFillColor(g::Color::whiteColor());
  c.fillRect(g::Rect{11, 9, 2, 13});
}

void checkList(g::Context& c, const g::Color& color) {
  c.setFillColor(color);
  for (int i = 0; i < 3; ++i) {
    c.fillRect(g::Rect{4, 4.0 + i * 6, 3, 3});
    c.fillRect(g::Rect{9, 4.0 + i * 6, 11, 3});
  }
}

void book(g::Context& c, const g::Color& color) {
  c.setFillColor(color);
  c.fillRect(g::Rect{3, 4, 8, 16});
  c.fillRect(g::Rect{13, 4, 8, 16});
}

void bubble(g::Context& c, const g::Color& color) {
  c.setFillColor(color);
  c.fillEllipseInRect(g::Rect{2, 3, 20, 15});
  c.beginPath();
  c.moveToPoint(6, 15);
  c.addLineToPoint(5, 22);
  c.addLineToPoint(11, 17);
  c.closePath();
  c.fillPath();
}

void emptyTray(g::Context& c) {
  c.setFillColor(rgb(230, 230, 236));
  c.fillEllipseInRect(g::Rect{10, 78, 100, 14});
  c.setFillColor(rgb(200, 200, 210));
  c.beginPath();
  c.moveToPoint(20, 40);
  c.addLineToPoint(100, 40);
  c.addLineToPoint(108, 80);
  c.addLineToPoint(12, 80);
  c.closePath();
  c.fillPath();
  c.setFillColor(rgb(245, 245, 248));
  c.fillRect(g::Rect{30, 18, 60, 34});
  c.setFillColor(rgb(180, 180, 192));
  for (int i = 0; i < 3; ++i) c.fillRect(g::Rect{38, 24.0 + i * 9, 44, 3});
}

void gamePlace(g::Context& c) {
  c.setFillColor(rgb(220, 220, 228));
  c.fillRect(g::Rect{4, 4, 52, 52});
  c.setFillColor(g::Color::whiteColor());
  c.fillRect(g::Rect{14, 26, 32, 14});
  c.setFillColor(rgb(220, 220, 228));
  c.fillRect(g::Rect{19, 31, 8, 4});
  c.fillRect(g::Rect{21, 29, 4, 8});
  c.fillEllipseInRect(g::Rect{35, 29, 4, 4});
  c.fillEllipseInRect(g::Rect{39, 33, 4, 4});
}

void arrow(g::Context& c) {
  c.setStrokeColor(rgb(97, 55, 231));
  c.setLineWidth(2);
  c.beginPath();
  c.moveToPoint(5, 3);
  c.addLineToPoint(11, 8);
  c.addLineToPoint(5, 13);
  c.strokePath();
}

// A thumb up in the colour.
void thumb(g::Context& c, const g::Color& color) {
  c.setFillColor(color);
  c.fillRect(g::Rect{2, 8, 4, 8});
  c.beginPath();
  c.moveToPoint(7, 8);
  c.addLineToPoint(10, 2);
  c.addQuadCurveToPoint(12.5, 2, 12, 5);
  c.addLineToPoint(11.5, 7);
  c.addLineToPoint(15, 7);
  c.addQuadCurveToPoint(17, 7.5, 16, 10);
  c.addLineToPoint(14.5, 15);
  c.addQuadCurveToPoint(14, 16, 12.5, 16);
  c.addLineToPoint(7, 16);
  c.closePath();
  c.fillPath();
}

// The reward ribbon's band: light fill, a darker edge line each side.
void ribbonBand(g::Context& c, const g::Color& fill, const g::Color& edge) {
  c.setFillColor(fill);
  c.fillRect(g::Rect{0, 0, 90, 20});
  c.setFillColor(edge);
  c.fillRect(g::Rect{0, 1, 90, 1});
  c.fillRect(g::Rect{0, 18, 90, 1});
}

// The review list's banner: a purple band, a scroll on the left and three
// coins on the right.
void reviewBanner(g::Context& c) {
  c.setFillColor(rgb(97, 55, 231));
  c.fillRect(g::Rect{0, 0, 375, 44});
  c.setFillColor(rgb(129, 96, 238));
  c.fillRect(g::Rect{0, 30, 375, 14});
  c.setFillColor(g::Color::whiteColor());
  c.fillRect(g::Rect{20, 10, 26, 24});
  c.setFillColor(rgb(97, 55, 231));
  for (int i = 0; i < 3; ++i) c.fillRect(g::Rect{25, 15.0 + i * 6, 16, 2});
  c.setFillColor(rgb(245, 190, 80));
  for (int i = 0; i < 3; ++i) c.fillEllipseInRect(g::Rect{300.0 + i * 18, 12, 18, 18});
  c.setFillColor(rgb(230, 160, 77));
  for (int i = 0; i < 3; ++i) c.fillEllipseInRect(g::Rect{305.0 + i * 18, 17, 8, 8});
}

// The review views' images.
bool drawReviewImages(const std::string& dir) {
  bool ok = true;
  const g::Color likeColors[] = {rgb(170, 170, 170), rgb(97, 55, 231)};
  for (int liked = 0; liked < 2; ++liked) {
    ok = drawPNG(dir + "mv_tab_ping_good" + std::to_string(liked) + "@2x.png", {18, 18},
                 [&](g::Context& c) { thumb(c, likeColors[liked]); }) &&
         ok;
  }
  for (int level = 1; level <= 3; ++level) {
    const bool first = level == 1;
    ok = drawPNG(dir + "mv_tab_ping_gold" + std::to_string(level) + "@2x.png", {90, 20},
                 [&](g::Context& c) {
                   ribbonBand(c, first ? rgb(239, 234, 253) : rgb(255, 244, 224),
                              first ? rgb(97, 55, 231) : rgb(230, 160, 77));
                 }) &&
         ok;
  }
  ok = drawPNG(dir + "mv_tab_ping_topPic@2x.png", {375, 44}, reviewBanner) && ok;
  return ok;
}

// The claim centre's voucher card (caps: left 36, right 179).
void couponCard(g::Context& c) {
  c.setFillColor(g::Color::whiteColor());
  c.fillRect(g::Rect{0, 8, 240, 94});
  c.setFillColor(rgb(97, 55, 231));
  c.fillRect(g::Rect{0, 8, 8, 94});
  c.setStrokeColor(rgb(220, 214, 245));
  c.setLineWidth(1);
  c.setLineDash(0, {4, 3});
  c.beginPath();
  c.moveToPoint(150, 14);
  c.addLineToPoint(150, 96);
  c.strokePath();
  c.setLineDash(0, {});
  c.setFillColor(rgb(97, 55, 231));
  c.fillEllipseInRect(g::Rect{168, 40, 30, 30});
  c.fillRect(g::Rect{183, 40, 30, 30});
  c.fillEllipseInRect(g::Rect{198, 40, 30, 30});
}

// The player's voucher card (caps: left 226, right 18) in the colour.
void myCouponCard(g::Context& c, const g::Color& color) {
  c.setFillColor(g::Color::whiteColor());
  c.fillRect(g::Rect{0, 6, 260, 88});
  c.setFillColor(color);
  c.fillRect(g::Rect{0, 6, 96, 88});
  c.setFillColor(rgb(245, 245, 245));
  c.fillEllipseInRect(g::Rect{250, 40, 20, 20});
}

// The filter's arrow, pointing down.
void downArrow(g::Context& c) {
  c.setStrokeColor(rgb(102, 102, 102));
  c.setLineWidth(1.5);
  c.beginPath();
  c.moveToPoint(3, 5.5);
  c.addLineToPoint(7.5, 10);
  c.addLineToPoint(12, 5.5);
  c.strokePath();
}

// The coupon and ledger pages' images.
bool drawCouponImages(const std::string& dir) {
  bool ok = drawPNG(dir + "mv_su_couponCellBg@2x.png", {240, 110}, couponCard);
  const g::Color cardColors[] = {rgb(190, 190, 196), rgb(97, 55, 231)};
  for (int usable = 0; usable < 2; ++usable) {
    ok = drawPNG(dir + "mv_tab_myCouponBg" + std::to_string(usable) + "@2x.png", {260, 100},
                 [&](g::Context& c) { myCouponCard(c, cardColors[usable]); }) &&
         ok;
  }
  ok = drawPNG(dir + "mv_tab_autoArrow@2x.png", {15, 15}, downArrow) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_usercenter_images BUNDLE_FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = true;
  ok =
      drawPNG(dir + "mv_suIcon_right@2x.png", {60, 90}, [](g::Context& c) { buttonMark(c, 15); }) &&
      ok;
  ok = drawPNG(dir + "mv_suIcon_left@2x.png", {60, 90}, [](g::Context& c) { buttonMark(c, 45); }) &&
       ok;
  ok = drawPNG(dir + "mv_suIcon_center@2x.png", {60, 90},
               [](g::Context& c) { buttonMark(c, 30); }) &&
       ok;
  using Icon = void (*)(g::Context&, const g::Color&);
  const struct {
    const char* name;
    Icon draw;
  } tabs[] = {
      {"one", person}, {"two", gift}, {"three", checkList}, {"four", book}, {"five", bubble}};
  const g::Color colors[] = {rgb(153, 153, 153), rgb(73, 136, 253)};
  for (const auto& tab : tabs) {
    for (int selected = 0; selected < 2; ++selected) {
      const std::string path = dir + "mv_tabbar_" + tab.name + std::to_string(selected) + "@2x.png";
      const g::Color color = colors[selected];
      ok = drawPNG(path, {24, 24}, [&](g::Context& c) { tab.draw(c, color); }) && ok;
    }
  }
  ok = drawPNG(dir + "mv_tab_noPic@2x.png", {120, 95}, emptyTray) && ok;
  ok = drawPNG(dir + "mv_tab_gamePlace@2x.png", {60, 60}, gamePlace) && ok;
  ok = drawPNG(dir + "mv_login_subArrow@2x.png", {16, 16}, arrow) && ok;
  ok = drawPNG(dir + "mv_su_dot@2x.png", {10, 10},
               [](g::Context& c) {
                 c.setFillColor(g::Color::blackColor());
                 c.fillEllipseInRect(g::Rect{1, 1, 8, 8});
               }) &&
       ok;
  ok = drawReviewImages(dir) && ok;
  ok = drawCouponImages(dir) && ok;
  return ok ? 0 : 1;
}
