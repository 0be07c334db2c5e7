// ZELTLevelPopViewInterface: what the channel core asks of the level-up
// offer pop-up (ZELTLevelPopView).
#pragma once

#include <functional>
#include <string>

class ZELTLevelPopViewInterface {
 public:
  virtual ~ZELTLevelPopViewInterface() = default;

  // Address of the offer picture (played animated when it ends in ".gif").
  virtual void setAdPic(const std::string& adPic) = 0;
  // A JSON array text of gift dictionaries for the item row.
  virtual void setItems(const std::string& items) = 0;
  // Run by the "前往" button before the pop-up removes itself; its close
  // button removes it without running the block.
  virtual void setCloseBlock(std::function<void()> closeBlock) = 0;
  // Over a dimming cover on the key window.
  virtual void show() = 0;
};
