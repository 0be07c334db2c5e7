/*
 * Shows and edits text of several lines inside a scroll view, with selection and marked text kept
 * as UTF-16 ranges into one string. Typing, deleting, composing, cutting and pasting all go
 * through replaceAsTyped, which asks the delegate, changes the text, remeasures, moves the caret
 * and reports the change; setting the text from code reports nothing. Measuring is done afresh
 * from the current text and width, and the result becomes the scroll view's content size. Editing
 * begins in becomeFirstResponder and ends in finishEditing, whether by resigning, by turning
 * editing off or by leaving the window.
 */
#include "os/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "os/device/Pasteboard.h"
#include "os/foundation/NotificationCenter.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ShownText.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"

namespace os::ui {

TextView::TextView(const Rect& frame) : ScrollView(frame) {
  font_ = text::Font::systemFontOfSize(12);
  setBackgroundColor(Color::whiteColor());
  setAlwaysBounceVertical(false);
  // Comes after the font is set, because measuring even an empty text needs the height of a line.
  updateContentSize();
}

// --- text -----------------------------------------------------------------------------------

text::Attributes TextView::attributes() const {
  text::ParagraphStyle para;
  para.alignment = alignment_;
  para.lineBreakMode = LineBreakMode::ByWordWrapping;
  return {{text::kFontAttributeName, font_},
          {text::kForegroundColorAttributeName, textColor_},
          {text::kParagraphStyleAttributeName, para}};
}

void TextView::setText(std::string text) {
  text_ = shownText(std::move(text));
  attributed_.reset();
  markedRange_.reset();
  // The caret is measured on what shownText returned, and is assigned directly so that the
  // delegate hears of no selection change.
  selectedRange_ = {os::length16(text_), 0};
  textChanged(false);
}

text::AttributedString TextView::attributedText() const {
  if (attributed_) return *attributed_;
  return text::AttributedString(text_, attributes());
}

void TextView::setAttributedText(const text::AttributedString& text) {
  attributed_ = shownText(text);
  // text_ must mirror the attributed string, since lengths, ranges and the pasteboard are worked
  // out from text_ alone.
  text_ = attributed_->string();
  markedRange_.reset();
  selectedRange_ = {os::length16(text_), 0};
  textChanged(false);
}

void TextView::setLinkTextAttributes(text::Attributes attributes) {
  linkTextAttributes_ = std::move(attributes);
  setNeedsDisplay();
}

text::AttributedString TextView::drawnText() const {
  // Link styling goes onto a copy, so attributedText() still returns what was set.
  text::AttributedString drawn = attributedText();
  if (linkTextAttributes_.empty()) return drawn;
  drawn.enumerateAttribute(text::kLinkAttributeName, {0, drawn.length()},
                           [&](const text::AttributeValue& link, os::Range16 range, bool*) {
                             if (link) drawn.addAttributes(linkTextAttributes_, range);
                           });
  return drawn;
}

std::size_t TextView::closestPositionToPoint(Point point) const {
  // Moves the point from the view's coordinates to the text's own: with a left inset of 4 and a
  // padding of 5, x 20 becomes 11.
  const Point inContainer{point.x - textContainerInset_.left - lineFragmentPadding_,
                          point.y - textContainerInset_.top};
  return text::closestPositionToPoint(attributedText(), containerWidth(), inContainer);
}

text::Attributes TextView::textStylingAtPosition(std::size_t position,
                                                 TextStorageDirection direction) const {
  const text::AttributedString text = attributedText();
  if (text.length() == 0) return {};
  position = std::min(position, text.length());
  // A position lies between two characters, so the direction picks which one gives the style. For
  // a text of 5 units, position 5 gives index 4 either way: backward by stepping back, forward
  // because nothing follows. Position 0 gives index 0.
  std::size_t index = position;
  if (direction == TextStorageDirection::Backward) {
    index = position > 0 ? position - 1 : 0;
  } else if (index >= text.length()) {
    index = text.length() - 1;
  }
  return text.attributesAtIndex(index);
}

void TextView::setFont(text::FontPtr font) {
  // A null font falls back to the system font, because lineHeight() may dereference font_.
  font_ = font ? std::move(font) : text::Font::systemFontOfSize(12);
  textChanged(false);
}

void TextView::setTextColor(Color c) {
  textColor_ = c;
  setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment a) {
  // Alignment, like colour, needs only a redraw; font, insets and padding alter the wrapping or
  // the height and so remeasure.
  alignment_ = a;
  setNeedsDisplay();
}

void TextView::setEditable(bool b) {
  editable_ = b;
  // Forced, so the delegate's shouldEndEditing is not asked and cannot keep a read-only view in
  // editing.
  if (!b && isFirstResponder()) finishEditing(true);
}

void TextView::setTextContainerInset(EdgeInsets i) {
  textContainerInset_ = i;
  textChanged(false);
}

void TextView::setLineFragmentPadding(double p) {
  lineFragmentPadding_ = p;
  textChanged(false);
}

double TextView::containerWidth() const {
  return std::max(0.0, bounds().size.width - textContainerInset_.left - textContainerInset_.right -
                           2 * lineFragmentPadding_);
}

double TextView::lineHeight() const {
  Rect r = text::boundingRectWithSize(text::AttributedString("X", attributes()), {0, 0},
                                      text::kStringDrawingUsesLineFragmentOrigin);
  return r.size.height > 0 ? r.size.height : font_->lineHeight();
}

Rect TextView::usedRectForTextContainer() const {
  // An empty text still takes up one line. Insets are left out here; updateContentSize adds them.
  if (text_.empty()) return Rect(0, 0, 2 * lineFragmentPadding_, lineHeight());
  Rect r = text::boundingRectWithSize(attributedText(), {containerWidth(), 0},
                                      text::kStringDrawingUsesLineFragmentOrigin);
  double h = r.size.height;
  // A text ending with a line break has an empty last line.
  if (!text_.empty() && text_.back() == '\n') h += lineHeight();
  return Rect(0, 0, r.size.width + 2 * lineFragmentPadding_, h);
}

void TextView::updateContentSize() {
  Rect used = usedRectForTextContainer();
  Size s{bounds().size.width,
         std::ceil(used.size.height + textContainerInset_.top + textContainerInset_.bottom)};
  // Layout passes come through here repeatedly, so an unchanged size is not set again.
  if (s != contentSize()) setContentSize(s);
}

void TextView::textChanged(bool) {
  updateContentSize();
  setNeedsDisplay();
}

// Finds the caret by counting lines and measuring widths of the text before it. For "ab\ncd" and
// position 4 the prefix is "ab\nc": "ab" is one line before, "c" is one line itself, so y is top +
// (1 + 1 - 1) line heights and x is left plus the width of "c". The origin matches the one
// drawRect uses; change them together.
Rect TextView::caretRectForPosition(std::size_t position) const {
  std::size_t len = os::length16(text_);
  position = std::min(position, len);
  double lh = lineHeight();
  double left = textContainerInset_.left + lineFragmentPadding_;
  double top = textContainerInset_.top;
  std::string prefix = os::substringToIndex(text_, position);
  if (prefix.empty()) return Rect(left, top, 2, lh);
  double width = containerWidth();
  text::Attributes attrs = attributes();
  auto lines = [&](const std::string& s) -> std::size_t {
    if (s.empty()) return 1;
    return std::max<std::size_t>(1, text::numberOfLines(text::AttributedString(s, attrs), width));
  };
  // The paragraph the caret is in starts after the last line break.
  std::size_t nl = prefix.rfind('\n');
  std::size_t linesBefore = 0;
  std::string paragraph = prefix;
  if (nl != std::string::npos) {
    std::string before = prefix.substr(0, nl);
    linesBefore = lines(before);
    paragraph = prefix.substr(nl + 1);
  }
  if (paragraph.empty()) return Rect(left, top + linesBefore * lh, 2, lh);
  std::size_t total = lines(paragraph);
  // The last visual line starts at the first character that makes the
  // paragraph reach its line count.
  std::size_t n16 = os::length16(paragraph);
  std::size_t lo = 1, hi = n16;
  // Searches for the shortest prefix that already has the full line count, which relies on the
  // count not falling as the prefix grows. If 10 units wrap after 7, the tries are 5 (one line), 8
  // (two) and 7 (one), so lo ends at 8 and the last line is cut from index 7.
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (lines(os::substringToIndex(paragraph, mid)) >= total) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  std::string lastLine = total > 1 ? os::substringFromIndex(paragraph, lo - 1) : paragraph;
  double x = text::sizeWithAttributes(lastLine, attrs).width;
  return Rect(left + std::min(x, width), top + (linesBefore + total - 1) * lh, 2, lh);
}

void TextView::scrollRangeToVisible(os::Range16 range) {
  // Aims at the end of the range. kNotFound is caught first, as adding a length to it would make
  // no sense, and leads to the start.
  std::size_t pos = range.location == os::kNotFound ? 0 : range.location + range.length;
  Rect caret = caretRectForPosition(pos);
  scrollRectToVisible(Rect(caret.origin.x, caret.origin.y, caret.size.width,
                           caret.size.height + textContainerInset_.bottom),
                      false);
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  updateContentSize();
}

Size TextView::sizeThatFits(Size size) const {
  // Without a proposed width the current one is used. The proposed height is ignored, so the
  // answer can be taller than what was offered.
  double w = size.width > 0 ? size.width : bounds().size.width;
  double cw = std::max(
      0.0, w - textContainerInset_.left - textContainerInset_.right - 2 * lineFragmentPadding_);
  double h = lineHeight();
  if (!text_.empty()) {
    h = text::boundingRectWithSize(attributedText(), {cw, 0},
                                   text::kStringDrawingUsesLineFragmentOrigin)
            .size.height;
    if (text_.back() == '\n') h += lineHeight();
  }
  return {w, std::ceil(h + textContainerInset_.top + textContainerInset_.bottom)};
}

void TextView::drawRect(const Rect&) {
  if (text_.empty()) return;
  Rect r(textContainerInset_.left + lineFragmentPadding_, textContainerInset_.top, containerWidth(),
         std::max(contentSize().height, bounds().size.height));
  text::drawInRect(drawnText(), r);
}

// --- selection ------------------------------------------------------------------------------

void TextView::setSelectedRange(os::Range16 r) {
  std::size_t len = os::length16(text_);
  // The location is clamped before the length, so the subtraction below cannot wrap. In a text of
  // 6 units, {4, 10} becomes {4, 2} and {9, 1} becomes {6, 0}.
  if (r.location == os::kNotFound || r.location > len) r.location = len;
  r.length = std::min(r.length, len - r.location);
  if (r == selectedRange_) return;
  selectedRange_ = r;
  if (auto d = textViewDelegate()) d->textViewDidChangeSelection(*this);
}

void TextView::setMarkedText(const std::string& text, os::Range16 selectedInMarked) {
  if (!editing_) return;
  // Each step of a composition replaces the marked text of the step before, and only the first
  // replaces the selection. An empty text leaves nothing marked.
  os::Range16 target = markedRange_ ? *markedRange_ : selectedRange_;
  replaceAsTyped(target, text, !text.empty(), selectedInMarked);
}

void TextView::unmarkText() { markedRange_.reset(); }

// --- editing -------------------------------------------------------------------------------

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& d) {
  delegate_ = d;
  ScrollView::setDelegate(d);
}

