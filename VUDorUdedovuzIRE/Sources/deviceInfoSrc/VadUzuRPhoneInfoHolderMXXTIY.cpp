#include "VUDorUdedovuzIRE/Sources/deviceInfoSrc/VadUzuRPhoneInfoHolderMXXTIY.h"

#include "os/base/NoDestructor.h"

const os::device::TelephonyNetworkInfo& VadUzuRPhoneInfoHolderMXXTIY::sharedInstance() {
  // Made once under the language's once-only initialisation, never released.
  static os::NoDestructor<os::device::TelephonyNetworkInfo> instance;
  return *instance;
}
