// ZELTArcLayerView: the common ground of the HUD's spinner and progress ring.
// The view draws with one shape layer: an arc of `radius` and line width
// `strokeThickness` in a square of side 2 (radius + thickness / 2 + 5),
// centred in the view. The layer is built when the view gets a superview
// (or is first asked for) and dropped when the view leaves it, so whatever
// it animates starts afresh each time the view is shown. A new radius drops
// the layer and, in a superview, builds it anew; the same radius keeps it.
#pragma once

#include <memory>

#include "os/ui/ShapeLayer.h"
#include "os/ui/View.h"

class ZELTArcLayerView : public os::ui::View {
 public:
  double radius() const { return radius_; }
  void setRadius(double radius);
  double strokeThickness() const { return strokeThickness_; }
  // Changes the line width of the existing layer (its size is not rebuilt).
  void setStrokeThickness(double thickness);
  const os::ui::Color& strokeColor() const { return strokeColor_; }
  void setStrokeColor(const os::ui::Color& color);

  // The layer as it is now (nullptr when none is built).
  const std::shared_ptr<os::ui::ShapeLayer>& currentAnimatedLayer() const { return layer_; }
  // Adds the layer (built when there is none) to the view's layer, centred.
  void layoutAnimatedLayer();

  void setFrame(const os::ui::Rect& frame) override;
  void willMoveToSuperview(os::ui::View* newSuperview) override;
  os::ui::Size sizeThatFits(os::ui::Size size) const override;

 protected:
  explicit ZELTArcLayerView(const os::ui::Rect& frame) : os::ui::View(frame) {}

  // The layer, built by buildLayer when there is none.
  std::shared_ptr<os::ui::ShapeLayer> animatedLayer();
  // Makes the view's layer (called when none is built).
  virtual std::shared_ptr<os::ui::ShapeLayer> buildLayer() = 0;
  // A shape layer of the view's square, stroked with the view's colour and
  // line width (round caps, bevel joins, clear fill), holding the arc from
  // `startAngle` to `endAngle` clockwise.
  std::shared_ptr<os::ui::ShapeLayer> makeArcLayer(double startAngle, double endAngle) const;
  // The side of the view's square.
  double side() const;

 private:
  void dropLayer();

  double radius_ = 0;
  double strokeThickness_ = 0;
  os::ui::Color strokeColor_ = os::ui::Color::blackColor();
  std::shared_ptr<os::ui::ShapeLayer> layer_;
};