// The one path for edits that count as typed. Returns false, with nothing changed here, when the
// delegate refuses. The range is clamped before the question, so the delegate sees one that fits
// the text.
bool TextView::replaceAsTyped(os::Range16 range, const std::string& replacement, bool keepMarked,
                              os::Range16 selectedInReplacement) {
  // Callbacks below may drop the last outside reference to this view; this one keeps it alive and
  // is also the notification's sender.
  auto keep = shared_from_this();
  std::size_t len = os::length16(text_);
  range.location = std::min(range.location, len);
  range.length = std::min(range.length, len - range.location);
  if (auto d = textViewDelegate();
      d && !d->textView_shouldChangeTextInRange(*this, range, replacement)) {
    return false;
  }
  // The delegate may have changed the text; keep the range inside it.
  len = os::length16(text_);
  range.location = std::min(range.location, len);
  range.length = std::min(range.length, len - range.location);
  if (attributed_) {
    attributed_->replaceCharactersInRange(range, replacement);
    text_ = attributed_->string();
  } else {
    text_ = os::substringToIndex(text_, range.location) + replacement +
            os::substringFromIndex(text_, range.location + range.length);
  }
  std::size_t rlen = os::length16(replacement);
  if (keepMarked) {
    markedRange_ = os::Range16{range.location, rlen};
  } else {
    markedRange_.reset();
  }
  os::Range16 sel{range.location + rlen, 0};
  if (keepMarked && selectedInReplacement.location != os::kNotFound) {
    // The inner location counts from the start of the marked text: with the range at 5, 4 marked
    // units and location 2, the caret lands at 7.
    sel = {range.location + std::min(selectedInReplacement.location, rlen), 0};
  }
  textChanged(true);
  // Must follow the text change, since it clamps against the new length. The delegate therefore
  // hears of a moved selection first, then of the change, and the notification goes out last.
  setSelectedRange(sel);
  auto d = textViewDelegate();
  if (d) d->textViewDidChange(*this);
  foundation::NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification,
                                                       Value(keep));
  return true;
}

