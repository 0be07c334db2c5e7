#include "os/dispatch/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"

namespace os::dispatch {

namespace {

// The write end of the pipe while a handler is installed, else -1.
std::atomic<int> gWriteEnd{-1};
// The first signal the handler saw (0: none yet); set before the pipe is
// written.
std::atomic<int> gArrived{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Runs on whichever thread the kernel picked: async-signal-safe calls only.
void onStopSignal(int signal) {
  const int savedErrno = errno;
  const int fd = gWriteEnd.load();
  if (fd >= 0) {
    int none = 0;
    gArrived.compare_exchange_strong(none, signal);
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

// What the reading thread finds in the pipe: a signal's number, or this
// byte when the handlers are gone and the thread is to end.
constexpr unsigned char kEndReader = 0;

}  // namespace

StopSignals::StopSignals(std::initializer_list<int> signals) : signals_(signals) {
  if (gWriteEnd.load() >= 0 || ::pipe2(fds_, O_CLOEXEC) != 0) return;
  sigemptyset(&set_);
  for (int signal : signals_) sigaddset(&set_, signal);
  // Blocked before the reading thread starts, so that it is the one thread
  // of ours that takes them (every thread started later inherits the mask).
  pthread_sigmask(SIG_BLOCK, &set_, &previousMask_);
  try {
    reader_ = std::thread([this] {
      pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
      for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(fds_[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kEndReader) return;
        int none = 0;
        if (received_.compare_exchange_strong(none, byte)) mainQueue()->async([] { stopMain(); });
      }
    });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    ::close(fds_[0]);
    ::close(fds_[1]);
    fds_[0] = fds_[1] = -1;
    return;
  }
  gArrived.store(0);
  gWriteEnd.store(fds_[1]);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  previous_.resize(signals_.size());
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    ::sigaction(signals_[i], &action, &previous_[i]);
  }
}

StopSignals::~StopSignals() {
  if (!installed()) return;
  // The handlers go first: from here no signal reaches the pipe. A program
  // that is stopping keeps ignoring the signals (see the header).
  const bool stopping = stopRequested();
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    if (stopping) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(signals_[i], &ignore, nullptr);
    } else {
      ::sigaction(signals_[i], &previous_[i], nullptr);
    }
  }
  gWriteEnd.store(-1);
  while (::write(fds_[1], &kEndReader, 1) < 0 && errno == EINTR) {
  }
  reader_.join();
  ::close(fds_[0]);
  ::close(fds_[1]);
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool StopSignals::stopRequested() const {
  if (!installed()) return false;
  if (received_.load() != 0 || gArrived.load() != 0) return true;
  // Sent but not yet taken by the reading thread: pending for the process
  // (the calling thread blocks the signals, or sees the process's set).
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  for (int signal : signals_) {
    if (sigismember(&pending, signal) == 1) return true;
  }
  return false;
}

int StopSignals::runMain() {
  if (!installed()) return -1;
  os::dispatch::runMain();
  return received_.load();
}

}  // namespace os::dispatch
