#include "rpc/operation/URLOperationState.h"

namespace paysdk::operation {

std::string keyPathFromState(std::int32_t state) {
  switch (state) {
    case kPaused:
      return "isPaused";
    case kReady:
      return "isReady";
    case kExecuting:
      return "isExecuting";
    case kFinished:
      return "isFinished";
    default:
      return "state";
  }
}

bool stateTransitionIsValid(std::int32_t from, std::int32_t to, bool cancelled) {
  switch (from) {
    case kReady:
      return to == kExecuting || to == kPaused || (to == kFinished && cancelled);
    case kExecuting:
      return to == kPaused || to == kFinished;
    case kFinished:
      return false;
    case kPaused:
      return to == kReady;
    default:
      return true;
  }
}

}  // namespace paysdk::operation
