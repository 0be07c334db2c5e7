/*
 * Stacks a cell's content view over an optional background and selected background, all sized to
 * the cell's bounds. The setters store state and request layout; layoutSubviews then inserts,
 * removes and sizes the subviews to match. The content view is made in the constructor but joins
 * the cell later: when it is read, when the cell changes superview or at layout, whichever comes
 * first once a shared_ptr owns the cell.
 */
#include "os/ui/CollectionViewCell.h"

namespace os::ui {

CollectionViewCell::CollectionViewCell(const Rect& frame) : View(frame) {
  contentView_ = std::make_shared<View>(Rect(0, 0, frame.size.width, frame.size.height));
  contentView_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
}

void CollectionViewCell::attachContentView() const {
  // The weak pointer is expired during construction and while no shared_ptr owns the cell, so
  // attaching waits for a later call.
  if (contentView_->superview().get() == this || weak_from_this().expired()) return;
  auto* self = const_cast<CollectionViewCell*>(this);
  contentView_->setFrame(bounds());
  self->addSubview(contentView_);
}

const ViewPtr& CollectionViewCell::contentView() const {
  attachContentView();
  return contentView_;
}

void CollectionViewCell::didMoveToSuperview() { attachContentView(); }

void CollectionViewCell::setBackgroundView(ViewPtr v) {
  if (backgroundView_ && backgroundView_->superview().get() == this) {
    backgroundView_->removeFromSuperview();
  }
  backgroundView_ = std::move(v);
  setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(ViewPtr v) {
  if (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this) {
    selectedBackgroundView_->removeFromSuperview();
  }
  selectedBackgroundView_ = std::move(v);
  setNeedsLayout();
}

void CollectionViewCell::setSelected(bool selected) {
  selected_ = selected;
  setNeedsLayout();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsLayout();
}

void CollectionViewCell::prepareForReuse() {
  selected_ = false;
  highlighted_ = false;
  setNeedsLayout();
}

void CollectionViewCell::layoutSubviews() {
  attachContentView();
  Rect b = bounds();
  if (backgroundView_) {
    if (backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
    backgroundView_->setFrame(b);
  }
  if (selectedBackgroundView_) {
    bool show = selected_ || highlighted_;
    if (show && selectedBackgroundView_->superview().get() != this) {
      // The content view was attached above, so low indices put both backgrounds beneath it: the
      // plain one at 0, the selected one at 1, or at 0 when it is alone.
      insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    } else if (!show && selectedBackgroundView_->superview().get() == this) {
      selectedBackgroundView_->removeFromSuperview();
    }
    selectedBackgroundView_->setFrame(b);
  }
  contentView_->setFrame(b);
}

}  // namespace os::ui
