#include "os/dispatch/StopSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"

namespace os::dispatch {
namespace {

// A thread that takes every signal, as one a library starts before main():
// it waits until told to end.
class UnblockedThread {
 public:
  UnblockedThread() {
    thread_ = std::thread([this] {
      sigset_t none;
      sigemptyset(&none);
      pthread_sigmask(SIG_SETMASK, &none, nullptr);
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] { return end_; });
    });
  }
  ~UnblockedThread() {
    {
      std::lock_guard<std::mutex> lock(m_);
      end_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  pthread_t handle() { return thread_.native_handle(); }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool end_ = false;
  std::thread thread_;
};

struct SignalCase {
  const char* name;
  int signal;
  enum Target { kEarlyThread, kProcess } target;
};

// Whichever thread the signal reaches, the loop stops and answers it (a
// thread that started with every signal unblocked once ended the process).
TEST(StopSignals, TheLoopStopsOnTheSignalWhicheverThreadReceivesIt) {
  const SignalCase cases[] = {
      {"SIGTERM to a thread started before, signals unblocked", SIGTERM, SignalCase::kEarlyThread},
      {"SIGINT to a thread started before, signals unblocked", SIGINT, SignalCase::kEarlyThread},
      {"SIGINT to the process", SIGINT, SignalCase::kProcess},
  };
  for (const auto& c : cases) {
    UnblockedThread early;
    StopSignals stop({SIGINT, SIGTERM});
    ASSERT_TRUE(stop.installed()) << c.name;
    mainQueue()->async([&] {
      switch (c.target) {
        case SignalCase::kEarlyThread:
          pthread_kill(early.handle(), c.signal);
          break;
        case SignalCase::kProcess:
          ::kill(::getpid(), c.signal);
          break;
      }
    });
    EXPECT_EQ(stop.runMain(), c.signal) << c.name;
  }
}

TEST(StopSignals, StopMainEndsTheLoopAndTheHandlersAndMaskAreGivenBack) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  sigset_t maskBefore;
  pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
  {
    StopSignals stop({SIGINT, SIGTERM});
    ASSERT_TRUE(stop.installed());
    // One at a time: a second one installs nothing.
    StopSignals second({SIGTERM});
    EXPECT_FALSE(second.installed());
    EXPECT_EQ(second.runMain(), -1);
    mainQueue()->async([] { stopMain(); });
    EXPECT_EQ(stop.runMain(), 0);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigset_t maskAfter;
  pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
  EXPECT_EQ(sigismember(&maskAfter, SIGTERM), sigismember(&maskBefore, SIGTERM));
  EXPECT_EQ(sigismember(&maskAfter, SIGINT), sigismember(&maskBefore, SIGINT));
}

}  // namespace
}  // namespace os::dispatch
