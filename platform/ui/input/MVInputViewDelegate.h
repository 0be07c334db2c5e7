// MVInputViewDelegate: what the comment bar reports to its page. Every
// operation is optional.
#pragma once

class MVInputView;

class MVInputViewDelegate {
 public:
  virtual ~MVInputViewDelegate() = default;
  // The text field is about to begin editing; false keeps it from editing.
  virtual bool inputViewShouldBeginEditing(MVInputView& /*inputView*/) { return true; }
  // Editing ended and the bar has collapsed.
  virtual void inputViewDidEndEditing(MVInputView& /*inputView*/) {}
  // After each text change the bar handles (its resize already started).
  virtual void inputViewDidChange(MVInputView& /*inputView*/) {}
  // The send button, the emoji keyboard's send key or the return key.
  virtual void inputViewDidClickSendButton(MVInputView& /*inputView*/) {}
};
