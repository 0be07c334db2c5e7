// CollectionViewLayout (UICollectionViewLayout) and its flow layout
// (UICollectionViewFlowLayout): where the items of a collection view go.
//
// The flow layout fills lines (rows when scrolling vertically, columns when
// scrolling horizontally) with items in order, at least
// minimumInteritemSpacing apart, inside the section insets; a line with
// several items spreads them over the whole line (equal gaps), a line with
// a single item centres it. Lines are minimumLineSpacing apart and items
// are centred across their line. Sizes, insets and spacings come from the
// delegate when it answers (CollectionViewDelegateFlowLayout), else from
// the layout's properties.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "os/ui/IndexPath.h"
#include "os/ui/Types.h"

namespace os::ui {

class CollectionView;

struct CollectionViewLayoutAttributes {
  IndexPath indexPath;
  Rect frame;
};

class CollectionViewLayout {
 public:
  virtual ~CollectionViewLayout() = default;
  // Computes the layout for the collection view's current data and bounds.
  virtual void prepareLayout() {}
  virtual Size collectionViewContentSize() const { return {}; }
  virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
      const Rect& rect) const;
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& ip) const;
  // Marks the layout for a new prepareLayout.
  void invalidateLayout();
  // Used by the collection view.
  CollectionView* collectionView() const { return collectionView_; }
  void setCollectionView(CollectionView* cv) { collectionView_ = cv; }

 protected:
  std::vector<CollectionViewLayoutAttributes> items_;

 private:
  CollectionView* collectionView_ = nullptr;
};

enum class CollectionViewScrollDirection : int { Vertical = 0, Horizontal = 1 };

class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  Size itemSize() const { return itemSize_; }
  void setItemSize(Size s) {
    itemSize_ = s;
    invalidateLayout();
  }
  Size estimatedItemSize() const { return estimatedItemSize_; }
  void setEstimatedItemSize(Size s) {
    estimatedItemSize_ = s;
    invalidateLayout();
  }
  double minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(double s) {
    lineSpacing_ = s;
    invalidateLayout();
  }
  double minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(double s) {
    interitemSpacing_ = s;
    invalidateLayout();
  }
  EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(EdgeInsets i) {
    sectionInset_ = i;
    invalidateLayout();
  }
  CollectionViewScrollDirection scrollDirection() const { return direction_; }
  void setScrollDirection(CollectionViewScrollDirection d) {
    direction_ = d;
    invalidateLayout();
  }
  Size headerReferenceSize() const { return headerSize_; }
  void setHeaderReferenceSize(Size s) {
    headerSize_ = s;
    invalidateLayout();
  }
  Size footerReferenceSize() const { return footerSize_; }
  void setFooterReferenceSize(Size s) {
    footerSize_ = s;
    invalidateLayout();
  }

  void prepareLayout() override;
  Size collectionViewContentSize() const override { return contentSize_; }

 private:
  Size itemSize_{50, 50};
  Size estimatedItemSize_;
  double lineSpacing_ = 10;
  double interitemSpacing_ = 10;
  EdgeInsets sectionInset_;
  CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
  Size headerSize_, footerSize_;
  Size contentSize_;
};

}  // namespace os::ui