bool TextView::replaceRange(os::Range16 range, const std::string& text) {
  return replaceAsTyped(range, text, false, os::Range16{});
}

void TextView::insertText(const std::string& text) {
  if (!editing_ || !editable_) return;
  // A line break is ordinary text here, so the return key's rule is applied to it by hand.
  if (text == "\n" && !isReturnKeyEnabled()) return;
  os::Range16 target = markedRange_ ? *markedRange_ : selectedRange_;
  replaceAsTyped(target, text, false, os::Range16{});
}

void TextView::deleteBackward() {
  if (!editing_ || !editable_) return;
  os::Range16 r = markedRange_ ? *markedRange_ : selectedRange_;
  if (r.length == 0) {
    if (r.location == 0 || r.location == os::kNotFound) return;
    // Takes the whole character before the caret: with an emoji in units 1 and 2 and the caret at
    // 3, index 2 gives {1, 2}.
    r = os::rangeOfComposedCharacterSequenceAtIndex(text_, r.location - 1);
  }
  replaceAsTyped(r, "", false, os::Range16{});
}

bool TextView::canBecomeFirstResponder() const {
  return (editable_ || selectable_) && isUserInteractionEnabled() && window() != nullptr;
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto keep = shared_from_this();
  if (editable_) {
    if (auto d = textViewDelegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  }
  // The keyboard stays up while it passes from another text input to this
  // one; it shows for this one once the delegate has heard didBegin.
  Keyboard::Handover handover;
  // The handover has to exist before this call, because the previous input resigns during it and
  // would otherwise hide the keyboard.
  if (!Responder::becomeFirstResponder()) return false;
  // A view that is only selectable becomes first responder without editing, keyboard or delegate
  // calls.
  if (!editable_) return true;
  editing_ = true;
  if (auto d = textViewDelegate()) d->textViewDidBeginEditing(*this);
  foundation::NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification,
                                                       Value(keep));
  // A callback above may have resigned already; showing the keyboard then would leave it up with
  // no input.
  if (isFirstResponder()) Keyboard::sharedInstance().show(inputView());
  return true;
}

