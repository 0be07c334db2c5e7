/*
 * A single-line text field: it holds the text, lays out its side views, draws one line and turns
 * touches and keys into edits. Typing and deleting pass through replaceAsTyped, where the delegate
 * may refuse, and end in textDidChangeByUser, which tells the listeners; text set from code tells
 * nobody. editing_ follows the first responder state and decides which side views and buttons
 * show. Text positions count UTF-16 units, while the string itself is a std::string, so its size()
 * must not be used for ranges.
 */
#include "os/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "os/foundation/NotificationCenter.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ShownText.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"

namespace os::ui {

namespace {
constexpr double kClearButtonSize = 19;
// The inset of the text inside a border, and the gap to the right of the clear button.
constexpr double kSidePadding = 7;
}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {
  font_ = text::Font::systemFontOfSize(17);
  setContentVerticalAlignment(ControlContentVerticalAlignment::Center);
}

// --- text ---------------------------------------------------------------------------------

void TextField::setText(std::string text) {
  text_ = shownText(std::move(text));
  // Otherwise attributedText would go on returning the earlier attributed string.
  attributed_.reset();
  selectedRange_ = {os::length16(text_), 0};
  setNeedsDisplay();
}

// Built anew on each call, so a later change of font, colour or alignment reaches plain text at
// once. Clipping keeps the text from wrapping to a second line.
text::Attributes TextField::attributes() const {
  text::ParagraphStyle para;
  para.alignment = alignment_;
  para.lineBreakMode = LineBreakMode::ByClipping;
  return {{text::kFontAttributeName, font_},
          {text::kForegroundColorAttributeName, textColor_},
          {text::kParagraphStyleAttributeName, para}};
}

text::AttributedString TextField::attributedText() const {
  // An attributed text that was set keeps its own look; the field's font and colour do not apply
  // to it.
  if (attributed_) return *attributed_;
  return text::AttributedString(text_, attributes());
}

void TextField::setAttributedText(const text::AttributedString& text) {
  attributed_ = shownText(text);
  // text_ mirrors the attributed string, so that length, emptiness and editing can rely on text_
  // alone.
  text_ = attributed_->string();
  selectedRange_ = {os::length16(text_), 0};
  setNeedsDisplay();
}

void TextField::setPlaceholder(std::string p) {
  placeholder_ = shownText(std::move(p));
  attributedPlaceholder_.reset();
  setNeedsDisplay();
}

std::optional<text::AttributedString> TextField::attributedPlaceholder() const {
  if (attributedPlaceholder_) return attributedPlaceholder_;
  if (placeholder_.empty()) return std::nullopt;
  auto attrs = attributes();
  // The placeholder shares the text's font and alignment and differs only in its grey.
  attrs[text::kForegroundColorAttributeName] = Color::colorWithWhite(0.7, 1);
  return text::AttributedString(placeholder_, attrs);
}

void TextField::setAttributedPlaceholder(std::optional<text::AttributedString> p) {
  if (p) p = shownText(std::move(*p));
  attributedPlaceholder_ = std::move(p);
  // Keeps the plain copy in step; with no value both become empty and nothing is drawn for an
  // empty field.
  placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->string() : std::string();
  setNeedsDisplay();
}

void TextField::setFont(text::FontPtr font) {
  // Null brings back the default, so font_ can be used without a check when drawing and measuring.
  font_ = font ? std::move(font) : text::Font::systemFontOfSize(17);
  setNeedsDisplay();
}

void TextField::setTextColor(Color c) {
  textColor_ = c;
  setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment a) {
  alignment_ = a;
  setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle s) {
  borderStyle_ = s;
  // A background already chosen is kept. The white set here stays when the style changes again.
  if (s == TextBorderStyle::RoundedRect && !backgroundColor()) {
    setBackgroundColor(Color::whiteColor());
  }
  setNeedsLayout();
  setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool b) {
  TextInput::setSecureTextEntry(b);
  setNeedsDisplay();
}

std::string TextField::displayedText() const {
  if (!isSecureTextEntry()) return text_;
  std::string out;
  // One bullet for each composed character, not each byte or unit: an "e" with a combining accent
  // gives one.
  for (std::size_t i = 0, n = os::composedCharacterCount(text_); i < n; ++i) out += "\u2022";
  return out;
}

// Forces the range into the text. With 5 units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0},
// a caret at the end.
void TextField::setSelectedRange(os::Range16 r) {
  std::size_t len = os::length16(text_);
  if (r.location == os::kNotFound || r.location > len) r.location = len;
  r.length = std::min(r.length, len - r.location);
  selectedRange_ = r;
}

// --- clear button and side views ----------------------------------------------------------

void TextField::setClearButtonMode(TextFieldViewMode m) {
  clearButtonMode_ = m;
  setNeedsLayout();
}

void TextField::setLeftView(ViewPtr v) {
  // Only a view still inside this field is removed; one that has since moved to another parent is
  // left there. The new view is added by the next layout.
  if (leftView_ && leftView_->superview().get() == this) leftView_->removeFromSuperview();
  leftView_ = std::move(v);
  setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode m) {
  leftViewMode_ = m;
  setNeedsLayout();
}

void TextField::setRightView(ViewPtr v) {
  if (rightView_ && rightView_->superview().get() == this) rightView_->removeFromSuperview();
  rightView_ = std::move(v);
  setNeedsLayout();
}

void TextField::setRightViewMode(TextFieldViewMode m) {
  rightViewMode_ = m;
  setNeedsLayout();
}

// The answer depends on editing_, so whatever changes editing_ has to ask for a new layout.
bool TextField::showsForMode(TextFieldViewMode mode) const {
  switch (mode) {
    case TextFieldViewMode::Never:
      return false;
    case TextFieldViewMode::WhileEditing:
      return editing_;
    case TextFieldViewMode::UnlessEditing:
      return !editing_;
    case TextFieldViewMode::Always:
      return true;
  }
  return false;
}

bool TextField::isClearButtonShown() const {
  // The clear button shows only when there is something to clear.
  return !text_.empty() && showsForMode(clearButtonMode_);
}

void TextField::clearButtonTapped() {
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return;
  // Clearing starts editing first, and if the field cannot begin, the text stays.
  if (!editing_ && !becomeFirstResponder()) return;
  // Beginning to edit may already have emptied the text (clearsOnBeginEditing_), or a delegate may
  // have. Then there is no change left to report.
  if (text_.empty()) return;
  text_.clear();
  attributed_.reset();
  selectedRange_ = {0, 0};
  textDidChangeByUser();
}

Rect TextField::leftViewRectForBounds(const Rect& b) const {
  if (!leftView_) return Rect();
  Size s = leftView_->frame().size;
  // Centred vertically at the view's own size: 20 points high in bounds of 44 gives y = 12.
  return Rect(b.origin.x, b.origin.y + (b.size.height - s.height) / 2, s.width, s.height);
}

Rect TextField::rightViewRectForBounds(const Rect& b) const {
  if (!rightView_) return Rect();
  Size s = rightView_->frame().size;
  return Rect(graphics::maxX(b) - s.width, b.origin.y + (b.size.height - s.height) / 2, s.width,
              s.height);
}

Rect TextField::clearButtonRectForBounds(const Rect& b) const {
  double right = graphics::maxX(b) - kSidePadding;
  // The button moves left of a right view that shows. In bounds 200 wide with a right view of 30,
  // it spans 144 to 163.
  if (rightView_ && showsForMode(rightViewMode_)) right -= rightView_->frame().size.width;
  return Rect(right - kClearButtonSize, b.origin.y + (b.size.height - kClearButtonSize) / 2,
              kClearButtonSize, kClearButtonSize);
}

// A side view that shows replaces the border's padding on its side. The clear button then limits
// the right edge further: 200 wide with a border and the button, the text runs from 7 to 174. The
// width stops at 0 when the views leave no room.
Rect TextField::textRectForBounds(const Rect& b) const {
  double left = b.origin.x, right = graphics::maxX(b);
  if (borderStyle_ != TextBorderStyle::None) {
    left += kSidePadding;
    right -= kSidePadding;
  }
  if (leftView_ && showsForMode(leftViewMode_)) left = graphics::maxX(leftViewRectForBounds(b));
  if (rightView_ && showsForMode(rightViewMode_)) right = rightViewRectForBounds(b).origin.x;
  if (isClearButtonShown()) right = std::min(right, clearButtonRectForBounds(b).origin.x);
  return Rect(left, b.origin.y, std::max(0.0, right - left), b.size.height);
}

void TextField::layoutSubviews() {
  Rect b = bounds();
  // Brings one side view in line with its mode. The frame is set on each layout, but the view is
  // added only when it is not yet here, and removed only while this field is its parent.
  auto place = [&](const ViewPtr& v, TextFieldViewMode mode, const Rect& r) {
    if (!v) return;
    if (showsForMode(mode)) {
      v->setFrame(r);
      if (v->superview().get() != this) addSubview(v);
    } else if (v->superview().get() == this) {
      v->removeFromSuperview();
    }
  };
  place(leftView_, leftViewMode_, leftViewRectForBounds(b));
  place(rightView_, rightViewMode_, rightViewRectForBounds(b));
}

void TextField::drawRect(const Rect&) {
  Rect b = bounds();
  Rect r = editing_ ? editingRectForBounds(b) : textRectForBounds(b);
  text::AttributedString shown;
  if (!text_.empty()) {
    // Secure text is drawn as bullets with the field's own attributes, even when an attributed
    // text was set.
    shown = isSecureTextEntry() ? text::AttributedString(displayedText(), attributes())
                                : attributedText();
  } else if (auto p = attributedPlaceholder()) {
    shown = *p;
  } else {
    return;
  }
  double h = std::ceil(font_->lineHeight());
  // One line high and centred in the text area: a line of 21 in 44 points starts 11.5 down.
  Rect line(r.origin.x, r.origin.y + (r.size.height - h) / 2, r.size.width, h);
  text::drawInRect(shown, line);
}

// The size offered is ignored. An empty field is measured by its placeholder, and the line height
// is the least height, so a field with neither text nor placeholder is still one line high.
Size TextField::sizeThatFits(Size) const {
  Size s = text::sizeWithAttributes(text_.empty() ? placeholder_ : text_, attributes());
  double extra = borderStyle_ != TextBorderStyle::None ? 2 * kSidePadding : 0;
  if (leftView_ && showsForMode(leftViewMode_)) extra += leftView_->frame().size.width;
  if (rightView_ && showsForMode(rightViewMode_)) extra += rightView_->frame().size.width;
  return {std::ceil(s.width + extra), std::ceil(std::max(s.height, font_->lineHeight()) +
                                                (borderStyle_ != TextBorderStyle::None ? 8 : 0))};
}

std::string TextField::description() const {
  // Secure text stays out of logs.
  return Control::description() + " text = '" + (isSecureTextEntry() ? displayedText() : text_) +
         "'";
}

// --- editing -----------------------------------------------------------------------------------

bool TextField::canBecomeFirstResponder() const {
  return isEnabled() && isUserInteractionEnabled() && window() != nullptr;
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // The delegate and the listeners called below may drop the last owner; this keeps the field
  // alive until the method returns.
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  // The keyboard stays up while it passes from another text input to this
  // one; it shows for this one once the delegate has heard didBegin.
  Keyboard::Handover handover;
  if (!Responder::becomeFirstResponder()) return false;
  // Set only after the base class has accepted, and before the callbacks, so that they find the
  // field editing.
  editing_ = true;
  // This clearing sends no change event or notification; the listeners hear only that editing
  // began.
  if (clearsOnBeginEditing_ && !text_.empty()) {
    text_.clear();
    attributed_.reset();
  }
  selectedRange_ = {os::length16(text_), 0};
  setNeedsLayout();
  setNeedsDisplay();
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(kControlEventEditingDidBegin);
  foundation::NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification,
                                                       Value(keep));
  // A callback above may have ended editing again, and then no keyboard must appear.
  if (isFirstResponder()) Keyboard::sharedInstance().show(inputView());
  return true;
}

