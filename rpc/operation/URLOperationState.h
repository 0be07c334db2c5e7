// The state table of the payment SDK's HTTP request operations
// (APURLConnectionOperation, ZRURLRequestOperation): the state values, the
// key path observers hear for each, and the transitions setState() takes.
//
//   ready (1) → executing (2), paused (−1), or finished (3) when cancelled
//   executing → paused or finished
//   paused → ready
//   finished → nothing
//   any other value (none, 0) → anything
#pragma once

#include <cstdint>
#include <string>

namespace paysdk::operation {

enum State : std::int32_t { kPaused = -1, kNone = 0, kReady = 1, kExecuting = 2, kFinished = 3 };

// "isReady", "isExecuting", "isFinished", "isPaused"; "state" for any other.
std::string keyPathFromState(std::int32_t state);
bool stateTransitionIsValid(std::int32_t from, std::int32_t to, bool cancelled);

}  // namespace paysdk::operation
