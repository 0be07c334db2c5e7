#include "os/crypto/Random.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace os::crypto {
namespace {

TEST(Random, BytesAreFreshEachTime) {
  EXPECT_TRUE(randomBytes(0).empty());
  const Data a = randomBytes(32), b = randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  // Larger than one generator request.
  const Data big = randomBytes(5000);
  EXPECT_NE(Data(big.begin(), big.begin() + 32), Data(big.end() - 32, big.end()));
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 100; ++i) seen.insert(random32());
  EXPECT_GT(seen.size(), 95u);
}

TEST(Random, UniformStaysInRange) {
  EXPECT_EQ(randomUniform(0), 0u);
  EXPECT_EQ(randomUniform(1), 0u);
  int counts[3] = {};
  for (int i = 0; i < 30000; ++i) {
    const std::uint32_t r = randomUniform(3);
    ASSERT_LT(r, 3u);
    ++counts[r];
  }
  // Expected 10000 each, standard deviation about 82.
  for (int c : counts) EXPECT_NEAR(c, 10000, 600);
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t r = randomUniform(90000) + 10000;
    ASSERT_GE(r, 10000u);
    ASSERT_LE(r, 99999u);
  }
}

// With the bound 3 * 2^30 a plain "random32() % bound" lands below 2^30 half
// of the time; uniform numbers do so a third of the time.
TEST(Random, UniformHasNoModuloBias) {
  const std::uint32_t bound = 0xC0000000u;
  int low = 0;
  const int draws = 6000;
  for (int i = 0; i < draws; ++i) {
    if (randomUniform(bound) < 0x40000000u) ++low;
  }
  // Standard deviation about 0.006 of the draws.
  EXPECT_NEAR(static_cast<double>(low) / draws, 1.0 / 3.0, 0.04);
}

TEST(Random, ForkedChildDoesNotRepeatItsParent) {
  (void)randomBytes(16);  // the generator exists before the fork
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const Data child = randomBytes(16);
    const ssize_t written = ::write(fds[1], child.data(), child.size());
    ::_exit(written == 16 ? 0 : 1);
  }
  ::close(fds[1]);
  const Data parent = randomBytes(16);
  Data child(16);
  ASSERT_EQ(::read(fds[0], child.data(), child.size()), 16);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(parent, child);
}

}  // namespace
}  // namespace os::crypto
