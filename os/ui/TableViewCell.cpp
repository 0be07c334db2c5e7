/*
 * Builds, lays out and measures a table row whose content sits in a nested content view. Labels
 * and the image view are made on first request, while background and accessory views handed to the
 * setters are only stored and join the cell at its next layout. Layout goes from the outside in:
 * backgrounds, content view, accessory, then labels and image within the width that remains.
 * Measuring is a separate path that reads the labels, image and other content subviews without
 * moving them. Both paths share the accessory width, so they must agree on it.
 */
#include "os/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "os/text/Font.h"

namespace os::ui {

namespace {
constexpr double kMinimumHeight = 44;
// Used at both content edges, after the image and around accessories.
constexpr double kCellMargin = 15;
// Counted above and below the labels when measuring only; layout doesn't use it.
constexpr double kVerticalPadding = 11;
}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  init();
}

TableViewCell::TableViewCell(const Rect& frame) : View(frame) { init(); }

void TableViewCell::init() {
  // Only created here: no shared_ptr owns the cell during construction, so attaching has to wait.
  contentView_ = std::make_shared<TableViewCellContentView>(bounds());
  contentView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  setBackgroundColor(Color::whiteColor());
}

// Does nothing once attached, or while the cell has no shared owner. contentView(),
// didMoveToSuperview and layoutSubviews each call it, so an early miss is made up later.
void TableViewCell::attachContentView() const {
  if (contentView_->superview().get() == this || weak_from_this().expired()) return;
  // Below what the cell already holds (a nib's subviews, the accessory view)
  // and above the background views: the content never covers a nib's
  // buttons, and a touch on one reaches it.
  auto* cell = const_cast<TableViewCell*>(this);
  // Counts only backgrounds already in the cell. With both present the content goes in at index 2,
  // with none at index 0, below a nib's subviews.
  std::size_t index = 0;
  for (const auto* background : {&backgroundView_, &selectedBackgroundView_}) {
    if (*background && (*background)->superview().get() == this) ++index;
  }
  cell->insertSubview(contentView_, std::min(index, subviews().size()));
}

const ViewPtr& TableViewCell::contentView() const {
  attachContentView();
  return contentView_;
}

void TableViewCell::didMoveToSuperview() { attachContentView(); }

std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(text::Font::systemFontOfSize(17));
    // In a subclass constructor the label still lands in the content view, which joins the cell
    // later.
    contentView()->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  // Callers must check for null with this style.
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    bool small = style_ == TableViewCellStyle::Subtitle;
    detailTextLabel_->setFont(text::Font::systemFontOfSize(small ? 12 : 17));
    if (style_ == TableViewCellStyle::Value1) {
      detailTextLabel_->setTextColor(Color::grayColor());
      detailTextLabel_->setTextAlignment(TextAlignment::Right);
    }
    contentView()->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView()->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

// Null removes the current view. The new one is inserted by layoutSubviews, which keeps it at the
// bottom.
void TableViewCell::setBackgroundView(ViewPtr view) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(ViewPtr view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  setNeedsLayout();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
  accessoryType_ = t;
  setNeedsLayout();
}

// A view set here takes precedence over accessoryType in accessoryWidth.
void TableViewCell::setAccessoryView(ViewPtr view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  if (textLabel_)
    textLabel_->setHighlighted(selected && selectionStyle_ != TableViewCellSelectionStyle::None);
  setNeedsLayout();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  if (textLabel_) {
    // Ending a touch on a selected row keeps the label highlighted, because selected_ still
    // counts.
    textLabel_->setHighlighted((highlighted || selected_) &&
                               selectionStyle_ != TableViewCellSelectionStyle::None);
  }
  setNeedsLayout();
}

// Writes the fields directly, so overrides of setSelected and setHighlighted aren't run. Text,
// image and accessory stay as they were.
void TableViewCell::prepareForReuse() {
  selected_ = false;
  highlighted_ = false;
  if (textLabel_) textLabel_->setHighlighted(false);
}

double TableViewCell::accessoryWidth() const {
  // One margin, on the right only. A 50 wide view in a 320 wide cell takes 65, so the content ends
  // at 255, just where layout places the view.
  if (accessoryView_) return accessoryView_->frame().size.width + kCellMargin;
  switch (accessoryType_) {
    case TableViewCellAccessoryType::None:
      return 0;
    case TableViewCellAccessoryType::DisclosureIndicator:
      // The built-in types reserve a margin on both sides: 38 in total here.
      return 8 + 2 * kCellMargin;
    case TableViewCellAccessoryType::Checkmark:
      return 14 + 2 * kCellMargin;
    default:
      return 22 + 2 * kCellMargin;
  }
}

