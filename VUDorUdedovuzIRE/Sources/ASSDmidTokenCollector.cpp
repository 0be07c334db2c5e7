#include "VUDorUdedovuzIRE/Sources/ASSDmidTokenCollector.h"

#include "os/dispatch/Queue.h"
#include "os/dispatch/Semaphore.h"
#include "os/runtime/Class.h"

namespace {

constexpr const char* kInitMessage = "initWithAppkey:environment:urlService:resultHandler:";
constexpr const char* kTokenMessage = "getSecurityToken";

}  // namespace

std::int32_t ASSDmidTokenCollector::environmentForMode(std::int32_t mode) {
  switch (mode) {
    case 1:
      return 1;
    case 2:
    case 3:
      return 2;
    default:
      return 0;
  }
}

std::optional<std::string> ASSDmidTokenCollector::initAsyncDmidToken(std::int32_t mode) {
  const os::runtime::Class* component = os::runtime::Class::named(kComponentClass);
  if (!component) return std::nullopt;
  if (component->respondsToClassHook(kInitMessage)) getDpInitReflectionMethod(*component, mode);
  return getSecurityTokenResult();
}

std::optional<std::string> ASSDmidTokenCollector::getSyncDmid() { return getSecurityTokenResult(); }

std::optional<std::string> ASSDmidTokenCollector::getSecurityTokenResult() {
  const os::runtime::Class* component = os::runtime::Class::named(kComponentClass);
  if (!component) return std::nullopt;
  auto token = component->callClassHook(kTokenMessage);
  if (!token || !token->isString()) return std::nullopt;
  return token->str();
}

void ASSDmidTokenCollector::getDpInitReflectionMethod(const os::runtime::Class& component,
                                                      std::int32_t mode) {
  // The bound counts from the call: the wait below may start after the work has.
  const double deadline = os::dispatch::mediaTime() + kInitWaitSeconds;
  os::dispatch::Semaphore done;
  const std::int32_t environment = environmentForMode(mode);
  const os::runtime::Class* cls = &component;
  os::dispatch::globalQueue()->async([cls, environment, done] {
    // The component signals through its result handler; the signal here
    // stands for it once the call returns.
    cls->callClassHook(kInitMessage, {os::Value(""), os::Value(environment), os::Value()});
    done.signal();
  });
  done.waitUntil(deadline);
}
