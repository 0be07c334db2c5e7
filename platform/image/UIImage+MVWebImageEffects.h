// UIImage(MVWebImage), effects that make new images: solid colours, drawing
// with a content mode, resizing, cropping, insetting, rounded corners with a
// border, rotation, mirroring and tinting. Each answers a new image, or
// nullptr for an impossible request, and leaves the receiver unchanged.
// Rotation and mirroring draw into bitmap contexts and run on any thread;
// the others use image contexts of the calling thread.
#pragma once

#include <functional>
#include <optional>

#include "os/base/Data.h"
#include "os/graphics/Color.h"
#include "os/graphics/Context.h"
#include "os/graphics/Image.h"
#include "os/graphics/Path.h"
#include "os/ui/Types.h"

// A system animated image of every frame decoded up front, each repeated
// by its delay in fiftieths of a second over their greatest common divisor;
// a plain image for one frame; nullptr for bytes that are no picture.
os::graphics::ImagePtr MV_imageWithSmallGIFData(const os::Data& data, double scale);

// A 1 × 1 point image of the colour.
os::graphics::ImagePtr MV_imageWithColor(const std::optional<os::graphics::Color>& color);
// nullptr without a colour or for a side of 0 or less; else the size
// filled with the colour (not opaque, the main screen's scale).
os::graphics::ImagePtr MV_imageWithColor(const std::optional<os::graphics::Color>& color,
                                         os::graphics::Size size);
// The picture the block draws in a context of that size (not opaque, the
// main screen's scale); nullptr without a block or a context.
os::graphics::ImagePtr MV_imageWithSize(
    os::graphics::Size size, const std::function<void(os::graphics::Context&)>& drawBlock);

bool MV_hasAlphaChannel(const os::graphics::ImagePtr& image);

// Where the image is drawn in the rectangle for a content mode (a zero size
// draws nothing).
os::graphics::Rect MVRectForContentMode(const os::graphics::Rect& rect,
                                        os::graphics::Size imageSize, os::ui::ContentMode mode);
// Draws into the current context.
void MV_drawInRect(const os::graphics::ImagePtr& image, const os::graphics::Rect& rect,
                   os::ui::ContentMode contentMode, bool clipsToBounds);

os::graphics::ImagePtr MV_imageByResizeToSize(const os::graphics::ImagePtr& image,
                                              os::graphics::Size size);
os::graphics::ImagePtr MV_imageByResizeToSize(const os::graphics::ImagePtr& image,
                                              os::graphics::Size size,
                                              os::ui::ContentMode contentMode);
// The rectangle is in points.
os::graphics::ImagePtr MV_imageByCropToRect(const os::graphics::ImagePtr& image,
                                            const os::graphics::Rect& rect);
// Negative insets grow the image; the colour fills the area between.
os::graphics::ImagePtr MV_imageByInsetEdge(const os::graphics::ImagePtr& image,
                                           const os::graphics::EdgeInsets& insets,
                                           const std::optional<os::graphics::Color>& color);

os::graphics::ImagePtr MV_imageByRoundCornerRadius(const os::graphics::ImagePtr& image,
                                                   double radius);
os::graphics::ImagePtr MV_imageByRoundCornerRadius(
    const os::graphics::ImagePtr& image, double radius, double borderWidth,
    const std::optional<os::graphics::Color>& borderColor);
os::graphics::ImagePtr MV_imageByRoundCornerRadius(
    const os::graphics::ImagePtr& image, double radius, os::graphics::RectCorner corners,
    double borderWidth, const std::optional<os::graphics::Color>& borderColor,
    os::graphics::LineJoin borderLineJoin);

// Radians; with fitSize the result holds the whole rotated picture.
os::graphics::ImagePtr MV_imageByRotate(const os::graphics::ImagePtr& image, double radians,
                                        bool fitSize);
os::graphics::ImagePtr MV_imageByRotateLeft90(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByRotateRight90(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByRotate180(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByFlipVertical(const os::graphics::ImagePtr& image);
os::graphics::ImagePtr MV_imageByFlipHorizontal(const os::graphics::ImagePtr& image);

// The colour where the image is, keeping the image's alpha.
os::graphics::ImagePtr MV_imageByTintColor(const os::graphics::ImagePtr& image,
                                           const os::graphics::Color& color);
