// Draws the images of the payment SDK's resource bundle folder
// "VedizeSDK.bundle" into a folder: the H5 cashier's bar buttons
// ("vedize_vzp_back.png", "vedize_vzp_refresh.png") and its bottom toolbar
// ("bar", "shutdown", "shutdown_click", "refresh", "refresh_click"; the
// "@2x" files, as the screens the cashier runs on have scale 2 or more).
//
//   make_vedize_images FOLDER
//
// The bundle is assembled at build time with these pictures, so it carries
// no binary made elsewhere.
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "os/graphics/Color.h"
#include "os/graphics/Context.h"
#include "os/graphics/PNGFile.h"

namespace {

namespace g = os::graphics;
using Draw = std::function<void(g::Context&, double w, double h)>;

const g::Color kBlue = g::Color::colorWithRed(16 / 255.0, 142 / 255.0, 233 / 255.0, 1);
const g::Color kGrey = g::Color::colorWithRed(0.35, 0.35, 0.38, 1);
const g::Color kPressed = g::Color::colorWithRed(0.65, 0.65, 0.68, 1);

bool write(const std::string& path, double width, double height, double scale, const Draw& draw) {
  return g::drawPNGFile(
      path, g::Size{width, height}, scale, [&](g::Context& c) { draw(c, width, height); },
      "make_vedize_images");
}

// A chevron pointing left.
Draw backArrow(g::Color color) {
  return [color](g::Context& c, double w, double h) {
    c.setStrokeColor(color);
    c.setLineWidth(2);
    c.beginPath();
    c.moveToPoint(w * 0.7, h * 0.15);
    c.addLineToPoint(w * 0.3, h * 0.5);
    c.addLineToPoint(w * 0.7, h * 0.85);
    c.strokePath();
  };
}

// A circular arrow.
Draw refreshArrow(g::Color color) {
  return [color](g::Context& c, double w, double h) {
    const double r = std::min(w, h) * 0.35;
    c.setStrokeColor(color);
    c.setLineWidth(2);
    c.beginPath();
    c.addArc(w / 2, h / 2, r, 0, 1.6 * std::numbers::pi, 0);
    c.strokePath();
    c.setFillColor(color);
    c.beginPath();
    c.moveToPoint(w / 2 + r + 3, h / 2 - 1);
    c.addLineToPoint(w / 2 + r - 3, h / 2 - 1);
    c.addLineToPoint(w / 2 + r, h / 2 + 4);
    c.closePath();
    c.fillPath();
  };
}

// A cross in a circle.
Draw shutDownCross(g::Color color) {
  return [color](g::Context& c, double w, double h) {
    c.setStrokeColor(color);
    c.setLineWidth(2);
    c.strokeEllipseInRect(g::Rect{1, 1, w - 2, h - 2});
    c.strokeLineSegments(
        {{w * 0.32, h * 0.32}, {w * 0.68, h * 0.68}, {w * 0.68, h * 0.32}, {w * 0.32, h * 0.68}});
  };
}

// The toolbar's background: near-white with a hairline on top.
void bar(g::Context& c, double w, double h) {
  c.setFillColor(g::Color::colorWithWhite(0.97, 0.96));
  c.fillRect(g::Rect{0, 0, w, h});
  c.setFillColor(g::Color::colorWithWhite(0.8, 1));
  c.fillRect(g::Rect{0, 0, w, 0.5});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  struct Picture {
    const char* name;
    double width, height;
    Draw draw;
  };
  const Picture pictures[] = {
      {"vedize_vzp_back@2x.png", 12, 20, backArrow(kBlue)},
      {"vedize_vzp_refresh@2x.png", 20, 20, refreshArrow(kBlue)},
      {"bar@2x.png", 32, 44, bar},
      {"shutdown@2x.png", 22, 22, shutDownCross(kGrey)},
      {"shutdown_click@2x.png", 22, 22, shutDownCross(kPressed)},
      {"refresh@2x.png", 22, 22, refreshArrow(kGrey)},
      {"refresh_click@2x.png", 22, 22, refreshArrow(kPressed)},
  };
  for (const Picture& picture : pictures) {
    const std::string path = folder + "/" + picture.name;
    if (!write(path, picture.width, picture.height, 2, picture.draw)) {
      std::fprintf(stderr, "make_vedize_images: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
