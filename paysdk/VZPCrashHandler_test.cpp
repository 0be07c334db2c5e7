// Crash capture: signals and escaping exceptions in child processes (death
// tests, threadsafe style), the switching on and off in this process, and
// the signal path's text helpers against their ordinary counterparts.
#include "paysdk/VZPCrashHandler.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "os/base/Describe.h"
#include "os/base/Strings.h"
#include "os/foundation/Environment.h"
#include "os/foundation/UncaughtExceptionHandler.h"
#include "paysdk/VZPTrackManagerTestSupport_test.h"

namespace {

using os::Value;
using paysdk::testsupport::TrackingTest;

constexpr const char* kOrder = R"(trade_no="T1"&biz_type="trade")";
// Carries the parent's container path to the child, which inherits the environment.
constexpr const char* kContainerVariable = "VZP_CRASH_TEST_CONTAINER";

// Uses write, not stdio, because it is called from signal handlers; descriptor 2 is the output the
// death tests match.
void say(const char* text) {
  ssize_t ignored = ::write(2, text, std::strlen(text));
  (void)ignored;
}

void installAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// The child's own previous SIGSEGV handler (the sanitizers keep theirs
// otherwise).
void previousSegvHandler(int) {
  // The message and exit code 42 together show the parent that this handler, and not the default
  // action, ended the child.
  say("previous SIGSEGV handler\n");
  ::_exit(42);
}

[[noreturn]] void previousTerminate() {
  say("previous terminate\n");
  ::_exit(43);
}

int gAborts = 0;
void previousAbortHandler(int) {
  // Returning for the first 20 signals lets each raise come back to the test's loop; the 21st
  // looks at the track folder and ends the child.
  if (++gAborts < 21) return;
  auto folder = VZPTrackUtil::trackCachePath();
  const bool none =
      folder &&
      os::foundation::FileManager::defaultManager().contentsOfDirectoryAtPath(*folder).empty();
  say(none ? "21st crash, nothing recorded\n" : "21st crash recorded\n");
  ::_exit(44);
}

// The page allows no access, so the store faults; volatile keeps the compiler from removing it.
__attribute__((noinline)) void writeToProtectedPage() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

[[noreturn]] __attribute__((noinline)) void throwRuntimeError() {
  throw std::runtime_error("boom");
}
// Escapes through a noexcept frame (the death-test statement would catch it).
__attribute__((noinline)) void escapeRuntimeError() noexcept { throwRuntimeError(); }

class VZPCrashHandlerDeathTest : public TrackingTest {
 protected:
  VZPCrashHandlerDeathTest() {
    // In this style the child starts the test program afresh and runs up to the death statement,
    // so this constructor runs in the child as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child runs this too: it keeps the value its parent set.
    ownsVariable_ = std::getenv(kContainerVariable) == nullptr;
    if (ownsVariable_) ::setenv(kContainerVariable, env_.container().c_str(), 1);
  }
  ~VZPCrashHandlerDeathTest() override {
    // Only the process that set the variable clears it, so the next test's parent is not mistaken
    // for a child.
    if (ownsVariable_) ::unsetenv(kContainerVariable);
  }

  // In the child: the parent's container, so the parent finds the file.
  static void useParentContainer() {
    // Must come first in the child's statement, before any track path is used.
    os::foundation::Environment::setContainerPath(std::getenv(kContainerVariable));
  }
  // The only track file's record.
  std::shared_ptr<VZPTrackModel> onlyRecord() {
    auto files = trackFiles();
    EXPECT_EQ(files.size(), 1u);
    // Null unless there is exactly one file, so callers assert the result before using it.
    return files.size() == 1 ? VZPTrackUtil::readTrackFromFile(files[0]) : nullptr;
  }

