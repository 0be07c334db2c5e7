// ZELTHallTabRow: which tabs the activity hall's row has for the server's
// menu codes, in which order, and which of them open as they are made.
//
// Codes (their "%@" texts): "1" GM privileges, "2" VIP privileges, "3" time
// store, "4" voucher, each appended; "8" level store, inserted before the
// last tab collected so far (appended when there is none yet). Any other
// code makes no tab. Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "os/base/Value.h"

struct ZELTHallTab {
  std::string code;  // "1", "2", "3", "4" or "8"
  long tag = 0;      // its integer value
  std::string image, selectedImage;
};

class ZELTHallTabRow {
 public:
  // The tabs of a menu (an array of codes; anything else gives none).
  static std::vector<ZELTHallTab> tabsForMenu(const os::Value& menu);
  // Whether the tab at this position opens when it is made: the first one
  // always, and the one the shop type asks for ("1" level store, "2"
  // voucher, "3" time store), which is then the one left open.
  static bool opensWhenMade(std::size_t position, const std::string& code,
                            const std::string& shopType);
};
