// Draws the game host's start cover "yxjkbg.png": a full-screen landscape
// picture (dark sky gradient with a horizon glow) written as PNG.
//
//   make_launch_image OUTPUT.png [WIDTH HEIGHT]
//
// The application bundle is assembled at build time with this picture, so
// the bundle carries no binary made elsewhere.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/base/Data.h"
#include "os/graphics/Color.h"
#include "os/graphics/Context.h"
#include "os/graphics/Image.h"
#include "os/graphics/ImageContext.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [WIDTH HEIGHT]\n", argv[0]);
    return 2;
  }
  const std::string output = argv[1];
  double width = 1334, height = 750;
  if (argc == 4) {
    width = std::atof(argv[2]);
    height = std::atof(argv[3]);
  }
  if (width < 16 || height < 16 || width > 8192 || height > 8192) {
    std::fprintf(stderr, "make_launch_image: size out of range\n");
    return 2;
  }

  namespace g = os::graphics;
  g::beginImageContextWithOptions(g::Size{width, height}, true, 1.0);
  auto context = g::getCurrentContext();
  // Sky: bands from deep blue at the top to a warm glow at the horizon.
  const int bands = 64;
  for (int i = 0; i < bands; ++i) {
    double t = static_cast<double>(i) / (bands - 1);
    context->setFillColor(
        g::Color::colorWithRed(0.05 + 0.55 * t * t, 0.07 + 0.25 * t * t, 0.20 + 0.10 * t, 1.0));
    context->fillRect(g::Rect{0, height * 0.7 * i / bands, width, height * 0.7 / bands + 1});
  }
  // Ground.
  context->setFillColor(g::Color::colorWithRed(0.04, 0.04, 0.08, 1.0));
  context->fillRect(g::Rect{0, height * 0.7, width, height * 0.3});
  // A moon and a few stars.
  context->setFillColor(g::Color::colorWithRed(1.0, 0.95, 0.8, 1.0));
  context->fillEllipseInRect(g::Rect{width * 0.75, height * 0.12, height * 0.12, height * 0.12});
  for (int i = 0; i < 40; ++i) {
    double x = width * ((i * 37) % 100) / 100.0;
    double y = height * 0.5 * ((i * 53) % 100) / 100.0;
    context->fillEllipseInRect(g::Rect{x, y, 3, 3});
  }
  auto image = g::getImageFromCurrentImageContext();
  g::endImageContext();
  if (!image) {
    std::fprintf(stderr, "make_launch_image: drawing failed\n");
    return 1;
  }
  os::Data png = g::PNGRepresentation(*image);
  if (png.empty()) {
    std::fprintf(stderr, "make_launch_image: PNG encoding failed\n");
    return 1;
  }
  std::string temporary = output + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    std::perror(temporary.c_str());
    return 1;
  }
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::perror(output.c_str());
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
