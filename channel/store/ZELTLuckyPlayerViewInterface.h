// ZELTLuckyPlayerViewInterface: what the channel core asks of the lucky-player,
// daily and activity gift pop-up (ZELTLuckyPlayerView in landscape, its
// portrait twin ZELTVerticalLuckyPlayerView).
#pragma once

#include <functional>
#include <string>

#include "os/base/Value.h"

class ZELTLuckyPlayerViewInterface {
 public:
  virtual ~ZELTLuckyPlayerViewInterface() = default;

  // The "data" dictionary of a "luck/index" reply: its "title" (hidden when
  // blank) and a row of its "items".
  virtual void setPlayerDic(const os::Value& playerDic) = 0;
  // "luck", "day" or "active": the pop-up's artwork.
  virtual void setType(const std::string& type) = 0;
  // Run by the pop-up's only button before it removes its observers, cover
  // and itself.
  virtual void setCloseBlock(std::function<void()> closeBlock) = 0;
  // Over a dimming cover on the key window.
  virtual void show() = 0;
};
