// SegmentedControl (UISegmentedControl): segments of equal width with titles
// (or images); a tap selects a segment and sends value-changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/ui/Control.h"

namespace os::ui {

class SegmentedControl : public Control {
 public:
  // Below every valid index, so the comparisons that shift the selection on insert and remove
  // leave it alone.
  static constexpr long kNoSegment = -1;
  explicit SegmentedControl(const Rect& frame = Rect());
  explicit SegmentedControl(const std::vector<std::string>& titles);

  std::size_t numberOfSegments() const { return segments_.size(); }
  void insertSegmentWithTitle(std::string title, std::size_t index, bool animated = false);
  void insertSegmentWithImage(ImagePtr image, std::size_t index, bool animated = false);
  void removeSegmentAtIndex(std::size_t index, bool animated = false);
  void removeAllSegments();
  void setTitle(std::string title, std::size_t segment);
  std::string titleForSegmentAtIndex(std::size_t segment) const;
  void setImage(ImagePtr image, std::size_t segment);
  ImagePtr imageForSegmentAtIndex(std::size_t segment) const;
  // This overload would hide the setEnabled of Control, which the using-declaration below brings
  // back. It affects touches only: code can still select a disabled segment.
  void setEnabled(bool enabled, std::size_t segment);
  bool isEnabledForSegmentAtIndex(std::size_t segment) const;
  using Control::setEnabled;
  long selectedSegmentIndex() const { return selected_; }
  void setSelectedSegmentIndex(long index);
  bool isMomentary() const { return momentary_; }
  // When set, a touched segment stays selected only while its value-changed actions run.
  void setMomentary(bool m) { momentary_ = m; }

  void endTrackingWithTouch(Touch* touch, const Event* event) override;
  Size sizeThatFits(Size size) const override;
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  std::string className() const override { return "UISegmentedControl"; }

 private:
  // A segment is made with either a title or an image; the setters can later give it both.
  struct Segment {
    std::string title;
    ImagePtr image;
    bool enabled = true;
  };
  std::vector<Segment> segments_;
  // Either kNoSegment or a valid index into segments_. Code that changes the length of segments_
  // has to bring this back in line.
  long selected_ = kNoSegment;
  bool momentary_ = false;
};

}  // namespace os::ui
