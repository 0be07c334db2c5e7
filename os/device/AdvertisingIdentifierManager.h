// os::device::AdvertisingIdentifierManager: the advertising identifier and
// the user's tracking switch (ASIdentifierManager), from the device profile.
#pragma once

#include <memory>
#include <string>

#include "os/base/Value.h"

namespace os::device {

class AdvertisingIdentifierManager : public os::Object {
 public:
  static std::shared_ptr<AdvertisingIdentifierManager> sharedManager();

  // The identifier as UUID text; all zeros while tracking is off.
  std::string advertisingIdentifier() const;
  bool isAdvertisingTrackingEnabled() const;

  std::string className() const override { return "ASIdentifierManager"; }
};

}  // namespace os::device
