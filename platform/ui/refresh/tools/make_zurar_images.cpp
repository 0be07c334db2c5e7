// Draws the images of the platform resource bundle ZURAR.bundle into a
// folder:
//   MVRefresh.bundle/arrow@2x.png  the refresh controls' arrow (pointing
//                                  down; drawn black, shown as a template)
//   mv_tab_emoji0.png              the comment bar's emoji toggle (a face)
//   mv_tab_emoji1.png              the comment bar's keyboard toggle
//   mv_su_emojiDel.png             the emoji keyboard's delete key
//   MV_nav_back.png                the platform screens' back arrow
//   mv_tab_webMore.png             the web page's open-in-browser button
//
//   make_zurar_images BUNDLE_FOLDER
//
// The bundle is assembled at build time with these pictures, so it carries
// no binary made elsewhere.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "os/graphics/Color.h"
#include "os/graphics/Context.h"
#include "os/graphics/PNGFile.h"

namespace {

namespace g = os::graphics;

// Draws with the block into a picture of the size (points) at the scale
// and writes it as PNG. False on failure (reported).
bool drawPNG(const std::string& path, g::Size size, double scale,
             const std::function<void(g::Context&)>& draw) {
  return g::drawPNGFile(path, size, scale, draw, "make_zurar_images");
}

// A downward arrow: a shaft and a head, 15 x 40 points.
void drawArrow(g::Context& c) {
  c.setFillColor(g::Color::blackColor());
  c.fillRect(g::Rect{5.5, 2, 4, 26});
  c.beginPath();
  c.moveToPoint(0.5, 24);
  c.addLineToPoint(14.5, 24);
  c.addLineToPoint(7.5, 38);
  c.closePath();
  c.fillPath();
}

// A smiling face, 30 x 30 points.
void drawFace(g::Context& c) {
  c.setStrokeColor(g::Color::colorWithWhite(0.35, 1));
  c.setLineWidth(2);
  c.strokeEllipseInRect(g::Rect{3, 3, 24, 24});
  c.setFillColor(g::Color::colorWithWhite(0.35, 1));
  c.fillEllipseInRect(g::Rect{10, 10, 3, 4});
  c.fillEllipseInRect(g::Rect{17, 10, 3, 4});
  c.beginPath();
  c.addArc(15, 16, 6, 0.15 * M_PI, 0.85 * M_PI, 0);
  c.strokePath();
}

// A keyboard: a rounded frame with rows of keys and a space bar, 30 x 30.
void drawKeyboard(g::Context& c) {
  const g::Color grey = g::Color::colorWithWhite(0.35, 1);
  c.setStrokeColor(grey);
  c.setLineWidth(2);
  c.strokeRect(g::Rect{3, 7, 24, 16});
  c.setFillColor(grey);
  for (int row = 0; row < 2; ++row) {
    for (int key = 0; key < 5; ++key) c.fillRect(g::Rect{6.0 + key * 4, 10.0 + row * 4, 2, 2});
  }
  c.fillRect(g::Rect{9, 18, 12, 2});
}

// A delete key: a left-pointing tag with a cross, 30 x 24 points.
void drawDelete(g::Context& c) {
  const g::Color grey = g::Color::colorWithWhite(0.35, 1);
  c.setStrokeColor(grey);
  c.setLineWidth(2);
  c.beginPath();
  c.moveToPoint(2, 12);
  c.addLineToPoint(10, 3);
  c.addLineToPoint(28, 3);
  c.addLineToPoint(28, 21);
  c.addLineToPoint(10, 21);
  c.closePath();
  c.strokePath();
  c.beginPath();
  c.moveToPoint(14, 8);
  c.addLineToPoint(22, 16);
  c.moveToPoint(22, 8);
  c.addLineToPoint(14, 16);
  c.strokePath();
}

// A back arrow: a left-pointing chevron, 25 x 25 points.
void drawBack(g::Context& c) {
  c.setStrokeColor(g::Color::colorWithWhite(0.2, 1));
  c.setLineWidth(2.5);
  c.beginPath();
  c.moveToPoint(16, 4);
  c.addLineToPoint(7.5, 12.5);
  c.addLineToPoint(16, 21);
  c.strokePath();
}

// More: three dots in a row, 25 x 25 points.
void drawMore(g::Context& c) {
  c.setFillColor(g::Color::colorWithWhite(0.2, 1));
  for (int dot = 0; dot < 3; ++dot) c.fillEllipseInRect(g::Rect{3.5 + dot * 7.0, 11, 4, 4});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s BUNDLE_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = drawPNG(folder + "/MVRefresh.bundle/arrow@2x.png", g::Size{15, 40}, 2, drawArrow);
  ok = drawPNG(folder + "/mv_tab_emoji0.png", g::Size{30, 30}, 1, drawFace) && ok;
  ok = drawPNG(folder + "/mv_tab_emoji1.png", g::Size{30, 30}, 1, drawKeyboard) && ok;
  ok = drawPNG(folder + "/mv_su_emojiDel.png", g::Size{30, 24}, 1, drawDelete) && ok;
  ok = drawPNG(folder + "/MV_nav_back.png", g::Size{25, 25}, 1, drawBack) && ok;
  ok = drawPNG(folder + "/mv_tab_webMore.png", g::Size{25, 25}, 1, drawMore) && ok;
  return ok ? 0 : 1;
}
