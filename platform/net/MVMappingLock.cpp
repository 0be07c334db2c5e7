/*
 * Provides the process-wide recursive mutex and an atomic change counter, which can be read
 * without holding that mutex.
 */
#include "platform/net/MVMappingLock.h"

#include <atomic>

#include "os/base/NoDestructor.h"

namespace mv_mapping {

namespace {
std::atomic<std::uint64_t> changes{0};
}  // namespace

std::uint64_t generation() { return changes.load(std::memory_order_acquire); }

void metadataChanged() { changes.fetch_add(1, std::memory_order_acq_rel); }

std::recursive_mutex& lock() {
  static os::NoDestructor<std::recursive_mutex> mutex;
  return *mutex;
}

}  // namespace mv_mapping
