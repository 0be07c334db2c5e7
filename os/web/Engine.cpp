/*
 * Holds the process-wide page side choice and limits, so that either can be read while another
 * thread sets it.
 */
#include "os/web/Engine.h"

#include <atomic>
#include <mutex>

namespace os::web {
namespace {
std::atomic<Engine> gEngine{Engine::Scripted};
std::mutex gLimitsMutex;
EngineLimits gLimits;
}  // namespace

void setEngine(Engine engine) { gEngine.store(engine); }
Engine engine() { return gEngine.load(); }

// The copy is complete before the lock is released, so no caller sees half-updated limits.
EngineLimits engineLimits() {
  std::lock_guard lock(gLimitsMutex);
  return gLimits;
}

void setEngineLimits(const EngineLimits& limits) {
  std::lock_guard lock(gLimitsMutex);
  gLimits = limits;
}

}  // namespace os::web
