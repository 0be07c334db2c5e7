// ZELTProgressAnimatedView: the HUD's progress ring: a full circle starting
// at the top, stroked clockwise up to `strokeEnd` (0 to 1). The HUD uses two:
// the ring and its faint full background circle. Like the spinner, its shape
// layer exists while the view has a superview.
#pragma once

#include <memory>

#include "os/ui/ShapeLayer.h"
#include "os/ui/View.h"

class ZELTProgressAnimatedView : public os::ui::View {
 public:
  explicit ZELTProgressAnimatedView(const os::ui::Rect& frame = os::ui::Rect());

  double radius() const { return radius_; }
  void setRadius(double radius);
  double strokeThickness() const { return strokeThickness_; }
  void setStrokeThickness(double thickness);
  const os::ui::Color& strokeColor() const { return strokeColor_; }
  void setStrokeColor(const os::ui::Color& color);
  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double strokeEnd);

  std::shared_ptr<os::ui::ShapeLayer> ringAnimatedLayer();
  const std::shared_ptr<os::ui::ShapeLayer>& currentAnimatedLayer() const { return layer_; }
  void layoutAnimatedLayer();

  void setFrame(const os::ui::Rect& frame) override;
  void willMoveToSuperview(os::ui::View* newSuperview) override;
  os::ui::Size sizeThatFits(os::ui::Size size) const override;
  std::string className() const override { return "ZELTProgressAnimatedView"; }

 private:
  void dropLayer();

  double radius_ = 0;
  double strokeThickness_ = 0;
  os::ui::Color strokeColor_ = os::ui::Color::blackColor();
  double strokeEnd_ = 0;
  std::shared_ptr<os::ui::ShapeLayer> layer_;
};
