// useTemporaryHome(name): the first call in the process makes a throw-away
// folder "/tmp/<name>-XXXXXX", points HOME and XDG_DATA_HOME ("<folder>/data")
// at it, and removes it at exit; later calls do nothing. Call it before the
// code under test first touches user defaults, the keychain or a container
// file. Returns the folder.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"

inline const std::string& useTemporaryHome(const char* name) {
  static const std::string home = [name] {
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    return pattern;
  }();
  static const bool cleaned = [] {
    std::atexit([] { std::filesystem::remove_all(home); });
    return true;
  }();
  (void)cleaned;
  return home;
}
