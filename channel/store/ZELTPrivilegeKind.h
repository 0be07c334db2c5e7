// ZELTPrivilegeKind: the record that tells the GM privilege panes from the
// VIP ones (the two sets of classes share one implementation): class names,
// cell reuse identifiers, the names of the pane notifications, the two
// background colours and the rule for the claimed stamp.
//
// The pane notifications, all on the default centre:
//   categoryNotification  posted by the menu when a row is tapped (main
//                         queue); object: the row number as text ("%ld")
//   itemNotification      posted by the grid when a tile is selected (main
//                         queue); object: the item model, carrying its
//                         category's level, text and id
//   successNotification   posted by the hall when a claim was accepted (on
//                         the reply's queue); object: the claimed item
#pragma once

#include <string>

#include "os/graphics/Color.h"

struct ZELTPrivilegeKind {
  const char* menuControllerClass;
  const char* menuCellClass;
  const char* detailControllerClass;
  const char* detailCellClass;
  const char* modelClass;
  const char* itemModelClass;
  const char* menuCellIdentifier;
  const char* detailCellIdentifier;
  const char* categoryNotification;
  const char* itemNotification;
  const char* successNotification;
  os::graphics::Color menuBackground;
  os::graphics::Color gridBackground;
  // GM: the stamp shows unless the category's "is_get" text is "0" (so also
  // when it is absent); VIP: only when it is "1".
  bool stampShowsUnlessZero;

  // Whether a category whose "is_get" has this "%@" text shows the stamp.
  bool showsStamp(const std::string& isGet) const {
    return stampShowsUnlessZero ? isGet != "0" : isGet == "1";
  }

  static const ZELTPrivilegeKind& gm();
  static const ZELTPrivilegeKind& vip();
};

// The template parameters of the two pane sets (ZELTPrivilegePanes.h).
struct ZELTGMPrivilege {
  static const ZELTPrivilegeKind& kind() { return ZELTPrivilegeKind::gm(); }
};
struct ZELTVIPPrivilege {
  static const ZELTPrivilegeKind& kind() { return ZELTPrivilegeKind::vip(); }
};
