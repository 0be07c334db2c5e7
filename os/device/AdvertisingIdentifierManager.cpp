#include "os/device/AdvertisingIdentifierManager.h"

#include "os/base/NoDestructor.h"
#include "os/device/DeviceProfile.h"

namespace os::device {

std::shared_ptr<AdvertisingIdentifierManager> AdvertisingIdentifierManager::sharedManager() {
  static os::NoDestructor<std::shared_ptr<AdvertisingIdentifierManager>> manager(
      std::make_shared<AdvertisingIdentifierManager>());
  return *manager;
}

std::string AdvertisingIdentifierManager::advertisingIdentifier() const {
  const DeviceProfile& profile = DeviceProfile::current();
  if (!profile.advertisingTrackingEnabled) return "00000000-0000-0000-0000-000000000000";
  return profile.advertisingIdentifier;
}

bool AdvertisingIdentifierManager::isAdvertisingTrackingEnabled() const {
  return DeviceProfile::current().advertisingTrackingEnabled;
}

}  // namespace os::device
