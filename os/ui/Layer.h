// Layer: the drawable part of a view (CALayer). Every view has one; its
// geometry (bounds, position, anchor point, transform), opacity, hidden flag
// and background colour are the view's. Layers form their own tree: a view's
// subviews' layers are sublayers of its layer, and code may add plain layers
// (shape, gradient, replicator layers) beside them. Snapshots draw this tree.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/graphics/Bitmap.h"
#include "os/graphics/Context.h"
#include "os/graphics/Path.h"
#include "os/ui/Animation.h"
#include "os/ui/Types.h"

namespace os::ui {

class View;
class Layer;
using LayerPtr = std::shared_ptr<Layer>;

// Corners of maskedCorners (CACornerMask).
using CornerMask = unsigned;
inline constexpr CornerMask kLayerMinXMinYCorner = 1;
inline constexpr CornerMask kLayerMaxXMinYCorner = 2;
inline constexpr CornerMask kLayerMinXMaxYCorner = 4;
inline constexpr CornerMask kLayerMaxXMaxYCorner = 8;
inline constexpr CornerMask kLayerAllCorners = 15;

class Layer : public os::Object {
 public:
  Layer();
  ~Layer() override;
  static LayerPtr layer() { return std::make_shared<Layer>(); }

  // --- geometry -------------------------------------------------------------
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& r);
  Point position() const { return position_; }
  void setPosition(Point p);
  Point anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(Point p);
  double zPosition() const { return zPosition_; }
  void setZPosition(double z) { zPosition_ = z; }
  // The bounds placed by position, anchor point and transform, in the
  // superlayer's coordinates. Setting it keeps the transform.
  Rect frame() const;
  void setFrame(const Rect& r);
  AffineTransform affineTransform() const { return transform_; }
  void setAffineTransform(const AffineTransform& t);
  // Only the 2-D part of a transform is kept.
  AffineTransform transform() const { return transform_; }
  void setTransform(const AffineTransform& t) { setAffineTransform(t); }

