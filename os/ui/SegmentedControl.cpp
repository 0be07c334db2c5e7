/*
 * Keeps a row of equal-width segments with at most one selected, selects by touch and draws the
 * result. The selection is an index into the segment list, so inserting and removing shift or
 * clear it to keep it on the same segment. A touch and a draw both divide the width by the segment
 * count, so the area that reacts is the area drawn. Titles are passed through shownText on their
 * way in, so measuring and drawing work on the cut text. Indexes past the end are ignored by the
 * per-segment setters, and the getters answer them with an empty value.
 */
#include "os/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "os/graphics/ImageContext.h"
#include "os/text/StringDrawing.h"
#include "os/ui/ShownText.h"
#include "os/ui/Touch.h"

namespace os::ui {

SegmentedControl::SegmentedControl(const Rect& frame) : Control(frame) {}

// Takes its size from the titles, so they must be in the list before sizeThatFits runs.
SegmentedControl::SegmentedControl(const std::vector<std::string>& titles) : Control(Rect()) {
  for (auto& t : titles) segments_.push_back({shownText(t), nullptr, true});
  Size s = sizeThatFits({});
  Control::setFrame(Rect(0, 0, s.width, s.height));
}

void SegmentedControl::insertSegmentWithTitle(std::string title, std::size_t index, bool) {
  // An index past the end appends: 9 with three segments becomes 3.
  index = std::min(index, segments_.size());
  segments_.insert(segments_.begin() + static_cast<long>(index),
                   Segment{shownText(std::move(title)), nullptr, true});
  // Keeps the selection on the same segment: with 1 selected, an insert at 0 makes it 2.
  // kNoSegment is below every index and stays as it is.
  if (selected_ >= static_cast<long>(index)) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithImage(ImagePtr image, std::size_t index, bool) {
  index = std::min(index, segments_.size());
  segments_.insert(segments_.begin() + static_cast<long>(index),
                   Segment{"", std::move(image), true});
  if (selected_ >= static_cast<long>(index)) ++selected_;
  setNeedsDisplay();
}

void SegmentedControl::removeSegmentAtIndex(std::size_t index, bool) {
  if (index >= segments_.size()) return;
  segments_.erase(segments_.begin() + static_cast<long>(index));
  // Removing the selected segment clears the selection and no neighbour takes over. Removing an
  // earlier one moves it down: 2 becomes 1 when segment 0 goes.
  if (selected_ == static_cast<long>(index)) {
    selected_ = kNoSegment;
  } else if (selected_ > static_cast<long>(index)) {
    --selected_;
  }
  setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
  segments_.clear();
  selected_ = kNoSegment;
}

void SegmentedControl::setTitle(std::string title, std::size_t segment) {
  if (segment < segments_.size()) segments_[segment].title = shownText(std::move(title));
}

std::string SegmentedControl::titleForSegmentAtIndex(std::size_t segment) const {
  return segment < segments_.size() ? segments_[segment].title : std::string();
}

void SegmentedControl::setImage(ImagePtr image, std::size_t segment) {
  if (segment < segments_.size()) segments_[segment].image = std::move(image);
}

ImagePtr SegmentedControl::imageForSegmentAtIndex(std::size_t segment) const {
  return segment < segments_.size() ? segments_[segment].image : nullptr;
}

void SegmentedControl::setEnabled(bool enabled, std::size_t segment) {
  if (segment < segments_.size()) segments_[segment].enabled = enabled;
}

bool SegmentedControl::isEnabledForSegmentAtIndex(std::size_t segment) const {
  return segment < segments_.size() && segments_[segment].enabled;
}

void SegmentedControl::setSelectedSegmentIndex(long index) {
  // Any index out of range, kNoSegment included, clears the selection. No action is sent from
  // here; only touches send value-changed.
  selected_ = (index >= 0 && index < static_cast<long>(segments_.size())) ? index : kNoSegment;
  setNeedsDisplay();
}

void SegmentedControl::endTrackingWithTouch(Touch* touch, const Event* event) {
  if (!touch || !isTouchInside() || segments_.empty()) return;
  double w = bounds().size.width / static_cast<double>(segments_.size());
  if (w <= 0) return;
  // With three segments over 300 points, x = 250 gives 2. The clamp covers the edges: x = 300
  // would give 3 and is brought back to 2.
  long index = static_cast<long>(std::floor(touch->locationInView(this).x / w));
  index = std::clamp(index, 0L, static_cast<long>(segments_.size()) - 1);
  if (!segments_[static_cast<std::size_t>(index)].enabled) return;
  // Touching the selected segment again is no change and sends nothing, except in momentary mode,
  // where each touch counts.
  if (index == selected_ && !momentary_) return;
  // Set before the actions go out, so that handlers can read the index. In momentary mode it is
  // cleared only after they have run.
  selected_ = index;
  sendActionsForControlEvents(kControlEventValueChanged, event);
  if (momentary_) selected_ = kNoSegment;
  setNeedsDisplay();
}

Size SegmentedControl::sizeThatFits(Size) const {
  double widest = 0;
  text::Attributes attrs;
  attrs[text::kFontAttributeName] = text::AttributeValue(text::Font::systemFontOfSize(13));
  for (auto& s : segments_) {
    double w = s.image ? s.image->size().width : text::sizeWithAttributes(s.title, attrs).width;
    widest = std::max(widest, std::ceil(w) + 16);
  }
  return {widest * static_cast<double>(segments_.size()), 32};
}

void SegmentedControl::drawRect(const Rect&) {
  auto ctx = graphics::getCurrentContext();
  if (!ctx || segments_.empty()) return;
  Rect b = bounds();
  double w = b.size.width / static_cast<double>(segments_.size());
  Color tint = tintColor();
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    Rect r(b.origin.x + w * static_cast<double>(i), b.origin.y, w, b.size.height);
    bool on = static_cast<long>(i) == selected_;
    if (on) {
      ctx->setFillColor(tint);
      ctx->fillRect(r);
    }
    ctx->setStrokeColor(tint);
    // The half-point inset keeps the 1-point line wholly inside the segment instead of straddling
    // its edge.
    ctx->strokeRectWithWidth(graphics::inset(r, 0.5, 0.5), 1);
    text::ParagraphStyle style;
    style.alignment = TextAlignment::Center;
    text::Attributes attrs;
    attrs[text::kFontAttributeName] = text::AttributeValue(text::Font::systemFontOfSize(13));
    attrs[text::kForegroundColorAttributeName] =
        text::AttributeValue(on ? Color::whiteColor() : tint);
    attrs[text::kParagraphStyleAttributeName] = text::AttributeValue(style);
    text::AttributedString str(segments_[i].title, attrs);
    // Only the height is used, to centre the title: text 16 high in a 32-high segment starts 8
    // down.
    Size s = text::sizeThatFits(str, {w, 0}, 1);
    text::drawInRect(*ctx, str,
                     Rect(r.origin.x, r.origin.y + (r.size.height - s.height) / 2, w, s.height));
  }
}

}  // namespace os::ui
