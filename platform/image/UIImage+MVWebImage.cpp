/*
 * Blurs, recolours, tints and masks an image. The presets only choose arguments for
 * MV_imageByBlurRadius, which checks its input, converts the bitmap to 32-bit pixels and runs
 * first the blur and then the saturation between two buffers that swap roles after each step. The
 * newest pixels therefore end up in the variable in, and _MV_mergeImageRef turns them into the
 * final image, drawing tint and mask where given.
 */
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/PixelKernels.h"
#include "platform/image/UIImage+MVWebImage.h"

namespace {

namespace k = os::graphics::kernels;

}  // namespace

// A radius of 60 pixels gives floor(56.6) = 56, made odd as 57, and 3 passes. The pass count reads
// the radius as given and not the raised r, so 0.4, 1 and 2 pixels share a box of 3 but take 1, 2
// and 3 passes.
MVBlurBoxes MVBlurBoxesForRadius(double radiusInPixels) {
  double r = radiusInPixels;
  if (r - 2.0 < FLT_EPSILON) r = 2.0;
  auto d =
      static_cast<std::size_t>(std::floor((r * 3.0 * std::sqrt(2.0 * M_PI) / 4.0 + 0.5) / 2.0));
  // An odd box has a centre pixel, so a pass does not shift the picture.
  d |= 1;
  int passes = radiusInPixels < 0.5 ? 1 : radiusInPixels < 1.5 ? 2 : 3;
  return {d, passes};
}

// Each group of four is what one source channel, in the order blue, green, red, alpha, adds to the
// four outputs. With s = 0 each colour output gets 18, 183 and 54, which is grey; with s = 1 the
// diagonal is 256 and the rest 0, so nothing changes. At 1.8 some entries are negative, such as
// -15 and -146, so the type has to be signed.
void MVSaturationMatrix(double s, std::int16_t matrix[16]) {
  const double floating[16] = {
      0.0722 + 0.9278 * s,
      0.0722 - 0.0722 * s,
      0.0722 - 0.0722 * s,
      0,
      0.7152 - 0.7152 * s,
      0.7152 + 0.2848 * s,
      0.7152 - 0.7152 * s,
      0,
      0.2126 - 0.2126 * s,
      0.2126 - 0.2126 * s,
      0.2126 + 0.7873 * s,
      0,
      0,
      0,
      0,
      1,
  };
  // The factor must equal the divisor passed to matrixMultiplyARGB8888; otherwise brightness and
  // alpha would change.
  for (int i = 0; i < 16; ++i) {
    matrix[i] = static_cast<std::int16_t>(std::lround(floating[i] * 256.0));
  }
}

