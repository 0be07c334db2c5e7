// UIView(Extension): frame accessors, border, corner and shadow setters, and
// loading a view from the nib named after its class.
//
// Frame accessors: each getter reads the view's frame (the centre for
// centerX and centerY); each setter reads the current frame or centre,
// replaces one component and writes the whole rectangle or point back.
// Every operation has a reference form and a shared-pointer form. Main
// thread only, like the views they act on.
#pragma once

#include <memory>
#include <string>

#include "os/graphics/Path.h"
#include "os/ui/View.h"

// --- frame accessors ---------------------------------------------------------
double x(const os::ui::View& view);
void setX(os::ui::View& view, double x);
double y(const os::ui::View& view);
void setY(os::ui::View& view, double y);
// Same as x / y.
double left(const os::ui::View& view);
void setLeft(os::ui::View& view, double left);
double top(const os::ui::View& view);
void setTop(os::ui::View& view, double top);
double centerX(const os::ui::View& view);
void setCenterX(os::ui::View& view, double centerX);
double centerY(const os::ui::View& view);
void setCenterY(os::ui::View& view, double centerY);
// Origin kept.
double width(const os::ui::View& view);
void setWidth(os::ui::View& view, double width);
double height(const os::ui::View& view);
void setHeight(os::ui::View& view, double height);
os::ui::Size size(const os::ui::View& view);
void setSize(os::ui::View& view, os::ui::Size size);
// Size kept.
os::ui::Point origin(const os::ui::View& view);
void setOrigin(os::ui::View& view, os::ui::Point origin);
// origin x + width; the setter moves the view and keeps its width.
double right(const os::ui::View& view);
void setRight(os::ui::View& view, double right);
// origin y + height; the setter moves the view and keeps its height.
double bottom(const os::ui::View& view);
void setBottom(os::ui::View& view, double bottom);

// Shared-pointer forms of the frame accessors.
inline double x(const os::ui::ViewPtr& v) { return x(*v); }
inline void setX(const os::ui::ViewPtr& v, double value) { setX(*v, value); }
inline double y(const os::ui::ViewPtr& v) { return y(*v); }
inline void setY(const os::ui::ViewPtr& v, double value) { setY(*v, value); }
inline double left(const os::ui::ViewPtr& v) { return left(*v); }
inline void setLeft(const os::ui::ViewPtr& v, double value) { setLeft(*v, value); }
inline double top(const os::ui::ViewPtr& v) { return top(*v); }
inline void setTop(const os::ui::ViewPtr& v, double value) { setTop(*v, value); }
inline double centerX(const os::ui::ViewPtr& v) { return centerX(*v); }
inline void setCenterX(const os::ui::ViewPtr& v, double value) { setCenterX(*v, value); }
inline double centerY(const os::ui::ViewPtr& v) { return centerY(*v); }
inline void setCenterY(const os::ui::ViewPtr& v, double value) { setCenterY(*v, value); }
inline double width(const os::ui::ViewPtr& v) { return width(*v); }
inline void setWidth(const os::ui::ViewPtr& v, double value) { setWidth(*v, value); }
inline double height(const os::ui::ViewPtr& v) { return height(*v); }
inline void setHeight(const os::ui::ViewPtr& v, double value) { setHeight(*v, value); }
inline os::ui::Size size(const os::ui::ViewPtr& v) { return size(*v); }
inline void setSize(const os::ui::ViewPtr& v, os::ui::Size value) { setSize(*v, value); }
inline os::ui::Point origin(const os::ui::ViewPtr& v) { return origin(*v); }
inline void setOrigin(const os::ui::ViewPtr& v, os::ui::Point value) { setOrigin(*v, value); }
inline double right(const os::ui::ViewPtr& v) { return right(*v); }
inline void setRight(const os::ui::ViewPtr& v, double value) { setRight(*v, value); }
inline double bottom(const os::ui::ViewPtr& v) { return bottom(*v); }
inline void setBottom(const os::ui::ViewPtr& v, double value) { setBottom(*v, value); }

// --- layer: border, corners, shadow ------------------------------------------
// Layer border width and colour.
void setLayerBorderWidth(os::ui::View& view, double width, const os::ui::Color& borderColor);
// Layer corner radius, then clipsToBounds on.
void setLayerCornerRadius(os::ui::View& view, double radius);
// A shape-layer mask over the current bounds that rounds only the given
// corners. Follows the bounds of the moment of the call: call after layout.
void setCornerRadius(os::ui::View& view, double radius, os::graphics::RectCorner corners);
// Grey 0.9 shadow, clipping off, shadow radius 3, corner radius 5, offset
// (0, 0), opacity 0.9.
void setShadow(os::ui::View& view);
void setShadowWithCornerRadius(os::ui::View& view, double cornerRadius, double shadowRadius,
                               os::ui::Size shadowOffset);
// setShadowWithCornerRadius(radius, 3, (0, 0)).
void setShadowWithRadius(os::ui::View& view, double radius);

// --- nib loading (class method) ----------------------------------------------
struct UIView_Extension {
  // Loads the nib named after the class (its registered name) from the
  // bundle at getBundlePath, with no owner, and answers its last top-level
  // object when that is a view. Without such a nib (or with one that fails)
  // answers nullptr and logs why; nothing throws.
  static os::ui::ViewPtr ViewFromXib(const std::string& className);
  // The same, typed: nullptr also when the view is not a T.
  template <class T>
  static std::shared_ptr<T> ViewFromXib(const std::string& className) {
    return std::dynamic_pointer_cast<T>(ViewFromXib(className));
  }
};
