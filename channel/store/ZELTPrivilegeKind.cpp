/*
 * Supplies the two records, GM and VIP, that the shared menu, grid, cells and models read their
 * differences from. Each is a constant built at the first call and handed out by reference, so its
 * address stays valid and other objects can keep a pointer to it.
 */
#include "channel/store/ZELTPrivilegeKind.h"

const ZELTPrivilegeKind& ZELTPrivilegeKind::gm() {
  // The values are matched to the fields by position, and most are strings, so two swapped entries
  // would still compile. Keep the order of the struct.
  static const ZELTPrivilegeKind kind{"ZELTGMMenuController",
                                      "ZELTGMMenuCell",
                                      "ZELTGMDetailViewController",
                                      "ZELTGMDetailCell",
                                      "ZELTGMModel",
                                      "ZELTGMItemModel",
                                      "ZELTGMMenuCell",
                                      "ZELTGMDetailCell",
                                      "CloumnCategoryDataWillLoad",
                                      "DescCategoryDataWillLoad",
                                      "SuccessGetNotification",
                                      os::graphics::Color::whiteColor(),
                                      os::graphics::Color::clearColor(),
                                      true};
  return kind;
}

const ZELTPrivilegeKind& ZELTPrivilegeKind::vip() {
  // The notification names differ from the GM ones, so that on the shared default centre a tap in
  // one pane set does not reach the other.
  static const ZELTPrivilegeKind kind{"ZELTVIPMenuController",
                                      "ZELTVIPMenuCell",
                                      "ZELTVIPDetailViewController",
                                      "ZELTVIPDetailCell",
                                      "ZELTVIPModel",
                                      "ZELTVIPItemModel",
                                      "ZELTVIPMenuCell",
                                      "ZELTVIPDetailCell",
                                      "VIPCloumnCategoryDataWillLoad",
                                      "VIPDescCategoryDataWillLoad",
                                      "VIPSuccessGetNotification",
                                      os::graphics::Color::clearColor(),
                                      os::graphics::Color::whiteColor(),
                                      false};
  return kind;
}
