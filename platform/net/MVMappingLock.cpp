#include "platform/net/MVMappingLock.h"

#include "os/base/NoDestructor.h"

namespace mv_mapping {

std::recursive_mutex& lock() {
  static os::NoDestructor<std::recursive_mutex> mutex;
  return *mutex;
}

}  // namespace mv_mapping
