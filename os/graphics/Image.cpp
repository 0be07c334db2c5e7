/*
 * Builds pictures from bitmaps, encoded data, files, bundle resources, plain colours or archives,
 * then draws them or encodes them as PNG or JPEG. Scale and orientation are settled in
 * initWithCGImage for a new bitmap, while variants such as tinted or resizable images copy the
 * fields of an existing image and change the copy before handing it out. Drawing works on an
 * upright version of the pixels, made on first use and guarded by a lock in each image. Images
 * found by name are shared through one process-wide map with a lock of its own.
 */
#include "os/graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/graphics/ImageContext.h"
#include "os/graphics/ImageDestination.h"
#include "os/graphics/ImageSource.h"
#include "os/graphics/PixelKernels.h"
#include "os/runtime/ClassBuilder.h"

namespace os::graphics {

namespace {

// Images loaded by name (imageNamed), kept for reuse. Never destroyed, like
// every process-wide registry that objects with static lifetime may use.
struct NamedImages {
  std::mutex mutex;
  std::map<std::string, ImagePtr> images;
};
NamedImages& namedImages() {
  static os::NoDestructor<NamedImages> named;
  return *named;
}

double scaleFromFileName(const std::string& path) {
  std::string name =
      path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  std::string stem = name.substr(0, name.find_last_of('.'));
  if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
  if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
  return 1;
}

}  // namespace

// Registered under the platform's name, so archives can name the class.
void registerImageClass() {
  // The constructor is protected, so std::make_shared could not call it; this function is a friend
  // and uses new directly. The factory makes an empty image, which initWithCoder then fills.
  runtime::ClassBuilder<Image>("UIImage").factory(
      [] { return std::static_pointer_cast<os::Object>(std::shared_ptr<Image>(new Image())); });
}
OS_RUNTIME_REGISTER(UIImage) { registerImageClass(); }

ImagePtr Image::imageWithCGImage(BitmapPtr bitmap, double scale, ImageOrientation orientation) {
  if (!bitmap) return nullptr;
  std::shared_ptr<Image> img(new Image());
  img->initWithCGImage(std::move(bitmap), scale, orientation);
  return img;
}

void Image::initWithCGImage(BitmapPtr bitmap, double scale, ImageOrientation orientation) {
  bitmap_ = std::move(bitmap);
  // Keeps scale_ positive and finite, which size() relies on when it divides by it.
  scale_ = (scale > 0 && std::isfinite(scale)) ? scale : 1.0;
  orientation_ = orientation;
  // An upright copy made from an earlier bitmap would no longer match, so it is dropped.
  std::lock_guard<std::mutex> lock(uprightMutex_);
  upright_.reset();
}

namespace {
constexpr const char* kCoderPNGDataKey = "UIImagePNGData";
constexpr const char* kCoderScaleKey = "UIImageScale";
constexpr const char* kCoderOrientationKey = "UIImageOrientation";
}  // namespace

// Without a bitmap, or when PNG encoding fails, the data key is left out, and initWithCoder then
// refuses the archive. Frames, rendering mode, tint and cap insets are not written.
void Image::encodeWithCoder(foundation::KeyedArchiver& coder) const {
  if (bitmap_) {
    auto dest = ImageDestination::createWithData(kUTTypePNG, 1);
    dest->addImage(bitmap_);
    if (dest->finalize()) coder.encodeObject(os::Value(dest->data()), kCoderPNGDataKey);
  }
  coder.encodeDouble(scale_, kCoderScaleKey);
  coder.encodeInteger(static_cast<int>(orientation_), kCoderOrientationKey);
}

// The fields are set only after the picture has decoded, so a refused archive leaves the image as
// it was.
bool Image::initWithCoder(foundation::KeyedUnarchiver& coder) {
  os::Value png = coder.decodeObjectForKey(kCoderPNGDataKey);
  if (!png.isData()) return false;
  auto src = ImageSource::createWithData(png.data());
  BitmapPtr b = src ? src->createImageAtIndex(0) : nullptr;
  if (!b) return false;
  std::int64_t o = coder.decodeIntegerForKey(kCoderOrientationKey);
  // The stored number may be anything; a value outside the 0..7 range falls back to Up before it
  // is cast to the enum.
  auto orientation = (o >= 0 && o <= 7) ? static_cast<ImageOrientation>(o) : ImageOrientation::Up;
  initWithCGImage(std::move(b), coder.decodeDoubleForKey(kCoderScaleKey), orientation);
  return true;
}

ImagePtr Image::imageWithData(const os::Data& data, double scale) {
  auto src = ImageSource::createWithData(data);
  if (!src || src->count() == 0) return nullptr;
  BitmapPtr b = src->createImageAtIndex(0);
  if (!b) return nullptr;
  os::Value props = src->copyPropertiesAtIndex(0);
  int exif = props[kImagePropertyOrientation].intValue();
  return imageWithCGImage(b, scale, orientationFromEXIF(exif));
}

ImagePtr Image::imageWithContentsOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  os::Data data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return imageWithData(data, scaleFromFileName(path));
}

