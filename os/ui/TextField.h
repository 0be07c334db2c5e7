// TextField (UITextField): one line of editable text.
//
// Editing: a tap (or becomeFirstResponder) asks the delegate's
// shouldBeginEditing, makes the field the first responder, tells the
// delegate didBeginEditing, sends EditingDidBegin, posts
// "UITextFieldTextDidBeginEditingNotification" and shows the keyboard.
// Typed text (insertText, deleteBackward: what the keyboard and
// os::testing::typeText send) replaces the selection after the delegate's
// shouldChangeCharactersInRange (range in UTF-16 units) agrees, then sends
// EditingChanged and posts "UITextFieldTextDidChangeNotification". Setting
// the text from code does neither. The return key asks shouldReturn; when
// it agrees, EditingDidEndOnExit goes out and, when something listens for
// it, the field resigns. Resigning asks shouldEndEditing, then didEndEditing,
// EditingDidEnd and "UITextFieldTextDidEndEditingNotification".
// A typed "\n" never goes into the text: after the delegate's
// shouldChangeCharacters agrees to it, it acts as the return key.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/base/Strings.h"
#include "os/text/AttributedString.h"
#include "os/text/Font.h"
#include "os/ui/Control.h"
#include "os/ui/TextInput.h"

namespace os::ui {

class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification =
    "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification =
    "UITextFieldTextDidEndEditingNotification";

// UITextFieldViewMode.
enum class TextFieldViewMode : int { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };
// UITextBorderStyle.
enum class TextBorderStyle : int { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

// UITextFieldDelegate: every operation optional.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool textField_shouldChangeCharactersInRange(TextField&, os::Range16 /*range*/,
                                                       const std::string& /*replacement*/) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

class TextField : public Control, public TextInput {
 public:
  explicit TextField(const Rect& frame = Rect());

  // --- text --------------------------------------------------------------------------
  const std::string& text() const { return text_; }
  // From code: no delegate, no events; the caret goes to the end.
  void setText(std::string text);
  // The text with the field's font, colour and alignment, or the one set.
  text::AttributedString attributedText() const;
  void setAttributedText(const text::AttributedString& text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p);
  std::optional<text::AttributedString> attributedPlaceholder() const;
  void setAttributedPlaceholder(std::optional<text::AttributedString> p);
  const text::FontPtr& font() const { return font_; }
  void setFont(text::FontPtr font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color c);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a);
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle s);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool b) { adjustsFontSize_ = b; }
  double minimumFontSize() const { return minimumFontSize_; }
  void setMinimumFontSize(double s) { minimumFontSize_ = s; }
  const ImagePtr& background() const { return background_; }
  void setBackground(ImagePtr image) {
    background_ = std::move(image);
    setNeedsDisplay();
  }
  // What the field shows: the text (bullets for secure entry) or nothing.
  std::string displayedText() const;
  // The selection (caret: length 0), UTF-16 units.
  os::Range16 selectedRange() const { return selectedRange_; }
  void setSelectedRange(os::Range16 r);

  // --- clear button and side views ------------------------------------------------------
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode m);
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool b) { clearsOnBeginEditing_ = b; }
  const ViewPtr& leftView() const { return leftView_; }
  void setLeftView(ViewPtr v);
  TextFieldViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(TextFieldViewMode m);
  const ViewPtr& rightView() const { return rightView_; }
  void setRightView(ViewPtr v);
  TextFieldViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(TextFieldViewMode m);
  bool isClearButtonShown() const;
  // The clear button's tap: asks shouldClear, then empties the text
  // (EditingChanged and the change notification).
  void clearButtonTapped();

  // --- geometry hooks -----------------------------------------------------------------------
  virtual Rect textRectForBounds(const Rect& bounds) const;
  virtual Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
  virtual Rect placeholderRectForBounds(const Rect& bounds) const {
    return textRectForBounds(bounds);
  }
  virtual Rect clearButtonRectForBounds(const Rect& bounds) const;
  virtual Rect leftViewRectForBounds(const Rect& bounds) const;
  virtual Rect rightViewRectForBounds(const Rect& bounds) const;

  // --- editing ------------------------------------------------------------------------------
  bool isEditing() const { return editing_; }
  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TextFieldDelegate>& d) { delegate_ = d; }
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool canResignFirstResponder() const override;
  bool resignFirstResponder() override;
  // Shows the keyboard again for the current input view (when editing).
  void reloadInputViews();

  // --- key input -----------------------------------------------------------------------------
  bool hasText() const override { return !text_.empty(); }
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void returnKeyPressed() override;
  void setSecureTextEntry(bool b) override;

  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return true; }
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void willMoveToWindow(Window* newWindow) override;
  Size sizeThatFits(Size size) const override;
  std::string className() const override { return "UITextField"; }
  std::string description() const override;

 private:
  // Replaces a range as typed (through the delegate); false when refused.
  bool replaceAsTyped(os::Range16 range, const std::string& replacement);
  void textDidChangeByUser();
  bool showsForMode(TextFieldViewMode mode) const;
  bool finishEditing(bool force);
  text::Attributes attributes() const;

  std::string text_;
  std::optional<text::AttributedString> attributed_;
  std::string placeholder_;
  std::optional<text::AttributedString> attributedPlaceholder_;
  text::FontPtr font_;
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  bool adjustsFontSize_ = false;
  double minimumFontSize_ = 0;
  ImagePtr background_;
  os::Range16 selectedRange_{0, 0};
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  bool clearsOnBeginEditing_ = false;
  ViewPtr leftView_, rightView_;
  TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
  TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
  bool editing_ = false;
  bool resignApproved_ = false;
  std::weak_ptr<TextFieldDelegate> delegate_;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace os::ui
