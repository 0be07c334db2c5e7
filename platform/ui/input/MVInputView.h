// MVInputView: the comment bar at the bottom of a game-review page: a
// rounded text field of one to four lines, an emoji/keyboard toggle and a
// send button.
//
// States (keepsPreModeTextViewWillEdited, keyboardType):
//   at rest           true, 1 (new) or 0 (after the bar resigned); 44 high
//   editing           false, 1 (system keyboard) or 2 (emoji keyboard);
//                     1 to 4 lines + 25 high, riding on the keyboard
// Editing begins on a tap on the field or on the toggle; the toggle switches
// keyboards; resignFirstResponder (the page, clearText, a tap outside the
// bar) returns to rest. Emoji picked on the emoji keyboard go in as
// text-backed runs and its delete key removes one emoji (or one character)
// at a time; after every change the text is restyled and the bar grows or
// shrinks upward over 0.25 s. The keyboard notifications move the bar while
// it has a superview; the bar observes them for its whole life.
//
// Make it with make(); main thread only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Button.h"
#include "os/ui/View.h"
#include "platform/ui/input/MVInputViewDelegate.h"
#include "platform/ui/input/MVStickerKeyboard.h"
#include "platform/ui/input/MVStickerTextView.h"
#include "platform/ui/input/PPButton.h"

class MVInputView : public os::ui::View,
                    public os::ui::TextViewDelegate,
                    public MVStickerKeyboardDelegate {
 public:
  // keyboardType values.
  static constexpr unsigned long kKeyboardNone = 0;
  static constexpr unsigned long kKeyboardSystem = 1;
  static constexpr unsigned long kKeyboardEmoji = 2;
  static constexpr double kRestHeight = 44;
  static constexpr double kTextMargin = 12.5;
  static constexpr double kLineGap = 5;
  static constexpr double kResizeDuration = 0.25;

  // init (an empty frame) / initWithFrame:.
  static std::shared_ptr<MVInputView> make(const os::ui::Rect& frame = os::ui::Rect());
  // Use make(): the bar must be owned before its text field can report to it.
  explicit MVInputView(const os::ui::Rect& frame);
  ~MVInputView() override;

  std::shared_ptr<MVInputViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MVInputViewDelegate>& d) { delegate_ = d; }
  unsigned long keyboardType() const { return keyboardType_; }
  void setKeyboardType(unsigned long type) { keyboardType_ = type; }
  bool keepsPreModeTextViewWillEdited() const { return keeps_; }
  void setKeepsPreModeTextViewWillEdited(bool b) { keeps_ = b; }

  // Owned views, made on first access.
  const std::shared_ptr<MVStickerTextView>& textView();
  void setTextView(std::shared_ptr<MVStickerTextView> v) { textView_ = std::move(v); }
  const std::shared_ptr<PPButton>& emojiBtn();
  void setEmojiBtn(std::shared_ptr<PPButton> v) { emojiBtn_ = std::move(v); }
  const std::shared_ptr<os::ui::Button>& sendBtn();
  void setSendBtn(std::shared_ptr<os::ui::Button> v) { sendBtn_ = std::move(v); }
  const os::ui::ViewPtr& bgView();
  void setBgView(os::ui::ViewPtr v) { bgView_ = std::move(v); }
  const os::ui::ViewPtr& bottomBGView();
  void setBottomBGView(os::ui::ViewPtr v) { bottomBGView_ = std::move(v); }
  const std::shared_ptr<MVStickerKeyboard>& stickerKeyboard();
  void setStickerKeyboard(std::shared_ptr<MVStickerKeyboard> v) { stickerKeyboard_ = std::move(v); }

  // 44 at rest; else the text's height within 1 to 4 lines, plus 25.
  double heightThatFits();
  // The height of n lines (n × line height + (n − 1) × 5).
  double heightWithLine(int lines);
  // The text with text-backed runs replaced by their strings ("" empty).
  std::string plainText();
  // Empties the text, resets the font and resigns when editing.
  void clearText();
  bool isFirstResponder();
  bool resignFirstResponder() override;
  void changeKeyboardTo(unsigned long type);
  void toggleKeyboardDidClick();
  void doSendBtnClick();
  // No change for the current frame; else the text field scrolls its
  // selection into view and the frame changes (over 0.25 s when animated).
  void setFrame_animated(const os::ui::Rect& frame, bool animated);
  // Restyles the whole text (not while empty or composing) and keeps the
  // caret where it was relative to the end.
  void refreshTextUI();

  // UITextViewDelegate.
  bool textViewShouldBeginEditing(os::ui::TextView& tv) override;
  bool textView_shouldChangeTextInRange(os::ui::TextView& tv, os::Range16 range,
                                        const std::string& replacement) override;
  void textViewDidChange(os::ui::TextView& tv) override;
  void textViewDidEndEditing(os::ui::TextView& tv) override;
  // MVStickerKeyboardDelegate.
  void stickerKeyboard_didClickEmoji(MVStickerKeyboard& keyboard, const MVEmojiPtr& emoji) override;
  void stickerKeyboardDidClickDeleteButton(MVStickerKeyboard& keyboard) override;
  void stickerKeyboardDidClickSendButton(MVStickerKeyboard& keyboard) override;

  void layoutSubviews() override;
  void drawRect(const os::ui::Rect& rect) override;
  bool drawsContent() const override { return true; }
  void setFrame(const os::ui::Rect& frame) override;
  bool pointInside(os::ui::Point p, const os::ui::Event* event) const override;
  void touchesBegan(const os::ui::TouchSet& touches, const os::ui::Event* event) override;
  std::string className() const override { return "MVInputView"; }

 private:
  os::ui::Rect frameSendBtn();
  os::ui::Rect frameEmojiBtn();
  os::ui::Rect frameTextView();
  os::ui::Rect frameBgView();
  void keyboardWillShow(const os::Value& userInfo);
  void keyboardWillHide(const os::Value& userInfo);
  double superviewBottomInset() const;
  // How many UTF-16 units the delete key removes before the caret.
  std::size_t backwardDeletionLength(std::size_t caret);

  std::weak_ptr<MVInputViewDelegate> delegate_;
  unsigned long keyboardType_ = kKeyboardSystem;
  bool keeps_ = true;
  std::shared_ptr<MVStickerTextView> textView_;
  std::shared_ptr<PPButton> emojiBtn_;
  std::shared_ptr<os::ui::Button> sendBtn_;
  os::ui::ViewPtr bgView_;
  os::ui::ViewPtr bottomBGView_;
  std::shared_ptr<MVStickerKeyboard> stickerKeyboard_;
};

using MVInputViewPtr = std::shared_ptr<MVInputView>;
