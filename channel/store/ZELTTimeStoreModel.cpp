/*
 * Turns the pack's optional_num into a slot count, so that 250 gives 100 and -3 gives 0.
 */
#include "channel/store/ZELTTimeStoreModel.h"

#include <algorithm>
#include <cstdint>

#include "os/base/Describe.h"

long ZELTTimeStoreModel::optionalCount() const {
  const std::int64_t n = os::Value(os::describe(optional_num)).integerValue();
  // The cap is applied in 64 bits, before the cast, because long may be only 32 bits wide.
  return n > 0 ? static_cast<long>(std::min<std::int64_t>(n, kMaxOptionalCount)) : 0;
}
