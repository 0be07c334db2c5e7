/*
 * Keeps the category list and the item models of the open category, and feeds the tiles from them.
 * A new list or a menu notification refills the models, and showFirstTile then selects tile 0
 * through the same delegate method as a tap. That method completes the item with its category's
 * values and posts it. A claimed item comes back by notification, is checked against the grid's
 * token, and leads to a marked copy of the list. The state is touched on the main queue only, so
 * work arriving from elsewhere hops there first.
 */
#include "channel/store/ZELTPrivilegeDetailViewController.h"

#include <algorithm>
#include <atomic>

#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTPrivilegeDetailCell.h"
#include "channel/store/ZELTStoreLayout.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Screen.h"

namespace {

// A free function, since its result is needed for the base class before any member of the
// controller exists.
std::shared_ptr<os::ui::CollectionViewFlowLayout> flowLayout() {
  auto layout = std::make_shared<os::ui::CollectionViewFlowLayout>();
  layout->setItemSize(ZELTPrivilegeDetailViewController::tileSize(
      os::ui::Screen::mainScreen().bounds().size, currentLayout() == ZELTStoreLayout::Portrait));
  layout->setScrollDirection(os::ui::CollectionViewScrollDirection::Vertical);
  layout->setMinimumLineSpacing(5);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset(os::ui::EdgeInsets{5, 5, 0, 5});
  return layout;
}

// A token no other grid of the process has.
std::uint64_t nextToken() {
  // Counting starts at 1, which leaves 0 for items that no grid has made. The counter is atomic,
  // so two grids cannot draw the same number even when made on different threads.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

ZELTPrivilegeDetailViewController::ZELTPrivilegeDetailViewController(const ZELTPrivilegeKind& kind)
    : os::ui::CollectionViewController(flowLayout()), kind_(&kind), token_(nextToken()) {}

ZELTPrivilegeDetailViewController::~ZELTPrivilegeDetailViewController() {
  // The observers were registered under this address, so they are removed before it can be used by
  // another object.
  os::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Two tiles share a line, and the height follows the shorter side. Portrait 375 x 667: c is 315,
// the width (236.25 - 30) / 2 = 103.125, the height 68. Landscape 667 x 375: c is 607, the width
// (303.5 - 40) / 2 = 131.75, the height again 68.
os::ui::Size ZELTPrivilegeDetailViewController::tileSize(os::ui::Size screen, bool portrait) {
  const double M = std::max(screen.width, screen.height);
  const double m = std::min(screen.width, screen.height);
  const double c = screen.width - 60;
  const double width = portrait ? (0.75 * c - 30) / 2 : (c / 2 - 40 * M / 667) / 2;
  return {width, 68 * m / 375};
}

void ZELTPrivilegeDetailViewController::viewDidLoad() {
  auto cv = collectionView();
  cv->setBackgroundColor(kind_->gridBackground);
  // The factory captures the kind's pointer and not the controller, so the view holds no reference
  // back to its owner.
  const ZELTPrivilegeKind* kind = kind_;
  cv->registerCellFactory(kind_->detailCellIdentifier,
                          [kind](const std::string&) -> os::ui::CollectionViewCellPtr {
                            return std::make_shared<ZELTPrivilegeDetailCell>(*kind);
                          });
  cv->setBounces(true);
  cv->setShowsVerticalScrollIndicator(false);
  auto& center = os::foundation::NotificationCenter::defaultCenter();
  // The handlers hold the grid weakly, so that the notification centre does not keep a closed grid
  // alive. shared_from_this() needs a grid already owned by a shared_ptr, so the view must not
  // load during construction.
  std::weak_ptr<ZELTPrivilegeDetailViewController> weak =
      std::static_pointer_cast<ZELTPrivilegeDetailViewController>(shared_from_this());
  center.addObserver(this, kind_->categoryNotification, nullptr,
                     [weak](const os::foundation::Notification& note) {
                       if (auto self = weak.lock()) self->loadHeaderCategoryData(note.object);
                     });
  center.addObserver(this, kind_->successNotification, nullptr,
                     [weak](const os::foundation::Notification& note) {
                       if (auto self = weak.lock()) self->successGetData(note.object);
                     });
}

// Builds new models at each call, so values that a selection wrote into earlier models are not
// carried over. Each model is stamped with this grid's token, which takeClaim compares later.
std::vector<std::shared_ptr<ZELTPrivilegeItemModel>> ZELTPrivilegeDetailViewController::itemsOf(
    const os::Value& category) const {
  std::vector<std::shared_ptr<ZELTPrivilegeItemModel>> models;
  const os::Value items = category.isDict() ? category["items"] : os::Value();
  if (!items.isArray()) return models;
  for (std::size_t i = 0; i < items.count(); ++i) {
    if (!items[i].isDict()) continue;
    models.push_back(ZELTPrivilegeItemModel::modelWithDictionary(*kind_, items[i]));
    models.back()->grid = token_;
  }
  return models;
}

os::Value ZELTPrivilegeDetailViewController::openCategory() const {
  if (!secondMArr_.isArray()) return os::Value();
  // The row is held as text and turned into a number here. With three categories, "2" gives the
  // last one, while "3" or a negative number gives nil, which itemsOf turns into an empty list.
  const std::int64_t at = os::Value(index_).integerValue();
  if (at < 0 || static_cast<std::size_t>(at) >= secondMArr_.count()) return os::Value();
  return secondMArr_[static_cast<std::size_t>(at)];
}

// Stores a filtered copy and fills the models at once, but leaves the view to a later turn of the
// main queue. mark() relies on that gap: it swaps in the open category's models before the queued
// showFirstTile runs.
void ZELTPrivilegeDetailViewController::setSecondMArr(const os::Value& secondMArr) {
  OS_DCHECK_ON_MAIN();
  // Entries that are not dictionaries are left out, so that positions
  // match the menu's rows.
  std::vector<os::Value> categories;
  if (secondMArr.isArray()) {
    for (std::size_t i = 0; i < secondMArr.count(); ++i) {
      if (secondMArr[i].isDict()) categories.push_back(secondMArr[i]);
    }
  }
  secondMArr_ = os::Value::array(std::move(categories));
  if (secondMArr_.count() == 0) return;
  detailCategoryList_ = itemsOf(secondMArr_[0]);
  std::weak_ptr<ZELTPrivilegeDetailViewController> weak =
      std::static_pointer_cast<ZELTPrivilegeDetailViewController>(shared_from_this());
  os::dispatch::mainQueue()->async([weak] {
    if (auto self = weak.lock()) self->showFirstTile();
  });
}

// The reload comes before the selection, so that tile 0 is chosen among the new tiles. With no
// tiles the reload still runs and clears the old ones from view.
void ZELTPrivilegeDetailViewController::showFirstTile() {
  auto cv = collectionView();
  cv->reloadData();
  if (detailCategoryList_.empty()) return;
  const os::ui::IndexPath first(0, 0);
  cv->selectItemAtIndexPath(first, false, os::ui::kCollectionViewScrollPositionNone);
  // Called directly so that tile 0 goes through the same steps as a tapped tile, the item
  // notification included.
  collectionView_didSelectItemAtIndexPath(*cv, first);
}

// Runs entirely inside the menu's post, without a hop, so the grid has already changed when the
// menu's tap handler returns.
void ZELTPrivilegeDetailViewController::loadHeaderCategoryData(const os::Value& row) {
  OS_DCHECK_ON_MAIN();
  index_ = row.isNil() ? std::string() : os::describe(row);
  detailCategoryList_ = itemsOf(openCategory());
  showFirstTile();
}

long ZELTPrivilegeDetailViewController::collectionView_numberOfItemsInSection(
    os::ui::CollectionView&, long) {
  return static_cast<long>(detailCategoryList_.size());
}

os::ui::CollectionViewCellPtr
ZELTPrivilegeDetailViewController::collectionView_cellForItemAtIndexPath(
    os::ui::CollectionView& collectionView, const os::ui::IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<ZELTPrivilegeDetailCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(kind_->detailCellIdentifier, ip));
  if (!cell) cell = std::make_shared<ZELTPrivilegeDetailCell>(*kind_);
  // A position beyond the current models gets a cell without new content, since indexing the
  // vector there would be undefined.
  if (ip.item() < 0 || ip.item() >= static_cast<long>(detailCategoryList_.size())) return cell;
  // The category is read from the list for each tile, so a reload after mark() picks up the new
  // "is_get". The claimed state belongs to the category, so its tiles all show the stamp or all
  // hide it.
  const auto category = ZELTPrivilegeModel::modelWithDictionary(*kind_, openCategory());
  const auto& item = detailCategoryList_[static_cast<std::size_t>(ip.item())];
  cell->setGiftName(ZELTDataFormat::displayText(item->name));
  cell->setIconUrl(item->icon.isNil() ? std::string() : os::describe(item->icon));
  cell->setGiftNum(ZELTDataFormat::displayText(item->amount));
  cell->albuy()->setHidden(!kind_->showsStamp(os::describe(category->is_get)));
  return cell;
}

void ZELTPrivilegeDetailViewController::collectionView_didSelectItemAtIndexPath(
    os::ui::CollectionView& collectionView, const os::ui::IndexPath& ip) {
  if (ip.item() < 0 || ip.item() >= static_cast<long>(detailCategoryList_.size())) return;
  selectIndexPath_ = ip;
  // The view may have no cell for this position, for instance when the tile is off screen; the
  // item is announced all the same.
  if (auto cell = collectionView.cellForItemAtIndexPath(ip)) cell->setSelected(true);
  const auto category = ZELTPrivilegeModel::modelWithDictionary(*kind_, openCategory());
  auto item = detailCategoryList_[static_cast<std::size_t>(ip.item())];
  // Written into the shared model itself, and that same object is posted. When a claim returns it,
  // takeClaim finds the categoryid and the grid token on it.
  item->level = category->level;
  item->desc = category->desc;
  item->categoryid = category->categoryid;
  os::foundation::NotificationCenter::defaultCenter().post(kind_->itemNotification,
                                                           os::Value(item));
}

void ZELTPrivilegeDetailViewController::successGetData(const os::Value& claimed) {
  // The item is the one a tile tap writes on the main queue: it is read
  // there, after the hop.
  auto item = claimed.objectAs<ZELTPrivilegeItemModel>();
  std::weak_ptr<ZELTPrivilegeDetailViewController> weak =
      std::static_pointer_cast<ZELTPrivilegeDetailViewController>(shared_from_this());
  os::dispatch::mainQueue()->async([weak, item] {
    if (auto self = weak.lock()) self->takeClaim(item);
  });
}

void ZELTPrivilegeDetailViewController::takeClaim(
    const std::shared_ptr<ZELTPrivilegeItemModel>& item) {
  OS_DCHECK_ON_MAIN();
  // Tokens are compared rather than ids, because two grids of the same kind hear the same
  // notification and may list the same category ids.
  if (!item || item->grid != token_) {
    os::log("%@: a claim of another grid's item is not taken", os::Value(className()));
    return;
  }
  mark(os::describe(item->categoryid));
}

// Rebuilds the whole list, giving "1" to each category whose id text matches, so duplicates of an
// id are marked together. A category with "is_get" "0" hides its stamp under both kinds' rules,
// and with "1" shows it under both.
void ZELTPrivilegeDetailViewController::mark(const std::string& categoryid) {
  OS_DCHECK_ON_MAIN();
  std::vector<os::Value> copies;
  if (secondMArr_.isArray()) {
    for (std::size_t i = 0; i < secondMArr_.count(); ++i) {
      const os::Value& category = secondMArr_[i];
      // The copy is what gets changed, as the original dictionary may still be held by whoever
      // supplied the list.
      os::MutableDict copy = os::MutableDict::from(category.mutableCopy());
      const auto model = ZELTPrivilegeModel::modelWithDictionary(*kind_, category);
      if (os::describe(model->categoryid) == categoryid) copy.set("is_get", os::Value("1"));
      copies.push_back(copy.value());
    }
  }
  setSecondMArr(os::Value::array(std::move(copies)));
  // Must follow setSecondMArr, which fills the models from the first category; this puts back
  // those of the category the user has open.
  detailCategoryList_ = itemsOf(openCategory());
  std::weak_ptr<os::ui::CollectionView> cv = collectionView();
  os::dispatch::mainQueue()->async([cv] {
    if (auto view = cv.lock()) view->reloadData();
  });
}
