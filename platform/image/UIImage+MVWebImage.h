// UIImage(MVWebImage): image effects. The blur family: one general blur
// (box convolutions approximating a Gaussian, a saturation colour matrix,
// then tint and mask), greyscale and five presets, on 32-bit premultiplied
// pixels through os::graphics::kernels. Failures log one line and answer
// nullptr. Without tint and mask it runs on any thread.
#pragma once

#include <optional>

#include "os/graphics/Color.h"
#include "os/graphics/Context.h"
#include "os/graphics/Image.h"
#include "platform/image/UIImage+MVWebImageEffects.h"

// Radius in points; saturation 1 leaves colours alone; tint and mask
// optional.
os::graphics::ImagePtr MV_imageByBlurRadius(const os::graphics::ImagePtr& image, double blurRadius,
                                            std::optional<os::graphics::Color> tintColor,
                                            os::graphics::BlendMode tintMode, double saturation,
                                            const os::graphics::ImagePtr& maskImage);
os::graphics::ImagePtr MV_imageByGrayscale(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByBlurSoft(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByBlurLight(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByBlurExtraLight(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByBlurDark(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByBlurWithTint(const os::graphics::ImagePtr& image,
                                              const os::graphics::Color& tintColor);

// The last step of the blur: the effect bitmap as an image (scale 1) or,
// with a tint or a mask, drawn over the receiver in an image context.
os::graphics::ImagePtr _MV_mergeImageRef(const os::graphics::ImagePtr& image,
                                         const os::graphics::BitmapPtr& effect,
                                         std::optional<os::graphics::Color> tintColor,
                                         os::graphics::BlendMode tintBlendMode,
                                         const os::graphics::ImagePtr& maskImage, bool opaque);

// The box size and pass count of a blur radius in pixels (radius × scale).
struct MVBlurBoxes {
  std::size_t boxSize;
  int passes;
};
MVBlurBoxes MVBlurBoxesForRadius(double radiusInPixels);
// The saturation colour matrix, × 256 and rounded (divisor 256).
void MVSaturationMatrix(double saturation, std::int16_t matrix[16]);
