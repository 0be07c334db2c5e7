#include "os/dispatch/SequenceChecker.h"

#include <cstdio>
#include <cstdlib>

#include "os/dispatch/Core.h"
#include "os/dispatch/Queue.h"

namespace os::dispatch {
namespace {

#if OS_DCHECK_IS_ON()
// The sequence the calling thread runs now: a serial queue (or the main queue)
// whose work it runs, else the thread itself. Work of a global or concurrent
// queue runs in no sequence, so it counts as its thread.
const void* currentSequenceToken() {
  thread_local const char threadToken = 0;
  QueuePtr queue = currentQueue();
  if (queue && queue->isSerial()) return queue.get();
  return &threadToken;
}
#endif

}  // namespace

bool calledOnMainSequence() { return detail::onMainThread(); }

void failThreadCheck(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: thread check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

bool SequenceChecker::calledOnValidSequence() const {
#if OS_DCHECK_IS_ON()
  const void* token = currentSequenceToken();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!sequence_) sequence_ = token;
  return sequence_ == token;
#else
  return true;
#endif
}

void SequenceChecker::detach() {
#if OS_DCHECK_IS_ON()
  std::lock_guard<std::mutex> lock(mutex_);
  sequence_ = nullptr;
#endif
}

}  // namespace os::dispatch
