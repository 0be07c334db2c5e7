// ZELTNotOpenViewInterface: what the channel core asks of ZELTNotOpenView, the
// pop-up saying that the resource store is not open (picture chosen by
// orientation, close button). The channel core keeps no reference to it.
#pragma once

class ZELTNotOpenViewInterface {
 public:
  virtual ~ZELTNotOpenViewInterface() = default;

  // Over a dimming cover on the key window; its close button removes it.
  virtual void show() = 0;
};
