/*
 * Maps menu codes to tabs through a constant table and tells, for each finished position, whether
 * that tab opens at once; nothing is kept between calls.
 */
#include "channel/store/ZELTHallTabRow.h"

#include "os/base/Describe.h"

namespace {

struct Known {
  const char* code;
  long tag;
  const char* image;
  const char* selectedImage;
};
constexpr Known kKnown[] = {{"1", 1, "gmbtn", "gmbtnsel"},
                            {"2", 2, "vipgiftbtn", "vipgiftbtnsel"},
                            {"3", 3, "xianshibtn", "xianshibtnsel"},
                            {"4", 4, "128btn", "128btnsel"},
                            {"8", 8, "xggift", "xggiftsel"}};

}  // namespace

std::vector<ZELTHallTab> ZELTHallTabRow::tabsForMenu(const os::Value& menu) {
  std::vector<ZELTHallTab> tabs;
  if (!menu.isArray()) return tabs;
  for (std::size_t i = 0; i < menu.count(); ++i) {
    // Compared as text, so the number 3 and the string "3" give the same tab.
    const std::string code = os::describe(menu[i]);
    for (const Known& known : kKnown) {
      if (code != known.code) continue;
      ZELTHallTab tab{known.code, known.tag, known.image, known.selectedImage};
      // end() - 1 needs a tab to stand before. Menu 1, 2, 8 gives 1, 8, 2, while 8, 1 keeps its
      // order.
      if (code == "8" && !tabs.empty()) {
        tabs.insert(tabs.end() - 1, std::move(tab));
      } else {
        tabs.push_back(std::move(tab));
      }
    }
  }
  return tabs;
}

// Can hold for two tabs of one row: with tabs 1, 4 and shop type "2", both positions return true.
bool ZELTHallTabRow::opensWhenMade(std::size_t position, const std::string& code,
                                   const std::string& shopType) {
  return position == 0 || (code == "8" && shopType == "1") || (code == "3" && shopType == "3") ||
         (code == "4" && shopType == "2");
}
