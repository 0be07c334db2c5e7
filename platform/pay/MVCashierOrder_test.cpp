// The open order's thread contract: its operations belong to the main queue,
// and a call from another queue stops a Debug or sanitizer build at once.
#include "platform/pay/MVCashierOrder.h"

#include <gtest/gtest.h>

#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"

namespace {

#if OS_DCHECK_IS_ON()
TEST(MVCashierOrderDeathTest, OperationsFromAnotherQueueStop) {
  struct Case {
    const char* name;
    void (*call)();
  } cases[] = {
      {"current", [] { MVCashierOrder::current(); }},
      {"clearPrices", [] { MVCashierOrder().clearPrices(); }},
      {"reportSuccess", [] { MVCashierOrder().reportSuccess(os::Value("支付成功")); }},
      {"reportFailure", [] { MVCashierOrder().reportFailure(os::Value("支付失败"), "1"); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_DEATH(os::dispatch::makeSerialQueue("order.test")->sync(k.call),
                 "called off the main queue");
  }
}
#endif

}  // namespace
