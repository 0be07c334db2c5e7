// MVListLoadFailedView: the one rule of the platform's list screens: a
// screen shows rows, or a text that stays. When a load ends without rows
// (a failure, a status outside 2xx, a body that is no reply, a reply past
// the platform managers' bound, a refusal) while the list is empty, the
// toast that says so fades and this text stays over the list area until
// rows come; an answer with an empty list shows kEmptyListText the same
// way on a screen that has no text of its own for it (the paged lists'
// footer reads "已全部加载完毕"). Every list screen fed by a platform request
// shows it through loadEnded and rowsTaken: the user centre's paged lists
// (MVPagedListVC, after each request), the server list (MVServerVC), the
// sub-account page (MVSuSubNameVC), the gift list (MVGiftVC), the welfare
// page (MVWelfareVC), the Mine page (MVSuUserVC, its profile being its
// rows), the login window's sub-account chooser (MVSubView, over its
// table) and the cashier's coupon picker (MVCouponsVC, over its list).
// Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Label.h"
#include "os/ui/View.h"

class MVListLoadFailedView {
 public:
  // The tag of the label on the page's view.
  static constexpr int kTag = 0x4D564C46;  // "MVLF"
  // The text of an answered list without rows.
  static constexpr const char* kEmptyListText = "暂无数据";

  // A load ended without rows: the text shows over the page's view while
  // the list is empty (nothing shows when it has rows).
  static void loadEnded(os::ui::View& page, const std::string& text, bool listEmpty);
  // The list has rows (or none, after a load that answered): the text goes.
  static void rowsTaken(os::ui::View& page);
  // The label shown on the page, or nullptr.
  static std::shared_ptr<os::ui::Label> shown(const os::ui::View& page);
};
