// Button (UIButton): a control with a title, a title colour, an image and a
// background image per state, edge insets and content alignment. The title
// label and image view are real subviews, laid out in layoutSubviews and
// updated at once when the state or the per-state values change.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "os/text/AttributedString.h"
#include "os/ui/Control.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

namespace os::ui {

enum class ButtonType : int {
  Custom = 0,
  System = 1,
  DetailDisclosure = 2,
  InfoLight = 3,
  InfoDark = 4,
  ContactAdd = 5,
  Close = 7,
};

class Button : public Control {
 public:
  explicit Button(const Rect& frame = Rect());
  static std::shared_ptr<Button> buttonWithType(ButtonType type);
  ButtonType buttonType() const { return type_; }

  // Per-state values; a state without its own value shows the normal one.
  void setTitle(std::optional<std::string> title, ControlState state);
  std::optional<std::string> titleForState(ControlState state) const;
  // Virtual: a button that follows its title colour elsewhere (a border)
  // overrides it and calls this one first.
  virtual void setTitleColor(std::optional<Color> color, ControlState state);
  std::optional<Color> titleColorForState(ControlState state) const;
  void setAttributedTitle(std::optional<text::AttributedString> title, ControlState state);
  std::optional<text::AttributedString> attributedTitleForState(ControlState state) const;
  void setImage(ImagePtr image, ControlState state);
  ImagePtr imageForState(ControlState state) const;
  void setBackgroundImage(ImagePtr image, ControlState state);
  ImagePtr backgroundImageForState(ControlState state) const;

  // The values for the current state.
  std::string currentTitle() const;
  Color currentTitleColor() const;
  ImagePtr currentImage() const;
  ImagePtr currentBackgroundImage() const;

  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

  EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(EdgeInsets e);
  EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(EdgeInsets e);
  EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(EdgeInsets e);
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool b) { adjustsImageWhenHighlighted_ = b; }
  bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool b) { adjustsImageWhenDisabled_ = b; }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool b) { showsTouchWhenHighlighted_ = b; }

  virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
  virtual Rect contentRectForBounds(const Rect& bounds) const;
  virtual Rect titleRectForContentRect(const Rect& contentRect) const;
  virtual Rect imageRectForContentRect(const Rect& contentRect) const;

  void layoutSubviews() override;
  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override { return sizeThatFits({0, 0}); }
  void drawRect(const Rect& rect) override;
  bool drawsContent() const override { return currentBackgroundImage() != nullptr; }
  void tintColorDidChange() override { updateContent(); }
  std::string className() const override { return "UIButton"; }
  std::string description() const override;

 protected:
  void stateDidChange() override { updateContent(); }

 private:
  template <typename T>
  static const T* lookup(const std::map<ControlState, T>& m, ControlState state);
  void updateContent();
  void attachParts();
  Size titleSize() const;
  Size imageSize() const;

  ButtonType type_ = ButtonType::Custom;
  std::map<ControlState, std::string> titles_;
  std::map<ControlState, Color> titleColors_;
  std::map<ControlState, text::AttributedString> attributedTitles_;
  std::map<ControlState, ImagePtr> images_;
  std::map<ControlState, ImagePtr> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentEdgeInsets_;
  EdgeInsets titleEdgeInsets_;
  EdgeInsets imageEdgeInsets_;
  bool adjustsImageWhenHighlighted_ = true;
  bool adjustsImageWhenDisabled_ = true;
  bool showsTouchWhenHighlighted_ = false;
};

}  // namespace os::ui
