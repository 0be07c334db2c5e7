// CollectionView (UICollectionView): a scroll view of items placed by a
// layout (the flow layout). Like the table view, cells exist for the
// visible items only and go back to the reuse pool of their identifier when
// they scroll out; data is read lazily after reloadData; a tap on an item
// selects it (shouldSelect, then the old selection's didDeselect unless
// multiple selection is on, then didSelect).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/ui/CellReusePool.h"
#include "os/ui/CollectionViewCell.h"
#include "os/ui/CollectionViewLayout.h"
#include "os/ui/IndexPath.h"
#include "os/ui/ScrollView.h"

namespace os::ui {

// UICollectionViewDataSource.
class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  // Data without sections needs no override. Negative answers here and for the item counts are
  // read as 0.
  virtual long numberOfSectionsInCollectionView(CollectionView&) { return 1; }
  virtual long collectionView_numberOfItemsInSection(CollectionView&, long section) = 0;
  // Usually answered with dequeueReusableCellWithReuseIdentifier. Returning nullptr is logged, and
  // a blank cell takes the item's place.
  virtual CollectionViewCellPtr collectionView_cellForItemAtIndexPath(CollectionView&,
                                                                      const IndexPath&) = 0;
};

// UICollectionViewDelegate: every operation optional.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  // Asked on touch down. Answering false prevents the tap from selecting the item as well.
  virtual bool collectionView_shouldHighlightItemAtIndexPath(CollectionView&, const IndexPath&) {
    return true;
  }
  // Asked when the finger lifts over the same item, and not for a tap that deselects under
  // multiple selection.
  virtual bool collectionView_shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) {
    return true;
  }
  virtual void collectionView_didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
  virtual void collectionView_didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}
  // Called after the cell has its frame, is a subview and can be found with indexPathForCell.
  virtual void collectionView_willDisplayCell(CollectionView&, CollectionViewCell&,
                                              const IndexPath&) {}
  // Called when the cell has left the view but is not yet in the reuse pool, so its content is
  // still that of the item. After a reload the index path may no longer exist in the data.
  virtual void collectionView_didEndDisplayingCell(CollectionView&, CollectionViewCell&,
                                                   const IndexPath&) {}
};

// UICollectionViewDelegateFlowLayout: nullopt means not answered.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
 public:
  virtual std::optional<Size> collectionView_layout_sizeForItemAtIndexPath(CollectionView&,
                                                                           CollectionViewLayout&,
                                                                           const IndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<EdgeInsets> collectionView_layout_insetForSectionAtIndex(
      CollectionView&, CollectionViewLayout&, long) {
    return std::nullopt;
  }
  // The optional keeps "not answered" apart from a real spacing of 0.
  virtual std::optional<double> collectionView_layout_minimumLineSpacingForSectionAtIndex(
      CollectionView&, CollectionViewLayout&, long) {
    return std::nullopt;
  }
  virtual std::optional<double> collectionView_layout_minimumInteritemSpacingForSectionAtIndex(
      CollectionView&, CollectionViewLayout&, long) {
    return std::nullopt;
  }
};

// UICollectionViewScrollPosition (bit set).
using CollectionViewScrollPosition = unsigned;
// No bit set means the smallest move that shows the item, done with scrollRectToVisible.
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionNone = 0;
// One vertical and one horizontal bit may be combined: Top | Left is 1 | 8 = 9. An axis without a
// bit keeps its current offset, apart from clamping to the scrollable range.
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionTop = 1 << 0;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionCenteredVertically =
    1 << 1;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionBottom = 1 << 2;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionLeft = 1 << 3;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionCenteredHorizontally =
    1 << 4;
inline constexpr CollectionViewScrollPosition kCollectionViewScrollPositionRight = 1 << 5;

class CollectionView : public ScrollView {
 public:
  // A null layout is replaced by a new flow layout.
  CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
  ~CollectionView() override;

  const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
  // Null is ignored. The old layout is detached before the new one is attached, and cells already
  // visible are kept and moved.
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

