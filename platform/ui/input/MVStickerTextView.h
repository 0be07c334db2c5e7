// MVStickerTextView: the comment bar's text field: a multi-line text view
// with a placeholder label where the first character goes, that keeps the
// caret in view while the text grows, can centre short text vertically, and
// copies and cuts plain text: text-backed runs (an inserted emoji) reach the
// general pasteboard as their backing strings.
//
// It observes its own text-did-change notification from creation to
// destruction. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Label.h"
#include "os/ui/TextView.h"

class MVStickerTextView : public os::ui::TextView {
 public:
  explicit MVStickerTextView(const os::ui::Rect& frame = os::ui::Rect());
  ~MVStickerTextView() override;

  // Made on first access: clear background, the text view's font, hidden.
  const std::shared_ptr<os::ui::Label>& placeholderLabel();
  void setPlaceholderLabel(std::shared_ptr<os::ui::Label> label);
  std::string placeholder();
  // Marks the view for layout.
  void setPlaceholder(const std::string& placeholder);
  os::ui::Color placeholderColor();
  void setPlaceholderColor(const os::ui::Color& color);
  bool verticalCenter() const { return verticalCenter_; }
  void setVerticalCenter(bool b) { verticalCenter_ = b; }

  void setFont(os::text::FontPtr font) override;
  void setText(std::string text) override;
  void setAttributedText(const os::text::AttributedString& text) override;

  void showPlaceholderIfNeeded();
  // The text is empty and the placeholder is not.
  bool shouldShowPlaceholder();
  // At the caret's place for an empty text, measured with character
  // wrapping within the bounds less retainedContentInsets.
  os::ui::Rect placeholderFrame();
  // (8, 4, 8, 4).
  os::ui::EdgeInsets retainedContentInsets() const { return {8, 4, 8, 4}; }
  // Centres the text vertically when it is shorter than the view.
  void verticalCenterContent();

  // The plain text of the selection to the general pasteboard; cut also
  // removes the selection (caret at its start) and tells the delegate
  // textViewDidChange. An empty selection (plain text "") changes nothing.
  void cut() override;
  void copy() override;

  void layoutSubviews() override;
  std::string className() const override { return "MVStickerTextView"; }

 private:
  void mv_textDidChange();
  std::string selectedPlainText() const;

  std::shared_ptr<os::ui::Label> placeholderLabel_;
  bool verticalCenter_ = false;
};

using MVStickerTextViewPtr = std::shared_ptr<MVStickerTextView>;
