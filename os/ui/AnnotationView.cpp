/*
 * Sizes a view to its image and draws the image across it.
 */
#include "os/ui/AnnotationView.h"

#include <utility>

namespace os::ui {

AnnotationView::AnnotationView(const Rect& frame) : View(frame) {}

void AnnotationView::setImage(ImagePtr image) {
  image_ = std::move(image);
  if (image_) {
    const Rect b = bounds();
    // Setting the bounds, not the frame, leaves the centre in place.
    setBounds(Rect(b.origin, image_->size()));
  }
  setNeedsDisplay();
}

void AnnotationView::drawRect(const Rect& /*rect*/) {
  if (image_) image_->drawInRect(bounds());
}

}  // namespace os::ui
