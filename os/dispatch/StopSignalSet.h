// os::dispatch::kStopSignals and blockStopSignals(): the signals that stop a
// program, and blocking them before anything else runs. Free of everything
// but the C library's headers, so that a launcher linked with nothing else
// (app/launcher.cpp) blocks the same set as StopSignals takes.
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

// kStopSignals as the kernel's signal mask (one bit a signal, for the raw
// system call).
constexpr std::uint64_t stopSignalBits() {
  std::uint64_t bits = 0;
  for (int signal : kStopSignals) bits |= std::uint64_t{1} << (signal - 1);
  return bits;
}

// Blocks kStopSignals on the calling thread. Async-signal-safe and free of
// the sanitizers' runtime (a raw system call): it may run before anything
// else in the process, the C library's set-up included, or in a child
// between fork and exec.
[[gnu::no_sanitize_address, gnu::no_sanitize_undefined]] inline void blockStopSignals() noexcept {
  std::uint64_t bits = stopSignalBits();
  syscall(SYS_rt_sigprocmask, SIG_BLOCK, &bits, nullptr, sizeof bits);
}

}  // namespace os::dispatch
