/*
 * Resolves a button's title, colour and images for its current control state and places them. Each
 * setter changes a per-state map and calls updateContent, which pushes the resolved values into a
 * label and an image view and asks for display and layout. layoutSubviews then computes both
 * frames from the same image and title sizes, so the two parts sit side by side. The background
 * image is no subview; drawRect paints it.
 */
#include "os/ui/Button.h"

#include <algorithm>

#include "os/graphics/ImageContext.h"
#include "os/ui/ShownText.h"

namespace os::ui {

// The label and image view are created here but not added as subviews, since the button has no
// shared_ptr owner yet; attachParts does that later.
Button::Button(const Rect& frame)
    : Control(frame),
      titleLabel_(std::make_shared<Label>()),
      imageView_(std::make_shared<ImageView>()) {
  titleLabel_->setFont(text::Font::systemFontOfSize(15));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setLineBreakMode(LineBreakMode::ByTruncatingMiddle);
  setAccessibilityTraits(kAccessibilityTraitButton);
  setIsAccessibilityElement(true);
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  auto b = std::make_shared<Button>();
  // The type is set after construction and the default title colour depends on it, so
  // updateContent has to run again below.
  b->type_ = type;
  if (type == ButtonType::Close || type == ButtonType::ContactAdd ||
      type == ButtonType::DetailDisclosure || type == ButtonType::InfoDark ||
      type == ButtonType::InfoLight) {
    b->setFrame(Rect(0, 0, 22, 22));
  }
  b->updateContent();
  return b;
}

// Picks the entry for a state: exact match, then selected for combined states that include it,
// then normal. With entries for normal and selected, selected plus highlighted gives selected,
// while highlighted alone gives normal. The result points into the map and is valid only until
// that entry is erased, so callers copy it.
template <typename T>
const T* Button::lookup(const std::map<ControlState, T>& m, ControlState state) {
  if (auto it = m.find(state); it != m.end()) return &it->second;
  // Highlighted while selected falls back to selected.
  if ((state & kControlStateSelected) && state != kControlStateSelected) {
    if (auto it = m.find(kControlStateSelected); it != m.end()) return &it->second;
  }
  if (auto it = m.find(kControlStateNormal); it != m.end()) return &it->second;
  return nullptr;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
  // nullopt removes the entry and lets the state fall back again. An empty string is stored as an
  // entry and so hides the normal title.
  if (title) {
    titles_[state] = shownText(std::move(*title));
  } else {
    titles_.erase(state);
  }
  updateContent();
}

std::optional<std::string> Button::titleForState(ControlState state) const {
  if (auto t = lookup(titles_, state)) return *t;
  return std::nullopt;
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
  if (color) {
    titleColors_[state] = *color;
  } else {
    titleColors_.erase(state);
  }
  updateContent();
}

std::optional<Color> Button::titleColorForState(ControlState state) const {
  if (auto c = lookup(titleColors_, state)) return *c;
  return std::nullopt;
}

void Button::setAttributedTitle(std::optional<text::AttributedString> title, ControlState state) {
  if (title) {
    attributedTitles_[state] = shownText(std::move(*title));
  } else {
    attributedTitles_.erase(state);
  }
  updateContent();
}

std::optional<text::AttributedString> Button::attributedTitleForState(ControlState state) const {
  if (auto t = lookup(attributedTitles_, state)) return *t;
  return std::nullopt;
}

void Button::setImage(ImagePtr image, ControlState state) {
  if (image) {
    images_[state] = std::move(image);
  } else {
    images_.erase(state);
  }
  updateContent();
}

ImagePtr Button::imageForState(ControlState state) const {
  if (auto i = lookup(images_, state)) return *i;
  return nullptr;
}

void Button::setBackgroundImage(ImagePtr image, ControlState state) {
  if (image) {
    backgroundImages_[state] = std::move(image);
  } else {
    backgroundImages_.erase(state);
  }
  updateContent();
}

ImagePtr Button::backgroundImageForState(ControlState state) const {
  if (auto i = lookup(backgroundImages_, state)) return *i;
  return nullptr;
}

std::string Button::currentTitle() const {
  // An attributed title wins even when it is only the normal fallback and a plain title exists for
  // the exact state.
  if (auto a = attributedTitleForState(state())) return a->string();
  return titleForState(state()).value_or("");
}

Color Button::currentTitleColor() const {
  // An explicit colour for the state, or its fallback, beats the defaults below. A custom button
  // is white even when disabled; other types turn grey when disabled and take the tint otherwise.
  if (auto c = titleColorForState(state())) return *c;
  if (type_ == ButtonType::Custom) return Color::whiteColor();
  if (!isEnabled()) return Color::colorWithWhite(0.5, 0.5);
  return tintColor();
}

ImagePtr Button::currentImage() const { return imageForState(state()); }
ImagePtr Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

void Button::setContentEdgeInsets(EdgeInsets e) {
  contentEdgeInsets_ = e;
  setNeedsLayout();
}
void Button::setTitleEdgeInsets(EdgeInsets e) {
  titleEdgeInsets_ = e;
  setNeedsLayout();
}
void Button::setImageEdgeInsets(EdgeInsets e) {
  imageEdgeInsets_ = e;
  setNeedsLayout();
}

void Button::attachParts() {
  // The parts join the button once they have something to show (and the
  // button can be referred to, i.e. after construction).
  if (!weak_from_this().lock()) return;
  // Parts are added once and not taken out again here; a cleared title or image leaves an empty
  // view in place. The image goes in at index 0, below the title.
  if (!titleLabel_->text().empty() && !titleLabel_->superview()) addSubview(titleLabel_);
  if (imageView_->image() && !imageView_->superview()) insertSubview(imageView_, 0);
}

void Button::updateContent() {
  if (auto a = attributedTitleForState(state())) {
    titleLabel_->setAttributedText(*a);
  } else {
    titleLabel_->setText(titleForState(state()).value_or(""));
  }
  // Text, colour and image are set before attachParts, which looks at the label's text and the
  // image view's image to decide what to add.
  titleLabel_->setTextColor(currentTitleColor());
  imageView_->setImage(currentImage());
  attachParts();
  setNeedsDisplay();
  setNeedsLayout();
}

Size Button::titleSize() const {
  if (titleLabel_->text().empty()) return {0, 0};
  return titleLabel_->sizeThatFits({0, 0});
}

Size Button::imageSize() const {
  auto img = currentImage();
  return img ? img->size() : Size{0, 0};
}

Rect Button::contentRectForBounds(const Rect& bounds) const {
  return graphics::insetRect(bounds, contentEdgeInsets_);
}

namespace {
// Gives the left edge of something w wide inside r. For r from 0 to 100 and w of 40, Right gives
// 60 and centring gives 30. Fill starts at the left because the caller has already stretched the
// width.
double alignX(ControlContentHorizontalAlignment a, const Rect& r, double w) {
  switch (a) {
    case ControlContentHorizontalAlignment::Left:
    case ControlContentHorizontalAlignment::Fill:
      return r.origin.x;
    case ControlContentHorizontalAlignment::Right:
      return r.origin.x + r.size.width - w;
    default:
      return r.origin.x + (r.size.width - w) / 2;
  }
}
double alignY(ControlContentVerticalAlignment a, const Rect& r, double h) {
  switch (a) {
    case ControlContentVerticalAlignment::Top:
    case ControlContentVerticalAlignment::Fill:
      return r.origin.y;
    case ControlContentVerticalAlignment::Bottom:
      return r.origin.y + r.size.height - h;
    default:
      return r.origin.y + (r.size.height - h) / 2;
  }
}
}  // namespace

Rect Button::titleRectForContentRect(const Rect& content) const {
  Size img = imageSize(), t = titleSize();
  Rect r = graphics::insetRect(content, titleEdgeInsets_);
  // The image has first claim on the width and the title gets what is left, down to zero when the
  // image alone is wider than the content.
  double w = std::max(0.0, std::min(t.width, r.size.width - img.width));
  if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill) {
    w = std::max(0.0, r.size.width - img.width);
  }
  double h = contentVerticalAlignment() == ControlContentVerticalAlignment::Fill
                 ? r.size.height
                 : std::min(t.height, r.size.height);
  // Aligns image and title as one block, then steps past the image. With content 100 wide, an
  // image of 20 and a title of 40, the centred block of 60 starts at 20 and the title at 40.
  double x = alignX(contentHorizontalAlignment(), r, img.width + w) + img.width;
  return Rect(x, alignY(contentVerticalAlignment(), r, h), w, h);
}

