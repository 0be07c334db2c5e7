/*
 * Draws the application's windows into one bitmap over black and, on request, writes it as a PNG.
 * Each window is laid out and displayed first, then its layer is rendered under a translation to
 * its place on the screen. The picture's size follows the current orientation through
 * Screen::bounds().
 */
#include "os/ui/ScreenSnapshot.h"

#include <cstdio>

#include "os/graphics/ImageContext.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace os::ui {

ImagePtr snapshotScreenImage(double scale) {
  const Rect screen = Screen::mainScreen().bounds();
  if (screen.size.width <= 0 || screen.size.height <= 0) return nullptr;
  // The screen's own scale as the device profile gives it now (an image
  // context's default is the scale last announced to os/graphics).
  if (scale <= 0) scale = Screen::mainScreen().scale();
  auto ctx = graphics::Context::createImageContext(screen.size, true, scale);
  if (!ctx) return nullptr;
  ctx->setFillColor(Color::blackColor());
  ctx->fillRect(Rect(0, 0, screen.size.width, screen.size.height));
  for (const auto& window : Application::sharedInstance().windows()) {
    if (window->isHidden() || window->alpha() <= 0) continue;
    // Pending layout and drawing are run before the bounds are read, so the picture does not show
    // a stale state.
    window->layoutIfNeeded();
    window->displayIfNeeded();
    const Rect bounds = window->bounds();
    if (bounds.size.width <= 0 || bounds.size.height <= 0) continue;
    const Point origin = window->convertPointToScreen(bounds.origin);
    ctx->saveGState();
    ctx->translateCTM(origin.x - screen.origin.x, origin.y - screen.origin.y);
    // Cancels the window's own bounds origin, so the content at that origin lands on the point
    // just translated to.
    ctx->translateCTM(-bounds.origin.x, -bounds.origin.y);
    window->layer()->renderInContext(*ctx);
    ctx->restoreGState();
  }
  auto bitmap = ctx->makeImage();
  return graphics::Image::imageWithCGImage(bitmap, ctx->scale());
}

bool snapshotScreen(const std::string& path, double scale) {
  auto image = snapshotScreenImage(scale);
  if (!image) return false;
  os::Data png = graphics::PNGRepresentation(*image);
  if (png.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose stands first in the condition so that the file is closed even after a short write; a
  // failing close also makes the result false.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace os::ui
