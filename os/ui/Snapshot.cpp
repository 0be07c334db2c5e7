/*
 * Draws a view's layer tree into a bitmap, a PNG file or the current graphics context. Layout and
 * display are brought up to date before the bounds are read and the layer is rendered. The file
 * version draws through the image version and fails when that gives no image.
 */
#include "os/ui/Snapshot.h"

#include <cstdio>

#include "os/graphics/ImageContext.h"

namespace os::ui {

ImagePtr snapshotImage(View& view, double scale) {
  view.layoutIfNeeded();
  view.displayIfNeeded();
  Rect b = view.bounds();
  if (b.size.width <= 0 || b.size.height <= 0) return nullptr;
  auto ctx = graphics::Context::createImageContext(b.size, false, scale);
  if (!ctx) return nullptr;
  // Bounds may start away from zero: with an origin of (0, 50), the content at y 50 lands on the
  // image's top row.
  ctx->translateCTM(-b.origin.x, -b.origin.y);
  view.layer()->renderInContext(*ctx);
  auto bitmap = ctx->makeImage();
  return graphics::Image::imageWithCGImage(bitmap, ctx->scale());
}

bool snapshot(View& view, const std::string& path, double scale) {
  auto image = snapshotImage(view, scale);
  if (!image) return false;
  os::Data png = graphics::PNGRepresentation(*image);
  if (png.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first in the condition so the file is closed even after a short write; it can
  // also fail itself when buffered bytes are flushed.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool drawViewHierarchyInRect(View& view, const Rect& rect) {
  auto ctx = graphics::getCurrentContext();
  if (!ctx) return false;
  view.layoutIfNeeded();
  view.displayIfNeeded();
  Rect b = view.bounds();
  ctx->saveGState();
  ctx->translateCTM(rect.origin.x, rect.origin.y);
  // Empty bounds would divide by zero. Otherwise bounds 100 wide drawn into a rect 200 wide are
  // scaled by 2.
  if (b.size.width > 0 && b.size.height > 0) {
    ctx->scaleCTM(rect.size.width / b.size.width, rect.size.height / b.size.height);
  }
  ctx->translateCTM(-b.origin.x, -b.origin.y);
  view.layer()->renderInContext(*ctx);
  ctx->restoreGState();
  return true;
}

}  // namespace os::ui
