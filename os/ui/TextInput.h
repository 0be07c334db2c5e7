// TextInput: what text fields and text views share: the traits of the
// keyboard they ask for (UITextInputTraits) and the key input the keyboard
// sends them (UIKeyInput). Typed text goes through the input's delegate as
// a person's typing would; code that sets the text directly does not.
#pragma once

#include <memory>
#include <string>

#include "os/ui/View.h"

namespace os::ui {

// UIKeyboardType.
enum class KeyboardType : int {
  Default = 0,
  ASCIICapable = 1,
  NumbersAndPunctuation = 2,
  URL = 3,
  NumberPad = 4,
  PhonePad = 5,
  NamePhonePad = 6,
  EmailAddress = 7,
  DecimalPad = 8,
  Twitter = 9,
  WebSearch = 10,
  ASCIICapableNumberPad = 11,
};
// UIReturnKeyType.
enum class ReturnKeyType : int {
  Default = 0,
  Go = 1,
  Google = 2,
  Join = 3,
  Next = 4,
  Route = 5,
  Search = 6,
  Send = 7,
  Yahoo = 8,
  Done = 9,
  EmergencyCall = 10,
  Continue = 11,
};
enum class TextAutocapitalizationType : int {
  None = 0,
  Words = 1,
  Sentences = 2,
  AllCharacters = 3
};
enum class TextAutocorrectionType : int { Default = 0, No = 1, Yes = 2 };
enum class KeyboardAppearance : int { Default = 0, Dark = 1, Light = 2 };

class TextInput {
 public:
  virtual ~TextInput() = default;

  // --- UIKeyInput ------------------------------------------------------------------
  virtual bool hasText() const = 0;
  // Types the text at the selection (the delegate may refuse it).
  virtual void insertText(const std::string& text) = 0;
  // Deletes the selection, or the character before the caret.
  virtual void deleteBackward() = 0;
  // The keyboard's return key.
  virtual void returnKeyPressed() = 0;

  // --- input views -------------------------------------------------------------------
  // A view shown in place of the system keyboard (its height is the
  // keyboard's); nullptr for the system keyboard.
  const ViewPtr& inputView() const { return inputView_; }
  void setInputView(ViewPtr v) { inputView_ = std::move(v); }
  const ViewPtr& inputAccessoryView() const { return inputAccessoryView_; }
  void setInputAccessoryView(ViewPtr v) { inputAccessoryView_ = std::move(v); }

  // --- traits ------------------------------------------------------------------------
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType t) { keyboardType_ = t; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType t) { returnKeyType_ = t; }
  bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
  void setEnablesReturnKeyAutomatically(bool b) { enablesReturnKeyAutomatically_ = b; }
  // With enablesReturnKeyAutomatically the return key does nothing while
  // there is no text.
  bool isReturnKeyEnabled() const { return !enablesReturnKeyAutomatically_ || hasText(); }
  bool isSecureTextEntry() const { return secureTextEntry_; }
  virtual void setSecureTextEntry(bool b) { secureTextEntry_ = b; }
  TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
  void setAutocapitalizationType(TextAutocapitalizationType t) { autocapitalization_ = t; }
  TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
  void setAutocorrectionType(TextAutocorrectionType t) { autocorrection_ = t; }
  KeyboardAppearance keyboardAppearance() const { return keyboardAppearance_; }
  void setKeyboardAppearance(KeyboardAppearance a) { keyboardAppearance_ = a; }

 private:
  ViewPtr inputView_;
  ViewPtr inputAccessoryView_;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  bool enablesReturnKeyAutomatically_ = false;
  bool secureTextEntry_ = false;
  TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
  TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
  KeyboardAppearance keyboardAppearance_ = KeyboardAppearance::Default;
};

}  // namespace os::ui