os::graphics::ImagePtr MV_imageByBlurRadius(const os::graphics::ImagePtr& image, double blurRadius,
                                            std::optional<os::graphics::Color> tintColor,
                                            os::graphics::BlendMode tintMode, double saturation,
                                            const os::graphics::ImagePtr& maskImage) {
  if (!image) return nullptr;
  auto size = image->size();
  if (size.width < 1 || size.height < 1) {
    os::log("UIImage+MVAdd error: invalid size: (%.2f x %.2f). Both dimensions must be >= 1: %@",
            size.width, size.height, os::Value(std::static_pointer_cast<os::Object>(image)));
    return nullptr;
  }
  auto bitmap = image->CGImage();
  if (!bitmap) {
    os::log("UIImage+MVAdd error: inputImage must be backed by a CGImage: %@",
            os::Value(std::static_pointer_cast<os::Object>(image)));
    return nullptr;
  }
  // _MV_mergeImageRef uses the mask's bitmap without a check of its own, so a mask lacking one is
  // refused here.
  if (maskImage && !maskImage->CGImage()) {
    os::log("UIImage+MVAdd error: effectMaskImage must be backed by a CGImage: %@",
            os::Value(std::static_pointer_cast<os::Object>(maskImage)));
    return nullptr;
  }
  // Zero and negative radii count as no blur.
  bool hasBlur = blurRadius > FLT_EPSILON;
  bool hasSaturation = std::fabs(saturation - 1.0) > FLT_EPSILON;
  if (!hasBlur && !hasSaturation) {
    return _MV_mergeImageRef(image, bitmap, tintColor, tintMode, maskImage, false);
  }

  // Doubles as the second buffer: from the second step on, the kernels write into it as well.
  auto input = bitmap->convertedTo(os::graphics::PixelFormat::premultipliedBGRA());
  if (!input) {
    os::log(
        "UIImage+MVAdd error: vImageBuffer_InitWithCGImage returned error code %zi for "
        "inputImage: %@",
        static_cast<long>(k::kInvalidParameter),
        os::Value(std::static_pointer_cast<os::Object>(image)));
    return nullptr;
  }
  // Size and row length match input, so the two can swap roles. The first kernel call fills it
  // before it is read.
  auto scratch = os::graphics::Bitmap::create(input->width(), input->height(),
                                              os::graphics::PixelFormat::premultipliedBGRA(),
                                              input->bytesPerRow());
  if (!scratch) {
    os::log("UIImage+MVAdd error: vImageBuffer_Init returned error code %zi for inputImage: %@",
            static_cast<long>(k::kMemoryAllocationError),
            os::Value(std::static_pointer_cast<os::Object>(image)));
    return nullptr;
  }
  auto bufferOf = [](const std::shared_ptr<os::graphics::Bitmap>& b) {
    return k::Buffer{b->mutableData(), b->height(), b->width(), b->bytesPerRow()};
  };
  std::shared_ptr<os::graphics::Bitmap> in = input;
  std::shared_ptr<os::graphics::Bitmap> out = scratch;

  if (hasBlur) {
    MVBlurBoxes boxes = MVBlurBoxesForRadius(blurRadius * image->scale());
    auto d = static_cast<std::uint32_t>(boxes.boxSize);
    // This call only asks how much working memory a pass needs. Both buffers have the same shape,
    // so one allocation serves all passes. A result of zero or less leaves temp empty, and the
    // kernel is given nullptr.
    k::Error tempSize = k::boxConvolveARGB8888(bufferOf(in), bufferOf(out), nullptr, d, d,
                                               k::kEdgeExtend | k::kGetTempBufferSize);
    std::vector<std::uint8_t> temp(tempSize > 0 ? static_cast<std::size_t>(tempSize) : 0);
    for (int pass = 0; pass < boxes.passes; ++pass) {
      k::boxConvolveARGB8888(bufferOf(in), bufferOf(out), temp.empty() ? nullptr : temp.data(), d,
                             d, k::kEdgeExtend);
      // The pixels just written become the next step's source, so in is the right one after an odd
      // or an even number of passes.
      std::swap(in, out);
    }
  }
  if (hasSaturation) {
    std::int16_t matrix[16];
    MVSaturationMatrix(saturation, matrix);
    k::matrixMultiplyARGB8888(bufferOf(in), bufferOf(out), matrix, 256, nullptr, nullptr,
                              k::kNoFlags);
    std::swap(in, out);
  }
  return _MV_mergeImageRef(image, in, tintColor, tintMode, maskImage, false);
}

