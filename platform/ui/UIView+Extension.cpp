/*
 * Reads and changes a view's geometry, styles its layer and loads views from nibs. The geometry
 * setters go through two helpers that copy the frame or centre, change the copy and write it back
 * in one call. The layer setters write to the view's layer, and several touch the same properties,
 * so the last call decides the corner radius and whether content is clipped. Nib loading stands
 * apart: it finds the bundle, loads the nib and picks one object, logging at each point where it
 * gives up.
 */
#include "os/base/Log.h"
#include "os/ui/Nib.h"
#include "os/ui/ShapeLayer.h"
#include "platform/net/NSString+URLEncode.h"
#include "platform/ui/UIView+Extension.h"

using os::ui::Point;
using os::ui::Rect;
using os::ui::Size;
using os::ui::View;

namespace {

// The callback works on a copy, so the view sees a single setFrame with the finished rectangle and
// no half-changed state. The callback may also read the other components, as setRight and
// setBottom do.
template <class Change>
void changeFrame(View& view, Change change) {
  Rect frame = view.frame();
  change(frame);
  view.setFrame(frame);
}

// Goes through the centre and not the frame, so the size is not written back and a transformed
// view can be moved too.
template <class Change>
void changeCenter(View& view, Change change) {
  Point center = view.center();
  change(center);
  view.setCenter(center);
}

os::graphics::Color shadowGrey() { return os::graphics::Color::colorWithRed(0.9, 0.9, 0.9, 1.0); }

}  // namespace

double x(const View& view) { return view.frame().origin.x; }
void setX(View& view, double value) {
  changeFrame(view, [&](Rect& f) { f.origin.x = value; });
}
double y(const View& view) { return view.frame().origin.y; }
void setY(View& view, double value) {
  changeFrame(view, [&](Rect& f) { f.origin.y = value; });
}
double left(const View& view) { return x(view); }
void setLeft(View& view, double value) { setX(view, value); }
double top(const View& view) { return y(view); }
void setTop(View& view, double value) { setY(view, value); }
double centerX(const View& view) { return view.center().x; }
// The origin follows from the size: a view at x 10 with width 30 ends up at x -15 when its centre
// is set to 0.
void setCenterX(View& view, double value) {
  changeCenter(view, [&](Point& c) { c.x = value; });
}
double centerY(const View& view) { return view.center().y; }
void setCenterY(View& view, double value) {
  changeCenter(view, [&](Point& c) { c.y = value; });
}
double width(const View& view) { return view.frame().size.width; }
void setWidth(View& view, double value) {
  changeFrame(view, [&](Rect& f) { f.size.width = value; });
}
double height(const View& view) { return view.frame().size.height; }
void setHeight(View& view, double value) {
  changeFrame(view, [&](Rect& f) { f.size.height = value; });
}
Size size(const View& view) { return view.frame().size; }
void setSize(View& view, Size value) {
  changeFrame(view, [&](Rect& f) { f.size = value; });
}
Point origin(const View& view) { return view.frame().origin; }
void setOrigin(View& view, Point value) {
  changeFrame(view, [&](Rect& f) { f.origin = value; });
}
double right(const View& view) {
  const Rect f = view.frame();
  return f.origin.x + f.size.width;
}
// Right edge 100 with width 30 gives x 70. To change both width and right edge, set the width
// first: setWidth keeps the origin and so moves the right edge again.
void setRight(View& view, double value) {
  changeFrame(view, [&](Rect& f) { f.origin.x = value - f.size.width; });
}
double bottom(const View& view) {
  const Rect f = view.frame();
  return f.origin.y + f.size.height;
}
void setBottom(View& view, double value) {
  changeFrame(view, [&](Rect& f) { f.origin.y = value - f.size.height; });
}

void setLayerBorderWidth(View& view, double width, const os::ui::Color& borderColor) {
  view.layer()->setBorderWidth(width);
  view.layer()->setBorderColor(borderColor);
}

// Clipping at the bounds also cuts off a shadow drawn outside them, so this call and the shadow
// setters work against each other on the same view; the later one wins.
void setLayerCornerRadius(View& view, double radius) {
  view.layer()->setCornerRadius(radius);
  view.setClipsToBounds(true);
}

// The mask lives in the layer's own coordinates, hence bounds and not frame: a view at (5, 5)
// still gets a mask at (0, 0). A new mask is built per call and takes the place of the one before,
// so corners from two calls do not add up.
void setCornerRadius(View& view, double radius, os::graphics::RectCorner corners) {
  const Rect bounds = view.bounds();
  auto mask = os::ui::ShapeLayer::layer();
  mask->setFrame(bounds);
  mask->setPath(os::graphics::Path::bezierPathWithRoundedRect(bounds, corners, {radius, radius}));
  view.layer()->setMask(mask);
}

// Masking has to be off for the shadow to show outside the bounds. The result equals
// setShadowWithCornerRadius(view, 5, 3, {0, 0}), so a change to one should be weighed for the
// other.
void setShadow(View& view) {
  const auto& layer = view.layer();
  layer->setShadowColor(shadowGrey());
  layer->setMasksToBounds(false);
  layer->setShadowRadius(3);
  layer->setCornerRadius(5);
  layer->setShadowOffset({0, 0});
  layer->setShadowOpacity(0.9);
}

// The corner radius comes before the shadow radius; both are doubles, so swapped arguments still
// compile.
void setShadowWithCornerRadius(View& view, double cornerRadius, double shadowRadius,
                               Size shadowOffset) {
  const auto& layer = view.layer();
  layer->setShadowColor(shadowGrey());
  layer->setMasksToBounds(false);
  layer->setCornerRadius(cornerRadius);
  layer->setShadowRadius(shadowRadius);
  layer->setShadowOffset(shadowOffset);
  layer->setShadowOpacity(0.9);
}

// The radius given is that of the corners; the shadow's stays at 3.
void setShadowWithRadius(View& view, double radius) {
  setShadowWithCornerRadius(view, radius, 3, {0, 0});
}

os::ui::ViewPtr UIView_Extension::ViewFromXib(const std::string& className) {
  auto bundle = os::foundation::Bundle::bundleWithPath(NSString_URLEncode::getBundlePath());
  if (!bundle) {
    os::log("ViewFromXib: no bundle at \"%@\"", NSString_URLEncode::getBundlePath());
    return nullptr;
  }
  os::ErrorPtr error;
  auto objects = os::ui::Nib::loadNibNamed(className, nullptr, bundle, &error);
  // Covers a failed load as well as a nib without objects, which may leave no error and is then
  // logged as "empty". It also keeps back() below from being called on an empty list.
  if (objects.empty()) {
    os::log("ViewFromXib: no nib \"%@\" in %@ (%@)", className, bundle->bundlePath(),
            error ? error->localizedDescription() : std::string("empty"));
    return nullptr;
  }
  auto view = std::dynamic_pointer_cast<View>(objects.back());
  if (!view) os::log("ViewFromXib: the last object of nib \"%@\" is not a view", className);
  return view;
}