ImagePtr Image::animatedImageWithImages(std::vector<ImagePtr> images, double duration) {
  // Null frames go first, so that front() below is a real image and the first one left decides
  // size, scale and orientation.
  std::erase(images, nullptr);
  if (images.empty()) return nullptr;
  std::shared_ptr<Image> img(new Image());
  img->bitmap_ = images.front()->bitmap_;
  img->scale_ = images.front()->scale_;
  img->orientation_ = images.front()->orientation_;
  img->frames_ = std::move(images);
  // A negative duration becomes 0, and so does NaN, since std::max keeps its first argument when
  // the comparison is false.
  img->duration_ = std::max(0.0, duration);
  return img;
}

ImagePtr Image::imageWithColor(const Color& color, Size size, double scale) {
  // Written as a negated test so that a NaN side is refused too.
  if (!(size.width > 0) || !(size.height > 0)) return nullptr;
  auto ctx = Context::createImageContext(size, false, scale);
  if (!ctx) return nullptr;
  ctx->setFillColor(color);
  ctx->fillRect(Rect(0, 0, size.width, size.height));
  // The scale is read back from the context because the argument may be 0, which stands for the
  // main screen's scale.
  return imageWithCGImage(ctx->makeImage(), ctx->scale());
}

ImagePtr Image::imageNamed(std::string_view name) {
  auto bundle = foundation::Bundle::mainBundle();
  return bundle ? imageNamed(name, *bundle) : nullptr;
}

ImagePtr Image::imageNamed(std::string_view name, const foundation::Bundle& bundle) {
  if (name.empty()) return nullptr;
  // The bundle path is part of the key, so equal names in two bundles stay apart.
  std::string key = bundle.bundlePath() + "\n" + std::string(name);
  {
    // The lock covers only the lookup and, later, the insertion, not the file reading and
    // decoding, so a slow load does not hold up other names. Two threads asking first for the same
    // name may both load it; the later one to store stays in the map.
    auto& named = namedImages();
    std::lock_guard<std::mutex> lock(named.mutex);
    auto it = named.images.find(key);
    if (it != named.images.end()) return it->second;
  }
  auto resource = bundle.pathForImageResource(name, mainScreenScale());
  if (!resource) return nullptr;
  std::ifstream in(resource->path, std::ios::binary);
  if (!in) return nullptr;
  os::Data data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ImagePtr found = imageWithData(data, resource->scale);
  // Failures are not remembered, so a later call looks for the file again.
  if (found) {
    auto& named = namedImages();
    std::lock_guard<std::mutex> lock(named.mutex);
    named.images[key] = found;
  }
  return found;
}

// Drops only the map's references; images still held elsewhere live on, and the next imageNamed
// call reads the file again.
void Image::clearNamedCache() {
  auto& named = namedImages();
  std::lock_guard<std::mutex> lock(named.mutex);
  named.images.clear();
}

// For example, 200x100 pixels at scale 2 are 100x50 points, or 50x100 when the orientation swaps
// the sides.
Size Image::size() const {
  if (!bitmap_) return {};
  double w = static_cast<double>(bitmap_->width()) / scale_;
  double h = static_cast<double>(bitmap_->height()) / scale_;
  return swapsDimensions(orientation_) ? Size{h, w} : Size{w, h};
}

