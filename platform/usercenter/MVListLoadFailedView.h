// MVListLoadFailedView: the text a user-centre list keeps over its list
// area when a load ended without rows (a failure, a reply past the
// platform's reply bound, a refusal) while the list is empty: the toast
// that says so fades, this text stays until rows come. Every list page of
// the user centre shows it through update(): the paged lists
// (MVPagedListVC, after each request), the server list (MVServerVC) and the
// sub-account list (MVSuSubNameVC). Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/ui/Label.h"
#include "os/ui/View.h"

class MVListLoadFailedView {
 public:
  // The tag of the label on the page's view.
  static constexpr int kTag = 0x4D564C46;  // "MVLF"

  // A load ended without rows: the text shows over the page's view while
  // the list is empty (nothing shows when it has rows).
  static void loadEnded(os::ui::View& page, const std::string& text, bool listEmpty);
  // The list has rows (or none, after a load that answered): the text goes.
  static void rowsTaken(os::ui::View& page);
  // The label shown on the page, or nullptr.
  static std::shared_ptr<os::ui::Label> shown(const os::ui::View& page);
};
