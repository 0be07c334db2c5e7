/*
 * Cuts a rectangle given in points out of an image's bitmap: it scales the edges to pixels, rounds
 * them outwards, bounds them and leaves the clipping to the bitmap's own crop.
 */
#include <cmath>

#include "channel/store/UIImage+ZELTSizeImage.h"
#include "os/ui/Screen.h"

os::ui::ImagePtr ZELTSizeImage::interceptionWithRect(const os::ui::ImagePtr& image,
                                                     const os::ui::Rect& rect) {
  if (!image || !image->CGImage()) return nullptr;
  const double x = rect.origin.x * kArtworkScale, y = rect.origin.y * kArtworkScale;
  const double w = rect.size.width * kArtworkScale, h = rect.size.height * kArtworkScale;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) {
    return nullptr;
  }
  // Whole pixels outwards, as the platform's crop does; a rectangle far
  // outside the bitmap is clipped away rather than converted.
  const double limit = 1e9;
  // Taking the smaller and larger edge allows a negative size: x 10.5 with w -4 gives 6.5 and
  // 10.5, rounded to 6 and 11.
  const double x0 = std::floor(std::min(x, x + w)), y0 = std::floor(std::min(y, y + h));
  const double x1 = std::ceil(std::max(x, x + w)), y1 = std::ceil(std::max(y, y + h));
  if (x1 <= -limit || y1 <= -limit || x0 >= limit || y0 >= limit) return nullptr;
  // Bounded before the cast, because converting a double that long cannot hold is undefined.
  const long px = static_cast<long>(std::max(x0, -limit)),
             py = static_cast<long>(std::max(y0, -limit));
  const long pw = static_cast<long>(std::min(x1, limit)) - px;
  const long ph = static_cast<long>(std::min(y1, limit)) - py;
  auto bitmap = image->CGImage()->cropped(px, py, pw, ph);
  if (!bitmap) return nullptr;
  return os::graphics::Image::imageWithCGImage(bitmap, os::ui::Screen::mainScreen().scale());
}
