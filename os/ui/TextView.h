// TextView (UITextView): scrollable, multi-line, optionally editable text.
//
// Typed text (insertText, deleteBackward, the return key's "\n", marked
// text of an input method) replaces the marked text or the selection after
// the delegate's shouldChangeTextInRange agrees; then the selection moves
// after it, the delegate hears didChangeSelection and didChange, and
// "UITextViewTextDidChangeNotification" is posted. Text set from code does
// none of this. The text is laid out in the text container (the bounds
// less textContainerInset, less lineFragmentPadding on both sides), and the
// content size follows the text's height.
//
// cut/copy/paste move the selected text through the general pasteboard
// (os::device::Pasteboard); with no selection they do nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TextInput.h"

namespace os::ui {

class TextView;

inline constexpr const char* kTextViewTextDidBeginEditingNotification =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification =
    "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification =
    "UITextViewTextDidEndEditingNotification";

// UITextViewDelegate: every operation optional.
class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual void textViewDidEndEditing(TextView&) {}
  virtual bool textView_shouldChangeTextInRange(TextView&, os::Range16 /*range*/,
                                                const std::string& /*replacement*/) {
    return true;
  }
  virtual void textViewDidChange(TextView&) {}
  virtual void textViewDidChangeSelection(TextView&) {}
  // A link of the text (kLinkAttributeName) is to be opened; the answer
  // says whether the view may open it. The view itself calls this only from
  // code that asks it to.
  virtual bool textView_shouldInteractWithURL_inRange(TextView&, const os::URLPtr& /*url*/,
                                                      os::Range16 /*range*/) {
    return true;
  }
};

// Which way a text position looks for its styling.
enum class TextStorageDirection { Forward, Backward };

class TextView : public ScrollView, public TextInput {
 public:
  explicit TextView(const Rect& frame = Rect());

  // --- text --------------------------------------------------------------------------------
  const std::string& text() const { return text_; }
  // From code: no delegate, no notification; the caret goes to the end.
  virtual void setText(std::string text);
  text::AttributedString attributedText() const;
  virtual void setAttributedText(const text::AttributedString& text);
  const text::FontPtr& font() const { return font_; }
  virtual void setFont(text::FontPtr font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  bool isEditable() const { return editable_; }
  void setEditable(bool b);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool b) { selectable_ = b; }
  EdgeInsets textContainerInset() const { return textContainerInset_; }
  void setTextContainerInset(EdgeInsets i);
  double lineFragmentPadding() const { return lineFragmentPadding_; }
  void setLineFragmentPadding(double p);
  // Whether the text can be dragged out with a long press
  // (textDragInteraction.enabled); kept, there is no drag and drop headless.
  bool isTextDragInteractionEnabled() const { return textDragInteractionEnabled_; }
  void setTextDragInteractionEnabled(bool b) { textDragInteractionEnabled_ = b; }

  // Attributes drawn over the runs that carry a link (kLinkAttributeName);
  // the platform's blue text until set.
  const text::Attributes& linkTextAttributes() const { return linkTextAttributes_; }
  void setLinkTextAttributes(text::Attributes attributes);

  // --- positions ---------------------------------------------------------------------------
  // closestPositionToPoint: the UTF-16 position of the text nearest to a
  // point in the view's coordinates (a point beside the text counts for the
  // nearest line and character; 0 for an empty text).
  std::size_t closestPositionToPoint(Point point) const;
  // textStylingAtPosition:inDirection: the attributes of the text at a
  // position: looking backward those of the character before it (of the
  // first character at 0), looking forward those of the character at it (of
  // the last at the end). Empty for an empty text.
  text::Attributes textStylingAtPosition(std::size_t position,
                                         TextStorageDirection direction) const;

  // --- selection and marked text ---------------------------------------------------------------
  os::Range16 selectedRange() const { return selectedRange_; }
  // Kept inside the text; tells the delegate when it changes.
  void setSelectedRange(os::Range16 r);
  // The input method's composition, if any.
  std::optional<os::Range16> markedTextRange() const { return markedRange_; }
  // Replaces the marked text (or the selection) with a new composition.
  void setMarkedText(const std::string& text, os::Range16 selectedInMarked);
  // Commits the composition.
  void unmarkText();

  // --- editing ------------------------------------------------------------------------------
  // replaceRange:withText: (UITextInput): as typed, through the delegate.
  bool replaceRange(os::Range16 range, const std::string& text);
  void scrollRangeToVisible(os::Range16 range);
  // The caret's rectangle before the UTF-16 position (view coordinates).
  Rect caretRectForPosition(std::size_t position) const;
  // The rectangle the laid-out text takes in the text container.
  Rect usedRectForTextContainer() const;
  bool isEditing() const { return editing_; }
  std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(const std::shared_ptr<TextViewDelegate>& d);
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool canResignFirstResponder() const override;
  bool resignFirstResponder() override;
  void reloadInputViews();

  // --- pasteboard ------------------------------------------------------------------------------
  virtual void cut();
  virtual void copy();
  virtual void paste();

  // --- key input --------------------------------------------------------------------------------
  bool hasText() const override { return !text_.empty(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void returnKeyPressed() override { insertText("\n"); }

  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void willMoveToWindow(Window* newWindow) override;
  Size sizeThatFits(Size size) const override;
  std::string className() const override { return "UITextView"; }

 private:
  text::Attributes attributes() const;
  // The text as drawn: the link text attributes over the link runs.
  text::AttributedString drawnText() const;
  double containerWidth() const;
  double lineHeight() const;
  void textChanged(bool byUser);
  void updateContentSize();
  bool finishEditing(bool force);
  bool replaceAsTyped(os::Range16 range, const std::string& replacement, bool keepMarked,
                      os::Range16 selectedInReplacement);

  std::string text_;
  std::optional<text::AttributedString> attributed_;
  text::FontPtr font_;
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  bool editable_ = true;
  bool selectable_ = true;
  EdgeInsets textContainerInset_{8, 0, 8, 0};
  double lineFragmentPadding_ = 5;
  bool textDragInteractionEnabled_ = true;
  os::Range16 selectedRange_{0, 0};
  std::optional<os::Range16> markedRange_;
  bool editing_ = false;
  bool resignApproved_ = false;
  std::weak_ptr<TextViewDelegate> delegate_;
  text::Attributes linkTextAttributes_ = {
      {text::kForegroundColorAttributeName, Color::colorWithRed(0, 122 / 255.0, 1, 1)}};
};

using TextViewPtr = std::shared_ptr<TextView>;

}  // namespace os::ui
