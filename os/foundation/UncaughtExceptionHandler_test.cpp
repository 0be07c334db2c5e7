// The uncaught-exception handler, in child processes (death tests).
#include "os/foundation/UncaughtExceptionHandler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace {

using os::foundation::UncaughtException;

// Writes to stderr because that is the stream whose text the death tests match.
void report(const UncaughtException& e) {
  std::fprintf(stderr, "handler name=%s reason=%s frames=%zu\n", e.name.c_str(), e.reason.c_str(),
               e.callStackSymbols.size());
  std::fflush(stderr);
}

// Exit code 7 is what ExitedWithCode looks for, so a match proves that control reached the
// terminate handler set before the hook.
[[noreturn]] void previousTerminate() {
  std::fprintf(stderr, "previous terminate\n");
  std::fflush(stderr);
  ::_exit(7);
}

// Kept out of line so that the throw has a stack frame of its own.
[[noreturn]] __attribute__((noinline)) void throwRuntimeError() {
  throw std::runtime_error("boom");
}

// The exceptions escape through a noexcept frame: the death-test statement
// itself would catch them otherwise.
__attribute__((noinline)) void escapeRuntimeError() noexcept { throwRuntimeError(); }

[[noreturn]] __attribute__((noinline)) void throwInt() { throw 42; }
__attribute__((noinline)) void escapeInt() noexcept { throwInt(); }

// The threadsafe style starts the test binary afresh for a death statement. The once-only hook
// installation therefore happens inside the child, after its set_terminate, and previousTerminate
// is the handler that gets saved.
class UncaughtExceptionHandlerDeathTest : public ::testing::Test {
 protected:
  UncaughtExceptionHandlerDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The pattern wants a non-zero first digit for frames, so an empty stack fails, and it fixes the
// order: report first, the previous handler second.
TEST_F(UncaughtExceptionHandlerDeathTest, HandlerSeesNameReasonAndStackThenPreviousRuns) {
  EXPECT_EXIT(
      {
        std::set_terminate(previousTerminate);
        os::foundation::setUncaughtExceptionHandler(report);
        escapeRuntimeError();
      },
      ::testing::ExitedWithCode(7),
      "handler name=std::runtime_error reason=boom frames=[1-9][0-9]*\n"
      "previous terminate");
}

// An int has no what(), so nothing stands between "reason=" and " frames"; the name comes from the
// type alone.
TEST_F(UncaughtExceptionHandlerDeathTest, NonStandardExceptionHasTypeNameAndNoReason) {
  EXPECT_EXIT(
      {
        std::set_terminate(previousTerminate);
        os::foundation::setUncaughtExceptionHandler(report);
        escapeInt();
      },
      ::testing::ExitedWithCode(7), "handler name=int reason= frames");
}

// The leading ^ ties the match to the start of stderr, so a line from report ahead of it would
// fail the test.
TEST_F(UncaughtExceptionHandlerDeathTest, WithoutHandlerOrExceptionPassesStraightOn) {
  EXPECT_EXIT(
      {
        std::set_terminate(previousTerminate);
        os::foundation::setUncaughtExceptionHandler(report);
        os::foundation::setUncaughtExceptionHandler(nullptr);
        escapeRuntimeError();
      },
      ::testing::ExitedWithCode(7), "^previous terminate");
  // A handler is installed this time, but nothing was thrown, so current_exception is null and
  // report is skipped.
  EXPECT_EXIT(
      {
        std::set_terminate(previousTerminate);
        os::foundation::setUncaughtExceptionHandler(report);
        std::terminate();
      },
      ::testing::ExitedWithCode(7), "^previous terminate");
  // No earlier terminate handler of the child's own: the default aborts.
  EXPECT_DEATH(
      {
        os::foundation::setUncaughtExceptionHandler(report);
        escapeRuntimeError();
      },
      "handler name=std::runtime_error reason=boom");
}

// Runs in the test process itself, so the earlier handler is put back at the end; the terminate
// hook stays installed.
TEST(UncaughtExceptionHandler, GetAnswersTheInstalledHandler) {
  auto saved = os::foundation::getUncaughtExceptionHandler();
  os::foundation::setUncaughtExceptionHandler(report);
  EXPECT_EQ(os::foundation::getUncaughtExceptionHandler(), &report);
  os::foundation::setUncaughtExceptionHandler(nullptr);
  EXPECT_EQ(os::foundation::getUncaughtExceptionHandler(), nullptr);
  os::foundation::setUncaughtExceptionHandler(saved);
}

}  // namespace
