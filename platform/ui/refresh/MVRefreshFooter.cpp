/*
 * Gives footers their common height and hides them with an empty list. Attaching to a table or
 * collection view installs a block that receives the item count on reload and sets the footer's
 * visibility from it.
 */
#include "platform/ui/refresh/MVRefreshFooter.h"

#include "os/ui/CollectionView.h"
#include "os/ui/TableView.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

void MVRefreshFooter::prepare() {
  MVRefreshComponent::prepare();
  setHeight(*this, MVRefreshFooterHeight);
  automaticallyHidden_ = false;
}

void MVRefreshFooter::endRefreshingWithNoMoreData() { setState(MVRefreshStateNoMoreData); }

void MVRefreshFooter::resetNoMoreData() { setState(MVRefreshStateIdle); }

void MVRefreshFooter::willMoveToSuperview(os::ui::View* newSuperview) {
  MVRefreshComponent::willMoveToSuperview(newSuperview);
  if (!newSuperview) return;
  auto sv = scrollView();
  // The base keeps the former scroll view when the new parent is not one, so this stops the block
  // from being installed on a list the footer is leaving.
  if (!sv || sv.get() != newSuperview) return;
  if (!dynamic_cast<os::ui::TableView*>(sv.get()) &&
      !dynamic_cast<os::ui::CollectionView*>(sv.get()))
    return;
  std::weak_ptr<MVRefreshFooter> weak =
      std::static_pointer_cast<MVRefreshFooter>(shared_from_this());
  setMV_reloadDataBlock(*sv, [weak](std::int64_t totalDataCount) {
    auto footer = weak.lock();
    if (!footer || !footer->isAutomaticallyHidden()) return;
    // A footer taken off the list (or replaced) leaves the list alone.
    auto list = footer->scrollView();
    if (!list || MV_footer(*list) != footer) return;
    // Zero items hide the footer and any other count shows it, even if it was hidden by hand.
    footer->setHidden(totalDataCount == 0);
  });
}
