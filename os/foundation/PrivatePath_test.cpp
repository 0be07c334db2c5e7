#include "os/foundation/PrivatePath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/testing/TemporaryHome.h"

namespace os::foundation {
namespace {

namespace fs = std::filesystem;

// Which folders and files count as the user's alone, and what a refusal says
// (the real folder named, with who else may change it). Each case starts
// from a private folder of the test's own (mode 0700) and changes one thing.
TEST(PrivatePathTest, SaysWhoElseCouldChangeAFolderOrFile) {
  const std::string root =
      fs::canonical(os::testing::TemporaryHome::makeFolder("private-path-")).string();
  struct Case {
    const char* name;
    std::string folder;   // asked of folderProblem ("" : file only)
    std::string file;     // asked of fileProblem ("" : folder only)
    std::string problem;  // what is said ("" : private)
  };
  auto make = [](const std::string& path, mode_t mode) {
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
    return path;
  };
  auto file = [](const std::string& path, mode_t mode) {
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), mode);
    return path;
  };
  ASSERT_EQ(::chmod(root.c_str(), 0700), 0);
  const std::string group = make(root + "/group", 0775);
  const std::string others = make(root + "/others", 0703);
  const std::string below = make(root + "/open/below", 0700);
  ::chmod((root + "/open").c_str(), 0777);
  fs::create_directory_symlink(group, root + "/link");
  const Case cases[] = {
      {"a private folder", make(root + "/mine", 0700), "", ""},
      {"a folder not made yet, in a private one", root + "/mine/not/yet", "", ""},
      {"a folder writable by its group", group, "",
       group + " is writable by its group (mode 0775)"},
      {"a folder writable by others", others, "", others + " is writable by others (mode 0703)"},
      {"a folder not made yet, in one writable by its group", group + "/not-yet", "",
       group + " is writable by its group (mode 0775)"},
      {"a folder below one writable by all (not sticky)", below, "",
       root + "/open is writable by its group and others (mode 0777)"},
      {"a link to a folder writable by its group: the real one named", root + "/link", "",
       group + " is writable by its group (mode 0775)"},
      {"a file, asked as a folder", file(root + "/mine/file", 0600), "",
       root + "/mine/file is not a folder"},
      {"a private file", "", file(root + "/mine/private", 0644), ""},
      {"a file writable by its group", "", file(root + "/mine/shared", 0664),
       root + "/mine/shared is writable by its group (mode 0664)"},
      {"a file writable by others", "", file(root + "/mine/open", 0602),
       root + "/mine/open is writable by others (mode 0602)"},
      {"no file", "", root + "/mine/none",
       "cannot examine " + root + "/mine/none: No such file or directory"},
  };
  for (const Case& c : cases) {
    if (!c.folder.empty()) {
      EXPECT_EQ(PrivatePath::folderProblem(c.folder), c.problem) << c.name;
    }
    if (!c.file.empty()) {
      EXPECT_EQ(PrivatePath::fileProblem(c.file), c.problem) << c.name;
    }
  }

  // Root's sticky folder (as /tmp) may be writable by all above a folder:
  // nobody may rename or remove another's entry in it.
  struct stat tmp {};
  if (::stat("/tmp", &tmp) == 0 && tmp.st_uid == 0 && (tmp.st_mode & 01777) == 01777) {
    EXPECT_EQ(PrivatePath::folderProblem("/tmp/private-path-test-not-made"), "");
  }
  // Another user's folder (root only may make one).
  if (::geteuid() == 0) {
    const std::string theirs = make(root + "/theirs", 0755);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, -1), 0);
    EXPECT_EQ(PrivatePath::folderProblem(theirs + "/inside"),
              theirs + " is owned by uid 65534, not by this user (uid 0)");
  }
  ::chmod((root + "/open").c_str(), 0700);
  fs::remove_all(root);
}

}  // namespace
}  // namespace os::foundation
