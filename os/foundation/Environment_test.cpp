#include "os/foundation/Environment.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// An environment variable as it was, put back when the object goes.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      ::setenv(name_, value_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// Without HOME (unset, as for a service or `env -i`, or empty) the default
// folders go under the home the password file gives for the user, never
// under a folder other users share (as /tmp).
TEST(EnvironmentTest, WithoutHOMETheDefaultFoldersAreUnderThePasswordFilesHome) {
  SavedVariable savedData("XDG_DATA_HOME");
  SavedVariable savedCache("XDG_CACHE_HOME");
  SavedVariable savedHome("HOME");
  Environment::setContainerPath("");
  Environment::setDevicePath("");
  const struct passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const std::string home = entry->pw_dir;
  ASSERT_FALSE(home.empty());
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  for (const bool unset : {true, false}) {
    if (unset) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", "", 1);
    }
    const char* name = unset ? "HOME unset" : "HOME empty";
    EXPECT_EQ(Environment::containerPath(), home + "/.local/share/gamehost/Container") << name;
    EXPECT_EQ(Environment::devicePath(), home + "/.local/share/gamehost/Device") << name;
    EXPECT_EQ(Environment::missingFolders(), "") << name;
    EXPECT_FALSE(isBelow(Environment::containerPath(), "/tmp")) << name;
    EXPECT_FALSE(isBelow(Environment::devicePath(), "/tmp")) << name;
    EXPECT_EQ(Environment::cacheHome(), home + "/.cache") << name;
  }
}

// A user the password file does not know, without HOME: no default folder
// (none other users share either), and the refusal names what is missing and
// what to give instead. Folders given are used all the same. Run as such a
// user in a process of its own (root only).
TEST(EnvironmentTest, WithoutAnyHomeTheDefaultFoldersAreRefusedNamingWhatIsMissing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as a user the password file lacks";
  uid_t unknown = 54321;
  while (::getpwuid(unknown) != nullptr) ++unknown;
  const std::string expected =
      "no home folder to keep the container and the device folder in: HOME is unset and the "
      "password file gives no home for uid " +
      std::to_string(unknown) +
      " (set HOME or XDG_DATA_HOME, or give --container DIR and --device DIR)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::setuid(unknown) != 0) _exit(3);
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        Environment::setContainerPath("");
        Environment::setDevicePath("");
        int failures = 0;
        if (!Environment::containerPath().empty() || !Environment::devicePath().empty()) ++failures;
        const std::string why = Environment::missingFolders();
        if (why != expected) ++failures;
        Environment::setContainerPath("/given/Container");
        const std::string deviceOnly = Environment::missingFolders();
        if (deviceOnly.find("to keep the device folder in: HOME is unset") == std::string::npos ||
            deviceOnly.find("give --device DIR)") == std::string::npos) {
          ++failures;
        }
        Environment::setDevicePath("/given/Device");
        if (!Environment::missingFolders().empty()) ++failures;
        std::fprintf(stderr, "refusal: %s\n", why.c_str());
        _exit(failures == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "refusal: no home folder");
}

}  // namespace
}  // namespace os::foundation
