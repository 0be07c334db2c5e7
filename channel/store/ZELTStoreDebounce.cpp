/*
 * Restarts a timer on every call, so that only the last work of a burst runs.
 */
#include "channel/store/ZELTStoreDebounce.h"

#include "os/base/Value.h"
#include "os/dispatch/Timer.h"

void ZELTStoreDebounce::perform(const void* target, const std::string& action,
                                std::function<void()> work) {
  cancel(target, action);
  os::dispatch::performSelector(target, action, os::Value(), kDelay, std::move(work));
}

void ZELTStoreDebounce::cancel(const void* target, const std::string& action) {
  // The empty Value must equal the one perform schedules with, since a pending request is matched
  // by its argument too.
  os::dispatch::cancelPreviousPerformRequestsWithTarget(target, action, os::Value());
}