// Copies field by field because the mutex member makes Image non-copyable. A new field has to be
// added here, or it is lost in each variant made through this method. The upright bitmap is not
// carried over; the copy makes its own when first needed.
ImagePtr Image::imageWithRenderingMode(ImageRenderingMode mode) const {
  std::shared_ptr<Image> img(new Image());
  img->bitmap_ = bitmap_;
  img->scale_ = scale_;
  img->orientation_ = orientation_;
  img->frames_ = frames_;
  img->duration_ = duration_;
  img->renderingMode_ = mode;
  img->tint_ = tint_;
  img->capInsets_ = capInsets_;
  img->resizingMode_ = resizingMode_;
  img->resizable_ = resizable_;
  return img;
}

ImagePtr Image::imageWithTintColor(const Color& color) const {
  // Changing the copy is fine here, as no one else holds it yet.
  auto img = imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate);
  img->tint_ = color;
  return img;
}

ImagePtr Image::resizableImageWithCapInsets(const EdgeInsets& insets,
                                            ImageResizingMode mode) const {
  auto img = imageWithRenderingMode(renderingMode_);
  img->capInsets_ = insets;
  img->resizingMode_ = mode;
  img->resizable_ = true;
  return img;
}

// The lock lets several threads draw one shared image while the bitmap is being made. Returns null
// when the image has no bitmap.
BitmapPtr Image::uprightBitmap() const {
  std::lock_guard<std::mutex> lock(uprightMutex_);
  if (!upright_ && bitmap_) upright_ = kernels::bitmapWithOrientation(bitmap_, orientation_);
  return upright_;
}

namespace {

// Draws one part of an image into dst, once stretched to fit or repeated as tiles of tileW by
// tileH points. With a tint, only the alpha of the piece is used and the colour comes from the
// tint.
void drawPiece(Context& ctx, const Rect& dst, const BitmapPtr& piece, bool tile, double tileW,
               double tileH, const std::optional<Color>& tint) {
  if (!piece || dst.size.width <= 0 || dst.size.height <= 0) return;
  auto one = [&](const Rect& r) {
    if (tint) {
      ctx.fillImageAlpha(r, piece, *tint);
    } else {
      ctx.drawImageTopDown(r, piece);
    }
  };
  // Bounds the work: 5x5 tiles over 1000x1000 points would take 40000 draws, so the piece is
  // stretched once instead. The size test comes first and keeps the division away from zero.
  if (!tile || tileW <= 0 || tileH <= 0 ||
      (dst.size.width / tileW) * (dst.size.height / tileH) > 10000) {
    one(dst);
    return;
  }
  ctx.saveGState();
  // Tiles start at the top-left of dst and the last ones may stick out, which the clip cuts off:
  // with 10-point tiles over 25 points, the third shows only half.
  ctx.clipToRect(dst);
  for (double y = dst.origin.y; y < dst.origin.y + dst.size.height; y += tileH) {
    for (double x = dst.origin.x; x < dst.origin.x + dst.size.width; x += tileW) {
      one(Rect(x, y, tileW, tileH));
    }
  }
  ctx.restoreGState();
}

}  // namespace

