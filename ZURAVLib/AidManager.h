// AidManager: decides whether the aid of an application needs fetching: a
// stored aid that is not empty and less than a day old is answered as it
// is; otherwise an AidRequester asks the aid service, with the stored aid as
// the old aid.
#pragma once

#include <string>

#include "ZURAVLib/AidProtocolDelegate.h"

class AidManager {
 public:
  static AidManager& instance();

  // (now - storedTime) / 86400 < days; a stored time in the future is fresh.
  static bool isUpToDate(double storedTime, double days);

  // The aid; "" when a name, the token or the identifier is empty, or when
  // the service's reply could not be read (nothing stored then). Blocks for
  // up to the request's 5 s time-out.
  std::string value(const std::string& appName, const std::string& token, const std::string& zurav);
  // Reports through the delegate; nothing at all when a name, the token or
  // the identifier is empty, or there is no delegate. A fresh stored aid is
  // reported (1001) at once, on the calling thread; otherwise the request
  // runs on the calling thread's run loop.
  void requestAid(const std::string& appName, const std::string& token, const std::string& zurav,
                  const AidProtocolDelegatePtr& delegate);
};