 private:
  bool ownsVariable_ = false;
};

// Covers the signal path end to end: the child crashes with an entry already in its chain, and the
// parent reads the file left behind and then sends it.
TEST_F(VZPCrashHandlerDeathTest, SegmentationFaultIsRecordedThenPreviousHandlerRuns) {
  EXPECT_EXIT(
      {
        useParentContainer();
        installAction(SIGSEGV, previousSegvHandler);
        manager->transactionWillStart(kOrder);
        manager->onTrackNetError("net(http err)", "");
        writeToProtectedPage();
      },
      ::testing::ExitedWithCode(42), "previous SIGSEGV handler");

  auto record = onlyRecord();
  ASSERT_TRUE(record);
  ASSERT_TRUE(record->errorTrack);
  const std::string chain = *record->errorTrack;
  // The code's parentheses have become full-width and the empty detail "-"; the opening
  // parenthesis at the end starts the list of symbols.
  const std::string head = "ne,net（http err）,-,-^cs,Signal Lost 11,（\n";
  ASSERT_TRUE(os::hasPrefix(chain, head)) << chain;
  ASSERT_TRUE(os::hasSuffix(chain, "\n）,-")) << chain;
  // Cuts off head and tail, leaving one symbol per line.
  const auto lines = os::componentsSeparatedByString(
      chain.substr(head.size(), chain.size() - head.size() - std::string("\n）,-").size()), "\n");
  EXPECT_GE(lines.size(), 1u);
  EXPECT_LE(lines.size(), 20u);
  // The quote is expected because symbol text holds characters outside letters, digits and
  // underscore.
  for (const auto& line : lines) EXPECT_TRUE(os::hasPrefix(line, "    \"")) << line;
  EXPECT_EQ(record->orderInfo, "(T1,-,-,-,-,trade,-)");

  // The next process sends it at its first transaction start.
  manager->transactionWillStart(kOrder);
  // Waits for both: the file goes away only after a successful reply, which comes later than the
  // request.
  ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1 && trackFiles().empty(); }));
  EXPECT_NE(server.requests()[0].recordText.find("^cs,Signal Lost 11,"), std::string::npos);
}

TEST_F(VZPCrashHandlerDeathTest, EscapingExceptionIsRecordedThenPreviousTerminateRuns) {
  EXPECT_EXIT(
      {
        useParentContainer();
        std::set_terminate(previousTerminate);
        manager->transactionWillStart(kOrder);
        escapeRuntimeError();
      },
      ::testing::ExitedWithCode(43), "previous terminate");
  auto record = onlyRecord();
  ASSERT_TRUE(record);
  ASSERT_TRUE(record->errorTrack);
  // The detail is the reason, a space and the described call stack, whose first symbol is indented
  // and quoted.
  EXPECT_TRUE(os::hasPrefix(*record->errorTrack, "cs,std::runtime_error,boom （\n    \""))
      << *record->errorTrack;
}

// The first 20 crashes happen without a transaction, so they are counted but leave no file. The
// 21st has a running record, so an empty folder shows that the limit stopped it. The "^" in the
// pattern also makes the test fail if "wrong count" is printed first.
TEST_F(VZPCrashHandlerDeathTest, TwentyFirstCrashRecordsNothingAndStillEndsTheChild) {
  EXPECT_EXIT(
      {
        useParentContainer();
        installAction(SIGABRT, previousAbortHandler);
        for (int i = 0; i < 20; ++i) {
          // Needed in each round, because handling a crash switches tracking off.
          VZPCrashHandler::beginTrack();
          ::raise(SIGABRT);
        }
        if (VZPCrashHandler::crashCount() != 20) say("wrong count\n");
        manager->transactionWillStart(kOrder);
        ::raise(SIGABRT);
        say("survived\n");
      },
      ::testing::ExitedWithCode(44), "^21st crash, nothing recorded");
}

