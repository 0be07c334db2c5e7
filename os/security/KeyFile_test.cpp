/*
 * Runs KeyFile against real files under the root of a ScopedEnvironment. The tests cover a first
 * and a repeated creation, eight threads creating at once, and paths that hold something other
 * than a key. Beyond the returned state, they look at the file itself: its size, permissions and
 * contents.
 */
#include "os/security/KeyFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "os/foundation/TestSupport.h"

namespace os::security {
namespace {

namespace fs = std::filesystem;
using foundation::testsupport::fileContents;
using foundation::testsupport::ScopedEnvironment;

TEST(KeyFileTest, CreateMakesAPrivateRandomKeyOnce) {
  ScopedEnvironment env;
  const std::string path = env.root() + "/keychain.key";
  EXPECT_EQ(KeyFile::read(path).state, KeyFile::State::Missing);

  KeyFile::ReadResult made = KeyFile::create(path);
  ASSERT_EQ(made.state, KeyFile::State::Present) << made.problem;
  EXPECT_NE(made.key, KeyFile::Key{});
  EXPECT_EQ(fs::file_size(path), ItemCipher::kKeySize);
  // The mask drops bits outside owner, group and others, so the comparison is with exactly 0600.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(KeyFile::read(path).key, made.key);

  // A second create keeps the key that is there.
  const std::string before = fileContents(path);
  KeyFile::ReadResult again = KeyFile::create(path);
  ASSERT_EQ(again.state, KeyFile::State::Present);
  EXPECT_EQ(again.key, made.key);
  EXPECT_EQ(fileContents(path), before);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.root()), fs::directory_iterator()), 2)
      << "expected the key file beside the Bundle folder only";
}

TEST(KeyFileTest, CallersRacingToCreateShareOneKey) {
  ScopedEnvironment env;
  const std::string path = env.root() + "/keychain.key";
  // Sized before any thread starts, so the elements never move. Each thread writes only its own
  // element, which needs no lock.
  std::vector<KeyFile::ReadResult> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    // result refers to the vector element, not to a loop copy, so it stays valid after the
    // iteration ends.
    threads.emplace_back([&result, &path] { result = KeyFile::create(path); });
  }
  // All threads must finish before the results are read below.
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_EQ(result.state, KeyFile::State::Present) << result.problem;
    EXPECT_EQ(result.key, results.front().key);
  }
  // The shared key must also be the one on disk, not just one the callers agree on.
  EXPECT_EQ(KeyFile::read(path).key, results.front().key);
}

TEST(KeyFileTest, WhatIsNotAKeyIsReportedAsDamaged) {
  ScopedEnvironment env;
  // The sizes 5, 33 and 0 all miss the required 32. The 33-byte file shows that one byte too many
  // is refused as well, not cut to fit.
  const std::string shortFile = env.write("short.key", std::string(5, 'k'));
  const std::string longFile = env.write("long.key", std::string(33, 'k'));
  const std::string empty = env.write("empty.key", std::string());
  // Opening a folder for reading succeeds, so this case tests the file type check and not a failed
  // open.
  fs::create_directories(env.root() + "/folder.key");
  for (const std::string& path : {shortFile, longFile, empty, env.root() + "/folder.key"}) {
    KeyFile::ReadResult result = KeyFile::read(path);
    EXPECT_EQ(result.state, KeyFile::State::Damaged) << path;
    EXPECT_FALSE(result.problem.empty());
  }
  // create never replaces such a file: it reports what is there.
  EXPECT_EQ(KeyFile::create(shortFile).state, KeyFile::State::Damaged);
  // The rename inside create stops at the existing name, so the five bytes remain as written.
  EXPECT_EQ(fileContents(shortFile), std::string(5, 'k'));
}

}  // namespace
}  // namespace os::security