void Image::drawInRect(Context& ctx, const Rect& rect, BlendMode mode, double alpha) const {
  BitmapPtr up = uprightBitmap();
  // Returning before saveGState keeps the save and restore calls paired.
  if (!up) return;
  ctx.saveGState();
  ctx.setBlendMode(mode);
  ctx.setAlpha(alpha);
  std::optional<Color> tint;
  // Automatic is drawn like AlwaysOriginal; a tint set on the image counts only in template mode.
  if (renderingMode_ == ImageRenderingMode::AlwaysTemplate) {
    tint = tint_ ? *tint_ : Color::colorWithRed(0, 0.478, 1.0);  // the system tint
  }
  Size sz = size();
  EdgeInsets ci = capInsets_;
  // Cap insets apply only if at least one is positive and opposite ones fit within the image's
  // size. Otherwise the whole image is tiled or stretched as one piece.
  bool nine = resizable_ && (ci.top > 0 || ci.left > 0 || ci.bottom > 0 || ci.right > 0) &&
              ci.left + ci.right <= sz.width && ci.top + ci.bottom <= sz.height;
  if (!nine) {
    if (resizable_ && resizingMode_ == ImageResizingMode::Tile) {
      drawPiece(ctx, rect, up, true, sz.width, sz.height, tint);
    } else {
      drawPiece(ctx, rect, up, false, 0, 0, tint);
    }
  } else {
    // Nine parts: corners as they are, edges and centre stretched or tiled.
    double s = scale_;
    // Cut lines in source pixels, while dx and dy below are the matching lines in points. A
    // 40-pixel-wide image at scale 2 with left and right insets of 5 is cut at 0, 10, 30, 40;
    // drawn 100 points wide from x = 0, those lines land at 0, 5, 95, 100.
    long px[4] = {0, std::lround(ci.left * s),
                  static_cast<long>(up->width()) - std::lround(ci.right * s),
                  static_cast<long>(up->width())};
    long py[4] = {0, std::lround(ci.top * s),
                  static_cast<long>(up->height()) - std::lround(ci.bottom * s),
                  static_cast<long>(up->height())};
    double dx[4] = {rect.origin.x, rect.origin.x + ci.left,
                    rect.origin.x + rect.size.width - ci.right, rect.origin.x + rect.size.width};
    double dy[4] = {rect.origin.y, rect.origin.y + ci.top,
                    rect.origin.y + rect.size.height - ci.bottom, rect.origin.y + rect.size.height};
    bool tile = resizingMode_ == ImageResizingMode::Tile;
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        // Skips parts with no source pixels, such as the left column when the left inset is 0.
        if (px[i + 1] <= px[i] || py[j + 1] <= py[j]) continue;
        BitmapPtr piece = up->cropped(px[i], py[j], px[i + 1] - px[i], py[j + 1] - py[j]);
        Rect dst(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
        // Corners are never tiled. Tile sizes are the source part's size in points, so in the
        // 40-pixel example the middle column repeats every 20 / 2 = 10 points.
        bool stretchPart = (i == 1 || j == 1);
        drawPiece(ctx, dst, piece, tile && stretchPart, (px[i + 1] - px[i]) / s,
                  (py[j + 1] - py[j]) / s, tint);
      }
    }
  }
  ctx.restoreGState();
}

void Image::drawAtPoint(Context& ctx, Point p) const {
  Size s = size();
  drawInRect(ctx, Rect(p.x, p.y, s.width, s.height));
}

// Does nothing when there is no current image context.
void Image::drawInRect(const Rect& rect, BlendMode mode, double alpha) const {
  auto ctx = getCurrentContext();
  if (ctx) drawInRect(*ctx, rect, mode, alpha);
}

void Image::drawAtPoint(Point p) const {
  auto ctx = getCurrentContext();
  if (ctx) drawAtPoint(*ctx, p);
}

std::string Image::description() const {
  Size s = size();
  return os::format("<UIImage: %p>, {%g, %g}",
                    static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)), s.width,
                    s.height);
}

os::Data PNGRepresentation(const Image& image) {
  // An image that is already Up is encoded from its stored bitmap, which spares the conversion to
  // premultiplied BGRA; others are turned first, as no orientation is passed along to the encoder.
  BitmapPtr b =
      image.imageOrientation() == ImageOrientation::Up ? image.CGImage() : image.uprightBitmap();
  if (!b) return {};
  auto dest = ImageDestination::createWithData(kUTTypePNG, 1);
  dest->addImage(b);
  return dest->finalize() ? dest->data() : os::Data();
}

os::Data JPEGRepresentation(const Image& image, double quality) {
  BitmapPtr b =
      image.imageOrientation() == ImageOrientation::Up ? image.CGImage() : image.uprightBitmap();
  if (!b) return {};
  auto dest = ImageDestination::createWithData(kUTTypeJPEG, 1);
  // Quality is clamped, so 1.5 encodes as 1.
  dest->addImage(b, os::Value::dict({{kImageDestinationLossyCompressionQuality,
                                      os::Value(std::clamp(quality, 0.0, 1.0))}}));
  return dest->finalize() ? dest->data() : os::Data();
}

}  // namespace os::graphics
