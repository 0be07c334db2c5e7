#include "os/dispatch/StopSignals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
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

// Puts back the stop signals' handlers as they were, so that a test that
// ends its StopSignals after a signal (which leaves them ignored) leaves the
// test process as it found it.
class SavedStopHandlers {
 public:
  SavedStopHandlers() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], nullptr, &saved_[i]);
    }
  }
  ~SavedStopHandlers() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], &saved_[i], nullptr);
    }
  }
  SavedStopHandlers(const SavedStopHandlers&) = delete;
  SavedStopHandlers& operator=(const SavedStopHandlers&) = delete;

 private:
  struct sigaction saved_[std::size(kStopSignals)]{};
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
      {"SIGHUP to a thread started before, signals unblocked", SIGHUP, SignalCase::kEarlyThread},
      {"SIGINT to the process", SIGINT, SignalCase::kProcess},
      {"SIGTERM to the process", SIGTERM, SignalCase::kProcess},
      {"SIGHUP to the process", SIGHUP, SignalCase::kProcess},
      {"SIGQUIT to the process", SIGQUIT, SignalCase::kProcess},
  };
  for (const auto& c : cases) {
    SavedStopHandlers saved;
    UnblockedThread early;
    StopSignals stop;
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
    // A process sent it, not a terminal.
    EXPECT_FALSE(stop.receivedFromTerminal()) << c.name;
  }
}

// A program's start ignores every other signal whose default action would
// end it (the C library's first free real-time signal is the set's), but
// one a library has claimed keeps its handler, the web engine's collector
// signal is left to the engine, and the stop signals wait, blocked, for
// StopSignals: each of them sent then ends nothing. (A child of the test.)
TEST(StopSignalsDeathTest, AtTheStartEveryOtherEndingSignalIsIgnoredUnlessClaimed) {
  EXPECT_EQ(SIGRTMIN, kFirstFreeRealTimeSignal);
  EXPECT_EQ(SIGRTMAX, kLastRealTimeSignal);
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        auto handler = [](int signal) -> void (*)(int) {
          struct sigaction now {};
          ::sigaction(signal, nullptr, &now);
          return now.sa_handler;
        };
        struct sigaction claimed {};
        claimed.sa_handler = [](int) {};
        ::sigaction(SIGUSR2, &claimed, nullptr);
        takeSignalsAtStart();
        if (handler(SIGUSR2) != claimed.sa_handler) std::_Exit(1);
        if (handler(kCollectorSignal) != SIG_DFL) std::_Exit(2);
        for (int signal : kStopSignals) {
          if (handler(signal) != SIG_DFL) std::_Exit(3);
        }
        for (int signal = 1; signal <= kLastRealTimeSignal; ++signal) {
          const bool ignored = (ignoredSignalBits() & signalBit(signal)) != 0;
          if (ignored && signal != SIGUSR2 && handler(signal) != SIG_IGN) std::_Exit(4);
          if (ignored) ::kill(::getpid(), signal);
        }
        for (int signal : kStopSignals) ::kill(::getpid(), signal);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A program blocks its stop signals before anything else runs: one that
// arrives before StopSignals is made waits, and reaches the handler once it
// is (it never ends the process by its default action). (A fresh process of
// one thread, as such a program is at its start: a child of the test.)
TEST(StopSignalsDeathTest, ASignalBeforeTheHandlerWaitsForIt) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        blockStopSignals();
        for (int signal : kStopSignals) {
          ::kill(::getpid(), signal);
          StopSignals stop;
          if (!stop.installed() || !stop.stopRequested()) std::_Exit(1);
          while (stop.received() == 0) std::this_thread::yield();
          if (stop.received() != signal) std::_Exit(2);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StopSignals, StopMainEndsTheLoopAndTheHandlersAndMaskAreGivenBack) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  sigset_t maskBefore;
  pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
  {
    StopSignals stop;
    ASSERT_TRUE(stop.installed());
    // One at a time: a second one installs nothing.
    StopSignals second;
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

// A stop is known the moment the signal reaches the process, before the
// loop has run (a decision taken meanwhile, such as whether a display that
// ended belongs to the stop, must see it): whether the signal is still
// pending or has been taken. Once one has arrived, ending the StopSignals
// leaves the signals ignored: a second one (a runner passing on the same
// Ctrl-C) arriving while the program exits must not kill it.
TEST(StopSignals, AStopIsKnownAtOnceAndASecondSignalCannotEndTheExit) {
  struct Case {
    const char* name;
    int signal;
    // Sent to the main thread, which blocks it: it stays pending there.
    bool pendingOnMainThread;
  };
  const Case cases[] = {
      {"SIGINT to the process", SIGINT, false}, {"SIGTERM to the process", SIGTERM, false},
      {"SIGHUP to the process", SIGHUP, false}, {"SIGQUIT to the process", SIGQUIT, false},
      {"SIGINT still pending", SIGINT, true},
  };
  for (const auto& c : cases) {
    SavedStopHandlers saved;
    {
      StopSignals stop;
      ASSERT_TRUE(stop.installed()) << c.name;
      EXPECT_FALSE(stop.stopRequested()) << c.name;
      if (c.pendingOnMainThread) {
        pthread_kill(pthread_self(), c.signal);
        EXPECT_TRUE(stop.stopRequested()) << c.name;
      } else {
        ::kill(::getpid(), c.signal);
        // Taken by whichever thread of the test process: waited for on the
        // condition itself (the exact answer is the next test's).
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop.stopRequested() && std::chrono::steady_clock::now() < bound) {
          std::this_thread::yield();
        }
        EXPECT_TRUE(stop.stopRequested()) << c.name;
        // The loop hears it too (and nothing is left for later tests).
        EXPECT_EQ(stop.runMain(), c.signal) << c.name;
      }
    }
    for (int signal : kStopSignals) {
      struct sigaction after {};
      ::sigaction(signal, nullptr, &after);
      EXPECT_EQ(after.sa_handler, SIG_IGN) << c.name << ", signal " << signal;
    }
  }
}

// In a program that blocks the stop signals from its start, the reading
// thread is the only one that takes them, and stopRequested() answers
// exactly: a signal sent before the question is seen, whether it is still
// pending, taken and on its way to the handler, or handled. (A fresh
// process of one thread, as such a program is: a child of the test.)
TEST(StopSignalsDeathTest, ASignalSentBeforeTheQuestionIsAlwaysSeen) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        blockStopSignals();
        int missed = 0;
        for (int round = 0; round < 25; ++round) {
          for (int signal : kStopSignals) {
            StopSignals stop;
            if (!stop.installed()) std::_Exit(2);
            ::kill(::getpid(), signal);
            if (!stop.stopRequested()) ++missed;
            // Handled before the next round (the reading thread runs).
            while (stop.received() == 0) std::this_thread::yield();
          }
        }
        std::_Exit(missed == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace os::dispatch
