// os::dispatch::kStopSignals and takeSignalsAtStart(): the signals that stop
// a program, the other signals whose default action would end it (ignored),
// and setting both before anything else runs. The one place where a
// program's signals are decided: free of everything but the C library's
// headers, so that a launcher linked with nothing else (app/launcher.cpp)
// sets the same as StopSignals and OS_DISPATCH_BLOCK_STOP_SIGNALS_AT_START.
#pragma once

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace os::dispatch {

// The signals that stop a program: Ctrl-C (SIGINT), a termination request
// (SIGTERM, also what a system shutdown sends), its terminal closed (SIGHUP)
// and Ctrl-\ (SIGQUIT). Each ends in the program's one stop path.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The first real-time signal a program may use: the C library keeps the
// kernel's first two (32 and 33) for its threads (cancellation, set*id),
// and its SIGRTMIN, a function, answers this one.
inline constexpr int kFirstFreeRealTimeSignal = __SIGRTMIN + 2;
// The last real-time signal (SIGRTMAX).
inline constexpr int kLastRealTimeSignal = __SIGRTMAX;
// The signal the web engine's script VM suspends its threads with for its
// collector (JSC_SIGNAL_FOR_GC, which the launcher sets; SIGUSR1 unless told
// otherwise): a real-time signal well inside the range that nothing else in
// the program uses. It has the engine's handler: it must not be sent.
inline constexpr int kCollectorSignal = kFirstFreeRealTimeSignal + 8;

// The signals besides kStopSignals whose default action ends the process,
// ignored for the whole life of the program (and inherited by what it
// starts: a library that uses one installs its own handler over the
// ignoring): none of them is a request to stop, and none may end the
// program by its default action instead of its one stop path.
//   SIGPIPE     a write to a pipe or socket whose reader has gone fails with
//               EPIPE instead (a log line to `2>&1 | head -1` that has exited);
//   SIGUSR1, SIGUSR2
//               a user's or a supervisor's, meaning nothing here (the web
//               engine's collector uses kCollectorSignal, not SIGUSR1);
//   SIGALRM, SIGVTALRM, SIGPROF
//               timers that nothing of the program sets (a profiler that
//               sets one installs its handler);
//   SIGPOLL     asynchronous I/O, which nothing asks for;
//   SIGXCPU     the soft CPU-time limit reached (the hard one still kills);
//   SIGXFSZ     a write past the file-size limit fails with EFBIG instead;
//   SIGSTKFLT, SIGPWR
//               unused on Linux, and a power failure (sent to init);
// and every real-time signal from kFirstFreeRealTimeSignal to
// kLastRealTimeSignal except kCollectorSignal. (The faults' signals, SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP and SIGSYS, keep theirs: the
// sanitizers and the web engine handle them.)
inline constexpr int kIgnoredSignals[] = {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,
                                          SIGPOLL, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};

// A set of signals as the kernel's signal mask (one bit a signal, for the
// raw system calls).
constexpr std::uint64_t signalBit(int signal) { return std::uint64_t{1} << (signal - 1); }

// kStopSignals as a mask.
constexpr std::uint64_t stopSignalBits() {
  std::uint64_t bits = 0;
  for (int signal : kStopSignals) bits |= signalBit(signal);
  return bits;
}

// The ignored signals (kIgnoredSignals and the free real-time ones) as a mask.
constexpr std::uint64_t ignoredSignalBits() {
  std::uint64_t bits = 0;
  for (int signal : kIgnoredSignals) bits |= signalBit(signal);
  for (int signal = kFirstFreeRealTimeSignal; signal <= kLastRealTimeSignal; ++signal) {
    if (signal != kCollectorSignal) bits |= signalBit(signal);
  }
  return bits;
}

static_assert((stopSignalBits() & ignoredSignalBits()) == 0);
static_assert(kLastRealTimeSignal == 64, "a mask of 64 bits holds every signal");

// Blocks kStopSignals on the calling thread. Async-signal-safe and free of
// the sanitizers' runtime (a raw system call): it may run before anything
// else in the process, the C library's set-up included, or in a child
// between fork and exec.
[[gnu::no_sanitize_address, gnu::no_sanitize_undefined]] inline void blockStopSignals() noexcept {
  std::uint64_t bits = stopSignalBits();
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, &bits, nullptr, sizeof bits);
}

// The kernel's struct sigaction as x86-64 has it: handler, flags,
// restorer, mask.
struct KernelSignalAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};

// Ignores every signal of ignoredSignalBits() that still has its default
// action (one a library's initialiser has claimed keeps its handler). As
// blockStopSignals(): raw system calls, async-signal-safe.
[[gnu::no_sanitize_address, gnu::no_sanitize_undefined]] inline void
ignoreEndingSignals() noexcept {
  for (int signal = 1; signal <= kLastRealTimeSignal; ++signal) {
    if ((ignoredSignalBits() & signalBit(signal)) == 0) continue;
    KernelSignalAction now{};
    if (syscall(SYS_rt_sigaction, signal, nullptr, &now, sizeof now.mask) != 0) continue;
    if (now.handler != SIG_DFL) continue;
    KernelSignalAction ignore{};
    ignore.handler = SIG_IGN;
    syscall(SYS_rt_sigaction, signal, &ignore, nullptr, sizeof ignore.mask);
  }
}

// Both, as a program's very first code does: the stop signals blocked (they
// wait, pending, for StopSignals' handler), every other ending signal ignored.
[[gnu::no_sanitize_address, gnu::no_sanitize_undefined]] inline void takeSignalsAtStart() noexcept {
  blockStopSignals();
  ignoreEndingSignals();
}

}  // namespace os::dispatch