void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  // Needs a shared owner; shared_from_this throws without one.
  auto self = std::static_pointer_cast<View>(shared_from_this());
  if (backgroundView_) {
    if (backgroundView_->superview() != self) insertSubview(backgroundView_, 0);
    backgroundView_->setFrame(b);
  }
  bool showSelected = (selected_ || highlighted_) && selectedBackgroundView_ &&
                      selectionStyle_ != TableViewCellSelectionStyle::None;
  if (selectedBackgroundView_) {
    if (showSelected) {
      if (selectedBackgroundView_->superview() != self) {
        // The plain background was inserted above, so index 1 lies directly over it and still
        // under the content.
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
      }
      selectedBackgroundView_->setFrame(b);
    } else if (selectedBackgroundView_->superview() == self) {
      selectedBackgroundView_->removeFromSuperview();
    }
  }
  attachContentView();
  double accessory = accessoryWidth();
  contentView_->setFrame(Rect(0, 0, std::max(0.0, b.size.width - accessory), b.size.height));
  if (accessoryView_) {
    if (accessoryView_->superview() != self) addSubview(accessoryView_);
    Size s = accessoryView_->frame().size;
    // The accessory keeps its own size and is only positioned, centred vertically.
    accessoryView_->setFrame(Rect(b.size.width - kCellMargin - s.width,
                                  (b.size.height - s.height) / 2, s.width, s.height));
  }

  // The default styles.
  Rect c = contentView_->bounds();
  // Positions from here on are in content view coordinates, with the accessory already taken off.
  // Indentation level 2 starts at 35.
  double x = kCellMargin + indentationLevel_ * 10.0;
  if (imageView_ && imageView_->image()) {
    Size is = imageView_->image()->size();
    double h = std::min(is.height, c.size.height);
    imageView_->setFrame(Rect(x, (c.size.height - h) / 2, is.width, h));
    // Only the height is clamped to the row. A 29 wide image at 15 moves the text to 59.
    x += is.width + kCellMargin;
  } else if (imageView_) {
    imageView_->setFrame(Rect(x, 0, 0, 0));
  }
  double right = c.size.width - kCellMargin;
  double width = std::max(0.0, right - x);
  auto fit = [](const std::shared_ptr<Label>& l, double w) {
    return l ? l->sizeThatFits({w, 0}) : Size{};
  };
  switch (style_) {
    case TableViewCellStyle::Default:
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, width, c.size.height));
      break;
    case TableViewCellStyle::Subtitle: {
      Size t = fit(textLabel_, width), d = fit(detailTextLabel_, width);
      // Centres the two labels as one block. Heights of 20 and 15 in a 44 high row start at 4.5; a
      // block taller than the row gives a negative y and overflows equally at both ends.
      double y = (c.size.height - t.height - d.height) / 2;
      if (textLabel_) textLabel_->setFrame(Rect(x, y, width, t.height));
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x, y + t.height, width, d.height));
      break;
    }
    case TableViewCellStyle::Value1: {
      Size d = fit(detailTextLabel_, width);
      // The detail label gets its width first and the text label what is left, less a gap of 6.
      // With 290 available from x 15 and a detail width of 60, the detail starts at 245 and the
      // text ends at 239.
      double dw = std::min(d.width, width);
      if (detailTextLabel_) detailTextLabel_->setFrame(Rect(right - dw, 0, dw, c.size.height));
      if (textLabel_)
        textLabel_->setFrame(Rect(x, 0, std::max(0.0, width - dw - 6), c.size.height));
      break;
    }
    case TableViewCellStyle::Value2: {
      double tw = std::min(width, 91.0);
      if (textLabel_) textLabel_->setFrame(Rect(x, 0, tw, c.size.height));
      if (detailTextLabel_) {
        detailTextLabel_->setFrame(
            Rect(x + tw + 6, 0, std::max(0.0, width - tw - 6), c.size.height));
      }
      break;
    }
  }
}

Size TableViewCell::sizeThatFits(Size size) const {
  // A width of zero or less means the current width of the cell.
  double width = size.width > 0 ? size.width : bounds().size.width;
  double labelWidth = std::max(0.0, width - accessoryWidth() - 2 * kCellMargin);
  double labels = 0;
  auto h = [&](const std::shared_ptr<Label>& l) {
    // A label with empty text counts as zero, so it adds no padding either.
    return l && !l->text().empty() ? l->sizeThatFits({labelWidth, 0}).height : 0.0;
  };
  if (style_ == TableViewCellStyle::Subtitle) {
    labels = h(textLabel_) + h(detailTextLabel_);
  } else {
    labels = std::max(h(textLabel_), h(detailTextLabel_));
  }
  double height = labels > 0 ? labels + 2 * kVerticalPadding : 0;
  if (imageView_ && imageView_->image())
    height = std::max(height, imageView_->image()->size().height);
  for (auto& v : contentView_->subviews()) {
    // Layout gives these views their frames, some of them the full row height. Counting those
    // frames would keep a cell from ever measuring smaller than it is now.
    if (v == textLabel_ || v == detailTextLabel_ || v == imageView_ || v->isHidden()) continue;
    height = std::max(height, graphics::maxY(v->frame()));
  }
  // Rounded up so that fractions aren't cut off: labels of 40.2 plus 22 padding give 63.
  return {width, std::ceil(std::max(height, kMinimumHeight))};
}

}  // namespace os::ui
