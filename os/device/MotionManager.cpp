/*
 * Answers each availability question straight from the current device profile and stores nothing
 * itself.
 */
#include "os/device/MotionManager.h"

#include "os/device/DeviceProfile.h"

namespace os::device {

bool MotionManager::isAccelerometerAvailable() const {
  return DeviceProfile::current().hasAccelerometer;
}

bool MotionManager::isGyroAvailable() const { return DeviceProfile::current().hasGyroscope; }

bool MotionManager::isMagnetometerAvailable() const {
  return DeviceProfile::current().hasMagnetometer;
}

bool MotionManager::isDeviceMotionAvailable() const {
  // Both flags are read through one reference, so they come from the same profile even if another
  // is installed in between.
  const DeviceProfile& profile = DeviceProfile::current();
  return profile.hasAccelerometer && profile.hasGyroscope;
}

}  // namespace os::device