TEST_F(TrackingTest, BeginTwiceThenStopRestoresTheOriginalActions) {
  // The real actions of the test process, put back at the end so that later tests are not left
  // with the empty handlers.
  struct sigaction saved[5];
  for (int i = 0; i < 5; ++i) ::sigaction(kVZPCrashSignals[i], nullptr, &saved[i]);
  const auto savedException = os::foundation::getUncaughtExceptionHandler();
  auto own = [](int) {};
  auto ownException = [](const os::foundation::UncaughtException&) {};
  for (int signal : kVZPCrashSignals) installAction(signal, own);
  os::foundation::setUncaughtExceptionHandler(ownException);

  VZPCrashHandler::beginTrack();
  // If this call saved again, it would save the crash handler itself, and the checks after
  // stopTrack would fail.
  VZPCrashHandler::beginTrack();
  EXPECT_TRUE(VZPCrashHandler::isTracking());
  for (int signal : kVZPCrashSignals) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    EXPECT_NE(now.sa_handler, static_cast<void (*)(int)>(own)) << signal;
  }
  EXPECT_NE(os::foundation::getUncaughtExceptionHandler(),
            static_cast<os::foundation::UncaughtExceptionHandler>(ownException));
  VZPCrashHandler::stopTrack();
  VZPCrashHandler::stopTrack();
  EXPECT_FALSE(VZPCrashHandler::isTracking());
  for (int signal : kVZPCrashSignals) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, static_cast<void (*)(int)>(own)) << signal;
  }
  EXPECT_EQ(os::foundation::getUncaughtExceptionHandler(),
            static_cast<os::foundation::UncaughtExceptionHandler>(ownException));

  for (int i = 0; i < 5; ++i) ::sigaction(kVZPCrashSignals[i], &saved[i], nullptr);
  os::foundation::setUncaughtExceptionHandler(savedException);
}

TEST(VZPCrashHandlerText, SignalPathTextsMatchTheOrdinaryOnes) {
  // In turn: no lines, a bare word, typical symbol lines, escapes with two-, three- and four-byte
  // cases where present plus an empty line, and broken UTF-8.
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"bare_word1"},
      {"./app(+0x1234) [0x55d0]", "/lib/libc.so.6(raise+0x10) [0x7f00]"},
      {"quote \" and \\ backslash", "tab\tand\rreturn\nline", "路径/应用", "emoji 😀", ""},
      {std::string("broken \xff\xfe utf8")},
  };
  for (const auto& list : lists) {
    std::vector<Value> values;
    std::vector<const char*> lines;
    std::vector<std::size_t> lengths;
    for (const auto& s : list) {
      values.emplace_back(s);
      lines.push_back(s.c_str());
      lengths.push_back(s.size());
    }
    char buffer[4096];
    const std::size_t n = VZPCrashHandler::describeLines(lines.data(), lengths.data(), list.size(),
                                                         buffer, sizeof buffer);
    ASSERT_LE(n, sizeof buffer);
    const std::string described(buffer, n);
    // For broken bytes only the replacement mark is checked, not equality with os::describe.
    if (list.size() == 1 && list[0].find('\xff') != std::string::npos) {
      EXPECT_NE(described.find("\\Ufffd"), std::string::npos) << described;
    } else {
      EXPECT_EQ(described, os::describe(Value::array(values)));
    }
    char safe[8192];
    const std::size_t m =
        VZPCrashHandler::safeBytes(described.data(), described.size(), safe, sizeof safe);
    EXPECT_EQ(std::string(safe, m), VZPTrackUtil::safeString(described));
  }
  // A small buffer is never overrun; the answer says what was needed.
  const char* line = "a line that does not fit";
  const std::size_t length = std::strlen(line);
  char small[8];
  const std::size_t needed = VZPCrashHandler::describeLines(&line, &length, 1, small, sizeof small);
  // The need is 34 bytes: 2 for the opening, 4 spaces, 2 quotes, 24 of text, a newline and the
  // closing parenthesis. The 8 stored bytes end after the first letter.
  EXPECT_GT(needed, sizeof small);
  EXPECT_EQ(std::string(small, sizeof small), std::string("(\n    \"a"));
}

}  // namespace
