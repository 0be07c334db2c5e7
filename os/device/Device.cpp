#include "os/device/Device.h"

#include "os/base/NoDestructor.h"

namespace os::device {

std::shared_ptr<Device> Device::currentDevice() {
  static os::NoDestructor<std::shared_ptr<Device>> device(std::make_shared<Device>());
  return *device;
}

std::string Device::name() const { return DeviceProfile::current().deviceName; }
std::string Device::model() const { return DeviceProfile::current().genericModel; }
std::string Device::localizedModel() const { return DeviceProfile::current().genericModel; }
std::string Device::systemName() const { return DeviceProfile::current().systemName; }
std::string Device::systemVersion() const { return DeviceProfile::current().systemVersion; }
std::string Device::identifierForVendor() const {
  return DeviceProfile::current().identifierForVendor;
}
int Device::userInterfaceIdiom() const { return DeviceProfile::current().userInterfaceIdiom; }
int Device::orientation() const { return DeviceProfile::current().orientation; }

bool Device::isBatteryMonitoringEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return batteryMonitoring_;
}

void Device::setBatteryMonitoringEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  batteryMonitoring_ = enabled;
}

float Device::batteryLevel() const {
  if (!isBatteryMonitoringEnabled()) return -1.0f;
  return static_cast<float>(DeviceProfile::current().batteryLevel);
}

int Device::batteryState() const {
  if (!isBatteryMonitoringEnabled()) return kBatteryStateUnknown;
  return DeviceProfile::current().batteryState;
}

bool Device::isProximityMonitoringEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return proximityMonitoring_;
}

void Device::setProximityMonitoringEnabled(bool enabled) {
  bool available = DeviceProfile::current().hasProximitySensor;
  std::lock_guard<std::mutex> lock(mutex_);
  proximityMonitoring_ = enabled && available;
}

bool Device::proximityState() const {
  return isProximityMonitoringEnabled() && DeviceProfile::current().proximityState;
}

void Device::playInputClick() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++inputClicks_;
}

std::size_t Device::inputClickCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inputClicks_;
}

}  // namespace os::device
