// Crash safety of the disk cache: a writer in a child process (this test
// binary again, running MVDiskCacheCrashChild.Writer) saves, replaces,
// removes, trims and wipes while it reports each step on a pipe; the parent
// kills it with SIGKILL at varied moments, then opens the folder and checks
// what it finds:
//   - every value read is whole and belongs to its key (the bytes check
//     themselves);
//   - every save reported done since the last trim or wipe the child began
//     reads back, that version or a later one;
//   - the totals match what was read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "platform/image/MVDiskCache.h"
#include "platform/image/MVStorageTestSupport_test.h"

extern char** environ;

namespace {

using cache_test::storeRawBytes;
using os::Value;

constexpr int kKeys = 40;
constexpr std::uint64_t kThreshold = 512;

std::string keyName(int k) { return "key-" + std::to_string(k); }

// "<key>|<version>|<length>|" followed by bytes derived from all three (a
// 4 KiB block repeated, so that large values are quick to make).
os::Data makeValue(int key, long long version, std::size_t length) {
  std::string head =
      keyName(key) + "|" + std::to_string(version) + "|" + std::to_string(length) + "|";
  std::uint32_t x =
      static_cast<std::uint32_t>(key * 2654435761u) ^ static_cast<std::uint32_t>(version);
  std::uint8_t block[4096];
  for (auto& b : block) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  os::Data data(head.size() + length);
  std::memcpy(data.data(), head.data(), head.size());
  for (std::size_t at = 0; at < length; at += sizeof block) {
    std::memcpy(data.data() + head.size() + at, block, std::min(sizeof block, length - at));
  }
  return data;
}

// The version of a value that is whole and belongs to the key; -1 otherwise.
long long checkValue(int key, const os::Data& data) {
  std::string text(data.begin(), data.end());
  std::istringstream in(text);
  std::string name, version, length;
  if (!std::getline(in, name, '|') || !std::getline(in, version, '|') ||
      !std::getline(in, length, '|')) {
    return -1;
  }
  if (name != keyName(key)) return -1;
  long long v = std::atoll(version.c_str());
  std::size_t n = static_cast<std::size_t>(std::atoll(length.c_str()));
  return makeValue(key, v, n) == data ? v : -1;
}

void report(int fd, const std::string& line) {
  std::string text = line + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) std::_Exit(1);  // the parent is gone
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

TEST(MVDiskCacheCrashChild, Writer) {
  const char* dir = std::getenv("MV_CRASH_DIR");
  const char* fdText = std::getenv("MV_CRASH_FD");
  const char* seedText = std::getenv("MV_CRASH_SEED");
  if (!dir || !fdText || !seedText) GTEST_SKIP() << "runs as the child of MVDiskCacheCrash";
  int fd = std::atoi(fdText);
  long long round = std::atoll(seedText);
  auto cache = MVDiskCache::initWithPath(dir, kThreshold);
  ASSERT_NE(cache, nullptr);
  storeRawBytes(*cache);
  std::mt19937 rng(static_cast<std::uint32_t>(round * 7919 + 1));
  // Large values keep the child inside a file write for a good share of its
  // time (a megabyte: with every core busy and every test writing, a step of
  // three took a second).
  const std::size_t sizes[] = {40, 600, 60000, 1000000, 1000000};
  for (long long op = 0; op < 1000000; op++) {
    int r = static_cast<int>(rng() % 100);
    int k = static_cast<int>(rng() % kKeys);
    if (r < 82) {
      long long version = round * 10000000 + op;
      os::Data value = makeValue(k, version, sizes[rng() % 5]);
      cache->setObject(Value(value), keyName(k));
      report(fd, "S " + std::to_string(k) + " " + std::to_string(version));
    } else if (r < 92) {
      report(fd, "R " + std::to_string(k));
      cache->removeObjectForKey(keyName(k));
    } else if (r < 96) {
      report(fd, "T");
      cache->trimToCount(25);
    } else if (r < 99) {
      report(fd, "T");
      cache->trimToCost(6000000);
    } else {
      report(fd, "T");
      cache->removeAllObjects();
    }
  }
}

// Runs the child until it has reported `steps` lines, kills it, and answers
// the lines it reported.
std::vector<std::string> runAndKill(const std::string& dir, int round, std::size_t steps) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::vector<std::string> env;
  // The child is this binary running one test by name: whatever shard of the
  // suite runs the parent (GoogleTest's sharding, one CTest entry a shard),
  // the child runs that test alone.
  for (char** e = environ; *e; e++) {
    const std::string_view variable(*e);
    if (variable.rfind("GTEST_TOTAL_SHARDS=", 0) == 0 ||
        variable.rfind("GTEST_SHARD_INDEX=", 0) == 0 ||
        variable.rfind("GTEST_SHARD_STATUS_FILE=", 0) == 0) {
      continue;
    }
    env.emplace_back(*e);
  }
  env.push_back("MV_CRASH_DIR=" + dir);
  env.push_back("MV_CRASH_FD=" + std::to_string(fds[1]));
  env.push_back("MV_CRASH_SEED=" + std::to_string(round + 1));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=MVDiskCacheCrashChild.Writer";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  int devnull = ::open("/dev/null", O_WRONLY);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execve(exe.c_str(), argv, envp.data());
    std::_Exit(127);
  }
  ::close(fds[1]);
  ::close(devnull);
  std::vector<std::string> lines;
  std::string pending;
  char buffer[4096];
  // A child that stops reporting (stuck) is killed once it has reported
  // nothing for the suite's bound for a wait, and the round fails saying so;
  // one that is slow (a busy machine's disk) has that long for each step.
  const auto stall = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(os::testing::kConditionBoundSeconds));
  auto deadline = std::chrono::steady_clock::now() + stall;
  while (lines.size() < steps) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{fds[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ADD_FAILURE() << "the child reported " << lines.size() << " of " << steps
                    << " steps, then nothing for " << os::testing::kConditionBoundSeconds
                    << " s, in round " << round;
      break;
    }
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t at;
    while ((at = pending.find('\n')) != std::string::npos) {
      lines.push_back(pending.substr(0, at));
      pending.erase(0, at + 1);
      deadline = std::chrono::steady_clock::now() + stall;
    }
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Lines the child wrote before it died count too.
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t at;
  while ((at = pending.find('\n')) != std::string::npos) {
    lines.push_back(pending.substr(0, at));
    pending.erase(0, at + 1);
  }
  ::close(fds[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
  EXPECT_GE(lines.size(), steps) << "the child stopped early in round " << round;
  return lines;
}

// Thirty rounds in three sequences of ten, each on a folder of its own and
// in a CTest entry of its own (a round starts a process and writes some
// megabytes: thirty in one entry neared the time-out on a busy machine).
// Sequence s runs rounds s, s + 3, s + 6, ...: together the thirty kill
// points and child seeds of one sequence of thirty.
constexpr int kRounds = 30;
constexpr int kSequences = 3;

class MVDiskCacheCrash : public ::testing::TestWithParam<int> {};

TEST_P(MVDiskCacheCrash, KilledWriterLeavesWholeValues) {
  std::string dir = cache_test::freshFolder("crash-" + std::to_string(GetParam()));
  // key -> the least version it must read back with (saved since the last trim).
  std::map<int, long long> expected;
  int fileValuesSeen = 0;
  for (int round = GetParam(); round < kRounds; round += kSequences) {
    const std::size_t target = 1 + static_cast<std::size_t>(round * 37) % 90;
    SCOPED_TRACE("round " + std::to_string(round));
    for (const auto& line : runAndKill(dir, round, target)) {
      std::istringstream in(line);
      char kind = 0;
      in >> kind;
      if (kind == 'T') {
        expected.clear();
      } else if (kind == 'R') {
        int k;
        in >> k;
        expected.erase(k);
      } else if (kind == 'S') {
        int k;
        long long v;
        in >> k >> v;
        expected[k] = v;
      }
    }

    auto cache = MVDiskCache::initWithPath(dir, kThreshold);
    ASSERT_NE(cache, nullptr);
    storeRawBytes(*cache);
    std::int64_t count = 0, cost = 0;
    for (int k = 0; k < kKeys; k++) {
      Value object = cache->objectForKey(keyName(k));
      auto it = expected.find(k);
      if (object.isNil()) {
        EXPECT_TRUE(it == expected.end()) << keyName(k) << " lost version " << it->second;
        continue;
      }
      long long version = checkValue(k, object.data());
      EXPECT_GE(version, 0) << keyName(k) << " is torn or belongs to another key";
      if (it != expected.end()) {
        EXPECT_GE(version, it->second) << keyName(k);
      }
      if (object.data().size() > kThreshold) fileValuesSeen++;
      count++;
      cost += static_cast<std::int64_t>(object.data().size());
    }
    EXPECT_EQ(cache->totalCount(), count);
    EXPECT_EQ(cache->totalCost(), cost);
    for (const auto& name : cache_test::filesIn(dir + "/data")) {
      EXPECT_FALSE(name.starts_with(MVKVStorage::kTemporaryFilePrefix)) << name;
    }
    std::weak_ptr<MVDiskCache> weak = cache;
    cache.reset();
    ASSERT_TRUE(weak.expired());
  }
  EXPECT_GT(fileValuesSeen, 0);  // the rounds did reach data files
}

INSTANTIATE_TEST_SUITE_P(Sequences, MVDiskCacheCrash, ::testing::Range(0, kSequences));

}  // namespace