bool TextView::canResignFirstResponder() const {
  if (resignApproved_ || !editing_) return true;
  if (auto d = textViewDelegate()) return d->textViewShouldEndEditing(const_cast<TextView&>(*this));
  return true;
}

bool TextView::resignFirstResponder() { return finishEditing(false); }

bool TextView::finishEditing(bool force) {
  if (!isFirstResponder()) return true;
  auto keep = shared_from_this();
  if (!force && !canResignFirstResponder()) return false;
  // Lets canResignFirstResponder agree while the base class resigns, so the delegate is not asked
  // twice, or at all when forced.
  resignApproved_ = true;
  bool resigned = Responder::resignFirstResponder();
  resignApproved_ = false;
  if (!resigned) return false;
  bool wasEditing = editing_;
  // Cleared before the callbacks, so they find a view that is no longer editing.
  editing_ = false;
  markedRange_.reset();
  if (!wasEditing) return true;
  Keyboard::sharedInstance().hideUnlessHandedOver();
  if (auto d = textViewDelegate()) d->textViewDidEndEditing(*this);
  foundation::NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification,
                                                       Value(keep));
  return true;
}

void TextView::reloadInputViews() {
  if (isFirstResponder() && editing_) Keyboard::sharedInstance().show(inputView());
}

void TextView::willMoveToWindow(Window* newWindow) {
  ScrollView::willMoveToWindow(newWindow);
  if (!newWindow && isFirstResponder()) finishEditing(true);
}

void TextView::touchesEnded(const TouchSet& touches, const Event* event) {
  // Worked out before the base class handles the touch. A lift that ends a drag scrolls and does
  // not start editing.
  bool inside = !touches.empty() && pointInside(touches.front()->locationInView(this), event);
  ScrollView::touchesEnded(touches, event);
  if (inside && !isDragging()) becomeFirstResponder();
}

// --- pasteboard
// -----------------------------------------------------------------------------------

void TextView::copy() {
  if (selectedRange_.length == 0) return;
  std::string s = os::substringWithRange(text_, selectedRange_);
  if (!s.empty()) device::Pasteboard::generalPasteboard()->setString(s);
}

void TextView::cut() {
  if (!editable_ || selectedRange_.length == 0) return;
  std::string s = os::substringWithRange(text_, selectedRange_);
  if (s.empty()) return;
  // The pasteboard is filled before the delegate is asked, so it holds the text even if the
  // removal is refused.
  device::Pasteboard::generalPasteboard()->setString(s);
  replaceAsTyped(selectedRange_, "", false, os::Range16{});
}

void TextView::paste() {
  if (!editable_) return;
  auto s = device::Pasteboard::generalPasteboard()->string();
  if (!s || s->empty()) return;
  os::Range16 target = markedRange_ ? *markedRange_ : selectedRange_;
  // The whole string is one replacement, so the delegate is asked once, not for each character.
  replaceAsTyped(target, *s, false, os::Range16{});
}

}  // namespace os::ui
