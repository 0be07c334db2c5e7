// ZELTPrivilegeDetailViewController: the item grid of a privilege page
// (ZELTGMDetailViewController, ZELTVIPDetailViewController): the tiles of the
// open category, two per line. The tile size is fixed when the grid is made,
// from the screen and the status-bar orientation then.
//
// - setSecondMArr (the list): fills the tiles from the FIRST category and,
//   on a later main-queue turn, reloads, selects tile 0 and announces it.
// - the menu's category notification (main queue, inside the menu's post):
//   the open category becomes that row; its tiles are shown, tile 0 is
//   selected and announced before the post returns.
// - selecting a tile (a tap, or the two above): the item gets its
//   category's level, text and id and is announced with the kind's item
//   notification.
// - the kind's success notification (any queue; the work hops to the main
//   queue, where the claimed item is read): taken only for an item of this
//   grid (a claim another hall's grid announced is none of its business,
//   even when that hall has closed); the list is replaced by copies in
//   which the claimed item's category has "is_get" "1"; then as
//   setSecondMArr, the open category's tiles are taken again, and the grid
//   reloads once more.
// A category whose "items" is absent, null, empty or not a list gives an
// empty grid and nothing is selected or announced; list and item entries
// that are not dictionaries are skipped; ids compare as "%@" texts. The
// dictionaries given are never changed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channel/store/ZELTPrivilegeItemModel.h"
#include "channel/store/ZELTPrivilegeKind.h"
#include "channel/store/ZELTPrivilegeModel.h"
#include "os/base/Value.h"
#include "os/ui/CollectionViewController.h"

class ZELTPrivilegeDetailViewController : public os::ui::CollectionViewController {
 public:
  // The flow layout for the screen and orientation now.
  explicit ZELTPrivilegeDetailViewController(const ZELTPrivilegeKind& kind);
  ~ZELTPrivilegeDetailViewController() override;

  // The tile size on a screen in an orientation (portrait or not).
  static os::ui::Size tileSize(os::ui::Size screen, bool portrait);

  const ZELTPrivilegeKind& kind() const { return *kind_; }
  void setSecondMArr(const os::Value& secondMArr);
  const os::Value& secondMArr() const { return secondMArr_; }
  const std::vector<std::shared_ptr<ZELTPrivilegeItemModel>>& detailCategoryList() const {
    return detailCategoryList_;
  }
  const std::string& index() const { return index_; }
  const std::optional<os::ui::IndexPath>& selectIndexPath() const { return selectIndexPath_; }

  // The menu's announcement (object: the row as text).
  void loadHeaderCategoryData(const os::Value& row);
  // The claim's success (object: the claimed item).
  void successGetData(const os::Value& claimed);

  void viewDidLoad() override;
  long collectionView_numberOfItemsInSection(os::ui::CollectionView&, long) override;
  os::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(
      os::ui::CollectionView& collectionView, const os::ui::IndexPath& ip) override;
  void collectionView_didSelectItemAtIndexPath(os::ui::CollectionView& collectionView,
                                               const os::ui::IndexPath& ip) override;
  std::string className() const override { return kind_->detailControllerClass; }

 private:
  // The category dictionary at the open position (nil when there is none).
  os::Value openCategory() const;
  // The item models of a category dictionary's "items".
  std::vector<std::shared_ptr<ZELTPrivilegeItemModel>> itemsOf(const os::Value& category) const;
  // Reload, select tile 0 and announce it (when there is one).
  void showFirstTile();
  void mark(const std::string& categoryid);
  // The claimed item's category marked, when the item is one of this grid's.
  void takeClaim(const std::shared_ptr<ZELTPrivilegeItemModel>& item);

  const ZELTPrivilegeKind* kind_;
  std::vector<std::shared_ptr<ZELTPrivilegeItemModel>> detailCategoryList_;
  std::string index_;
  std::optional<os::ui::IndexPath> selectIndexPath_;
  os::Value secondMArr_;
  // Tells this grid's items from other grids' (ZELTPrivilegeItemModel::grid).
  std::uint64_t token_;
};
