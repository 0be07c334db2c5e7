/*
 * Checks the temporary home that the test main has installed before any test runs, through the
 * environment, the file system and the paths TemporaryHome reports. The tests share that one
 * process-wide folder, so they never call remove() and delete only the folders they made
 * themselves. The sweep test works in a base folder of its own inside the home, with one real
 * ended process and several names that must survive.
 */
#include "os/testing/TemporaryHome.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace os::testing {
namespace {

namespace fs = std::filesystem;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable reads as "", which isBelow then rejects, and a std::string is never built
  // from a null pointer.
  return value ? value : "";
}

bool isBelow(const std::string& path, const std::string& folder) {
  // The longer size is checked first, so the index after the prefix is in range. The slash keeps
  // siblings out: "/tmp/ab" is not below "/tmp/a", nor is "/tmp/a" below itself.
  return !folder.empty() && path.size() > folder.size() &&
         path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

TEST(TemporaryHomeTest, TheMainPointsEveryUserFolderIntoAFreshTemporaryFolder) {
  const std::string home = TemporaryHome::path();
  ASSERT_FALSE(home.empty()) << "the test main did not install a temporary home";
  EXPECT_TRUE(fs::is_directory(home));
  std::error_code ec;
  // Holds only where this process made the folder: an inherited one carries the parent's pid in
  // its name.
  EXPECT_EQ(fs::path(home).filename().string().rfind(
                "gamehost-test-" + std::to_string(::getpid()) + "-", 0),
            0u);

  for (const char* name :
       {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "TMPDIR", "TEST_TMPDIR"}) {
    std::string value = variable(name);
    EXPECT_TRUE(isBelow(value, home)) << name << "=" << value;
    EXPECT_TRUE(fs::is_directory(value)) << name << "=" << value;
  }
  EXPECT_EQ(variable("XDG_DATA_HOME"), TemporaryHome::dataHome());
  // Temporary files of the process and of GoogleTest go there too.
  EXPECT_EQ(variable("TMPDIR"), TemporaryHome::temporaryFolder());
  EXPECT_EQ(fs::temp_directory_path(ec).string(), TemporaryHome::temporaryFolder());
  EXPECT_TRUE(isBelow(::testing::TempDir(), home)) << ::testing::TempDir();
  // A child process finds the folder and reuses it.
  EXPECT_EQ(variable("GH_TEST_HOME"), home);
}

TEST(TemporaryHomeTest, MakeFolderGivesAFreshFolderInTheTemporaryFolderEachTime) {
  const std::string first = TemporaryHome::makeFolder("a folder-");
  const std::string second = TemporaryHome::makeFolder("a folder-");
  EXPECT_NE(first, second);
  for (const auto& folder : {first, second}) {
    EXPECT_TRUE(isBelow(folder, TemporaryHome::temporaryFolder())) << folder;
    EXPECT_EQ(fs::path(folder).filename().string().rfind("a folder-", 0), 0u) << folder;
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_TRUE(fs::is_empty(folder)) << folder;
  }
  // A parameterised test's name ("Suite/Test/Param") makes one folder, not a path.
  const std::string named = TemporaryHome::makeFolder("Test/Landscape-");
  // With the slash kept, the parent would be "Test" inside the temporary folder, which mkdtemp
  // does not create.
  EXPECT_EQ(fs::path(named).parent_path().string(), TemporaryHome::temporaryFolder());
  EXPECT_EQ(fs::path(named).filename().string().rfind("Test-Landscape-", 0), 0u) << named;
  fs::remove_all(first);
  fs::remove_all(second);
  fs::remove_all(named);
}

TEST(TemporaryHomeTest, ASecondInstallKeepsTheFolder) {
  const std::string home = TemporaryHome::path();
  TemporaryHome::install();
  EXPECT_EQ(TemporaryHome::path(), home);
  EXPECT_TRUE(fs::is_directory(home));
}

TEST(TemporaryHomeTest, SweepRemovesOnlyTheFoldersOfEndedProcesses) {
  // A process that has ended (and been waited for): its pid is free.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the atexit handlers; the forked copy still counts as owner, so a plain exit would
  // delete the parent's home.
  if (child == 0) ::_exit(0);
  int status = 0;
  // Until it is reaped, an ended child still answers kill(pid, 0), and sweep would keep its
  // folder.
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  const std::string base = TemporaryHome::path() + "/sweep";
  const std::string ended = base + "/gamehost-test-" + std::to_string(child) + "-aaaaaa";
  const std::string running = base + "/gamehost-test-" + std::to_string(::getpid()) + "-bbbbbb";
  // In order: a live pid, no dash after the prefix, a dash directly after it (so no pid is read),
  // and another prefix.
  const std::vector<std::string> kept{running, base + "/gamehost-test-cccccc",
                                      base + "/gamehost-test--1-dddddd", base + "/other-1-eeeeee"};
  fs::create_directories(ended + "/data/gamehost");
  std::ofstream(ended + "/data/gamehost/file") << "x";
  for (const auto& folder : kept) fs::create_directories(folder);

  TemporaryHome::sweep(base);
  EXPECT_FALSE(fs::exists(ended));
  for (const auto& folder : kept) EXPECT_TRUE(fs::is_directory(folder)) << folder;
  fs::remove_all(base);
}

}  // namespace
}  // namespace os::testing
