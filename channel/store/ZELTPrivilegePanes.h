// ZELTPrivilegePanes: the GM and VIP privilege pane classes. Both sets are
// one implementation (the ZELTPrivilege... classes) fixed to a kind record
// by a thin template over the set's tag (ZELTGMPrivilege, ZELTVIPPrivilege).
#pragma once

#include <memory>
#include <string>

#include "channel/store/ZELTPrivilegeDetailCell.h"
#include "channel/store/ZELTPrivilegeDetailViewController.h"
#include "channel/store/ZELTPrivilegeItemModel.h"
#include "channel/store/ZELTPrivilegeKind.h"
#include "channel/store/ZELTPrivilegeMenuCell.h"
#include "channel/store/ZELTPrivilegeMenuController.h"
#include "channel/store/ZELTPrivilegeModel.h"

// Privilege is a tag type that needs only a static kind(). It has to return a reference to a
// lasting record: the base keeps the record's address, and ZELTPrivilegePage tells the kinds apart
// by that address.
template <class Privilege>
class ZELTPrivilegeMenuControllerOf : public ZELTPrivilegeMenuController {
 public:
  ZELTPrivilegeMenuControllerOf() : ZELTPrivilegeMenuController(Privilege::kind()) {}
};

template <class Privilege>
class ZELTPrivilegeMenuCellOf : public ZELTPrivilegeMenuCell {
 public:
  // The default argument lets the cell be made without arguments under the kind's own identifier;
  // a caller may choose another identifier but not another kind.
  explicit ZELTPrivilegeMenuCellOf(
      const std::string& reuseIdentifier = Privilege::kind().menuCellIdentifier)
      : ZELTPrivilegeMenuCell(Privilege::kind(), reuseIdentifier) {}
};

// Adds no state or overrides, so it can be held as the base type, as ZELTPrivilegePage does.
template <class Privilege>
class ZELTPrivilegeDetailViewControllerOf : public ZELTPrivilegeDetailViewController {
 public:
  ZELTPrivilegeDetailViewControllerOf() : ZELTPrivilegeDetailViewController(Privilege::kind()) {}
};

template <class Privilege>
class ZELTPrivilegeDetailCellOf : public ZELTPrivilegeDetailCell {
 public:
  // The frame is optional, so a cell can be made before its size is known.
  explicit ZELTPrivilegeDetailCellOf(const os::ui::Rect& frame = os::ui::Rect())
      : ZELTPrivilegeDetailCell(Privilege::kind(), frame) {}
};

// The inherited modelWithDictionary does not make this type but a plain ZELTPrivilegeModel with
// the kind passed to it. For the same kind both answer the same className, which is read from the
// record.
template <class Privilege>
class ZELTPrivilegeModelOf : public ZELTPrivilegeModel {
 public:
  ZELTPrivilegeModelOf() : ZELTPrivilegeModel(Privilege::kind()) {}
};

// An item made directly from this class belongs to no grid, and a grid ignores a success notice
// that carries it.
template <class Privilege>
class ZELTPrivilegeItemModelOf : public ZELTPrivilegeItemModel {
 public:
  ZELTPrivilegeItemModelOf() : ZELTPrivilegeItemModel(Privilege::kind()) {}
};

using ZELTGMMenuController = ZELTPrivilegeMenuControllerOf<ZELTGMPrivilege>;
using ZELTGMMenuCell = ZELTPrivilegeMenuCellOf<ZELTGMPrivilege>;
using ZELTGMDetailViewController = ZELTPrivilegeDetailViewControllerOf<ZELTGMPrivilege>;
using ZELTGMDetailCell = ZELTPrivilegeDetailCellOf<ZELTGMPrivilege>;
using ZELTGMModel = ZELTPrivilegeModelOf<ZELTGMPrivilege>;
using ZELTGMItemModel = ZELTPrivilegeItemModelOf<ZELTGMPrivilege>;

using ZELTVIPMenuController = ZELTPrivilegeMenuControllerOf<ZELTVIPPrivilege>;
using ZELTVIPMenuCell = ZELTPrivilegeMenuCellOf<ZELTVIPPrivilege>;
using ZELTVIPDetailViewController = ZELTPrivilegeDetailViewControllerOf<ZELTVIPPrivilege>;
using ZELTVIPDetailCell = ZELTPrivilegeDetailCellOf<ZELTVIPPrivilege>;
using ZELTVIPModel = ZELTPrivilegeModelOf<ZELTVIPPrivilege>;
using ZELTVIPItemModel = ZELTPrivilegeItemModelOf<ZELTVIPPrivilege>;