bool TextField::canResignFirstResponder() const {
  // Set while finishEditing runs the base class's resign, so that the delegate is not asked a
  // second time and cannot stop a forced end.
  if (resignApproved_) return true;
  if (auto d = delegate()) return d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
  return true;
}

bool TextField::resignFirstResponder() { return finishEditing(false); }

bool TextField::finishEditing(bool force) {
  // Nothing to end counts as success, and no callbacks run.
  if (!isFirstResponder()) return true;
  auto keep = shared_from_this();
  // Leaving the window (force), the field stops editing whatever the
  // delegate says.
  if (!force && !canResignFirstResponder()) return false;
  resignApproved_ = true;
  bool resigned = Responder::resignFirstResponder();
  // Cleared before the callbacks and on failure too, so that the next attempt asks the delegate
  // again.
  resignApproved_ = false;
  if (!resigned) return false;
  // From here the order mirrors the start: state first, then delegate, actions and notification,
  // which find the field no longer editing.
  editing_ = false;
  Keyboard::sharedInstance().hideUnlessHandedOver();
  setNeedsLayout();
  setNeedsDisplay();
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(kControlEventEditingDidEnd);
  foundation::NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification,
                                                       Value(keep));
  return true;
}

void TextField::reloadInputViews() {
  if (isFirstResponder()) Keyboard::sharedInstance().show(inputView());
}

