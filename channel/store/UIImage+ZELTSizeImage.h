// UIImage(ZELTSizeImage): the crop helper that draws the super-welfare
// turntable's progress bar. The bar artwork is read at three pixels per
// point whatever the screen's scale, so the rectangle (in points) is taken
// times 3 in pixels; the result carries the main screen's scale.
#pragma once

#include "os/ui/ImageView.h"
#include "os/ui/Types.h"

struct ZELTSizeImage {
  // The part of the image's bitmap inside (3x, 3y, 3w, 3h) pixels (the
  // rectangle made whole outwards and clipped to the bitmap), as a new image
  // of the main screen's scale, upright. nullptr without an image, for a
  // rectangle that is not finite, or when nothing of the bitmap is left.
  static os::ui::ImagePtr interceptionWithRect(const os::ui::ImagePtr& image,
                                               const os::ui::Rect& rect);
  // Pixels per point of the bar artwork.
  static constexpr double kArtworkScale = 3;
};
