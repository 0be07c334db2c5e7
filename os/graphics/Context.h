// Context: a drawing context over a bitmap (CGContext / CGBitmapContext),
// drawn with cairo.
//
// Two kinds:
// - createBitmap(): the lower-level bitmap context, in pixels, origin at the
//   bottom-left and y growing upwards (CGBitmapContextCreate).
// - createImageContext(): the UI kind, in points at a scale, origin at the
//   top-left and y growing downwards (UIGraphicsBeginImageContextWithOptions).
// The calls are the same; getCTM() answers the transform to a y-up device
// space in pixels, as the platform does for both.
//
// drawImage() follows the lower-level convention: the bitmap's first row is
// drawn at the rectangle's maximum y, so it appears upright in a y-up
// context and upside down in a y-down one; Image::drawInRect draws upright
// in a y-down context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/graphics/Bitmap.h"
#include "os/graphics/Color.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Gradient.h"
#include "os/graphics/Path.h"

typedef struct _cairo cairo_t;

namespace os::graphics {

enum class BlendMode : int {
  Normal = 0,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  SoftLight,
  HardLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  Clear,
  Copy,
  SourceIn,
  SourceOut,
  SourceAtop,
  DestinationOver,
  DestinationIn,
  DestinationOut,
  DestinationAtop,
  XOR,
  PlusDarker,
  PlusLighter
};

enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin { Miter = 0, Round = 1, Bevel = 2 };
enum class PathDrawingMode { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };
enum class InterpolationQuality { Default = 0, None = 1, Low = 2, Medium = 4, High = 3 };

class Context : public std::enable_shared_from_this<Context> {
 public:
  // A bitmap context (y-up, pixels). bytesPerRow 0 picks one. Layouts held:
  // 8-bit RGB with premultiplied alpha or no alpha (alpha info 1, 2, 5, 6)
  // in the default, 32-bit big or 32-bit little order; 8-bit grey without
  // alpha; 8-bit alpha only (colour space None). Other layouts, zero or
  // oversized dimensions give nullptr, as the platform refuses them.
  static std::shared_ptr<Context> createBitmap(std::size_t width, std::size_t height,
                                               std::size_t bitsPerComponent,
                                               std::size_t bytesPerRow, ColorSpace space,
                                               BitmapInfo bitmapInfo);
  // An image context (y-down, points): size × scale pixels, premultiplied
  // BGRA (0x2002), or opaque (0x2006) when asked. A scale of 0 or less means
  // the main screen's scale. nullptr for an empty size.
  static std::shared_ptr<Context> createImageContext(Size size, bool opaque, double scale);

  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Layout (CGBitmapContextGet...).
  std::size_t width() const { return width_; }  // pixels
  std::size_t height() const { return height_; }
  std::size_t bytesPerRow() const { return bytesPerRow_; }
  std::size_t bitsPerComponent() const { return format_.bitsPerComponent; }
  std::size_t bitsPerPixel() const { return format_.bitsPerPixel; }
  BitmapInfo bitmapInfo() const { return format_.bitmapInfo; }
  BitmapInfo alphaInfo() const { return format_.alphaInfo(); }
  ColorSpace colorSpace() const { return format_.colorSpace; }
  const PixelFormat& format() const { return format_; }
  // Points per pixel of an image context (1 for a bitmap context).
  double scale() const { return scale_; }
  bool isFlipped() const { return yDown_; }  // true for image contexts
  // Size in user units at creation (points for image contexts).
  Size size() const;

  // The pixels in the context's layout. The pointer stays valid for the
  // context's life; what the caller writes there is seen by later drawing.
  std::uint8_t* data();
  // CGBitmapContextCreateImage: a copy of the pixels as a bitmap.
  BitmapPtr makeImage();

  // Graphics state.
  void saveGState();
  void restoreGState();
  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double angle);
  void concatCTM(const AffineTransform& t);
  // User space to the y-up pixel device space.
  AffineTransform getCTM() const;
  void setFillColor(const Color& c);
  void setStrokeColor(const Color& c);
  void setFillColor(double r, double g, double b, double a) {
    setFillColor(Color::colorWithRed(r, g, b, a));
  }
  void setStrokeColor(double r, double g, double b, double a) {
    setStrokeColor(Color::colorWithRed(r, g, b, a));
  }
  void setGrayFillColor(double w, double a) { setFillColor(Color::colorWithWhite(w, a)); }
  void setGrayStrokeColor(double w, double a) { setStrokeColor(Color::colorWithWhite(w, a)); }
  const Color& fillColor() const;
  const Color& strokeColor() const;
  void setLineWidth(double w);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setMiterLimit(double limit);
  void setLineDash(double phase, const std::vector<double>& lengths);
  void setAlpha(double alpha);
  void setBlendMode(BlendMode mode);
  BlendMode blendMode() const;
  void setShouldAntialias(bool on);
  void setAllowsAntialiasing(bool on) { setShouldAntialias(on); }
  void setInterpolationQuality(InterpolationQuality q);

