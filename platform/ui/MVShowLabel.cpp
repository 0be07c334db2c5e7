/*
 * Measures a text at width w when it is set, publishes the result in rows and maxHeight, and then
 * shrinks the label to a single line; w must therefore be set before the text.
 */
#include "platform/ui/MVShowLabel.h"

#include <cfloat>
#include <cmath>

#include "os/runtime/ClassBuilder.h"
#include "os/text/StringDrawing.h"

OS_RUNTIME_REGISTER(MVShowLabel) {
  os::runtime::ClassBuilder<MVShowLabel>("MVShowLabel", "UILabel");
}

// A virtual call made while Label is being constructed cannot reach this class's setFrame, so the
// fields are filled here.
MVShowLabel::MVShowLabel(const os::ui::Rect& frame) : Label(frame) {
  x_ = frame.origin.x;
  y_ = frame.origin.y;
  width_ = frame.size.width;
  setNumberOfLines(0);
}

void MVShowLabel::setFrame(const os::ui::Rect& frame) {
  Label::setFrame(frame);
  x_ = frame.origin.x;
  y_ = frame.origin.y;
  width_ = frame.size.width;
  setNumberOfLines(0);
}

void MVShowLabel::setText(std::string text) {
  Label::setText(std::move(text));
  const double largest = static_cast<double>(FLT_MAX);
  os::text::Attributes attributes;
  attributes[os::text::kFontAttributeName] = font();
  height_ =
      os::text::boundingRectWithSize(this->text(), {w, largest},
                                     os::text::kStringDrawingUsesLineFragmentOrigin, attributes)
          .size.height;
  const double lineHeight = font()->lineHeight();
  setFrame(os::ui::Rect(x_, y_, width_, lineHeight));
  const double fitted = sizeThatFits({w, largest}).height;
  // With a line height of 20.5 and a fitted height of 61.5, maxHeight is 62 and rows is 3.
  maxHeight = static_cast<int>(std::ceil(fitted));
  rows = lineHeight > 0 ? static_cast<int>(fitted / lineHeight) : 0;
}