Rect Button::imageRectForContentRect(const Rect& content) const {
  Size img = imageSize(), t = titleSize();
  Rect r = graphics::insetRect(content, imageEdgeInsets_);
  double w = std::min(img.width, r.size.width);
  double h = contentVerticalAlignment() == ControlContentVerticalAlignment::Fill
                 ? r.size.height
                 : std::min(img.height, r.size.height);
  // Repeats the title's width rule so that both methods align a block of the same width. In the
  // 100, 20 and 40 case the image starts at 20 and ends at 40, where the title begins. Different
  // title and image insets move the parts apart.
  double tw = std::max(0.0, std::min(t.width, r.size.width - w));
  return Rect(alignX(contentHorizontalAlignment(), r, w + tw),
              alignY(contentVerticalAlignment(), r, h), w, h);
}

void Button::layoutSubviews() {
  // Catches parts that could not be added earlier because the button had no shared_ptr owner yet.
  attachParts();
  Rect content = contentRectForBounds(bounds());
  titleLabel_->setFrame(titleRectForContentRect(content));
  imageView_->setFrame(imageRectForContentRect(content));
}

// The proposed size is ignored, and title and image insets do not count. An image of 20 by 20, a
// title of 40 by 18 and content insets of 5 all round give 70 by 30; a background of 100 by 25
// raises that to 100 by 30.
Size Button::sizeThatFits(Size) const {
  Size img = imageSize(), t = titleSize();
  Size s{img.width + t.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
         std::max(img.height, t.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
  if (auto bg = currentBackgroundImage()) {
    s.width = std::max(s.width, bg->size().width);
    s.height = std::max(s.height, bg->size().height);
  }
  return s;
}

void Button::drawRect(const Rect&) {
  auto bg = currentBackgroundImage();
  auto ctx = graphics::getCurrentContext();
  // Without a current graphics context or a background image nothing is painted.
  if (bg && ctx) bg->drawInRect(*ctx, backgroundRectForBounds(bounds()));
}

std::string Button::description() const {
  std::string d = View::description();
  // Takes the last character off the base description so that the title goes inside the bracket,
  // which the appended text closes again.
  d.pop_back();
  return d + "; title = '" + currentTitle() + "'>";
}

}  // namespace os::ui
