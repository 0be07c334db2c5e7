/*
 * Keeps a placeholder label and the scroll position in step with a text view's text, and writes
 * plain text to the pasteboard for copy and cut. Typing arrives through the change notification,
 * which updates the label and scrolls; text set by code updates the label directly in the
 * overrides. Layout checks visibility again, places the label and, if asked, centres the text. The
 * label itself holds the placeholder's text and colour, so no second copy has to be kept equal.
 */
#include "platform/ui/input/MVStickerTextView.h"

#include <algorithm>
#include <limits>

#include "os/device/Pasteboard.h"
#include "os/foundation/NotificationCenter.h"
#include "platform/ui/input/NSAttributedString+PPAddition.h"
#include "platform/ui/input/NSString+PPAddition.h"
#include "platform/ui/input/PPGeometry.h"
#include "platform/ui/input/UIScrollView+PPAddition.h"

using os::ui::Rect;

MVStickerTextView::MVStickerTextView(const Rect& frame) : TextView(frame) {
  // Only notifications of this view; removed in the destructor.
  os::foundation::NotificationCenter::defaultCenter().addObserver(
      this, os::ui::kTextViewTextDidChangeNotification, this,
      [this](const os::foundation::Notification&) { mv_textDidChange(); });
}

MVStickerTextView::~MVStickerTextView() {
  // The observer captures this, so a notification after destruction would reach a dead view.
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

const std::shared_ptr<os::ui::Label>& MVStickerTextView::placeholderLabel() {
  if (!placeholderLabel_) {
    placeholderLabel_ = std::make_shared<os::ui::Label>();
    placeholderLabel_->setBackgroundColor(os::ui::Color::clearColor());
    placeholderLabel_->setFont(font());
    placeholderLabel_->setHidden(true);
    addSubview(placeholderLabel_);
  }
  return placeholderLabel_;
}

// The old label leaves the view only when a different one replaces it. Null is allowed: the next
// call of placeholderLabel() makes a new, empty label.
void MVStickerTextView::setPlaceholderLabel(std::shared_ptr<os::ui::Label> label) {
  if (placeholderLabel_ && placeholderLabel_ != label) placeholderLabel_->removeFromSuperview();
  placeholderLabel_ = std::move(label);
  if (placeholderLabel_ && placeholderLabel_->superview().get() != this) {
    addSubview(placeholderLabel_);
  }
}

std::string MVStickerTextView::placeholder() { return placeholderLabel()->text(); }

void MVStickerTextView::setPlaceholder(const std::string& placeholder) {
  placeholderLabel()->setText(placeholder);
  setNeedsLayout();
}

os::ui::Color MVStickerTextView::placeholderColor() { return placeholderLabel()->textColor(); }

void MVStickerTextView::setPlaceholderColor(const os::ui::Color& color) {
  placeholderLabel()->setTextColor(color);
}

void MVStickerTextView::setFont(os::text::FontPtr font) {
  TextView::setFont(font);
  placeholderLabel()->setFont(font);
}

void MVStickerTextView::setText(std::string text) {
  TextView::setText(std::move(text));
  showPlaceholderIfNeeded();
}

void MVStickerTextView::setAttributedText(const os::text::AttributedString& text) {
  TextView::setAttributedText(text);
  showPlaceholderIfNeeded();
}

bool MVStickerTextView::shouldShowPlaceholder() { return text().empty() && !placeholder().empty(); }

void MVStickerTextView::showPlaceholderIfNeeded() {
  placeholderLabel()->setHidden(!shouldShowPlaceholder());
}

Rect MVStickerTextView::placeholderFrame() {
  Rect b = bounds();
  // The wrapping width is the view less 4 on each side, e.g. 200 - 8 = 192. The origin is zeroed
  // because a scroll view's bounds origin moves with its content.
  Rect inner = PPRectInsetEdges(Rect({0, 0}, b.size), retainedContentInsets());
  os::ui::Size size =
      NSString_PPAddition::pp_sizeWithFont(placeholder(), placeholderLabel()->font(),
                                           {inner.size.width, std::numeric_limits<double>::max()},
                                           os::text::LineBreakMode::ByCharWrapping);
  Rect caret = caretRectForPosition(0);
  // In a view 60 high, a label 20 high gets y = 20; one 80 high is clamped to 0 so that it starts
  // at the top edge.
  double y = verticalCenter_ ? std::max((b.size.height - size.height) / 2, 0.0) : caret.origin.y;
  return Rect(caret.origin.x, y, size.width, size.height);
}

void MVStickerTextView::layoutSubviews() {
  TextView::layoutSubviews();
  showPlaceholderIfNeeded();
  placeholderLabel()->setFrame(placeholderFrame());
  sendSubviewToBack(placeholderLabel().get());
  // Can come last: in this mode the label's y is taken from the view's height, not from the caret,
  // which the new inset moves.
  if (verticalCenter_) verticalCenterContent();
}

void MVStickerTextView::verticalCenterContent() {
  double used = usedRectForTextContainer().size.height;
  double height = bounds().size.height;
  // Text taller than the view keeps the inset it has; centring it would need a negative top and
  // cut off its first lines.
  if (height >= used) {
    os::ui::EdgeInsets inset = textContainerInset();
    inset.top = (height - used) / 2;
    setTextContainerInset(inset);
  }
}

void MVStickerTextView::mv_textDidChange() {
  showPlaceholderIfNeeded();
  Rect caret = caretRectForPosition(selectedRange().location);
  os::ui::EdgeInsets inset = contentInset();
  // How far the caret's lower edge lies below the visible part. Without insets, a view 60 high at
  // offset 0 and a caret ending at 75 give 15, and the view scrolls to the end of its content.
  double overflow = caret.origin.y + caret.size.height -
                    (bounds().size.height + contentOffset().y - inset.bottom - inset.top);
  if (overflow > 0) {
    setContentOffset(UIScrollView_PPAddition::pp_maximumContentOffset(*this), true);
  }
}

std::string MVStickerTextView::selectedPlainText() const {
  return NSAttributedString_PPAddition::pp_plainTextForRange(attributedText(), selectedRange())
      .value_or("");
}

void MVStickerTextView::cut() {
  std::string plain = selectedPlainText();
  if (plain.empty()) return;
  os::device::Pasteboard::generalPasteboard()->setString(plain);
  os::Range16 selection = selectedRange();
  os::text::AttributedString copy = attributedText();
  copy.replaceCharactersInRange(selection, "");
  setAttributedText(copy);
  setSelectedRange({selection.location, 0});
  // Replacing the text by code does not tell the delegate, so cut does it itself, once the caret
  // is in place.
  if (auto d = textViewDelegate()) d->textViewDidChange(*this);
}

void MVStickerTextView::copy() {
  std::string plain = selectedPlainText();
  if (!plain.empty()) os::device::Pasteboard::generalPasteboard()->setString(plain);
}
