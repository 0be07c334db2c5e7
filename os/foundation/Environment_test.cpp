#include "os/foundation/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "os/foundation/FileManager.h"
#include "os/foundation/UserDefaults.h"
#include "os/testing/TemporaryHome.h"

namespace os::foundation {
namespace {

bool isBelow(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() &&
         path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The test main gives the process a temporary home: the default container and
// device folder, and everything written into them, lie inside it. The CTest
// check os_testing_run_leaves_no_trace runs this test with an empty home and
// temporary folder of its own and checks both are empty afterwards.
TEST(EnvironmentTest, DefaultFoldersLieInTheTestsTemporaryHome) {
  const std::string home = os::testing::TemporaryHome::path();
  ASSERT_FALSE(home.empty());
  EXPECT_EQ(Environment::containerPath(),
            os::testing::TemporaryHome::dataHome() + "/gamehost/Container");
  EXPECT_EQ(Environment::devicePath(), os::testing::TemporaryHome::dataHome() + "/gamehost/Device");

  // Writing through the usual paths stays inside.
  std::string cached = FileManager::cachesDirectory() + "/probe";
  ASSERT_TRUE(FileManager::writeString("x", cached));
  EXPECT_TRUE(isBelow(cached, home)) << cached;
  std::string device = FileManager::deviceDirectory() + "/probe";
  ASSERT_TRUE(FileManager::writeString("x", device));
  EXPECT_TRUE(isBelow(device, home)) << device;
  UserDefaults::standardUserDefaults()->setObject(Value("v"), "EnvironmentTest");
  EXPECT_TRUE(UserDefaults::standardUserDefaults()->synchronize());
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(FileManager::preferencesDirectory())) {
    EXPECT_TRUE(isBelow(entry.path().string(), home)) << entry.path();
  }
  UserDefaults::standardUserDefaults()->removeObjectForKey("EnvironmentTest");
  UserDefaults::standardUserDefaults()->synchronize();
}

TEST(EnvironmentTest, UnsetFoldersFollowTheDataHome) {
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string saved = before ? before : "";
  Environment::setContainerPath("");  // the defaults, whatever ran before
  Environment::setDevicePath("");
  ::setenv("XDG_DATA_HOME", "/nonexistent/data", 1);
  EXPECT_EQ(Environment::containerPath(), "/nonexistent/data/gamehost/Container");
  EXPECT_EQ(Environment::devicePath(), "/nonexistent/data/gamehost/Device");

  // A folder that was set wins; setting "" brings the default back.
  Environment::setContainerPath("/somewhere/Container");
  EXPECT_EQ(Environment::containerPath(), "/somewhere/Container");
  Environment::setContainerPath("");
  EXPECT_EQ(Environment::containerPath(), "/nonexistent/data/gamehost/Container");
  if (saved.empty()) {
    ::unsetenv("XDG_DATA_HOME");
  } else {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  }
}

}  // namespace
}  // namespace os::foundation
