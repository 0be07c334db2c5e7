/*
 * Keeps cells alive only for the items the layout reports inside the visible bounds and passes
 * them through the reuse pool as the view scrolls. Changes mark the counts or the layout dirty;
 * ensureData later reads the data source and then prepares the layout, and tile compares the
 * outcome with visible_, recycling cells that left before it asks for new ones. Layout passes and
 * offset changes lead to tile, as do queries for visible cells while something is dirty. Touches
 * remember an item and end in selectByUser, which tells the delegate; programmatic selection
 * changes the same selected_ set silently.
 */
#include "os/ui/CollectionView.h"

#include <algorithm>

#include "os/base/Log.h"
#include "os/runtime/Class.h"
#include "os/ui/Touch.h"

namespace os::ui {

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame) {
  setCollectionViewLayout(layout ? std::move(layout)
                                 : std::make_shared<CollectionViewFlowLayout>());
}

// The layout is shared and may outlive the view, so its plain pointer back is cleared. The check
// leaves alone a layout that has since been attached to another view.
CollectionView::~CollectionView() {
  if (layout_ && layout_->collectionView() == this) layout_->setCollectionView(nullptr);
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
  if (!layout) return;
  if (layout_ && layout_->collectionView() == this) layout_->setCollectionView(nullptr);
  layout_ = std::move(layout);
  layout_->setCollectionView(this);
  layoutInvalidated();
}

void CollectionView::setDataSource(const std::shared_ptr<CollectionViewDataSource>& ds) {
  dataSource_ = ds;
  reloadData();
}

void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) {
  delegate_ = d;
  ScrollView::setDelegate(d);
  // The delegate may also answer the flow layout's questions about sizes and spacing, so
  // attributes computed with the old one cannot be kept.
  layoutInvalidated();
}

// Leaves countsDirty_ alone: the visible cells survive, and the next tile only moves them to their
// new frames.
void CollectionView::layoutInvalidated() {
  layoutDirty_ = true;
  setNeedsLayout();
}

// --- reuse ----------------------------------------------------------------------------------

void CollectionView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory) {
  reusePool_.registerFactory(reuseIdentifier, std::move(factory));
}

bool CollectionView::registerClass(const std::string& className,
                                   const std::string& reuseIdentifier) {
  return reusePool_.registerClass(className, reuseIdentifier);
}

void CollectionView::registerNib(std::function<ViewPtr()> instantiate,
                                 const std::string& reuseIdentifier) {
  reusePool_.registerNib(std::move(instantiate), reuseIdentifier);
}

CollectionViewCellPtr CollectionView::dequeueReusableCellWithReuseIdentifier(
    const std::string& reuseIdentifier, const IndexPath& indexPath) {
  CollectionViewCellPtr cell = reusePool_.dequeue(reuseIdentifier);
  if (!cell) {
    os::log(
        "UICollectionView: unable to dequeue a cell with identifier %@ for %@ - register a "
        "class or a nib for the identifier",
        reuseIdentifier, indexPath.description());
    return nullptr;
  }
  if (layoutDirty_ || countsDirty_) ensureData();
  // Gives the cell its final size, at origin 0, before the data source fills it; tile sets the
  // real position afterwards. An item without attributes leaves the cell's frame as it was.
  if (auto a = layout_->layoutAttributesForItemAtIndexPath(indexPath)) {
    cell->setFrame(Rect(0, 0, a->frame.size.width, a->frame.size.height));
  }
  return cell;
}

void CollectionView::recycle(const CollectionViewCellPtr& cell, const IndexPath& ip) {
  if (!cell) return;
  // A cell that has been moved into another view in the meantime is not pulled out of it.
  if (cell->superview().get() == this) cell->removeFromSuperview();
  // The delegate is told before the cell enters the pool, so a dequeue made inside this call
  // cannot hand out the very cell it is being told about.
  if (auto d = delegate()) d->collectionView_didEndDisplayingCell(*this, *cell, ip);
  reusePool_.enqueue(cell);
}

