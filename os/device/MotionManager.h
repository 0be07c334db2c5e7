// os::device::MotionManager: which motion sensors the device has
// (CMMotionManager's availability answers), from the device profile's
// hasAccelerometer, hasGyroscope and hasMagnetometer. Nothing is measured
// headless: only availability is answered. Safe on any thread; each answer
// reads the current profile.
#pragma once

#include <string>

#include "os/base/Value.h"

namespace os::device {

class MotionManager : public os::Object {
 public:
  bool isAccelerometerAvailable() const;
  bool isGyroAvailable() const;
  bool isMagnetometerAvailable() const;
  // Device motion (attitude, rotation, user acceleration) needs both the
  // accelerometer and the gyroscope.
  bool isDeviceMotionAvailable() const;

  std::string className() const override { return "CMMotionManager"; }
};

}  // namespace os::device
