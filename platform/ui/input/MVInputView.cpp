/*
 * Runs a comment bar that rests at the bottom of its superview and rides on the keyboard while its
 * text field is edited. Typed text arrives through the text view's delegate calls and emoji
 * through the sticker keyboard's; both end in textViewDidChange, which restyles the text, measures
 * it and resizes the bar with its bottom edge held still. keeps_ decides whether heightThatFits
 * answers the rest height or the text's height, so it has to be set before anything measures. The
 * keyboard notifications then place the bar, and sending is left to the delegate.
 */
#include "platform/ui/input/MVInputView.h"

#include <algorithm>
#include <limits>

#include "os/foundation/NotificationCenter.h"
#include "os/foundation/RegularExpression.h"
#include "os/graphics/ImageContext.h"
#include "os/text/StringDrawing.h"
#include "os/ui/Application.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/SystemVersion.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"
#include "platform/ui/UIColor+XTExtention.h"
#include "platform/ui/UIImage+MVColor.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/input/NSAttributedString+PPAddition.h"
#include "platform/ui/input/NSMutableAttributedString+PPAddition.h"
#include "platform/ui/input/PPGeometry.h"
#include "platform/ui/input/UIColor+PPAdditions.h"

using os::ui::Rect;

namespace {

constexpr const char* kPlaceholder = "请输入评论内容";
// Shown while the system keyboard or none is selected; the other image is shown while the emoji
// keyboard is selected.
constexpr const char* kToggleImageKeyboard = "mv_tab_emoji0.png";
constexpr const char* kToggleImageEmoji = "mv_tab_emoji1.png";

// A string that cannot be parsed gives a clear colour instead of a failure, so a mistyped value
// shows up as something invisible.
os::ui::Color ppColour(const char* hex) {
  return UIColor_PPAdditions::pp_colorWithRGBString(hex).value_or(os::ui::Color::clearColor());
}

// Measuring, styling and resetting the field all take the font from here. They must agree, or the
// bar's height would not match the lines it shows.
os::text::FontPtr textFont() { return os::text::Font::systemFontOfSize(16); }

// The emoji pattern of the delete key, over code points: a flag (two
// regional indicators), an emoji with a skin tone, an emoji with the
// emoji presentation selector, or an emoji alone.
const os::foundation::RegularExpression& emojiPattern() {
  // Compiled once, on first use. The longer forms come before the single emoji because the first
  // alternative that matches wins: with the single form first, a thumbs-up with a skin tone would
  // match as two emoji, and one press of delete would take only the tone.
  static const auto pattern = os::foundation::RegularExpression::regularExpressionWithPattern(
      "[\\x{1F1E6}-\\x{1F1FF}][\\x{1F1E6}-\\x{1F1FF}]"
      "|[\\x{2600}-\\x{27BF}\\x{1F300}-\\x{1F77F}\\x{1F900}-\\x{1F9FF}][\\x{1F3FB}-\\x{1F3FF}]"
      "|[\\x{2600}-\\x{27BF}\\x{1F300}-\\x{1F77F}\\x{1F900}-\\x{1F9FF}]\\x{FE0F}"
      "|[\\x{2600}-\\x{27BF}\\x{1F300}-\\x{1F77F}\\x{1F900}-\\x{1F9FF}]");
  return *pattern;
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// --- creation -----------------------------------------------------------------------------

MVInputView::MVInputView(const Rect& frame) : View(frame) {
  // The top line is drawn across the full width in drawRect, so a change of size has to redraw it,
  // not stretch the old picture.
  setContentMode(os::ui::ContentMode::Redraw);
  setExclusiveTouch(true);
  setBackgroundColor(os::ui::Color::whiteColor());
  // For the bar's whole life; removed in the destructor.
  auto& centre = os::foundation::NotificationCenter::defaultCenter();
  // The handlers hold a bare this, which is valid only because the destructor removes the
  // observer.
  centre.addObserver(
      this, os::ui::kKeyboardWillShowNotification, nullptr,
      [this](const os::foundation::Notification& n) { keyboardWillShow(n.userInfo); });
  centre.addObserver(
      this, os::ui::kKeyboardWillHideNotification, nullptr,
      [this](const os::foundation::Notification& n) { keyboardWillHide(n.userInfo); });
}

// The subviews are added here and not in the constructor because textView() calls
// shared_from_this(), which works only once a shared_ptr owns the bar. bgView goes in first so
// that it lies behind the text field, whose own background is clear.
std::shared_ptr<MVInputView> MVInputView::make(const Rect& frame) {
  auto bar = std::make_shared<MVInputView>(frame);
  bar->addSubview(bar->bgView());
  bar->addSubview(bar->textView());
  bar->addSubview(bar->emojiBtn());
  bar->addSubview(bar->sendBtn());
  return bar;
}

MVInputView::~MVInputView() {
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

const os::ui::ViewPtr& MVInputView::bgView() {
  if (!bgView_) {
    bgView_ = std::make_shared<os::ui::View>();
    bgView_->setBackgroundColor(UIColor_XTExtention::colorWithHexString("#f0f0f0"));
    bgView_->layer()->setCornerRadius(3);
    bgView_->setClipsToBounds(true);
  }
  return bgView_;
}

const std::shared_ptr<MVStickerTextView>& MVInputView::textView() {
  if (!textView_) {
    textView_ = std::make_shared<MVStickerTextView>(bounds());
    textView_->setDelegate(std::static_pointer_cast<MVInputView>(shared_from_this()));
    textView_->setBackgroundColor(os::ui::Color::clearColor());
    textView_->setFont(textFont());
    textView_->setScrollsToTop(false);
    textView_->setReturnKeyType(os::ui::ReturnKeyType::Send);
    // Return is disabled while the field is empty, so the system keyboard cannot send an empty
    // comment.
    textView_->setEnablesReturnKeyAutomatically(true);
    textView_->setPlaceholder(kPlaceholder);
    textView_->setPlaceholderColor(ppColour("#B4B4B4"));
    textView_->setTextContainerInset({0, 0, 0, 0});
    if (os::ui::systemVersionAtLeast("11.0")) textView_->setTextDragInteractionEnabled(false);
  }
  return textView_;
}

const std::shared_ptr<PPButton>& MVInputView::emojiBtn() {
  if (!emojiBtn_) {
    emojiBtn_ = std::make_shared<PPButton>();
    emojiBtn_->setImage(UIImage_MVColor::sdkImageNamed(kToggleImageKeyboard),
                        os::ui::kControlStateNormal);
    emojiBtn_->setTouchInsets({-12, -20, -12, -20});
    emojiBtn_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { toggleKeyboardDidClick(); },
        os::ui::kControlEventTouchUpInside);
  }
  return emojiBtn_;
}

const std::shared_ptr<os::ui::Button>& MVInputView::sendBtn() {
  if (!sendBtn_) {
    sendBtn_ = std::make_shared<os::ui::Button>();
    sendBtn_->setTitle("发送", os::ui::kControlStateNormal);
    sendBtn_->setTitleColor(UIColor_XTExtention::colorWithHexString("#6137E7"),
                            os::ui::kControlStateNormal);
    sendBtn_->titleLabel()->setFont(
        os::text::Font::systemFontOfSize(17, os::text::kFontWeightMedium));
    sendBtn_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { doSendBtnClick(); },
        os::ui::kControlEventTouchUpInside);
  }
  return sendBtn_;
}

const os::ui::ViewPtr& MVInputView::bottomBGView() {
  if (!bottomBGView_) {
    bottomBGView_ = std::make_shared<os::ui::View>();
    bottomBGView_->setBackgroundColor(os::ui::Color::whiteColor());
  }
  return bottomBGView_;
}

const std::shared_ptr<MVStickerKeyboard>& MVInputView::stickerKeyboard() {
  if (!stickerKeyboard_) {
    stickerKeyboard_ = MVStickerKeyboard::make();
    // The width is read from the bar once, when the keyboard is made, so the bar should have its
    // width before the first call.
    stickerKeyboard_->setFrame(Rect(0, 0, bounds().size.width, stickerKeyboard_->heightThatFits()));
    stickerKeyboard_->setDelegate(std::static_pointer_cast<MVInputView>(shared_from_this()));
  }
  return stickerKeyboard_;
}

// --- layout and drawing -----------------------------------------------------------------

Rect MVInputView::frameSendBtn() {
  // Measured from the bottom edge, so the button stays beside the last line as the bar grows. At
  // the rest height of 44, y is 44 − 12.5 − 24 = 7.5.
  return Rect(right(*this) - 5 - 50, height(*this) - kTextMargin - 24, 50, 24);
}

Rect MVInputView::frameEmojiBtn() {
  return Rect(left(*sendBtn()) - 5 - 24, top(*sendBtn()), 24, 24);
}

Rect MVInputView::frameTextView() {
  // At 44 high this leaves 44 − 25 = 19 for the text. A bar lower than 25, such as one made with
  // an empty frame, would give a negative height and uses its full height instead.
  double h = height(*this) - 2 * kTextMargin;
  if (h < 0) h = height(*this);
  // The field starts at 10 and is 20 narrower than the emoji button's left edge, which leaves a
  // gap of 10 between them. In a bar 320 wide at x = 0, the send button is at 265, the emoji
  // button at 236, and the field runs from 10 to 226.
  return Rect(10, kTextMargin, left(*emojiBtn()) - 20, h);
}

Rect MVInputView::frameBgView() { return Rect(10, 5, width(*textView()), height(*this) - 10); }

void MVInputView::layoutSubviews() {
  View::layoutSubviews();
  // The order matters: each frame is computed from one set before it, the emoji button from the
  // send button, the text field from the emoji button and the background from the text field.
  sendBtn()->setFrame(frameSendBtn());
  emojiBtn()->setFrame(frameEmojiBtn());
  textView()->setFrame(frameTextView());
  bgView()->setFrame(frameBgView());
  refreshTextUI();
}

void MVInputView::drawRect(const Rect& rect) {
  View::drawRect(rect);
  auto context = os::graphics::getCurrentContext();
  if (!context) return;
  const double w = PPHairlineWidth();
  context->setLineWidth(w);
  context->setStrokeColor(ppColour("#D2D2D2"));
  // A stroke is centred on its path, so half the line width down keeps the whole hairline inside
  // the bounds; at y = 0 its upper half would be cut off.
  context->moveToPoint(0, w / 2);
  context->addLineToPoint(bounds().size.width, w / 2);
  context->strokePath();
}

double MVInputView::heightWithLine(int lines) {
  const os::text::FontPtr font = textFont();
  os::text::Attributes attributes{{os::text::kFontAttributeName, font}};
  double lineHeight =
      os::text::boundingRectWithSize("", {width(*textView()), 0},
                                     os::text::kStringDrawingUsesLineFragmentOrigin, attributes)
          .size.height;
  // The height of one line: os/text measures an empty string as no line at
  // all, where the platform lays out one empty line of the font.
  if (lineHeight <= 0) lineHeight = font->lineHeight();
  // There is one gap fewer than there are lines: with a line height of 20, four lines take 4 × 20
  // + 3 × 5 = 95.
  return lines * lineHeight + (lines - 1) * kLineGap;
}

double MVInputView::heightThatFits() {
  // At rest the text is not measured, so a long draft still folds back to 44.
  if (keeps_) return kRestHeight;
  double used = textView()->usedRectForTextContainer().size.height;
  // With a line height of 20 the result runs from 20 + 25 = 45 to 95 + 25 = 120; longer text
  // scrolls inside the field.
  return std::min(std::max(used, heightWithLine(1)), heightWithLine(4)) + 2 * kTextMargin;
}

void MVInputView::setFrame(const Rect& frame) {
  View::setFrame(frame);
  const double bottom = frame.origin.y + frame.size.height;
  // The backing view fills the space from the bar's bottom to the screen's bottom. Setting it here
  // makes it follow every move of the bar, including those made inside an animation block.
  bottomBGView()->setFrame(Rect(0, bottom, bounds().size.width,
                                os::ui::Screen::mainScreen().bounds().size.height - bottom));
}

void MVInputView::setFrame_animated(const Rect& frame, bool animated) {
  if (frame == this->frame()) return;
  textView()->scrollRangeToVisible(textView()->selectedRange());
  // The change holds the bar weakly, so a pending animation neither keeps it alive nor touches it
  // after it is gone.
  std::weak_ptr<MVInputView> weak = std::static_pointer_cast<MVInputView>(shared_from_this());
  auto change = [weak, frame] {
    if (auto bar = weak.lock()) {
      bar->setFrame(frame);
      bar->setNeedsLayout();
    }
  };
  if (animated) {
    // Starting from the current state lets a new line typed during a resize continue from where
    // the bar is, without a jump.
    View::animateWithDuration(kResizeDuration, 0, os::ui::kAnimationOptionBeginFromCurrentState,
                              change);
  } else {
    change();
  }
}

// --- text ---------------------------------------------------------------------------------

std::string MVInputView::plainText() {
  const os::text::AttributedString text = textView()->attributedText();
  return NSAttributedString_PPAddition::pp_plainTextForRange(
             text, NSAttributedString_PPAddition::pp_rangeOfAll(text))
      .value_or("");
}

void MVInputView::clearText() {
  textView()->setText("");
  // The font is set again because the field's styling came from the attributed text that has just
  // been replaced.
  textView()->setFont(textFont());
  // Resigning comes after the text is emptied, so the end-of-editing callbacks already see an
  // empty field.
  if (isFirstResponder()) resignFirstResponder();
}

void MVInputView::refreshTextUI() {
  auto& tv = *textView();
  // Marked text belongs to an input method that is still composing, as with pinyin; replacing the
  // text then would break off the composition. Empty text has nothing to style.
  if (tv.text().empty() || tv.markedTextRange()) return;
  const std::size_t location = tv.selectedRange().location;
  const std::size_t oldLength = tv.attributedText().length();
  os::text::Attributes attributes{
      {os::text::kFontAttributeName, textFont()},
      {os::text::kForegroundColorAttributeName, ppColour("#3B3B3B")},
  };
  // Built from the plain text, so text-backed runs turn into ordinary characters and every earlier
  // attribute is dropped. This is why the length can change.
  os::text::AttributedString styled(plainText(), attributes);
  os::text::ParagraphStyle paragraph;
  paragraph.lineSpacing = kLineGap;
  styled.addAttribute(os::text::kParagraphStyleAttributeName, paragraph,
                      NSAttributedString_PPAddition::pp_rangeOfAll(styled));
  const std::size_t newLength = styled.length();
  tv.setAttributedText(styled);
  // The caret keeps its distance from the end (a backing string of another
  // length moves it by the difference), within the text.
  std::ptrdiff_t caret = static_cast<std::ptrdiff_t>(location) +
                         static_cast<std::ptrdiff_t>(newLength) -
                         static_cast<std::ptrdiff_t>(oldLength);
  // For example, a caret at 5 in a text of 10 units that becomes 12 moves to 7. Only the start of
  // the selection is used, so a selected range collapses to a caret.
  caret = std::clamp<std::ptrdiff_t>(caret, 0, static_cast<std::ptrdiff_t>(newLength));
  tv.setSelectedRange({static_cast<std::size_t>(caret), 0});
}

// --- responders and keyboards ------------------------------------------------------------

bool MVInputView::isFirstResponder() { return textView()->isFirstResponder(); }

bool MVInputView::resignFirstResponder() {
  View::resignFirstResponder();
  // Set before the field resigns: the callbacks and the hide notification that follow call
  // heightThatFits, which must already answer 44.
  keeps_ = true;
  changeKeyboardTo(kKeyboardNone);
  setNeedsLayout();
  return textView()->resignFirstResponder();
}

void MVInputView::changeKeyboardTo(unsigned long type) {
  // Nothing is reloaded for the type already in use. After a resign the type is none, so the next
  // edit does pass this check and brings back the system keyboard.
  if (type == keyboardType_) return;
  auto& tv = *textView();
  if (type == kKeyboardEmoji) {
    emojiBtn()->setImage(UIImage_MVColor::sdkImageNamed(kToggleImageEmoji),
                         os::ui::kControlStateNormal);
    tv.setInputView(stickerKeyboard());
    tv.reloadInputViews();
  } else if (type == kKeyboardSystem) {
    emojiBtn()->setImage(UIImage_MVColor::sdkImageNamed(kToggleImageKeyboard),
                         os::ui::kControlStateNormal);
    tv.setInputView(nullptr);
    tv.reloadInputViews();
  } else if (type == kKeyboardNone) {
    emojiBtn()->setImage(UIImage_MVColor::sdkImageNamed(kToggleImageKeyboard),
                         os::ui::kControlStateNormal);
    // No reload here, unlike the other two cases: resignFirstResponder makes the field resign
    // right after this, and the keyboard goes away with it.
    tv.setInputView(nullptr);
  }
  keyboardType_ = type;
}

void MVInputView::toggleKeyboardDidClick() {
  // Focus comes first because beginning to edit selects the system keyboard through
  // textViewShouldBeginEditing. A tap on the toggle at rest therefore ends with the emoji
  // keyboard; in the opposite order the choice would be overwritten.
  if (!textView()->isFirstResponder()) textView()->becomeFirstResponder();
  changeKeyboardTo(keyboardType_ == kKeyboardSystem ? kKeyboardEmoji : kKeyboardSystem);
}

void MVInputView::doSendBtnClick() {
  // Only reports the tap: the text and the keyboard stay as they are until the delegate acts, for
  // instance with clearText.
  if (auto d = delegate()) d->inputViewDidClickSendButton(*this);
}

// --- text view delegate -----------------------------------------------------------------

bool MVInputView::textViewShouldBeginEditing(os::ui::TextView&) {
  // Cleared before the keyboard appears, because keyboardWillShow measures the bar and would
  // otherwise get the rest height even with a long draft in the field.
  keeps_ = false;
  changeKeyboardTo(kKeyboardSystem);
  if (auto d = delegate()) return d->inputViewShouldBeginEditing(*this);
  return true;
}

bool MVInputView::textView_shouldChangeTextInRange(os::ui::TextView&, os::Range16,
                                                   const std::string& replacement) {
  // The return key sends and inserts nothing. Only a lone newline counts, so pasted text with line
  // breaks inside goes in unchanged.
  if (replacement == "\n") {
    if (auto d = delegate()) d->inputViewDidClickSendButton(*this);
    return false;
  }
  return true;
}

void MVInputView::textViewDidChange(os::ui::TextView&) {
  // Restyling comes before measuring, because the line gap it applies changes the height of the
  // text.
  refreshTextUI();
  const double h = heightThatFits();
  const Rect f = frame();
  // The bottom edge stays put and the top moves: a bar at y = 400 and 44 high that needs 69 goes
  // to y = 375, and both end at 444.
  setFrame_animated(Rect(f.origin.x, f.origin.y + f.size.height - h, f.size.width, h), true);
  if (!keeps_) textView()->setFrame(frameTextView());
  if (auto d = delegate()) d->inputViewDidChange(*this);
}

double MVInputView::superviewBottomInset() const {
  auto parent = superview();
  if (!parent || !os::ui::systemVersionAtLeast("11.0")) return 0;
  return parent->safeAreaInsets().bottom;
}

void MVInputView::textViewDidEndEditing(os::ui::TextView&) {
  // Set before measuring, so the bar returns to the bottom of its superview at 44 whatever the
  // text's length.
  keeps_ = true;
  if (auto parent = superview()) {
    const Rect f = frame();
    const double h = heightThatFits();
    setFrame(Rect(f.origin.x, parent->bounds().size.height - h - superviewBottomInset(),
                  f.size.width, h));
  }
  if (auto d = delegate()) d->inputViewDidEndEditing(*this);
}

// --- emoji keyboard ----------------------------------------------------------------------

void MVInputView::stickerKeyboard_didClickEmoji(MVStickerKeyboard&, const MVEmojiPtr& emoji) {
  if (!emoji) return;
  auto& tv = *textView();
  const os::Range16 selection = tv.selectedRange();
  os::text::AttributedString run(emoji->image());
  // The backing string equals the visible one, so plainText gives back the same characters and the
  // caret keeps its place when the text is restyled.
  NSMutableAttributedString_PPAddition::pp_setTextBackedString(
      run, PPTextBackedString::stringWithString(emoji->image()),
      NSAttributedString_PPAddition::pp_rangeOfAll(run));
  os::text::AttributedString text = tv.attributedText();
  text.deleteCharactersInRange(selection);
  text.insertAttributedString(run, selection.location);
  tv.setAttributedText(text);
  // Any selected text has been replaced, and the caret goes behind the new emoji: from 3, one of
  // two units puts it at 5.
  tv.setSelectedRange({selection.location + run.length(), 0});
  // Called by hand, since a text view does not report changes made in code to its delegate;
  // without it the bar would neither restyle nor resize.
  textViewDidChange(tv);
}

std::size_t MVInputView::backwardDeletionLength(std::size_t caret) {
  const std::string text = textView()->text();
  for (const auto& match : emojiPattern().matchesInString(text)) {
    const os::Range16 r = match.range();
    // Lengths are in UTF-16 units: a flag is two code points of two units each, so with the caret
    // right behind it the result is 4. An emoji that ends elsewhere is passed over.
    if (r.location + r.length == caret) return r.length;
  }
  // One code point: both halves of a surrogate pair, never one alone.
  if (caret >= 2 && isLowSurrogate(os::unitAt(text, caret - 1)) &&
      isHighSurrogate(os::unitAt(text, caret - 2))) {
    return 2;
  }
  return 1;
}

void MVInputView::stickerKeyboardDidClickDeleteButton(MVStickerKeyboard&) {
  auto& tv = *textView();
  const os::Range16 selection = tv.selectedRange();
  // With the caret at the very start there is nothing to delete, and the delegate hears of no
  // change.
  if (selection.location == 0 && selection.length == 0) return;
  os::text::AttributedString text = tv.attributedText();
  if (selection.length > 0) {
    text.deleteCharactersInRange(selection);
    tv.setAttributedText(text);
    tv.setSelectedRange({selection.location, 0});
  } else {
    const std::size_t caret = std::min(selection.location, text.length());
    // Capped by the caret, as backwardDeletionLength answers at least 1 even when nothing stands
    // before it; the subtraction below would otherwise wrap around.
    const std::size_t count = std::min(backwardDeletionLength(caret), caret);
    text.deleteCharactersInRange({caret - count, count});
    tv.setAttributedText(text);
    tv.setSelectedRange({caret - count, 0});
  }
  textViewDidChange(tv);
}

void MVInputView::stickerKeyboardDidClickSendButton(MVStickerKeyboard&) {
  if (auto d = delegate()) d->inputViewDidClickSendButton(*this);
}

// --- keyboard notifications ----------------------------------------------------------------

void MVInputView::keyboardWillShow(const os::Value& userInfo) {
  auto parent = superview();
  if (!parent) return;
  // Inserted only once, below the bar, and taken out again by keyboardWillHide.
  if (!bottomBGView()->superview()) parent->insertSubviewBelow(bottomBGView(), this);
  const double duration = userInfo[os::ui::kKeyboardAnimationDurationUserInfoKey].doubleValue();
  const Rect end = os::ui::rectFromValue(userInfo[os::ui::kKeyboardFrameEndUserInfoKey]);
  const double parentHeight = parent->bounds().size.height;
  double c = 0;
  // A superview as tall as the screen needs no correction. Otherwise the bar is lowered by c,
  // since the keyboard's height counts from the screen's bottom and not from the superview's.
  if (parentHeight != os::ui::Screen::mainScreen().bounds().size.height) {
    c = 49;
    if (os::ui::systemVersionAtLeast("11.0")) {
      auto key = os::ui::Application::sharedInstance().keyWindow();
      if (key && key->safeAreaInsets().bottom > 0) c = 83;
    }
  }
  const double h = heightThatFits();
  const Rect f = frame();
  // On a screen 667 high, with a superview 618 high from the top, a keyboard of 216 and a bar of
  // 44, y is 618 − 216 − 44 + 49 = 407. The bar ends at 451, exactly where the keyboard begins.
  const Rect target(f.origin.x, parentHeight - end.size.height - h + c, f.size.width, h);
  std::weak_ptr<MVInputView> weak = std::static_pointer_cast<MVInputView>(shared_from_this());
  View::animateWithDuration(duration, [weak, target] {
    if (auto bar = weak.lock()) bar->setFrame(target);
  });
}

void MVInputView::keyboardWillHide(const os::Value& userInfo) {
  auto parent = superview();
  if (!parent) return;
  if (bottomBGView()->superview()) bottomBGView()->removeFromSuperview();
  const double duration = userInfo[os::ui::kKeyboardAnimationDurationUserInfoKey].doubleValue();
  // Gives 44 when the bar itself resigned, because keeps_ is set by then; otherwise the bar keeps
  // the height of its text.
  const double h = heightThatFits();
  const Rect f = frame();
  const Rect target(f.origin.x, parent->bounds().size.height - h - superviewBottomInset(),
                    f.size.width, h);
  std::weak_ptr<MVInputView> weak = std::static_pointer_cast<MVInputView>(shared_from_this());
  View::animateWithDuration(duration, [weak, target] {
    if (auto bar = weak.lock()) bar->setFrame(target);
  });
}

// --- touches ------------------------------------------------------------------------------

bool MVInputView::pointInside(os::ui::Point p, const os::ui::Event* event) const {
  // While editing, the bar claims every point it is asked about, so that a tap outside its bounds
  // can reach touchesBegan and end the edit. The member is read directly because this method is
  // const and must not create the field.
  if (textView_ && textView_->isFirstResponder()) return true;
  return View::pointInside(p, event);
}

void MVInputView::touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) {
  bool outside = false;
  for (const auto& touch : touches) {
    // One touch outside is enough to end the edit, even if others in the set are inside; such a
    // set is not passed on to View.
    if (!os::graphics::contains(bounds(), touch->locationInView(this))) outside = true;
  }
  if (!outside) {
    View::touchesBegan(touches, event);
    return;
  }
  if (isFirstResponder()) resignFirstResponder();
}