void CollectionView::recycleAll() {
  // The map is emptied first because recycle calls the delegate, which may query or change
  // visible_ while this loop runs over the local copy.
  auto cells = std::move(visible_);
  visible_.clear();
  for (auto& [ip, cell] : cells) recycle(cell, ip);
}

// --- data -----------------------------------------------------------------------------------

void CollectionView::reloadData() {
  // Only marks the state; the data source is read at the next layout pass or by the first query
  // that needs the counts. Several reloads in a row therefore cost one read.
  countsDirty_ = true;
  layoutDirty_ = true;
  setNeedsLayout();
}

void CollectionView::ensureData() {
  if (countsDirty_) {
    // Cleared before the data source is called, so a call to numberOfSections from inside it
    // returns the counts gathered so far instead of recursing.
    countsDirty_ = false;
    layoutDirty_ = true;
    // Sends the old cells to the pool before the new counts are read. With visible_ empty, tile
    // asks the data source for every item again, and those requests can be met with the waiting
    // cells.
    recycleAll();
    counts_.clear();
    if (auto ds = dataSource()) {
      long n = std::max(0L, ds->numberOfSectionsInCollectionView(*this));
      for (long s = 0; s < n; ++s) {
        counts_.push_back(std::max(0L, ds->collectionView_numberOfItemsInSection(*this, s)));
      }
    }
    // Drops selected items that no longer exist, without delegate calls. With counts {3}, a
    // selection of items 1 and 4 in section 0 keeps 1 and loses 4. It has to run after counts_ is
    // filled, since valid reads it.
    for (auto it = selected_.begin(); it != selected_.end();) {
      it = valid(*it) ? std::next(it) : selected_.erase(it);
    }
  }
  // A resize, such as a rotation, changes how items fit, so the layout is prepared again even if
  // nobody invalidated it.
  if (laidOutSize_ != bounds().size) layoutDirty_ = true;
  if (layoutDirty_) {
    layoutDirty_ = false;
    laidOutSize_ = bounds().size;
    layout_->prepareLayout();
    Size s = layout_->collectionViewContentSize();
    if (s != contentSize()) setContentSize(s);
  }
}

// Checks against counts_ as it stands and does not refresh it. The section is tested before it is
// used as an index. With counts {3, 0}, items 0 to 2 of section 0 pass and nothing in section 1
// does.
bool CollectionView::valid(const IndexPath& ip) const {
  return ip.section() >= 0 && ip.section() < static_cast<long>(counts_.size()) && ip.item() >= 0 &&
         ip.item() < counts_[ip.section()];
}

long CollectionView::numberOfSections() {
  // Tests the counts only, so asking for them while just the layout is dirty does not prepare the
  // layout.
  if (countsDirty_) ensureData();
  return static_cast<long>(counts_.size());
}

long CollectionView::numberOfItemsInSection(long section) {
  if (countsDirty_) ensureData();
  if (section < 0 || section >= static_cast<long>(counts_.size())) return 0;
  return counts_[section];
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  // Brings the counts up to date first; if they were dirty, this has already recycled every cell
  // and the loop finds none. Otherwise just the named visible cells go back, and tile asks the
  // data source for them anew.
  ensureData();
  for (auto& ip : paths) {
    if (auto it = visible_.find(ip); it != visible_.end()) {
      auto cell = it->second;
      visible_.erase(it);
      recycle(cell, ip);
    }
  }
  layoutDirty_ = true;
  tile();
}

void CollectionView::reloadSections(const std::vector<long>&) {
  reloadData();
  tile();
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>&) {
  // The data source must already hold the new items, because tile reads the counts during this
  // call rather than at the next layout pass.
  reloadData();
  tile();
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>&) {
  // As with inserting, the data source must have dropped the items before this call. Selected
  // paths beyond the new counts are removed in ensureData.
  reloadData();
  tile();
}

// --- tiling -----------------------------------------------------------------------------------