  // --- appearance -----------------------------------------------------------
  double opacity() const { return opacity_; }
  void setOpacity(double o);
  bool isHidden() const { return hidden_; }
  void setHidden(bool h);
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> c);
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool m) { masksToBounds_ = m; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r);
  CornerMask maskedCorners() const { return maskedCorners_; }
  void setMaskedCorners(CornerMask m) { maskedCorners_ = m; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w) { borderWidth_ = w; }
  const std::optional<Color>& borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<Color> c) { borderColor_ = std::move(c); }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool o) { opaque_ = o; }

  // Shadows (recorded; snapshots don't draw them).
  const std::optional<Color>& shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> c) { shadowColor_ = std::move(c); }
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double o) { shadowOpacity_ = o; }
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double r) { shadowRadius_ = r; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size s) { shadowOffset_ = s; }
  const std::optional<graphics::Path>& shadowPath() const { return shadowPath_; }
  void setShadowPath(std::optional<graphics::Path> p) { shadowPath_ = std::move(p); }

  // A layer whose alpha masks this one (a shape layer's filled path).
  const LayerPtr& mask() const { return mask_; }
  void setMask(LayerPtr mask) { mask_ = std::move(mask); }

  // Contents: a bitmap drawn into the bounds, the part given by contentsRect
  // (unit coordinates), placed by the gravity ("resize", "resizeAspect",
  // "resizeAspectFill", "center", ...).
  const graphics::BitmapPtr& contents() const { return contents_; }
  void setContents(graphics::BitmapPtr bitmap) { contents_ = std::move(bitmap); }
  Rect contentsRect() const { return contentsRect_; }
  void setContentsRect(const Rect& r) { contentsRect_ = r; }
  double contentsScale() const { return contentsScale_; }
  void setContentsScale(double s) { contentsScale_ = s; }
  const std::string& contentsGravity() const { return contentsGravity_; }
  void setContentsGravity(std::string g) { contentsGravity_ = std::move(g); }

  // Recorded flags.
  bool shouldRasterize() const { return shouldRasterize_; }
  void setShouldRasterize(bool b) { shouldRasterize_ = b; }
  double rasterizationScale() const { return rasterizationScale_; }
  void setRasterizationScale(double s) { rasterizationScale_ = s; }
  // Recorded; drawing composites sublayers one by one either way.
  bool allowsGroupOpacity() const { return allowsGroupOpacity_; }
  void setAllowsGroupOpacity(bool b) { allowsGroupOpacity_ = b; }
  bool allowsEdgeAntialiasing() const { return allowsEdgeAntialiasing_; }
  void setAllowsEdgeAntialiasing(bool b) { allowsEdgeAntialiasing_ = b; }
  bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
  void setNeedsDisplayOnBoundsChange(bool b) { needsDisplayOnBoundsChange_ = b; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }

  // --- tree -----------------------------------------------------------------
  const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
  LayerPtr superlayer() const { return superlayer_.lock(); }
  void addSublayer(const LayerPtr& layer);
  void insertSublayer(const LayerPtr& layer, std::size_t index);
  void insertSublayerBelow(const LayerPtr& layer, const Layer* sibling);
  void insertSublayerAbove(const LayerPtr& layer, const Layer* sibling);
  void replaceSublayer(const Layer* old, const LayerPtr& replacement);
  void removeFromSuperlayer();
  // The view this layer backs, or nullptr.
  View* owningView() const { return owner_; }

  // --- coordinates and hit testing ------------------------------------------
  Point convertPointToLayer(Point p, const Layer* to) const;
  Point convertPointFromLayer(Point p, const Layer* from) const;
  Rect convertRectToLayer(const Rect& r, const Layer* to) const;
  Rect convertRectFromLayer(const Rect& r, const Layer* from) const;
  bool containsPoint(Point p) const;  // in this layer's coordinates
  // The deepest visible layer containing the point (in the superlayer's
  // coordinates), or nullptr.
  LayerPtr hitTest(Point p);

  // --- drawing --------------------------------------------------------------
  // Marks the layer; the display step of the next main-loop turn (and of a
  // snapshot) calls its view's displayLayer hook.
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  void displayIfNeeded() { needsDisplay_ = false; }
  void setNeedsLayout();
  void layoutIfNeeded();
  // The layer's own content in its coordinates (subclasses: shapes,
  // gradients); the default draws nothing. Backgrounds, borders, contents and
  // sublayers are drawn around it by renderInContext.
  virtual void drawInContext(graphics::Context& context);
  // Draws the layer and its sublayers into the context at the current
  // transform (renderInContext:), in this layer's coordinates.
  void renderInContext(graphics::Context& context);
  // The model layer; values are final at once, so the presentation is it.
  Layer* presentationLayer() { return this; }
  Layer* modelLayer() { return this; }

  // --- animations -----------------------------------------------------------
  // Adds a copy of the animation under the key (replacing, and stopping,
  // one with the same key). An empty key keeps it without a name.
  void addAnimation(const AnimationPtr& animation, const std::string& key);
  AnimationPtr animationForKey(const std::string& key) const;
  // Keys in the order added (unnamed animations are not listed).
  std::vector<std::string> animationKeys() const;
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  // Every animation attached, named or not.
  std::vector<AnimationPtr> allAnimations() const;

  std::string className() const override { return "CALayer"; }

  // Used by View.
  void setOwningView(View* v) { owner_ = v; }

 protected:
  // Records a change of an animatable property (for view animations).
  void didChange(const char* key, const Value& from, const Value& to);

 private:
  friend class View;
  void detachFromSuperlayer();
  void finishAnimation(const AnimationPtr& animation);
  void stopAnimation(const AnimationPtr& animation, bool finished);

  Rect bounds_;
  Point position_;
  Point anchorPoint_{0.5, 0.5};
  double zPosition_ = 0;
  AffineTransform transform_;
  double opacity_ = 1;
  bool hidden_ = false;
  std::optional<Color> backgroundColor_;
  bool masksToBounds_ = false;
  double cornerRadius_ = 0;
  CornerMask maskedCorners_ = kLayerAllCorners;
  double borderWidth_ = 0;
  std::optional<Color> borderColor_ = Color::blackColor();
  bool opaque_ = false;
  std::optional<Color> shadowColor_ = Color::blackColor();
  double shadowOpacity_ = 0;
  double shadowRadius_ = 3;
  Size shadowOffset_{0, -3};
  std::optional<graphics::Path> shadowPath_;
  LayerPtr mask_;
  graphics::BitmapPtr contents_;
  Rect contentsRect_{0, 0, 1, 1};
  double contentsScale_ = 1;
  std::string contentsGravity_ = "resize";
  bool shouldRasterize_ = false;
  double rasterizationScale_ = 1;
  bool allowsEdgeAntialiasing_ = false;
  bool allowsGroupOpacity_ = true;
  bool needsDisplayOnBoundsChange_ = false;
  bool needsDisplay_ = false;
  std::string name_;

  std::vector<LayerPtr> sublayers_;
  std::weak_ptr<Layer> superlayer_;
  View* owner_ = nullptr;

  struct Entry {
    std::string key;
    bool named;
    AnimationPtr animation;
  };
  std::vector<Entry> animations_;
  unsigned long anonymousCount_ = 0;
};

}  // namespace os::ui
