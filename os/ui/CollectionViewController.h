// CollectionViewController (UICollectionViewController): a controller whose
// view is a collection view it serves as data source and delegate, laid out
// by the layout it was made with (initWithCollectionViewLayout). Reading
// collectionView loads the view (loadView, then viewDidLoad) on first use,
// like view().
//
// The collection view is held through the view; it holds the controller
// weakly (data source and delegate), so the controller must be owned by a
// shared_ptr when its view loads. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/CollectionView.h"
#include "os/ui/CollectionViewLayout.h"
#include "os/ui/ViewController.h"

namespace os::ui {

class CollectionViewController : public ViewController,
                                 public CollectionViewDataSource,
                                 public CollectionViewDelegateFlowLayout {
 public:
  // initWithCollectionViewLayout: (a flow layout when none is given).
  explicit CollectionViewController(std::shared_ptr<CollectionViewLayout> layout = nullptr);

  // The collection view, loading the view first when it is not loaded yet.
  std::shared_ptr<CollectionView> collectionView();
  // Replaces the view with the collection view (data source and delegate
  // are left as it has them).
  void setCollectionView(const std::shared_ptr<CollectionView>& collectionView);
  // The layout given at construction (the collection view's own once loaded).
  std::shared_ptr<CollectionViewLayout> collectionViewLayout() const;

  // A collection view of the main screen's size with the layout, flexible
  // width and height, this controller as data source and delegate.
  void loadView() override;

  // No items unless a subclass says otherwise.
  long collectionView_numberOfItemsInSection(CollectionView&, long) override { return 0; }
  CollectionViewCellPtr collectionView_cellForItemAtIndexPath(CollectionView&,
                                                              const IndexPath&) override {
    return nullptr;
  }

  std::string className() const override { return "UICollectionViewController"; }

 private:
  std::shared_ptr<CollectionViewLayout> layout_;
};

using CollectionViewControllerPtr = std::shared_ptr<CollectionViewController>;

}  // namespace os::ui