void CollectionView::tile() {
  // Setting the content size, or a callback, can change the offset or ask for tiling again; the
  // flag stops a nested run from altering visible_ under the loops below.
  if (tiling_) return;
  tiling_ = true;
  ensureData();
  std::map<IndexPath, Rect> wanted;
  for (auto& a : layout_->layoutAttributesForElementsInRect(bounds())) {
    if (valid(a.indexPath)) wanted[a.indexPath] = a.frame;
  }
  // Cells that left are recycled before new ones are requested. If items 0 to 5 were visible and 2
  // to 7 are wanted, the cells of 0 and 1 are already waiting when 6 and 7 are dequeued.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (!wanted.count(it->first)) {
      auto cell = it->second;
      auto ip = it->first;
      it = visible_.erase(it);
      recycle(cell, ip);
    } else {
      ++it;
    }
  }
  for (auto& [ip, frame] : wanted) {
    auto it = visible_.find(ip);
    if (it == visible_.end()) {
      CollectionViewCellPtr cell;
      if (auto ds = dataSource()) cell = ds->collectionView_cellForItemAtIndexPath(*this, ip);
      if (!cell) {
        os::log("UICollectionView: the data source gave no cell for %@", ip.description());
        cell = std::make_shared<CollectionViewCell>(frame);
      }
      // A reused cell may carry the look of its former item, so the selected state is set from
      // selected_ each time.
      cell->setSelected(selected_.count(ip) > 0);
      cell->setFrame(frame);
      insertSubview(cell, 0);
      it = visible_.emplace(ip, cell).first;
      if (auto d = delegate()) d->collectionView_willDisplayCell(*this, *cell, ip);
    }
    // Also reaches cells that stayed visible, which need new frames after a layout change.
    it->second->setFrame(frame);
  }
  tiling_ = false;
}

void CollectionView::layoutSubviews() {
  ScrollView::layoutSubviews();
  tile();
}

