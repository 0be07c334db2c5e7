/*
 * Builds a collection view on demand as the controller's view and makes the controller its data
 * source and delegate. Reading collectionView() goes through view(), which leads to loadView on
 * first use; the layout is kept from construction so that it can be read before that.
 */
#include "os/ui/CollectionViewController.h"

#include "os/base/Log.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Screen.h"

namespace os::ui {

CollectionViewController::CollectionViewController(std::shared_ptr<CollectionViewLayout> layout)
    : layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {}

std::shared_ptr<CollectionView> CollectionViewController::collectionView() {
  OS_DCHECK_ON_MAIN();
  return std::dynamic_pointer_cast<CollectionView>(view());
}

void CollectionViewController::setCollectionView(
    const std::shared_ptr<CollectionView>& collectionView) {
  setView(collectionView);
}

std::shared_ptr<CollectionViewLayout> CollectionViewController::collectionViewLayout() const {
  // Asking viewIfLoaded keeps this getter from loading the view. Once loaded, the view's own
  // layout wins, as setCollectionView may have brought in a different one.
  if (auto cv = std::dynamic_pointer_cast<CollectionView>(viewIfLoaded()))
    return cv->collectionViewLayout();
  return layout_;
}

void CollectionViewController::loadView() {
  auto cv = std::make_shared<CollectionView>(Screen::mainScreen().bounds(), layout_);
  cv->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  auto self = std::dynamic_pointer_cast<CollectionViewController>(weak_from_this().lock());
  if (self) {
    cv->setDataSource(std::static_pointer_cast<CollectionViewDataSource>(self));
    cv->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(self));
  } else {
    os::log(
        "CollectionViewController: the view loaded before the controller had an owner; the "
        "collection view has no data source");
  }
  setView(cv);
}

}  // namespace os::ui
