// os::testing::TemporaryHome: a throw-away home folder for one test process.
//
// Every test main calls install() first thing, before GoogleTest starts and
// before anything reads the environment. It makes a fresh folder
// "<temp>/gamehost-test-<pid>-XXXXXX" (<temp> is $TMPDIR or /tmp) and points HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME into it, so the
// application container and the device folder (os::foundation::Environment's
// defaults under the data home), and whatever a library keeps under the
// user's home, land there and never in the user's real folders. TMPDIR (and
// GoogleTest's TEST_TMPDIR) point into it too: every temporary file of the
// test process, of the processes it starts (the web engine's, death-test
// children) and of the tests (makeFolder) lives in that one folder. The folder
// and everything in it is removed when the process exits normally
// (returning from main or calling exit()), after the static objects made
// since install() are gone, so a cache that writes while it is destroyed
// does not leave a folder behind. A process that dies without exiting (a
// crash, a sanitizer's report) cannot remove its folder: the next install()
// removes the folders whose process is gone.
//
// A child process started by a test inherits GH_TEST_HOME and uses the
// parent's folder without removing it.
//
// Not thread-safe: install() runs on the main thread before any other thread
// exists (setenv races with every getenv).
#pragma once

#include <string>

namespace os::testing {

class TemporaryHome {
 public:
  // Makes the folder and points the environment at it; aborts the process
  // when the folder cannot be made (running on would write into the real
  // home). A second call does nothing.
  static void install();

  // The folder; "" before install().
  static std::string path();

  // The data home inside it ($XDG_DATA_HOME): "<path>/data".
  static std::string dataHome();

  // The temporary folder inside it ($TMPDIR, std::filesystem's
  // temp_directory_path()): "<path>/tmp".
  static std::string temporaryFolder();

  // A fresh, empty folder "<temporaryFolder()>/<prefix>XXXXXX" (the X's made
  // unique; `prefix` may hold spaces, a "/" in it becomes "-") for one test's
  // files; removed with the rest at exit, or earlier by the test. Aborts the
  // process when it cannot be made, as install() does.
  static std::string makeFolder(const std::string& prefix);

  // Removes the folders "gamehost-test-<pid>-..." in `base` whose process has
  // ended (install() does this in the temporary folder first); folders of
  // running processes and other names are left alone.
  static void sweep(const std::string& base);

  // Removes the folder now (install() arranges this at exit; call it only
  // where nothing writes there afterwards). Does nothing for a folder
  // inherited from a parent process.
  static void remove();
};

}  // namespace os::testing