void CollectionView::contentOffsetDidChange() {
  // With a reload pending, scrolling waits for the layout pass instead of reading the data source
  // from here.
  if (!tiling_ && !countsDirty_) tile();
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() {
  if (countsDirty_ || layoutDirty_) tile();
  std::vector<CollectionViewCellPtr> out;
  for (auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
  if (countsDirty_ || layoutDirty_) tile();
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(const IndexPath& ip) {
  if (countsDirty_ || layoutDirty_) tile();
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) {
  // Searches by address without tiling first. A cell is entered in visible_ only after the data
  // source has returned it, so a lookup from inside the cell request yields nullopt.
  for (auto& [ip, c] : visible_) {
    if (c.get() == cell) return ip;
  }
  return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
  ensureData();
  // The layout is asked about a 1 by 1 rect at the point, which can also touch a neighbour; the
  // contains test then picks the item really under it. Gaps give nullopt.
  for (auto& a : layout_->layoutAttributesForElementsInRect(Rect(p.x, p.y, 1, 1))) {
    if (graphics::contains(a.frame, p)) return a.indexPath;
  }
  return std::nullopt;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(
    const IndexPath& ip) {
  ensureData();
  return layout_->layoutAttributesForItemAtIndexPath(ip);
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip,
                                             CollectionViewScrollPosition position, bool animated) {
  auto a = layoutAttributesForItemAtIndexPath(ip);
  if (!a) {
    os::log("UICollectionView: no item %@ to scroll to", ip.description());
    return;
  }
  Rect r = a->frame;
  Size s = bounds().size;
  Point o = contentOffset();
  // Later tests overwrite earlier ones on the same axis. For an item at y 500, 100 high, in a view
  // 400 high, Top gives 500, centred 350 and Bottom 200.
  if (position & kCollectionViewScrollPositionTop) o.y = r.origin.y;
  if (position & kCollectionViewScrollPositionCenteredVertically)
    o.y = graphics::midY(r) - s.height / 2;
  if (position & kCollectionViewScrollPositionBottom) o.y = graphics::maxY(r) - s.height;
  if (position & kCollectionViewScrollPositionLeft) o.x = r.origin.x;
  if (position & kCollectionViewScrollPositionCenteredHorizontally) {
    o.x = graphics::midX(r) - s.width / 2;
  }
  if (position & kCollectionViewScrollPositionRight) o.x = graphics::maxX(r) - s.width;
  if (position == kCollectionViewScrollPositionNone) {
    scrollRectToVisible(r, animated);
    return;
  }
  // Keeps the target within the scrollable range: if the largest y offset is 300, the wish for 500
  // becomes 300, and the item ends up below the top edge.
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  o = {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
  if (o != contentOffset()) setContentOffset(o, animated);
}

// --- selection ---------------------------------------------------------------------------------

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                                           CollectionViewScrollPosition position) {
  ensureData();
  if (!allowsMultipleSelection_ || !ip) {
    // Walks a copy because deselectItemAtIndexPath erases from selected_. A null path clears the
    // whole selection, even with multiple selection on.
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (ip && old == *ip) continue;
      deselectItemAtIndexPath(old, animated);
    }
  }
  if (!ip || !valid(*ip)) return;
  selected_.insert(*ip);
  if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setSelected(true);
  if (position != kCollectionViewScrollPositionNone)
    scrollToItemAtIndexPath(*ip, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
  selected_.erase(ip);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false);
}

void CollectionView::selectByUser(const IndexPath& ip) {
  auto d = delegate();
  // With multiple selection a tap on a selected item toggles it off, and shouldSelect is not
  // asked.
  if (allowsMultipleSelection_ && selected_.count(ip)) {
    deselectItemAtIndexPath(ip, false);
    if (d) d->collectionView_didDeselectItemAtIndexPath(*this, ip);
    return;
  }
  // Asked before anything is deselected, so a refusal leaves the old selection in place.
  if (d && !d->collectionView_shouldSelectItemAtIndexPath(*this, ip)) return;
  if (!allowsMultipleSelection_) {
    for (auto& old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
      if (old == ip) continue;
      deselectItemAtIndexPath(old, false);
      if (d) d->collectionView_didDeselectItemAtIndexPath(*this, old);
    }
  }
  selected_.insert(ip);
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(true);
  if (d) d->collectionView_didSelectItemAtIndexPath(*this, ip);
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event* event) {
  ScrollView::touchesBegan(touches, event);
  touchItem_.reset();
  if (touches.empty() || !allowsSelection_ || isDecelerating()) return;
  auto ip = indexPathForItemAtPoint(touches.front()->locationInView(this));
  if (!ip) return;
  if (auto d = delegate(); d && !d->collectionView_shouldHighlightItemAtIndexPath(*this, *ip)) {
    return;
  }
  // Set only once all checks have passed; touchesEnded does nothing without it, so a refused
  // highlight also prevents selection.
  touchItem_ = ip;
  if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setHighlighted(true);
}

void CollectionView::touchesEnded(const TouchSet& touches, const Event* event) {
  ScrollView::touchesEnded(touches, event);
  if (!touchItem_ || touches.empty()) return;
  IndexPath ip = *touchItem_;
  // Cleared before selectByUser runs delegate code, which may start other work on this view.
  touchItem_.reset();
  if (auto it = visible_.find(ip); it != visible_.end()) it->second->setHighlighted(false);
  auto now = indexPathForItemAtPoint(touches.front()->locationInView(this));
  // The finger must lift over the item it went down on; sliding to another item selects neither.
  if (now && *now == ip) selectByUser(ip);
}

void CollectionView::touchesCancelled(const TouchSet& touches, const Event* event) {
  ScrollView::touchesCancelled(touches, event);
  if (!touchItem_) return;
  // Takes the highlight back without selecting, as the touch did not end as a tap.
  if (auto it = visible_.find(*touchItem_); it != visible_.end()) it->second->setHighlighted(false);
  touchItem_.reset();
}

}  // namespace os::ui