  std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  // Held weakly, so the caller must keep the data source alive. Also triggers a reload.
  void setDataSource(const std::shared_ptr<CollectionViewDataSource>& ds);
  std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d);

  // --- reuse -----------------------------------------------------------------------
  using CellFactory = std::function<CollectionViewCellPtr(const std::string& reuseIdentifier)>;
  // T must be a cell type that can be built from a Rect. Each new cell starts with an empty frame;
  // the pool sets its reuse identifier and dequeuing its size.
  template <typename T>
  void registerClass(const std::string& reuseIdentifier) {
    registerCellFactory(reuseIdentifier, [](const std::string&) -> CollectionViewCellPtr {
      return std::make_shared<T>(Rect());
    });
  }
  // Finds the class by its runtime name; false means nothing was registered and an earlier
  // registration stays.
  bool registerClass(const std::string& className, const std::string& reuseIdentifier);
  void registerNib(std::function<ViewPtr()> instantiate, const std::string& reuseIdentifier);
  void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
  // A waiting cell, else a new one from the registration; a missing
  // registration is an error (logged; nullptr).
  CollectionViewCellPtr dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier,
                                                               const IndexPath& indexPath);

  // --- data ------------------------------------------------------------------------
  void reloadData();
  // For changed content with unchanged counts. Paths that are not visible need no work, since
  // their cells are requested when they scroll in.
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void reloadSections(const std::vector<long>& sections);
  void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  // Not const: after reloadData this may read the data source and prepare the layout.
  long numberOfSections();
  long numberOfItemsInSection(long section);

  // --- items -----------------------------------------------------------------------
  std::vector<CollectionViewCellPtr> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleItems();
  // Returns nullptr for an item that is out of sight, even if it exists; change the data rather
  // than rely on the cell.
  CollectionViewCellPtr cellForItemAtIndexPath(const IndexPath& ip);
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
  // The point is in this view's own coordinates, the same ones the layout uses for item frames.
  std::optional<IndexPath> indexPathForItemAtPoint(Point p);
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& ip);
  // A path without layout attributes is logged and nothing moves.
  void scrollToItemAtIndexPath(const IndexPath& ip, CollectionViewScrollPosition position,
                               bool animated);

  // --- selection --------------------------------------------------------------------
  bool allowsSelection() const { return allowsSelection_; }
  // Checked on touch down only. Existing selections stay, and selectItemAtIndexPath still works
  // when this is off.
  void setAllowsSelection(bool b) { allowsSelection_ = b; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  // Turning it off does not trim the selection at once; the extra items go with the next selection
  // made.
  void setAllowsMultipleSelection(bool b) { allowsMultipleSelection_ = b; }
  // In index path order, not in the order of selection, because the set is sorted.
  std::vector<IndexPath> indexPathsForSelectedItems() const {
    return {selected_.begin(), selected_.end()};
  }
  // Programmatic: no delegate calls.
  void selectItemAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                             CollectionViewScrollPosition position);
  void deselectItemAtIndexPath(const IndexPath& ip, bool animated);

  // Called by the layout when it is invalidated.
  void layoutInvalidated();

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  std::string className() const override { return "UICollectionView"; }

 protected:
  // Tiles on each scroll step, so new items appear without waiting for a layout pass.
  void contentOffsetDidChange() override;

 private:
  // Must run before counts_ or layout attributes are relied on; it does little when nothing is
  // dirty and the size is unchanged.
  void ensureData();
  void tile();
  void recycle(const CollectionViewCellPtr& cell, const IndexPath& ip);
  void recycleAll();
  bool valid(const IndexPath& ip) const;
  void selectByUser(const IndexPath& ip);

  // Not null once the constructor has run, as the setter rejects null; the code uses it unchecked.
  std::shared_ptr<CollectionViewLayout> layout_;
  std::weak_ptr<CollectionViewDataSource> dataSource_;
  // A second, typed reference to the delegate that ScrollView also receives; setDelegate keeps the
  // two in step.
  std::weak_ptr<CollectionViewDelegate> delegate_;
  CellReusePool<CollectionViewCell> reusePool_{"UICollectionView"};
  // Dirty counts imply a dirty layout: ensureData sets layoutDirty_ whenever it reads the counts
  // again.
  bool countsDirty_ = true;
  bool layoutDirty_ = true;
  bool tiling_ = false;
  // Bounds size of the last prepared layout. The start value of -1 matches no real size, so the
  // first ensureData prepares the layout.
  Size laidOutSize_{-1, -1};
  // Number of items per section, indexed by section and never negative.
  std::vector<long> counts_;
  // The cells on screen by item. An entry is removed before its cell is recycled, so a cell is not
  // both here and in the pool.
  std::map<IndexPath, CollectionViewCellPtr> visible_;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  // Holds items rather than cells, so a selection survives scrolling out of sight and is applied
  // again when the item gets a cell.
  std::set<IndexPath> selected_;
  // The item under the current touch, from touch down until the touch ends or is cancelled; empty
  // when no tap is under way.
  std::optional<IndexPath> touchItem_;
};

using CollectionViewPtr = std::shared_ptr<CollectionView>;

}  // namespace os::ui
