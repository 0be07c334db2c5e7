/*
 * Computes where a collection view's items go and answers queries about them. The flow layout's
 * prepareLayout rebuilds items_ and contentSize_ in one pass over the sections; the base class
 * lookups then scan items_ from the start, so their answers date from the last prepareLayout.
 * Invalidating recomputes nothing here and only notifies the collection view, if there is one.
 */
#include "os/ui/CollectionViewLayout.h"

#include <algorithm>

#include "os/ui/CollectionView.h"

namespace os::ui {

std::vector<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForElementsInRect(
    const Rect& rect) const {
  std::vector<CollectionViewLayoutAttributes> out;
  for (auto& a : items_) {
    // An item without area is matched by its origin alone: one of 0 by 50 at (10, 20) is reported
    // for a rect that contains that point.
    bool empty = a.frame.size.width <= 0 || a.frame.size.height <= 0;
    if (empty ? graphics::contains(rect, a.frame.origin) : graphics::intersects(rect, a.frame)) {
      out.push_back(a);
    }
  }
  return out;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewLayout::layoutAttributesForItemAtIndexPath(const IndexPath& ip) const {
  for (auto& a : items_) {
    if (a.indexPath == ip) return a;
  }
  return std::nullopt;
}

void CollectionViewLayout::invalidateLayout() {
  if (collectionView_) collectionView_->layoutInvalidated();
}

void CollectionViewFlowLayout::prepareLayout() {
  // Clearing comes before the early return, so a layout with no collection view ends up empty
  // instead of keeping old frames.
  items_.clear();
  contentSize_ = {};
  CollectionView* cv = collectionView();
  if (!cv) return;
  auto flow = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->delegate());
  bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
  Size bounds = cv->bounds().size;
  // Along: the direction lines run in; across: the scrolling direction.
  double across = 0;
  long sections = cv->numberOfSections();
  for (long s = 0; s < sections; ++s) {
    EdgeInsets inset = sectionInset_;
    double lineSpacing = lineSpacing_, itemSpacing = interitemSpacing_;
    if (flow) {
      if (auto v = flow->collectionView_layout_insetForSectionAtIndex(*cv, *this, s)) inset = *v;
      if (auto v = flow->collectionView_layout_minimumLineSpacingForSectionAtIndex(*cv, *this, s)) {
        lineSpacing = *v;
      }
      if (auto v =
              flow->collectionView_layout_minimumInteritemSpacingForSectionAtIndex(*cv, *this, s)) {
        itemSpacing = *v;
      }
    }
    // Header, footer and insets take up room even in a section with no items.
    Size header = headerSize_, footer = footerSize_;
    across += vertical ? header.height : header.width;
    double startAlong = vertical ? inset.left : inset.top;
    double available = vertical ? bounds.width - inset.left - inset.right
                                : bounds.height - inset.top - inset.bottom;
    across += vertical ? inset.top : inset.left;
    long n = cv->numberOfItemsInSection(s);
    std::vector<Size> sizes;
    for (long i = 0; i < n; ++i) {
      Size sz = itemSize_;
      if (flow) {
        if (auto v =
                flow->collectionView_layout_sizeForItemAtIndexPath(*cv, *this, IndexPath(s, i))) {
          sz = *v;
        }
      }
      sizes.push_back(sz);
    }
    long i = 0;
    bool firstLine = true;
    while (i < n) {
      // Fill one line.
      long first = i;
      double used = 0;
      while (i < n) {
        double len = vertical ? sizes[i].width : sizes[i].height;
        // The first item of a line is accepted whatever its length, so an oversized item gets a
        // line of its own and the outer loop still advances.
        double need = (i == first) ? len : used + itemSpacing + len;
        // The small tolerance keeps rounding from pushing out an item that fits exactly, such as a
        // third item of 100 where 320 is needed and available.
        if (i > first && need > available + 1e-9) break;
        used = need;
        ++i;
      }
      long count = i - first;
      double lineThickness = 0, sum = 0;
      for (long k = first; k < i; ++k) {
        lineThickness = std::max(lineThickness, vertical ? sizes[k].height : sizes[k].width);
        sum += vertical ? sizes[k].width : sizes[k].height;
      }
      if (!firstLine) across += lineSpacing;
      firstLine = false;
      // Leftover length is shared between the gaps: two items of 100 in 290 points get (290 - 200)
      // / 1 = 90.
      double gap = count > 1 ? std::max(itemSpacing, (available - sum) / (count - 1)) : 0;
      // A lone item of 100 in 320 points starts 110 after the inset; one longer than the line
      // starts at the inset, as the offset is held at 0 or more.
      double along = count > 1 ? startAlong : startAlong + std::max(0.0, (available - sum) / 2);
      for (long k = first; k < i; ++k) {
        double w = sizes[k].width, h = sizes[k].height;
        Rect f;
        if (vertical) {
          f = Rect(along, across + (lineThickness - h) / 2, w, h);
          along += w + gap;
        } else {
          f = Rect(across + (lineThickness - w) / 2, along, w, h);
          along += h + gap;
        }
        items_.push_back({IndexPath(s, k), f});
      }
      across += lineThickness;
    }
    across += vertical ? inset.bottom : inset.right;
    across += vertical ? footer.height : footer.width;
  }
  // The size along the lines is the view's own, so an oversized item does not widen the content.
  contentSize_ = vertical ? Size{bounds.width, across} : Size{across, bounds.height};
}

}  // namespace os::ui
