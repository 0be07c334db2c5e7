/*
 * Reads the current time from an installed function pointer, or from the system clock while that
 * pointer is null.
 */
#include "os/base/Date.h"

#include <atomic>
#include <chrono>

namespace os {

namespace {
std::atomic<NowProvider> gNowProvider{nullptr};

double systemNow() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}
}  // namespace

double now() {
  // Loaded once, so the null check and the call use the same pointer.
  NowProvider provider = gNowProvider.load(std::memory_order_acquire);
  return provider ? provider() : systemNow();
}

void setNowProvider(NowProvider provider) {
  gNowProvider.store(provider, std::memory_order_release);
}

Date Date::now() { return Date{os::now()}; }

}  // namespace os
