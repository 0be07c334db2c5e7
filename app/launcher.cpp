// The launcher: the executable a user starts as gamehost (and as
// gamehost_servers, its runner) is this small program, linked statically
// with the C library alone, which replaces itself (exec, the same process)
// with the real program of the same name in libexec/ beside it.
//
// Why: the real programs load the web engine and about a hundred libraries
// before their first code runs, which takes the dynamic loader 0.3 s on a
// quiet machine and seconds on a busy one; a stop signal in that time ended
// the process by the signal (status 130, 143...) instead of in its one stop
// path. The launcher has no loader, and its very first instructions (its
// entry point, launcherEntry, before the C library sets itself up) block
// the stop signals (os::dispatch::kStopSignals). A blocked signal stays
// blocked, and pending, across exec: a stop that arrives from then on, while
// the real program's libraries load or before its handler is installed,
// waits for that handler (os::dispatch::StopSignals, made on the first line
// of main()). What no program can take is a signal that arrives while the
// system is still executing the launcher, before its first instruction: it
// ends the process by the signal, with nothing started.
//
// The same instructions make one more setting, for the whole life of the
// program: every other signal whose default action would end it
// (os::dispatch::ignoredSignalBits(): SIGPIPE, SIGUSR1, SIGUSR2, the timers',
// SIGXCPU, SIGXFSZ ..., the free real-time signals) is ignored, inherited by
// the program and the processes it starts, so a user or a supervisor that
// sends one changes nothing, and a write to a closed pipe fails instead of
// ending the program. The web engine's script VM suspends its threads for
// its collector with a signal of its own, SIGUSR1 unless told otherwise, and
// its handler crashed the program (SIGSEGV) when SIGUSR1 came from outside:
// the launcher gives it os::dispatch::kCollectorSignal instead (the engine's
// JSC_SIGNAL_FOR_GC, read when it starts; a value already set is kept), the
// one real-time signal not ignored.
//
// The real programs also block the stop signals and ignore the others
// themselves (started directly, without the launcher, one stops cleanly on
// a signal that arrives once its libraries are loaded).
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>

#include "os/dispatch/StopSignalSet.h"

// What the entry point hands the kernel: the stop signals' mask, the
// ignored signals' mask, and their new action (the kernel's struct: handler
// SIG_IGN, no flags, no restorer, an empty mask).
extern "C" {
extern const std::uint64_t launcherStopMask;
const std::uint64_t launcherStopMask = os::dispatch::stopSignalBits();
extern const std::uint64_t launcherIgnoredMask;
const std::uint64_t launcherIgnoredMask = os::dispatch::ignoredSignalBits();
extern const std::uint64_t launcherIgnoreAction[4];
const std::uint64_t launcherIgnoreAction[4] = {1, 0, 0, 0};
}

#if defined(__x86_64__)
// rt_sigprocmask(SIG_BLOCK, &launcherStopMask, NULL, 8), then
// rt_sigaction(N, &launcherIgnoreAction, NULL, 8) for each signal N of
// launcherIgnoredMask (%rbx the mask shifted, %r12d N; nothing at the entry
// is kept in either), then the C library's own entry point with the
// registers it reads as the kernel set them (the stack untouched; %rdx, the
// function to run at exit, is 0 for a static program).
asm(R"(
  .text
  .globl launcherEntry
  .type launcherEntry, @function
launcherEntry:
  mov $14, %eax
  xor %edi, %edi
  lea launcherStopMask(%rip), %rsi
  xor %edx, %edx
  mov $8, %r10d
  syscall
  mov launcherIgnoredMask(%rip), %rbx
  mov $1, %r12d
1:
  test $1, %bl
  jz 2f
  mov $13, %eax
  mov %r12d, %edi
  lea launcherIgnoreAction(%rip), %rsi
  xor %edx, %edx
  mov $8, %r10d
  syscall
2:
  shr $1, %rbx
  inc %r12d
  test %rbx, %rbx
  jnz 1b
  xor %edx, %edx
  jmp _start
  .size launcherEntry, . - launcherEntry
)");
#else
// Elsewhere the same at the pre-initialisation array, which the C library
// runs once it has set itself up.
namespace {
void blockAtStart() { os::dispatch::takeSignalsAtStart(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*launcherAtStart)() = &blockAtStart;
}  // namespace
#endif

int main(int, char** argv) {
  // The real program: libexec/<this file's name>, beside this file.
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    fprintf(stderr, "launcher: cannot find its own file: %s\n", strerror(errno));
    return 127;
  }
  self[length] = '\0';
  char* slash = strrchr(self, '/');
  if (slash == nullptr) return 127;
  *slash = '\0';
  const char* name = slash + 1;
  char program[PATH_MAX];
  if (snprintf(program, sizeof program, "%s/libexec/%s", self, name) >=
      static_cast<int>(sizeof program)) {
    fprintf(stderr, "%s: the path of the program to run is too long\n", name);
    return 127;
  }

  char collector[16];
  snprintf(collector, sizeof collector, "%d", os::dispatch::kCollectorSignal);
  setenv("JSC_SIGNAL_FOR_GC", collector, /*overwrite=*/0);

  execv(program, argv);
  fprintf(stderr, "%s: cannot run %s: %s\n", name, program, strerror(errno));
  return 127;
}
