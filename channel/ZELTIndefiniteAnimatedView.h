// ZELTIndefiniteAnimatedView: the HUD's endless arc spinner. One shape layer
// draws an arc of radius `radius` and line width `strokeThickness`, its stroke
// sweeping round once a second while a rotating mask turns it; the layer is
// built when the view gets a superview and dropped when it leaves, so the
// animations start afresh each time the spinner is shown.
#pragma once

#include <memory>

#include "os/ui/ShapeLayer.h"
#include "os/ui/View.h"

class ZELTIndefiniteAnimatedView : public os::ui::View {
 public:
  explicit ZELTIndefiniteAnimatedView(const os::ui::Rect& frame = os::ui::Rect());

  double radius() const { return radius_; }
  // A new radius drops the layer and, in a superview, builds it anew; the
  // same radius keeps the running layer.
  void setRadius(double radius);
  double strokeThickness() const { return strokeThickness_; }
  // Changes the line width of the existing layer (its size is not rebuilt).
  void setStrokeThickness(double thickness);
  const os::ui::Color& strokeColor() const { return strokeColor_; }
  void setStrokeColor(const os::ui::Color& color);

  // The shape layer, built when there is none.
  std::shared_ptr<os::ui::ShapeLayer> indefiniteAnimatedLayer();
  // The layer as it is now (nullptr when none is built).
  const std::shared_ptr<os::ui::ShapeLayer>& currentAnimatedLayer() const { return layer_; }
  // Adds the layer to the view's layer, centred.
  void layoutAnimatedLayer();

  void setFrame(const os::ui::Rect& frame) override;
  void willMoveToSuperview(os::ui::View* newSuperview) override;
  os::ui::Size sizeThatFits(os::ui::Size size) const override;
  std::string className() const override { return "ZELTIndefiniteAnimatedView"; }

 private:
  void dropLayer();

  double radius_ = 0;
  double strokeThickness_ = 0;
  os::ui::Color strokeColor_ = os::ui::Color::blackColor();
  std::shared_ptr<os::ui::ShapeLayer> layer_;
};
