// Shared by the tests of paysdk/net: bodies with a recognisable pattern and
// waiting for an operation to finish.
#pragma once

#include <memory>
#include <string>

#include "os/dispatch/Testing.h"
#include "paysdk/net/APURLConnectionOperation.h"

namespace paysdk_net_test {

// n bytes of "0123456789" repeated: a shift or a gap shows.
inline std::string Body(std::size_t n) {
  std::string body(n, '0');
  for (std::size_t i = 0; i < n; ++i) body[i] = static_cast<char>('0' + i % 10);
  return body;
}

// Pumps the main queue until the operation has finished (false after 20 s).
inline bool waitFinished(const std::shared_ptr<APURLConnectionOperation>& op) {
  return os::testing::runMainUntil([&] { return op->isFinished(); });
}

}  // namespace paysdk_net_test
