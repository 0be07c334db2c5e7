// PaySDKDoubles: every recording double of the facade's collaborators,
// installed together (the constructor) and removed together (the
// destructor), with a fresh shared facade on each side. Main thread.
#pragma once

#include <memory>

#include "paysdk/VedizeSDK.h"
#include "paysdk/testing/APConfigRecorder.h"
#include "paysdk/testing/APayAlertViewRecorder.h"
#include "paysdk/testing/APayProcessorRecorder.h"
#include "paysdk/testing/APayRouteRecorder.h"
#include "paysdk/testing/VZPTrackManagerRecorder.h"

class PaySDKDoubles {
 public:
  // The facade is reset last, so one made from here on finds the recorders already installed.
  PaySDKDoubles() {
    // Every call gets the same recorder, so all requests land in one record. The lambda holds a
    // shared pointer of its own.
    APayProcessorInterface::setFactory([p = processor] { return p; });
    APayRouteInterface::setFactory([r = route] { return r; });
    APConfigInterface::setShared(config);
    VZPTrackManagerInterface::setShared(tracker);
    // This factory keeps a plain pointer to the recorder, so it must be uninstalled before alerts
    // is released. The destructor's body does that, as members are destroyed after it.
    APayAlertViewInterface::setFactory(alerts->factory());
    VedizeSDK::resetDefaultServiceForTesting();
  }
  ~PaySDKDoubles() {
    VedizeSDK::resetDefaultServiceForTesting();
    APayProcessorInterface::setFactory(nullptr);
    APayRouteInterface::setFactory(nullptr);
    APConfigInterface::setShared(nullptr);
    VZPTrackManagerInterface::setShared(nullptr);
    APayAlertViewInterface::setFactory(nullptr);
  }
  // A copy's destructor would remove the doubles while the first object still relies on them.
  PaySDKDoubles(const PaySDKDoubles&) = delete;
  PaySDKDoubles& operator=(const PaySDKDoubles&) = delete;

  // Member initialisers run before the constructor's body, so the recorders exist when it installs
  // them.
  const std::shared_ptr<APayProcessorRecorder> processor =
      std::make_shared<APayProcessorRecorder>();
  const std::shared_ptr<APayRouteRecorder> route = std::make_shared<APayRouteRecorder>();
  const std::shared_ptr<APConfigRecorder> config = std::make_shared<APConfigRecorder>();
  const std::shared_ptr<VZPTrackManagerRecorder> tracker =
      std::make_shared<VZPTrackManagerRecorder>();
  const std::shared_ptr<APayAlertViewRecorder> alerts = std::make_shared<APayAlertViewRecorder>();
};
