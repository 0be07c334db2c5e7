/*
 * Makes new images from existing ones, from a colour, from GIF data or from a drawing block.
 * Resizing, insetting, rounding and tinting go through drawnImage, which measures in points and
 * makes its context current while the block runs. Rotating and mirroring work on the bitmap's
 * pixels in an ARGB context and pass on the scale and orientation, while cropping cuts the bitmap
 * directly. MVRectForContentMode does the geometry for MV_drawInRect, on which resizing with a
 * content mode relies. A size without area or a context that cannot be made gives nullptr.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

#include "os/graphics/Bitmap.h"
#include "os/graphics/ImageContext.h"
#include "os/graphics/ImageProperties.h"
#include "os/graphics/ImageSource.h"
#include "platform/image/UIImage+MVWebImageEffects.h"

namespace {

namespace gfx = os::graphics;
using os::ui::ContentMode;

// Draws in a fresh image context made current for the block; nullptr when no
// context can be made.
gfx::ImagePtr drawnImage(gfx::Size size, bool opaque, double scale,
                         const std::function<void(gfx::Context&)>& draw) {
  // Written as a negated test so that NaN is refused too.
  if (!(size.width > 0 && size.height > 0)) return nullptr;
  auto context = gfx::Context::createImageContext(size, opaque, scale);
  if (!context) return nullptr;
  // image->drawInRect and getCurrentContext take no context argument and work on the current one,
  // so it must be pushed before draw and popped afterwards.
  gfx::pushContext(context);
  draw(*context);
  gfx::popContext();
  gfx::BitmapPtr bitmap = context->makeImage();
  if (!bitmap) return nullptr;
  // scale may be 0, as MV_imageWithColor passes it, so the scale in use is read back from the
  // context.
  return gfx::Image::imageWithCGImage(std::move(bitmap), context->scale());
}

// 32-bit premultiplied ARGB in the default byte order, as rotation and
// mirroring draw.
std::shared_ptr<gfx::Context> argbContext(std::size_t width, std::size_t height) {
  return gfx::Context::createBitmap(width, height, 8, width * 4, gfx::ColorSpace::DeviceRGB,
                                    gfx::kImageAlphaPremultipliedFirst);
}

// Pixel sides as a bitmap context takes them (a hair of rounding error is
// not a lost pixel).
std::size_t pixelSide(double value) {
  // 19.9999999 counts as 20, while 19.5 still gives 19. Zero, negative and NaN values give 0.
  return value > 0 ? static_cast<std::size_t>(std::floor(value + 1e-6)) : 0;
}

// Draws the bitmap unchanged and then moves whole pixels in memory, so mirroring resamples
// nothing.
gfx::ImagePtr flipped(const gfx::ImagePtr& image, bool horizontal, bool vertical) {
  if (!image || !image->CGImage()) return nullptr;
  const gfx::BitmapPtr& bitmap = image->CGImage();
  const std::size_t width = bitmap->width();
  const std::size_t height = bitmap->height();
  auto context = argbContext(width, height);
  if (!context) return nullptr;
  context->drawImage(gfx::Rect(0, 0, static_cast<double>(width), static_cast<double>(height)),
                     bitmap);
  std::uint8_t* data = context->data();
  const std::size_t rowBytes = context->bytesPerRow();
  if (vertical) {
    std::vector<std::uint8_t> row(rowBytes);
    // bottom is one past the last row still to be swapped. With 5 rows, 0 and 4 change places,
    // then 1 and 3, and the middle row stays. A height of 0 or 1 swaps nothing.
    for (std::size_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom) {
      std::uint8_t* a = data + top * rowBytes;
      std::uint8_t* b = data + (bottom - 1) * rowBytes;
      std::memcpy(row.data(), a, rowBytes);
      std::memcpy(a, b, rowBytes);
      std::memcpy(b, row.data(), rowBytes);
    }
  }
  if (horizontal) {
    for (std::size_t y = 0; y < height; ++y) {
      auto* pixels = reinterpret_cast<std::uint32_t*>(data + y * rowBytes);
      // A pixel is 4 bytes and moves as one unit, so its channel order does not matter. Only width
      // pixels are reversed, which keeps any row padding out of the picture.
      std::reverse(pixels, pixels + width);
    }
  }
  gfx::BitmapPtr result = context->makeImage();
  if (!result) return nullptr;
  return gfx::Image::imageWithCGImage(std::move(result), image->scale(), image->imageOrientation());
}

}  // namespace

gfx::ImagePtr MV_imageWithSmallGIFData(const os::Data& data, double scale) {
  auto source = gfx::ImageSource::createWithData(data);
  if (!source) return nullptr;
  const std::size_t count = source->count();
  // A single picture needs no timing, so the data goes to the plain decoder, as it does when the
  // source counts no frames.
  if (count <= 1) return gfx::Image::imageWithData(data, scale);

  std::vector<long> units(count);
  double duration = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const os::Value gif = source->copyPropertiesAtIndex(i)[gfx::kImagePropertyGIFDictionary];
    double delay = 0;
    if (!gif.isNull()) {
      delay = gif[gfx::kImagePropertyGIFUnclampedDelayTime].doubleValue();
      // The unclamped delay is asked first, because the plain one may already have been raised to
      // a minimum.
      if (delay <= FLT_EPSILON) delay = gif[gfx::kImagePropertyGIFDelayTime].doubleValue();
    }
    // Missing, zero and very short delays all become 0.1 s, so no frame ends up with 0 units.
    if (delay < 0.02) delay = 0.1;
    // The sum takes the unrounded delay: a frame of 0.05 s adds 0.05 here but counts as 2 units,
    // as 2.5 rounds to 2.
    duration += delay;
    // Halves round to even.
    units[i] = std::max(1L, static_cast<long>(std::nearbyint(delay / 0.02)));
  }
  long divisor = units[0];
  for (long unit : units) divisor = std::gcd(divisor, unit);

  std::vector<gfx::ImagePtr> frames;
  for (std::size_t i = 0; i < count; ++i) {
    gfx::BitmapPtr bitmap = source->createImageAtIndex(i);
    // One unreadable frame fails the whole picture, since leaving it out would upset the timing.
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0) return nullptr;
    const gfx::BitmapInfo alpha = bitmap->format().alphaInfo();
    const bool hasAlpha = alpha == gfx::kImageAlphaPremultipliedLast ||
                          alpha == gfx::kImageAlphaPremultipliedFirst ||
                          alpha == gfx::kImageAlphaLast || alpha == gfx::kImageAlphaFirst;
    // Drawing into a new bitmap decodes the frame now and not at first display. Opaque frames keep
    // the 4-byte pixel but ignore its alpha byte.
    auto context = gfx::Context::createBitmap(
        bitmap->width(), bitmap->height(), 8, bitmap->width() * 4, gfx::ColorSpace::DeviceRGB,
        gfx::kBitmapByteOrder32Little |
            (hasAlpha ? gfx::kImageAlphaPremultipliedFirst : gfx::kImageAlphaNoneSkipFirst));
    if (!context) return nullptr;
    context->drawImage(gfx::Rect(0, 0, static_cast<double>(bitmap->width()),
                                 static_cast<double>(bitmap->height())),
                       bitmap);
    gfx::BitmapPtr drawn = context->makeImage();
    if (!drawn) return nullptr;
    gfx::ImagePtr frame = gfx::Image::imageWithCGImage(drawn, scale, gfx::ImageOrientation::Up);
    // divisor divides each unit count exactly, so a frame is pushed at least once. The repeats
    // share one image and cost only a pointer each.
    for (long n = 0; n < units[i] / divisor; ++n) frames.push_back(frame);
  }
  return gfx::Image::animatedImageWithImages(std::move(frames), duration);
}

gfx::ImagePtr MV_imageWithColor(const std::optional<gfx::Color>& color) {
  return MV_imageWithColor(color, gfx::Size{1, 1});
}

gfx::ImagePtr MV_imageWithColor(const std::optional<gfx::Color>& color, gfx::Size size) {
  if (!color || size.width <= 0 || size.height <= 0) return nullptr;
  return drawnImage(size, false, 0, [&](gfx::Context& context) {
    context.setFillColor(*color);
    context.fillRect(gfx::Rect(gfx::Point(), size));
  });
}

// drawBlock is given the context and also finds it current, so drawing calls without a context
// argument land in it too.
gfx::ImagePtr MV_imageWithSize(gfx::Size size,
                               const std::function<void(gfx::Context&)>& drawBlock) {
  if (!drawBlock) return nullptr;
  return drawnImage(size, false, 0, drawBlock);
}

// A pixel format that merely skips its alpha byte counts as having none, and so does an image
// without a bitmap.
bool MV_hasAlphaChannel(const gfx::ImagePtr& image) {
  if (!image || !image->CGImage()) return false;
  const gfx::BitmapInfo alpha = image->CGImage()->format().alphaInfo();
  return alpha == gfx::kImageAlphaPremultipliedLast ||
         alpha == gfx::kImageAlphaPremultipliedFirst || alpha == gfx::kImageAlphaLast ||
         alpha == gfx::kImageAlphaFirst;
}

// The two aspect modes scale the image about the centre. The placing modes keep the image's own
// size, even where it sticks out of the rectangle, and the remaining ones answer the rectangle
// itself. Negative sizes are made positive first.
gfx::Rect MVRectForContentMode(const gfx::Rect& given, gfx::Size imageSize, ContentMode mode) {
  const gfx::Rect rect = gfx::standardize(given);
  const gfx::Size s{std::fabs(imageSize.width), std::fabs(imageSize.height)};
  const gfx::Point c{gfx::midX(rect), gfx::midY(rect)};
  const double x = rect.origin.x;
  const double y = rect.origin.y;
  const double w = rect.size.width;
  const double h = rect.size.height;
  switch (mode) {
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // Avoids dividing by a tiny side. MV_drawInRect draws nothing for the empty rectangle.
      if (w < 0.01 || h < 0.01 || s.width < 0.01 || s.height < 0.01) return gfx::Rect(c, {});
      // Fit needs the smaller factor and fill the larger. For a 100 x 50 image in a 100 x 100
      // rectangle, the ratio 2 is not below 1, so fit goes by width with factor 1 and gives 100 x
      // 50 at y 25. Fill goes by height with factor 2 and gives 200 x 100 at x -50.
      const bool byHeight = (s.width / s.height < w / h) == (mode == ContentMode::ScaleAspectFit);
      const double factor = byHeight ? h / s.height : w / s.width;
      const gfx::Size scaled{s.width * factor, s.height * factor};
      return gfx::Rect(c.x - scaled.width / 2, c.y - scaled.height / 2, scaled.width,
                       scaled.height);
    }
    case ContentMode::Center:
      return gfx::Rect(c.x - s.width / 2, c.y - s.height / 2, s.width, s.height);
    case ContentMode::Top:
      return gfx::Rect(c.x - s.width / 2, y, s.width, s.height);
    case ContentMode::Bottom:
      // y grows downwards, so an image 20 high in a rectangle from 0 to 100 starts at 80.
      return gfx::Rect(c.x - s.width / 2, y + h - s.height, s.width, s.height);
    case ContentMode::Left:
      return gfx::Rect(x, c.y - s.height / 2, s.width, s.height);
    case ContentMode::Right:
      return gfx::Rect(x + w - s.width, c.y - s.height / 2, s.width, s.height);
    case ContentMode::TopLeft:
      return gfx::Rect(x, y, s.width, s.height);
    case ContentMode::TopRight:
      return gfx::Rect(x + w - s.width, y, s.width, s.height);
    case ContentMode::BottomLeft:
      return gfx::Rect(x, y + h - s.height, s.width, s.height);
    case ContentMode::BottomRight:
      return gfx::Rect(x + w - s.width, y + h - s.height, s.width, s.height);
    default:
      return rect;
  }
}

// Draws into the current context, so one must have been pushed before, as drawnImage does.
void MV_drawInRect(const gfx::ImagePtr& image, const gfx::Rect& rect, ContentMode contentMode,
                   bool clipsToBounds) {
  if (!image) return;
  const gfx::Rect drawRect = MVRectForContentMode(rect, image->size(), contentMode);
  if (drawRect.size.width == 0 || drawRect.size.height == 0) return;
  // Without the clip, an image larger than rect also paints around it.
  if (!clipsToBounds) {
    image->drawInRect(drawRect);
    return;
  }
  auto context = gfx::getCurrentContext();
  if (!context) return;
  // The state is saved and restored so that the clip does not limit what the caller draws next.
  context->saveGState();
  context->clipToRect(rect);
  image->drawInRect(drawRect);
  context->restoreGState();
}

gfx::ImagePtr MV_imageByResizeToSize(const gfx::ImagePtr& image, gfx::Size size) {
  if (!image || size.width <= 0 || size.height <= 0) return nullptr;
  // Both axes stretch independently, so the picture is distorted when size has another aspect
  // ratio.
  return drawnImage(size, false, image->scale(),
                    [&](gfx::Context&) { image->drawInRect(gfx::Rect(gfx::Point(), size)); });
}

gfx::ImagePtr MV_imageByResizeToSize(const gfx::ImagePtr& image, gfx::Size size,
                                     ContentMode contentMode) {
  if (!image || size.width <= 0 || size.height <= 0) return nullptr;
  return drawnImage(size, false, image->scale(), [&](gfx::Context&) {
    // No clip is needed: the rectangle covers the whole canvas, whose edges cut off whatever a
    // filling mode lets stick out.
    MV_drawInRect(image, gfx::Rect(gfx::Point(), size), contentMode, false);
  });
}

gfx::ImagePtr MV_imageByCropToRect(const gfx::ImagePtr& image, const gfx::Rect& rect) {
  if (!image || !image->CGImage()) return nullptr;
  const double scale = image->scale();
  const gfx::Rect pixels(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                         rect.size.height * scale);
  if (pixels.size.width <= 0 || pixels.size.height <= 0) return nullptr;
  // The pixel rectangle enclosing the scaled one.
  const double left = std::floor(pixels.origin.x);
  // The crop rounds outwards to keep partly covered pixels. With x 10.3 and width 5 at scale 2,
  // the span from 20.6 to 30.6 grows to 20 to 31, so the result is 11 pixels or 5.5 points wide.
  const double top = std::floor(pixels.origin.y);
  const double right = std::ceil(pixels.origin.x + pixels.size.width);
  const double bottom = std::ceil(pixels.origin.y + pixels.size.height);
  gfx::BitmapPtr cropped =
      image->CGImage()->cropped(static_cast<long>(left), static_cast<long>(top),
                                static_cast<long>(right - left), static_cast<long>(bottom - top));
  if (!cropped) return nullptr;
  return gfx::Image::imageWithCGImage(std::move(cropped), scale, image->imageOrientation());
}

// Positive insets cut the edges off and negative ones add a margin: left and right of -10 turn a
// width of 100 into 120, with the picture at x 10. Insets that leave no width or height give
// nullptr.
gfx::ImagePtr MV_imageByInsetEdge(const gfx::ImagePtr& image, const gfx::EdgeInsets& insets,
                                  const std::optional<gfx::Color>& color) {
  if (!image) return nullptr;
  const gfx::Size imageSize = image->size();
  const gfx::Size size{imageSize.width - (insets.left + insets.right),
                       imageSize.height - (insets.top + insets.bottom)};
  if (size.width <= 0 || size.height <= 0) return nullptr;
  const gfx::Rect imageRect(-insets.left, -insets.top, imageSize.width, imageSize.height);
  return drawnImage(size, false, image->scale(), [&](gfx::Context& context) {
    if (color) {
      context.setFillColor(*color);
      context.beginPath();
      context.addRect(gfx::Rect(gfx::Point(), size));
      context.addRect(imageRect);
      // With two rectangles on the path, the even-odd rule fills just the area between them. The
      // colour thus goes into the added margin and not under transparent parts of the picture.
      context.eoFillPath();
    }
    image->drawInRect(imageRect);
  });
}

gfx::ImagePtr MV_imageByRoundCornerRadius(const gfx::ImagePtr& image, double radius) {
  return MV_imageByRoundCornerRadius(image, radius, 0, std::nullopt);
}

// The miter join shows only where the border has a sharp corner, as with a radius of 0.
gfx::ImagePtr MV_imageByRoundCornerRadius(const gfx::ImagePtr& image, double radius,
                                          double borderWidth,
                                          const std::optional<gfx::Color>& borderColor) {
  return MV_imageByRoundCornerRadius(image, radius, gfx::kRectCornerAllCorners, borderWidth,
                                     borderColor, gfx::LineJoin::Miter);
}

gfx::ImagePtr MV_imageByRoundCornerRadius(const gfx::ImagePtr& image, double radius,
                                          gfx::RectCorner corners, double borderWidth,
                                          const std::optional<gfx::Color>& borderColor,
                                          gfx::LineJoin borderLineJoin) {
  if (!image) return nullptr;
  // A flip leaves a set of all four corners unchanged, so the swap is needed only for a partial
  // set.
  if (corners != gfx::kRectCornerAllCorners) {
    // Drawing happens in a flipped context: top and bottom swap.
    gfx::RectCorner swapped = 0;
    if (corners & gfx::kRectCornerTopLeft) swapped |= gfx::kRectCornerBottomLeft;
    if (corners & gfx::kRectCornerTopRight) swapped |= gfx::kRectCornerBottomRight;
    if (corners & gfx::kRectCornerBottomLeft) swapped |= gfx::kRectCornerTopLeft;
    if (corners & gfx::kRectCornerBottomRight) swapped |= gfx::kRectCornerTopRight;
    corners = swapped;
  }
  const gfx::Size size = image->size();
  const double scale = image->scale();
  return drawnImage(size, false, scale, [&](gfx::Context& context) {
    const gfx::Rect rect(gfx::Point(), size);
    // context.drawImage puts a bitmap down with y upwards, so y is mapped to height - y. The path
    // is flipped along with it, which the corner swap above makes up for.
    context.scaleCTM(1, -1);
    context.translateCTM(0, -rect.size.height);
    const double minSize = std::min(size.width, size.height);
    // An inset this large would leave no area for the picture. The result is then a transparent
    // image of the same size and not nullptr: 100 x 40 with a border of 20 comes out empty.
    if (borderWidth >= minSize / 2) return;
    // The corner radii's height is not used for the corners (the width
    // rounds both directions), so the radius is given for both.
    gfx::Path path = gfx::Path::bezierPathWithRoundedRect(
        gfx::inset(rect, borderWidth, borderWidth), corners, gfx::Size{radius, radius});
    path.closeSubpath();
    // The clip has to end before the border is stroked, or it could cut off the outer part of the
    // line.
    context.saveGState();
    context.beginPath();
    context.addPath(path);
    context.clip();
    context.drawImage(rect, image->CGImage());
    context.restoreGState();

    if (borderColor && borderWidth > 0) {
      // The line is centred on this path. Width 1 at scale 2 gives (2 + 0.5) / 2 = 1.25 points,
      // which is 2.5 pixels and so the middle of a pixel. The line then covers 0.75 to 1.75 points
      // and hides the clip edge at 1.
      const double strokeInset = (std::floor(borderWidth * scale) + 0.5) / scale;
      const gfx::Rect strokeRect = gfx::inset(rect, strokeInset, strokeInset);
      const double strokeRadius = radius > scale / 2 ? radius - scale / 2 : 0;
      gfx::Path stroke = gfx::Path::bezierPathWithRoundedRect(
          strokeRect, corners, gfx::Size{strokeRadius, strokeRadius});
      stroke.closeSubpath();
      context.beginPath();
      context.addPath(stroke);
      context.setLineWidth(borderWidth);
      context.setLineJoin(borderLineJoin);
      context.setStrokeColor(*borderColor);
      context.strokePath();
    }
  });
}

// Positive angles turn counterclockwise, as a bitmap context has y upwards. Without fitSize the
// canvas keeps the bitmap's size, and corners that turn out of it are cut off.
gfx::ImagePtr MV_imageByRotate(const gfx::ImagePtr& image, double radians, bool fitSize) {
  if (!image || !image->CGImage()) return nullptr;
  const gfx::BitmapPtr& bitmap = image->CGImage();
  const auto width = static_cast<double>(bitmap->width());
  const auto height = static_cast<double>(bitmap->height());
  double newWidth = width;
  double newHeight = height;
  if (fitSize) {
    const double c = std::fabs(std::cos(radians));
    const double s = std::fabs(std::sin(radians));
    // The box around the turned picture: 4 x 2 at a quarter turn becomes 2 x 4. The absolute
    // values keep this right for angles in each quadrant.
    newWidth = width * c + height * s;
    newHeight = width * s + height * c;
  }
  // pixelSide absorbs the tiny errors of cos and sin, which could otherwise cost a row or column.
  auto context = argbContext(pixelSide(newWidth), pixelSide(newHeight));
  if (!context) return nullptr;
  context->setShouldAntialias(true);
  context->setInterpolationQuality(gfx::InterpolationQuality::High);
  // The origin moves to the middle of the canvas before the turn, and the bitmap is drawn centred
  // on that origin. Turning first would swing the picture about the canvas corner.
  context->translateCTM(static_cast<double>(context->width()) * 0.5,
                        static_cast<double>(context->height()) * 0.5);
  context->rotateCTM(radians);
  context->drawImage(gfx::Rect(-width * 0.5, -height * 0.5, width, height), bitmap);
  gfx::BitmapPtr result = context->makeImage();
  if (!result) return nullptr;
  return gfx::Image::imageWithCGImage(std::move(result), image->scale(), image->imageOrientation());
}

gfx::ImagePtr MV_imageByRotateLeft90(const gfx::ImagePtr& image) {
  return MV_imageByRotate(image, M_PI / 2, true);
}

gfx::ImagePtr MV_imageByRotateRight90(const gfx::ImagePtr& image) {
  return MV_imageByRotate(image, -M_PI / 2, true);
}

// Mirroring on both axes equals a half turn and only moves pixels, so it avoids the interpolation
// of MV_imageByRotate.
gfx::ImagePtr MV_imageByRotate180(const gfx::ImagePtr& image) { return flipped(image, true, true); }

gfx::ImagePtr MV_imageByFlipVertical(const gfx::ImagePtr& image) {
  return flipped(image, false, true);
}

gfx::ImagePtr MV_imageByFlipHorizontal(const gfx::ImagePtr& image) {
  return flipped(image, true, false);
}

gfx::ImagePtr MV_imageByTintColor(const gfx::ImagePtr& image, const gfx::Color& color) {
  if (!image) return nullptr;
  const gfx::Size size = image->size();
  return drawnImage(size, false, image->scale(), [&](gfx::Context& context) {
    const gfx::Rect rect(gfx::Point(), size);
    // The colour has to be on the canvas first, because the blend below works on what is already
    // there.
    context.setFillColor(color);
    context.fillRect(rect);
    // DestinationIn keeps the filled colour in proportion to the picture's alpha and drops the
    // picture's own colours. A half transparent pixel gets half the colour, and a fully opaque
    // picture becomes a plain rectangle.
    image->drawInRect(rect, gfx::BlendMode::DestinationIn, 1);
  });
}
