// VZPCrashHandler: crash capture while a payment transaction runs. On
// (beginTrack) it holds the uncaught-exception handler of os/foundation and
// the actions of SIGABRT, SIGILL, SIGSEGV, SIGFPE and SIGBUS (in this order);
// off (stopTrack) it puts back what was there before.
//
// SIGNAL PATH (async-signal-safe)
//   prepare  the tracking manager hands over, whenever its running record
//            changes, the record's file form up to its error chain, the
//            chain so far and the temporary and final paths
//            (prepareCrashRecord); backtrace() is called once beforehand so
//            its library is loaded; a non-blocking pipe is opened once
//   handler  counts; takes the backtrace (at most 128 frames); writes the
//            symbols of the first 20 frames into the pipe
//            (backtrace_symbols_fd) and reads them back; builds the entry
//            "cs,Signal Lost <n>,<detail>,-" with write-only buffers; writes
//            the track file with open/write/close and renames it into
//            place; restores the previous actions and the exception
//            handler; raises the signal again
//   > 20     past 20 crash events nothing is recorded, but the previous
//            actions are still restored and the signal raised again
// EXCEPTION PATH (ordinary code, on the thread whose exception escaped)
//   counts; records the entry (the exception's name; "<reason> <call stack
//   symbols>") through the tracking manager, which writes the record at
//   once; stopTrack; then the handler that was installed before.
//
// beginTrack while on and stopTrack while off do nothing (one flag), so a
// finish racing a new start never leaves handlers that restore themselves.
#pragma once

#include <csignal>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class VZPTrackModel;

// The signals handled, in their order.
inline constexpr int kVZPCrashSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS};
// Crash events recorded per process.
inline constexpr int kVZPCrashMaxEvents = 20;
// Frames taken and symbol lines kept.
inline constexpr int kVZPCrashMaxFrames = 128;
inline constexpr int kVZPCrashMaxLines = 20;

struct VZPCrashHandler {
  static void beginTrack();
  static void stopTrack();
  static bool isTracking();

  // What the signal path writes for the running record; nullptr: no record
  // is running (a crash is counted, its entry lost). Any thread.
  static void prepareCrashRecord(const VZPTrackModel* track);

  // Crash events counted so far in this process.
  static int crashCount();

  // The description of a list of lines, as the platform prints an array of
  // strings ("(\n    line,\n    \"a line\"\n)"), into a buffer without
  // allocating; answers the bytes it needed (it writes at most capacity).
  static std::size_t describeLines(const char* const* lines, const std::size_t* lengths,
                                   std::size_t count, char* out, std::size_t capacity);
  // safeString for bytes, without allocating ("-" for no bytes); answers the
  // bytes it needed.
  static std::size_t safeBytes(const char* text, std::size_t length, char* out,
                               std::size_t capacity);
};
