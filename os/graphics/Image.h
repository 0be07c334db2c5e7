// Image: a picture for the UI (UIImage): a bitmap, or frames with a
// duration, with a size in points, a scale, an orientation, a rendering mode
// (original or template with a tint colour) and optional cap insets.
//
// Subclasses (images of the system's own kinds) start from a bitmap, a scale
// and an orientation through the protected initialiser, and go wherever an
// ImagePtr goes. An image archives itself with the keyed archiver (class
// "UIImage"): its bitmap as PNG data, its scale and its orientation.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Value.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Color.h"
#include "os/graphics/Context.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/ImageOrientation.h"

namespace os::graphics {

enum class ImageRenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };
enum class ImageResizingMode { Tile = 0, Stretch = 1 };

class Image;
// Images never change once made; the pointer is not const so an image can
// travel in an os::Value (object kind) like the platform's UIImage objects.
using ImagePtr = std::shared_ptr<Image>;

class Image : public os::Object, public foundation::Coding {
 public:
  // nullptr for a null bitmap. A scale of 0 or less counts as 1.
  static ImagePtr imageWithCGImage(BitmapPtr bitmap, double scale = 1.0,
                                   ImageOrientation orientation = ImageOrientation::Up);
  // The first frame of an image file, with its EXIF orientation; nullptr
  // when the data is not a picture this module reads.
  static ImagePtr imageWithData(const os::Data& data, double scale = 1.0);
  // Reads a file; a name ending in "@2x" or "@3x" (before the extension)
  // gives scale 2 or 3.
  static ImagePtr imageWithContentsOfFile(const std::string& path);
  // Frames shown one after the other over the duration; the size and scale
  // are the first frame's. nullptr for no frames.
  static ImagePtr animatedImageWithImages(std::vector<ImagePtr> images, double duration);
  // A picture of one colour; nullptr for a non-positive size. A scale of 0
  // or less means the main screen's scale.
  static ImagePtr imageWithColor(const Color& color, Size size, double scale = 0);

  // An image file of the main bundle (or of the given one) by name, with or
  // without extension: the "@2x"/"@3x" variant for the main screen's scale
  // is preferred (see foundation::Bundle::pathForImageResource) and gives
  // the image its scale. Images are kept for later calls with the same name.
  static ImagePtr imageNamed(std::string_view name);
  static ImagePtr imageNamed(std::string_view name, const foundation::Bundle& bundle);
  static void clearNamedCache();

  // First frame's bitmap (CGImage), as stored (not rotated).
  BitmapPtr CGImage() const { return bitmap_; }
  // Size in points, orientation applied.
  Size size() const;
  double scale() const { return scale_; }
  ImageOrientation imageOrientation() const { return orientation_; }
  // Frames of an animated image (empty otherwise) and its duration.
  const std::vector<ImagePtr>& images() const { return frames_; }
  double duration() const { return duration_; }

  ImageRenderingMode renderingMode() const { return renderingMode_; }
  ImagePtr imageWithRenderingMode(ImageRenderingMode mode) const;
  // A template image drawn in the colour.
  ImagePtr imageWithTintColor(const Color& color) const;
  const std::optional<Color>& tintColor() const { return tint_; }

  ImagePtr resizableImageWithCapInsets(const EdgeInsets& insets,
                                       ImageResizingMode mode = ImageResizingMode::Tile) const;
  const EdgeInsets& capInsets() const { return capInsets_; }
  ImageResizingMode resizingMode() const { return resizingMode_; }
  bool isResizable() const { return resizable_; }

  // The pixels upright (orientation applied), premultiplied BGRA.
  BitmapPtr uprightBitmap() const;

  // Draws upright into a y-down context (cap insets and template tint
  // honoured). Without a context, the current image context is used.
  void drawInRect(Context& context, const Rect& rect, BlendMode mode = BlendMode::Normal,
                  double alpha = 1.0) const;
  void drawAtPoint(Context& context, Point p) const;
  void drawInRect(const Rect& rect, BlendMode mode = BlendMode::Normal, double alpha = 1.0) const;
  void drawAtPoint(Point p) const;

  std::string className() const override { return "UIImage"; }
  std::string description() const override;

  // Keyed archiving: "UIImagePNGData" (the bitmap as stored, not rotated),
  // "UIImageScale", "UIImageOrientation". initWithCoder refuses an archive
  // without a readable picture.
  void encodeWithCoder(foundation::KeyedArchiver& coder) const override;
  bool initWithCoder(foundation::KeyedUnarchiver& coder) override;

 protected:
  // An empty image, to be set up by initWithCGImage or initWithCoder.
  Image() = default;
  // Sets the bitmap, the scale (0 or less, or not finite: 1) and the
  // orientation of an image being made (UIImage's initWithCGImage:scale:
  // orientation:). Only while the image is not yet shared.
  void initWithCGImage(BitmapPtr bitmap, double scale, ImageOrientation orientation);

 private:
  friend void registerImageClass();
  BitmapPtr bitmap_;
  double scale_ = 1;
  ImageOrientation orientation_ = ImageOrientation::Up;
  std::vector<ImagePtr> frames_;
  double duration_ = 0;
  ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
  std::optional<Color> tint_;
  EdgeInsets capInsets_;
  ImageResizingMode resizingMode_ = ImageResizingMode::Tile;
  bool resizable_ = false;
  mutable std::mutex uprightMutex_;
  mutable BitmapPtr upright_;
};

// UIImagePNGRepresentation / UIImageJPEGRepresentation (quality 0..1); the
// pixels are written upright. Empty data on failure.
os::Data PNGRepresentation(const Image& image);
os::Data JPEGRepresentation(const Image& image, double quality);

}  // namespace os::graphics
