// os::device::Device: the current device as the platform's device object
// answers it (UIDevice), from the device profile: names, system, identifier
// for vendor, orientation, battery (when monitoring is on), proximity and the
// input click.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Value.h"
#include "os/device/DeviceProfile.h"

namespace os::device {

// The platform's interface idioms.
enum UserInterfaceIdiom : int {
  kUserInterfaceIdiomUnspecified = -1,
  kUserInterfaceIdiomPhone = 0,
  kUserInterfaceIdiomPad = 1,
};

class Device : public os::Object {
 public:
  static std::shared_ptr<Device> currentDevice();

  std::string name() const;            // the user's device name ("iPhone")
  std::string model() const;           // generic model ("iPhone")
  std::string localizedModel() const;  // the same, localized
  std::string systemName() const;      // "iOS"
  std::string systemVersion() const;   // "14.0"
  // The identifier for vendor as UUID text.
  std::string identifierForVendor() const;
  int userInterfaceIdiom() const;
  // DeviceOrientation value.
  int orientation() const;
  bool isMultitaskingSupported() const { return true; }

  // Battery values are known only while monitoring is on: otherwise the
  // level is -1 and the state kBatteryStateUnknown.
  bool isBatteryMonitoringEnabled() const;
  void setBatteryMonitoringEnabled(bool enabled);
  float batteryLevel() const;
  int batteryState() const;

  // The proximity state is reported only while monitoring is on, and
  // monitoring stays off on a device without the sensor.
  bool isProximityMonitoringEnabled() const;
  void setProximityMonitoringEnabled(bool enabled);
  bool proximityState() const;

  // The keyboard's click sound (playInputClick). Nothing is played
  // headless: every call is recorded, and the count of calls so far is
  // readable from any thread, so a test can see that a click came before
  // whatever followed it.
  void playInputClick();
  std::size_t inputClickCount() const;

  std::string className() const override { return "UIDevice"; }

 private:
  mutable std::mutex mutex_;
  bool batteryMonitoring_ = false;
  bool proximityMonitoring_ = false;
  std::size_t inputClicks_ = 0;
};

}  // namespace os::device