void TextField::willMoveToWindow(Window* newWindow) {
  Control::willMoveToWindow(newWindow);
  // Null means the field is leaving its window, where it could not be first responder.
  if (!newWindow && isFirstResponder()) finishEditing(true);
}

void TextField::touchesEnded(const TouchSet& touches, const Event* event) {
  bool inside = false;
  Point p;
  if (!touches.empty()) {
    // The point is taken before the base class handles the touch, because the actions it sends may
    // move the field or take it out of its window.
    p = touches.front()->locationInView(this);
    inside = pointInside(p, event);
  }
  Control::touchesEnded(touches, event);
  if (!inside || !isEnabled()) return;
  // The clear button is an area, not a subview, so its tap is recognised here. It comes before the
  // call that starts editing, as clearing has its own way to do that.
  if (isClearButtonShown() && graphics::contains(clearButtonRectForBounds(bounds()), p)) {
    clearButtonTapped();
    return;
  }
  becomeFirstResponder();
}

// --- key input
// ------------------------------------------------------------------------------------

bool TextField::replaceAsTyped(os::Range16 range, const std::string& replacement) {
  // The one way in for typed changes. False means the delegate refused. A lone newline is the
  // return key and leaves the text alone, yet returns true. Otherwise "abcd" with range {1, 2} and
  // "X" becomes "aXd" with the caret at 2.
  auto keep = shared_from_this();
  if (auto d = delegate();
      d && !d->textField_shouldChangeCharactersInRange(*this, range, replacement)) {
    return false;
  }
  if (replacement == "\n") {
    returnKeyPressed();
    return true;
  }
  // The delegate may have changed the text; keep the range inside it.
  std::size_t len = os::length16(text_);
  std::size_t loc = std::min(range.location, len);
  std::size_t end = std::min(loc + range.length, len);
  text_ = os::substringToIndex(text_, loc) + replacement + os::substringFromIndex(text_, end);
  attributed_.reset();
  selectedRange_ = {loc + os::length16(replacement), 0};
  textDidChangeByUser();
  return true;
}