  // Current path (in device space once added, like the platform).
  void beginPath();
  void moveToPoint(double x, double y);
  void addLineToPoint(double x, double y);
  void addCurveToPoint(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void addQuadCurveToPoint(double cx, double cy, double x, double y);
  void closePath();
  void addRect(const Rect& r);
  void addRects(const std::vector<Rect>& rects);
  void addEllipseInRect(const Rect& r);
  // CGContextAddArc: clockwise 1 sweeps towards decreasing angles.
  void addArc(double x, double y, double radius, double startAngle, double endAngle, int clockwise);
  void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
  void addLines(const std::vector<Point>& points);
  void addPath(const Path& path);
  bool isPathEmpty() const;
  Point getPathCurrentPoint() const;  // user space; (0, 0) without one
  Rect getPathBoundingBox() const;    // user space; null when empty
  bool pathContainsPoint(Point p, PathDrawingMode mode) const;

  // Painting (each consumes the current path, like the platform).
  void fillPath();
  void eoFillPath();
  void strokePath();
  void drawPath(PathDrawingMode mode);
  void fillRect(const Rect& r);
  void fillRects(const std::vector<Rect>& rects);
  void strokeRect(const Rect& r);
  void strokeRectWithWidth(const Rect& r, double width);
  void clearRect(const Rect& r);  // transparent (black for no-alpha layouts)
  void fillEllipseInRect(const Rect& r);
  void strokeEllipseInRect(const Rect& r);
  // Pairs of points, each pair one segment.
  void strokeLineSegments(const std::vector<Point>& points);

  // Clipping (intersects with the current clip; saved with the state).
  void clip();
  void eoClip();
  void clipToRect(const Rect& r);
  void clipToRects(const std::vector<Rect>& rects);
  // Paints only where the mask, drawn into r, is opaque: its alpha for a
  // bitmap with alpha, its grey level (white shows) otherwise.
  void clipToMask(const Rect& r, const BitmapPtr& mask);
  Rect getClipBoundingBox() const;

  // Images and gradients.
  void drawImage(const Rect& r, const BitmapPtr& image);
  // Tiles the bitmap over the clip, one copy at r (CGContextDrawTiledImage).
  void drawTiledImage(const Rect& r, const BitmapPtr& image);
  // The UI convention (UIImage drawing): the bitmap's first row at r's
  // minimum y, so it appears upright in a y-down context.
  void drawImageTopDown(const Rect& r, const BitmapPtr& image);
  // Paints the colour where the bitmap has alpha (template images), the
  // bitmap's first row at r's minimum y.
  void fillImageAlpha(const Rect& r, const BitmapPtr& image, const Color& color);
  void drawLinearGradient(const Gradient& g, Point start, Point end,
                          GradientDrawingOptions options);
  void drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter,
                          double endRadius, GradientDrawingOptions options);

  // The cairo context, for drawing done elsewhere (text). Call prepare()
  // before and finish() after using it directly.
  cairo_t* cairo();
  void prepareForDirectDrawing();
  void finishDirectDrawing();

 private:
  struct Impl;
  Context() = default;
  static std::shared_ptr<Context> make(std::size_t w, std::size_t h, const PixelFormat& f,
                                       std::size_t bytesPerRow, double scale, bool yDown);
  template <typename F>
  void paint(F&& draw, bool bounded);
  void fillCurrent(bool evenOdd, bool preserve);
  void strokeCurrent(bool preserve);
  void setSourceFor(const Color& c, double alpha);
  void syncIn();
  void syncOut();

  std::size_t width_ = 0, height_ = 0, bytesPerRow_ = 0;
  PixelFormat format_;
  double scale_ = 1;
  bool yDown_ = false;
  std::unique_ptr<Impl> impl_;
};

// Screen scale used by image contexts and images made without one (set by
// the screen / device profile; 2 until then).
void setMainScreenScale(double scale);
double mainScreenScale();

}  // namespace os::graphics
