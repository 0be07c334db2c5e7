// Draws the cashier's images of the platform resource bundle ZURAR.bundle
// into a folder (all at scale 2, "@2x"):
//   mer_pay_titleIcon       the cashier's title mark (a purple coin)
//   mer_pay_btnNormalBg     a pay way not chosen (a grey ring)
//   mer_pay_btnSelectedBg   the chosen pay way (a purple disc with a tick)
//   mer_pay_ptb             platform currency (a gold coin)
//   mer_pay_djq             vouchers (an orange ticket)
//   mer_pay_xb              star coins (a star)
//   mer_pay_zfb             the Vedize wallet (a blue rounded square)
//   mer_pay_wx              WeChat (a green rounded square)
//   mv_noPic                the avatar placeholder (a grey figure)
//
//   make_pay_images BUNDLE_FOLDER
#include <cmath>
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

// Draws with the block into a picture of the size (points) at scale 2 and
// writes it as PNG. False on failure (reported).
bool drawPNG(const std::string& path, g::Size size, const std::function<void(g::Context&)>& draw) {
  return g::drawPNGFile(path, size, 2, draw, "make_pay_images");
}

void coin(g::Context& c, const g::Color& face, const g::Color& rim) {
  c.setFillColor(face);
  c.fillEllipseInRect(g::Rect{2, 2, 26, 26});
  c.setStrokeColor(rim);
  c.setLineWidth(2);
  c.strokeEllipseInRect(g::Rect{6, 6, 18, 18});
}

void roundedSquare(g::Context& c, const g::Color& color) {
  c.setFillColor(color);
  c.beginPath();
  c.moveToPoint(8, 2);
  c.addArcToPoint(28, 2, 28, 28, 6);
  c.addArcToPoint(28, 28, 2, 28, 6);
  c.addArcToPoint(2, 28, 2, 2, 6);
  c.addArcToPoint(2, 2, 28, 2, 6);
  c.closePath();
  c.fillPath();
  c.setFillColor(g::Color::whiteColor());
  c.fillEllipseInRect(g::Rect{9, 9, 12, 12});
}

void star(g::Context& c) {
  c.setFillColor(rgb(255, 184, 0));
  c.beginPath();
  for (int i = 0; i < 10; ++i) {
    const double radius = i % 2 == 0 ? 13 : 5.5;
    const double angle = -M_PI / 2 + i * M_PI / 5;
    const double x = 15 + radius * std::cos(angle);
    const double y = 15 + radius * std::sin(angle);
    if (i == 0) {
      c.moveToPoint(x, y);
    } else {
      c.addLineToPoint(x, y);
    }
  }
  c.closePath();
  c.fillPath();
}

void ticket(g::Context& c) {
  c.setFillColor(rgb(255, 138, 0));
  c.fillRect(g::Rect{2, 7, 26, 16});
  c.setFillColor(g::Color::whiteColor());
  c.fillEllipseInRect(g::Rect{-2, 11, 8, 8});
  c.fillEllipseInRect(g::Rect{24, 11, 8, 8});
  c.fillRect(g::Rect{12, 10, 2, 10});
}

void ring(g::Context& c) {
  c.setStrokeColor(rgb(200, 200, 200));
  c.setLineWidth(1.5);
  c.strokeEllipseInRect(g::Rect{2, 2, 18, 18});
}

void tick(g::Context& c) {
  c.setFillColor(rgb(97, 55, 231));
  c.fillEllipseInRect(g::Rect{1, 1, 20, 20});
  c.setStrokeColor(g::Color::whiteColor());
  c.setLineWidth(2);
  c.beginPath();
  c.moveToPoint(6, 11);
  c.addLineToPoint(10, 15);
  c.addLineToPoint(16, 7);
  c.strokePath();
}

void figure(g::Context& c) {
  c.setFillColor(rgb(235, 235, 235));
  c.fillRect(g::Rect{0, 0, 50, 50});
  c.setFillColor(rgb(190, 190, 190));
  c.fillEllipseInRect(g::Rect{17, 9, 16, 16});
  c.fillEllipseInRect(g::Rect{9, 28, 32, 30});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pay_images BUNDLE_FOLDER\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  bool ok = true;
  ok = drawPNG(dir + "mer_pay_titleIcon@2x.png", {20, 20},
               [](g::Context& c) {
                 c.setFillColor(rgb(97, 55, 231));
                 c.fillEllipseInRect(g::Rect{1, 1, 18, 18});
                 c.setFillColor(g::Color::whiteColor());
                 c.fillRect(g::Rect{9, 5, 2, 10});
               }) &&
       ok;
  ok = drawPNG(dir + "mer_pay_btnNormalBg@2x.png", {22, 22}, ring) && ok;
  ok = drawPNG(dir + "mer_pay_btnSelectedBg@2x.png", {22, 22}, tick) && ok;
  ok = drawPNG(dir + "mer_pay_ptb@2x.png", {30, 30},
               [](g::Context& c) { coin(c, rgb(255, 196, 0), rgb(214, 140, 0)); }) &&
       ok;
  ok = drawPNG(dir + "mer_pay_djq@2x.png", {30, 30}, ticket) && ok;
  ok = drawPNG(dir + "mer_pay_xb@2x.png", {30, 30}, star) && ok;
  ok = drawPNG(dir + "mer_pay_zfb@2x.png", {30, 30},
               [](g::Context& c) { roundedSquare(c, rgb(22, 119, 255)); }) &&
       ok;
  ok = drawPNG(dir + "mer_pay_wx@2x.png", {30, 30},
               [](g::Context& c) { roundedSquare(c, rgb(9, 187, 7)); }) &&
       ok;
  ok = drawPNG(dir + "mv_noPic@2x.png", {50, 50}, figure) && ok;
  return ok ? 0 : 1;
}
