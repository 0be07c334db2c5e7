// VadUzuRPhoneInfoHolderMXXTIY: the one telephony network information object
// of the process (carrier and radio access technology), made on first use
// and kept for the life of the process.
#pragma once

#include "os/device/TelephonyNetworkInfo.h"

class VadUzuRPhoneInfoHolderMXXTIY {
 public:
  static const os::device::TelephonyNetworkInfo& sharedInstance();
};
