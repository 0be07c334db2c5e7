/*
 * Publishes this library's layers, indicators, controls, effect view and gesture recognisers to
 * the runtime class registry, pairing class names with C++ types and property names with the
 * accessors that serve them. One private function holds the whole table, and the public entry
 * point runs it through a once flag. A constant in this file triggers that entry point during
 * static initialisation, and other code may call it directly, earlier or later. Whichever call
 * comes first does the work.
 */
#include "os/ui/Registration.h"

#include <mutex>

#include "os/runtime/ClassBuilder.h"
#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/Control.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/GradientLayer.h"
#include "os/ui/Layer.h"
#include "os/ui/PageControl.h"
#include "os/ui/ProgressView.h"
#include "os/ui/PropertyTypes.h"
#include "os/ui/ReplicatorLayer.h"
#include "os/ui/SegmentedControl.h"
#include "os/ui/ShapeLayer.h"
#include "os/ui/Switch.h"
#include "os/ui/View.h"
#include "os/ui/VisualEffectView.h"

namespace os::ui {

namespace {

// Must not call registerClasses itself: entering call_once again on the same flag from inside its
// own function can deadlock. In each chain the first string is the class name and the second,
// where present, the name of its superclass. A property then takes its name, a getter and, where
// one is given, a setter. No chain calls factory({}), the way a category class gives up being
// created by name.
void registerAll() {
  using os::runtime::ClassBuilder;

  ClassBuilder<Responder>("UIResponder");

  ClassBuilder<Layer>("CALayer")
      .property("frame", &Layer::frame, &Layer::setFrame)
      .property("bounds", &Layer::bounds, &Layer::setBounds)
      .property("position", &Layer::position, &Layer::setPosition)
      .property("anchorPoint", &Layer::anchorPoint, &Layer::setAnchorPoint)
      .property("zPosition", &Layer::zPosition, &Layer::setZPosition)
      .property("opacity", &Layer::opacity, &Layer::setOpacity)
      .property("hidden", &Layer::isHidden, &Layer::setHidden)
      .property("masksToBounds", &Layer::masksToBounds, &Layer::setMasksToBounds)
      .property("cornerRadius", &Layer::cornerRadius, &Layer::setCornerRadius)
      .property("borderWidth", &Layer::borderWidth, &Layer::setBorderWidth)
      .property("borderColor", &Layer::borderColor, &Layer::setBorderColor)
      .property("backgroundColor", &Layer::backgroundColor, &Layer::setBackgroundColor)
      .property("shadowColor", &Layer::shadowColor, &Layer::setShadowColor)
      .property("shadowOpacity", &Layer::shadowOpacity, &Layer::setShadowOpacity)
      .property("shadowRadius", &Layer::shadowRadius, &Layer::setShadowRadius)
      .property("shadowOffset", &Layer::shadowOffset, &Layer::setShadowOffset)
      .property("name", &Layer::name, &Layer::setName);
  ClassBuilder<ShapeLayer>("CAShapeLayer", "CALayer")
      .property("fillColor", &ShapeLayer::fillColor, &ShapeLayer::setFillColor)
      .property("strokeColor", &ShapeLayer::strokeColor, &ShapeLayer::setStrokeColor)
      .property("lineWidth", &ShapeLayer::lineWidth, &ShapeLayer::setLineWidth)
      .property("strokeStart", &ShapeLayer::strokeStart, &ShapeLayer::setStrokeStart)
      .property("strokeEnd", &ShapeLayer::strokeEnd, &ShapeLayer::setStrokeEnd);
  ClassBuilder<GradientLayer>("CAGradientLayer", "CALayer")
      .property("startPoint", &GradientLayer::startPoint)
      .property("endPoint", &GradientLayer::endPoint)
      .property("type", &GradientLayer::type);
  // instanceCount and instanceDelay are plain data members with no accessor pair, so a single
  // member pointer serves each property. The layer's other public fields, such as
  // instanceTransform and instanceColor, get no name here.
  ClassBuilder<ReplicatorLayer>("CAReplicatorLayer", "CALayer")
      .property("instanceCount", &ReplicatorLayer::instanceCount)
      .property("instanceDelay", &ReplicatorLayer::instanceDelay);

  // color is set through a lambda that fixes the call to one Color argument, because a member
  // pointer needs one exact signature and carries no default arguments. animating is given just a
  // getter.
  ClassBuilder<ActivityIndicatorView>("UIActivityIndicatorView", "UIView")
      .property("activityIndicatorViewStyle", &ActivityIndicatorView::activityIndicatorViewStyle,
                &ActivityIndicatorView::setActivityIndicatorViewStyle)
      .property("color", &ActivityIndicatorView::color,
                [](ActivityIndicatorView& v, graphics::Color c) { v.setColor(c); })
      .property("hidesWhenStopped", &ActivityIndicatorView::hidesWhenStopped,
                &ActivityIndicatorView::setHidesWhenStopped)
      .property("animating", &ActivityIndicatorView::isAnimating);

  // The lambda passes setProgress the number alone. The range is left to setProgress: writing 2.0
  // by name reads back as 1.0.
  ClassBuilder<ProgressView>("UIProgressView", "UIView")
      .property("progress", &ProgressView::progress,
                [](ProgressView& v, double p) { v.setProgress(p); })
      .property("progressTintColor", &ProgressView::progressTintColor,
                &ProgressView::setProgressTintColor)
      .property("trackTintColor", &ProgressView::trackTintColor, &ProgressView::setTrackTintColor);

  ClassBuilder<PageControl>("UIPageControl", "UIControl")
      .property("numberOfPages", &PageControl::numberOfPages, &PageControl::setNumberOfPages)
      .property("currentPage", &PageControl::currentPage, &PageControl::setCurrentPage)
      .property("hidesForSinglePage", &PageControl::hidesForSinglePage,
                &PageControl::setHidesForSinglePage)
      .property("pageIndicatorTintColor", &PageControl::pageIndicatorTintColor,
                &PageControl::setPageIndicatorTintColor)
      .property("currentPageIndicatorTintColor", &PageControl::currentPageIndicatorTintColor,
                &PageControl::setCurrentPageIndicatorTintColor);

  ClassBuilder<Switch>("UISwitch", "UIControl")
      .property("on", &Switch::isOn, [](Switch& s, bool on) { s.setOn(on); })
      .property("onTintColor", &Switch::onTintColor, &Switch::setOnTintColor);

  ClassBuilder<SegmentedControl>("UISegmentedControl", "UIControl")
      .property("selectedSegmentIndex", &SegmentedControl::selectedSegmentIndex,
                &SegmentedControl::setSelectedSegmentIndex)
      .property("momentary", &SegmentedControl::isMomentary, &SegmentedControl::setMomentary);

  ClassBuilder<VisualEffectView>("UIVisualEffectView", "UIView")
      .property("contentView", [](VisualEffectView& v) { return v.contentView(); });

  ClassBuilder<GestureRecognizer>("UIGestureRecognizer")
      .property("enabled", &GestureRecognizer::isEnabled, &GestureRecognizer::setEnabled)
      .property("cancelsTouchesInView", &GestureRecognizer::cancelsTouchesInView,
                &GestureRecognizer::setCancelsTouchesInView);
  ClassBuilder<TapGestureRecognizer>("UITapGestureRecognizer", "UIGestureRecognizer")
      .property("numberOfTapsRequired", &TapGestureRecognizer::numberOfTapsRequired)
      .property("numberOfTouchesRequired", &TapGestureRecognizer::numberOfTouchesRequired);
  ClassBuilder<LongPressGestureRecognizer>("UILongPressGestureRecognizer", "UIGestureRecognizer")
      .property("minimumPressDuration", &LongPressGestureRecognizer::minimumPressDuration)
      .property("allowableMovement", &LongPressGestureRecognizer::allowableMovement);
  ClassBuilder<PanGestureRecognizer>("UIPanGestureRecognizer", "UIGestureRecognizer");
}

}  // namespace

void registerClasses() {
  // once_flag has a constexpr constructor, so the flag is ready before dynamic initialisation
  // starts. A static initialiser in another file can therefore call this function before this
  // file's own constant has been set.
  static std::once_flag once;
  // Callers on other threads wait here until the table is complete, so a return means the names
  // are registered. If registerAll throws, the flag stays unset and the next call runs the table
  // again from the top.
  std::call_once(once, registerAll);
}

namespace {
// Before main, whenever this library's views are linked in.
[[maybe_unused]] const bool kRegistered = (registerClasses(), true);
}  // namespace

}  // namespace os::ui
