// APayRouteInterface: what the facade asks of the route execution
// (APayRoute): carry out a gateway's route command for the order.
//
// The facade's init makes its route with the installed factory (the real
// route at launch, a recording double in tests); without one, route
// commands are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Value.h"
#include "paysdk/APayAuthInfo.h"

// Route types of a route command.
inline constexpr std::int64_t kAPayRouteWalletAuth = 1;     // "aliminipayauth"
inline constexpr std::int64_t kAPayRouteWalletSafePay = 2;  // "safepay"
inline constexpr std::int64_t kAPayRouteH5Cashier = 4;      // everything else

class APayRouteInterface {
 public:
  using ResultBlock = std::function<void(const os::Value&)>;
  using Factory = std::function<std::shared_ptr<APayRouteInterface>()>;

  virtual ~APayRouteInterface() = default;

  // callWithInfo:scheme:config:externInfo:result: the order as the host
  // handed it in, the host's scheme, the route type, the external
  // information ({"url", "params"} for the H5 cashier, nil otherwise) and
  // the block that receives the outcome.
  virtual void callWithInfo(const std::string& info, const std::string& scheme, std::int64_t config,
                            const os::Value& externInfo, ResultBlock result) = 0;

  // authWithInfo:ofType:externInfo:result: the quick-login authorisation
  // by the wallet's portal (type 1) or the H5 cashier page of the external
  // information's "url" (type 4).
  virtual void authWithInfo(const APayAuthInfo& /*info*/, std::int64_t /*type*/,
                            const os::Value& /*externInfo*/, ResultBlock /*result*/) {}

  static void setFactory(Factory factory) {
    std::lock_guard lock(mutex());
    factory_() = std::move(factory);
  }
  static std::shared_ptr<APayRouteInterface> make() {
    Factory factory;
    {
      std::lock_guard lock(mutex());
      factory = factory_();
    }
    return factory ? factory() : nullptr;
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static Factory& factory_() {
    static Factory f;
    return f;
  }
};
