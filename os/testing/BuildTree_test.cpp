// BuildTree: a test binary knows its source and build folders with no
// environment of its own (run by hand from a shell), and GH_SOURCE_DIR and
// GH_BINARY_DIR, as CTest sets them, override them. The binary runs itself
// as a child with only the variables each case gives.
#include "os/testing/BuildTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/testing/TemporaryHome.h"

namespace {

constexpr const char* kChildMarker = "GH_BUILD_TREE_TEST_CHILD";

// Runs this binary's child test with exactly `environment` (and the marker
// and what the child must see); its exit status. Its output goes to
// `output`, shown when it fails.
int runChild(std::vector<std::string> environment, const std::string& source,
             const std::string& binary, const std::string& output) {
  environment.push_back(std::string(kChildMarker) + "=1");
  environment.push_back("EXPECTED_SOURCE=" + source);
  environment.push_back("EXPECTED_BINARY=" + binary);
  // A shell has these too; TMPDIR keeps the child's files in this process's.
  for (const char* variable : {"PATH", "TMPDIR"}) {
    if (const char* value = std::getenv(variable)) {
      environment.push_back(std::string(variable) + "=" + value);
    }
  }
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=BuildTree.ChildSeesItsFolders";
  char* argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(BuildTree, TheConfiguredFoldersAreTheSourcesAndTheBuild) {
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::is_regular_file(std::string(os::testing::BuildTree::configuredSourceFolder()) +
                                  "/scripts/lsan.supp"));
  EXPECT_TRUE(fs::is_regular_file(std::string(os::testing::BuildTree::configuredBinaryFolder()) +
                                  "/CMakeCache.txt"));
}

TEST(BuildTree, FoldersWithoutAndWithTheEnvironment) {
  const std::string source = os::testing::BuildTree::configuredSourceFolder();
  const std::string binary = os::testing::BuildTree::configuredBinaryFolder();
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::string source;
    std::string binary;
  };
  const Case cases[] = {
      {"a shell's environment", {}, source, binary},
      {"both set", {"GH_SOURCE_DIR=/src", "GH_BINARY_DIR=/bin"}, "/src", "/bin"},
      {"one set", {"GH_BINARY_DIR=/elsewhere"}, source, "/elsewhere"},
      {"set empty", {"GH_SOURCE_DIR=", "GH_BINARY_DIR="}, source, binary},
  };
  const std::string output =
      os::testing::TemporaryHome::makeFolder("build-tree-child-") + "/output.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = runChild(c.environment, c.source, c.binary, output);
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
  }
}

// Runs only as the child of the test above.
TEST(BuildTree, ChildSeesItsFolders) {
  if (!std::getenv(kChildMarker)) GTEST_SKIP() << "runs as a child of FoldersWithout...";
  const char* source = std::getenv("GH_SOURCE_DIR");
  const char* binary = std::getenv("GH_BINARY_DIR");
  ASSERT_NE(source, nullptr);
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(std::string(source), std::getenv("EXPECTED_SOURCE"));
  EXPECT_EQ(std::string(binary), std::getenv("EXPECTED_BINARY"));
  EXPECT_EQ(os::testing::BuildTree::sourceFolder(), std::getenv("EXPECTED_SOURCE"));
  EXPECT_EQ(os::testing::BuildTree::binaryFolder(), std::getenv("EXPECTED_BINARY"));
}

}  // namespace
