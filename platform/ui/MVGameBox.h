// MVGameBox: the session's game-box page (ShareVale's iosWapBoxUrl, kept
// from a login reply), opened with the system. The address comes from a
// server reply, so only a web address goes out: http or https (any case)
// with a host; another application's scheme, a file or a text that is no
// address is logged and not opened. Every place that opens the game box
// (the Mine page, the coupon centres, the bookings, the in-app web page and
// the real-name form) goes through open(). Main queue.
#pragma once

#include "os/base/URL.h"

struct MVGameBox {
  // Whether the address is a web address with a host.
  static bool isWebAddress(const os::URLPtr& url);
  // Opens the session's game-box address; false when there is none or it is
  // no web address.
  static bool open();
};