os::graphics::ImagePtr _MV_mergeImageRef(const os::graphics::ImagePtr& image,
                                         const os::graphics::BitmapPtr& effect,
                                         std::optional<os::graphics::Color> tintColor,
                                         os::graphics::BlendMode tintBlendMode,
                                         const os::graphics::ImagePtr& maskImage, bool opaque) {
  bool hasTint = tintColor && tintColor->alpha() > FLT_EPSILON;
  bool hasMask = maskImage != nullptr;
  // The effect is wrapped at scale 1, so an image 100 points wide at scale 2 comes back 200 points
  // wide. The drawn path below keeps the receiver's size and scale.
  if (!hasTint && !hasMask) return os::graphics::Image::imageWithCGImage(effect);
  auto size = image->size();
  auto context = os::graphics::Context::createImageContext(size, opaque, image->scale());
  if (!context) return nullptr;
  os::graphics::Rect bounds{{0, 0}, size};
  // Bitmaps are drawn with y upwards, while an image context has y downwards. Together the two
  // calls map y to height - y; without them the picture would be upside down.
  context->scaleCTM(1, -1);
  context->translateCTM(0, -size.height);
  if (hasMask) {
    // The untouched picture has to show outside the mask, so it is drawn before the clip, which
    // then limits both effect and tint.
    context->drawImage(bounds, image->CGImage());
    context->saveGState();
    context->clipToMask(bounds, maskImage->CGImage());
  }
  context->drawImage(bounds, effect);
  if (hasTint) {
    context->saveGState();
    context->setBlendMode(tintBlendMode);
    context->setFillColor(*tintColor);
    context->fillRect(bounds);
    context->restoreGState();
  }
  if (hasMask) context->restoreGState();
  return os::graphics::Image::imageWithCGImage(context->makeImage(), image->scale());
}

// Saturation 0 gives grey and radius 0 skips the blur. With neither tint nor mask, the result has
// scale 1.
os::graphics::ImagePtr MV_imageByGrayscale(const os::graphics::ImagePtr& image) {
  return MV_imageByBlurRadius(image, 0, std::nullopt, os::graphics::BlendMode::Normal, 0, nullptr);
}

os::graphics::ImagePtr MV_imageByBlurSoft(const os::graphics::ImagePtr& image) {
  return MV_imageByBlurRadius(image, 60, os::graphics::Color::colorWithWhite(0.84, 0.36),
                              os::graphics::BlendMode::Normal, 1.8, nullptr);
}

// White at 0.3 lifts a black pixel to 0.3 and leaves a white one white.
os::graphics::ImagePtr MV_imageByBlurLight(const os::graphics::ImagePtr& image) {
  return MV_imageByBlurRadius(image, 60, os::graphics::Color::colorWithWhite(1.0, 0.3),
                              os::graphics::BlendMode::Normal, 1.8, nullptr);
}

// With normal blending, a tint alpha of 0.82 leaves 18% of the blurred picture visible.
os::graphics::ImagePtr MV_imageByBlurExtraLight(const os::graphics::ImagePtr& image) {
  return MV_imageByBlurRadius(image, 40, os::graphics::Color::colorWithWhite(0.97, 0.82),
                              os::graphics::BlendMode::Normal, 1.8, nullptr);
}

// The dark tint leaves 27% of the blurred picture visible.
os::graphics::ImagePtr MV_imageByBlurDark(const os::graphics::ImagePtr& image) {
  return MV_imageByBlurRadius(image, 40, os::graphics::Color::colorWithWhite(0.11, 0.73),
                              os::graphics::BlendMode::Normal, 1.8, nullptr);
}

// Only the colour of the tint is taken; its alpha gives way to 0.6, so even a faint tint covers
// the picture strongly. If the components cannot be read, the tint is used as given, alpha
// included.
os::graphics::ImagePtr MV_imageByBlurWithTint(const os::graphics::ImagePtr& image,
                                              const os::graphics::Color& tintColor) {
  const double effectColorAlpha = 0.6;
  os::graphics::Color effectColor = tintColor;
  double white = 0, alpha = 0, r = 0, g = 0, b = 0;
  if (tintColor.numberOfComponents() == 2) {
    if (tintColor.getWhite(&white, &alpha)) {
      effectColor = os::graphics::Color::colorWithWhite(white, effectColorAlpha);
    }
  } else if (tintColor.getRed(&r, &g, &b, &alpha)) {
    effectColor = os::graphics::Color::colorWithRed(r, g, b, effectColorAlpha);
  }
  // Saturation -1 goes past grey to the other side: each channel becomes twice the grey value
  // minus itself, within the channel's range.
  return MV_imageByBlurRadius(image, 20, effectColor, os::graphics::BlendMode::Normal, -1.0,
                              nullptr);
}
