// os::testing::BuildTree: the source folder and the build folder a test
// binary was built from, and the sanitizer options it runs with, so that a
// test binary run by hand behaves as it does under CTest with no setting of
// the caller's.
//
// The folders: GH_SOURCE_DIR and GH_BINARY_DIR, as CTest sets them; when
// they are not set (a binary run from a shell), the folders CMake configured
// the binary in. Every test main calls install() first thing, which sets
// both variables to those folders unless the caller set them, so tests and
// the processes they start read them from the environment alike.
//
// The sanitizer options: with AddressSanitizer, LeakSanitizer and
// UndefinedBehaviorSanitizer, the test binaries carry the options the
// project's tests run with as their own defaults (leaks detected, the leak
// suppressions of scripts/lsan.supp in the source folder, a stack trace and
// a stop at the first undefined behaviour). ASAN_OPTIONS, LSAN_OPTIONS and
// UBSAN_OPTIONS still override them option by option.
//
// Not thread-safe: install() runs on the main thread before any other thread
// exists (setenv races with every getenv).
#pragma once

#include <string>

namespace os::testing {

class BuildTree {
 public:
  // Sets GH_SOURCE_DIR and GH_BINARY_DIR to the folders the binary was
  // configured in, each unless it is set already.
  static void install();

  // The source folder: $GH_SOURCE_DIR, else the one the binary was
  // configured from.
  static std::string sourceFolder();
  // The build folder: $GH_BINARY_DIR, else the one the binary was built in.
  static std::string binaryFolder();

  // The folders CMake configured the binary with, whatever the environment says.
  static const char* configuredSourceFolder();
  static const char* configuredBinaryFolder();
};

}  // namespace os::testing
