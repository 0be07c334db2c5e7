// AnnotationView (MKAnnotationView): a view that marks a place on a map with
// an image. Only what the system's code uses of it: the image, which sizes
// the view to it around the same centre, and the highlighted state.
//
// Main thread only, like every view.
#pragma once

#include <string>

#include "os/ui/View.h"

namespace os::ui {

class AnnotationView : public View {
 public:
  explicit AnnotationView(const Rect& frame = Rect());

  const ImagePtr& image() const { return image_; }
  // The view takes the image's size in points, keeping its centre; a nil
  // image leaves the size as it is.
  virtual void setImage(ImagePtr image);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

  // Draws the image over the bounds.
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  std::string className() const override { return "MKAnnotationView"; }

 private:
  ImagePtr image_;
  bool highlighted_ = false;
};

}  // namespace os::ui
