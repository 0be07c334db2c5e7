#include "os/dispatch/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "os/dispatch/RunLoop.h"

namespace os::dispatch {

namespace {

// The write end of the pipe while a handler is installed, else -1.
std::atomic<int> gWriteEnd{-1};
// The first signal the handler saw (0: none yet) and whether the kernel
// sent it; set before the pipe is written.
std::atomic<int> gArrived{0};
std::atomic<bool> gArrivedFromKernel{false};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// Runs on whichever thread the kernel picked: async-signal-safe calls only.
void onStopSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const int fd = gWriteEnd.load();
  if (fd >= 0) {
    int none = 0;
    if (gArrived.compare_exchange_strong(none, signal)) {
      gArrivedFromKernel.store(info != nullptr && info->si_code == SI_KERNEL);
    }
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

// What the reading thread finds in the pipe besides a signal's number:
// the end (the handlers are gone and the thread is to end), or a probe to
// answer (stopRequested()).
constexpr unsigned char kEndReader = 0;
constexpr unsigned char kProbe = 0xff;
static_assert(kProbe >= NSIG);

}  // namespace

StopSignals::StopSignals() {
  int expected = -1;
  if (gWriteEnd.load() >= 0 || ::pipe2(fds_, O_CLOEXEC) != 0) return;
  // A handler that never waits: a full pipe drops the byte (the first
  // signal is kept in gArrived all the same).
  ::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
  if (!gWriteEnd.compare_exchange_strong(expected, fds_[1])) {
    ::close(fds_[0]);
    ::close(fds_[1]);
    fds_[0] = fds_[1] = -1;
    return;
  }
  gArrived.store(0);
  gArrivedFromKernel.store(false);
  // The handler first: from here no stop signal ends the process by its
  // default action, whichever thread takes it. One that arrives before the
  // reading thread runs waits in the pipe.
  struct sigaction action {};
  action.sa_sigaction = onStopSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigfillset(&action.sa_mask);
  previous_.resize(std::size(kStopSignals));
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], &action, &previous_[i]);
  }
  sigemptyset(&set_);
  for (int signal : kStopSignals) sigaddset(&set_, signal);
  // Blocked here before the reading thread starts, so that it is the one
  // thread of ours that takes them (every thread started later inherits the
  // mask).
  pthread_sigmask(SIG_BLOCK, &set_, &previousMask_);
  // The main loop is made here, on the main thread, before the reading
  // thread can stop it: a signal pending from the start is taken at once,
  // and the loop's first use must not be the reading thread's while the
  // main thread sets up the rest of the program.
  (void)mainStopPending();
  try {
    reader_ = std::thread([this] {
      pthread_sigmask(SIG_UNBLOCK, &set_, nullptr);
      for (;;) {
        unsigned char bytes[64];
        const ssize_t got = ::read(fds_[0], bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        bool end = false;
        bool stop = false;
        unsigned long probes = 0;
        for (ssize_t i = 0; i < got; ++i) {
          if (bytes[i] == kEndReader) {
            end = true;
          } else if (bytes[i] == kProbe) {
            ++probes;
          } else {
            stop = true;
          }
        }
        // The loop is told first: received_ set means stopMain() ran.
        if (stop && received_.load() == 0) {
          stopMain();
          received_.store(gArrived.load());
        }
        if (probes > 0) {
          {
            std::lock_guard lock(probeMutex_);
            probesRead_ += probes;
          }
          probeAnswered_.notify_all();
        }
        if (end) return;
      }
    });
  } catch (...) {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    gWriteEnd.store(-1);
    ::close(fds_[0]);
    ::close(fds_[1]);
    fds_[0] = fds_[1] = -1;
  }
}

StopSignals::~StopSignals() {
  if (!installed()) return;
  // The handlers go first: from here no signal reaches the pipe. A program
  // that is stopping keeps ignoring the signals (see the header).
  const bool stopping = stopRequested();
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (stopping) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(kStopSignals[i], &ignore, nullptr);
    } else {
      ::sigaction(kStopSignals[i], &previous_[i], nullptr);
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

int StopSignals::received() const { return installed() ? gArrived.load() : 0; }

bool StopSignals::receivedFromTerminal() const {
  return received() != 0 && gArrivedFromKernel.load();
}

bool StopSignals::probeReader() const {
  unsigned long wanted = 0;
  {
    std::lock_guard lock(probeMutex_);
    wanted = ++probesSent_;
  }
  ssize_t written = -1;
  while ((written = ::write(fds_[1], &kProbe, 1)) < 0 && errno == EINTR) {
  }
  if (written != 1) return false;
  // The reading thread answers every probe it reads; it never waits for
  // this thread. The bound only guards against a reader that is gone.
  std::unique_lock lock(probeMutex_);
  return probeAnswered_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return probesRead_ >= wanted; });
}

bool StopSignals::stopRequested() const {
  if (!installed()) return false;
  if (received() != 0) return true;
  if (std::this_thread::get_id() == reader_.get_id()) return false;
  // Sent but not yet taken: pending for the process (the calling thread
  // blocks the signals, so sigpending() shows the process's pending ones).
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) == 0) {
    for (int signal : kStopSignals) {
      if (sigismember(&pending, signal) == 1) return true;
    }
  }
  // Not pending: never sent, or already taken by the one thread that takes
  // them, perhaps not yet in its handler (taken, then held). That thread
  // runs its handler before anything else it does, so once it has read a
  // probe written after the check above, the handler has run.
  probeReader();
  return received() != 0;
}

int StopSignals::runMain() {
  if (!installed()) return -1;
  // The reading thread stops the loop before it sets received_: a stop
  // that arrived before is still pending for the loop (runMain() returns
  // at once) unless a loop run meanwhile took it.
  if (received_.load() == 0 || mainStopPending()) os::dispatch::runMain();
  return received();
}

}  // namespace os::dispatch