void TextField::textDidChangeByUser() {
  auto keep = shared_from_this();
  setNeedsLayout();
  setNeedsDisplay();
  sendActionsForControlEvents(kControlEventEditingChanged);
  foundation::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification,
                                                       Value(keep));
}

void TextField::insertText(const std::string& text) {
  if (!editing_) return;
  // Fits the stored range to the current text before the delegate sees it.
  setSelectedRange(selectedRange_);
  replaceAsTyped(selectedRange_, text);
}

void TextField::deleteBackward() {
  if (!editing_) return;
  setSelectedRange(selectedRange_);
  os::Range16 r = selectedRange_;
  if (r.length == 0) {
    if (r.location == 0) return;
    // Without a selection, the whole composed character before the caret goes. For an emoji in
    // units 1 and 2 with the caret at 3, index 2 gives {1, 2}, so no half of a pair is left
    // behind.
    r = os::rangeOfComposedCharacterSequenceAtIndex(text_, r.location - 1);
  }
  replaceAsTyped(r, "");
}

void TextField::returnKeyPressed() {
  if (!editing_ || !isReturnKeyEnabled()) return;
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
  // Read before sending, since an action may add or remove targets.
  bool listened = (allControlEvents() & kControlEventEditingDidEndOnExit) != 0;
  sendActionsForControlEvents(kControlEventEditingDidEndOnExit);
  // Return ends editing only if someone listens for this event; the delegate can still refuse
  // through textFieldShouldEndEditing.
  if (listened) resignFirstResponder();
}

}  // namespace os::ui
