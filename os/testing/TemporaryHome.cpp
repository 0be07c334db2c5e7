#include "os/testing/TemporaryHome.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "os/testing/WebProcesses.h"

namespace os::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInheritedVariable = "GH_TEST_HOME";

struct State {
  std::string path;
  bool owned = false;  // made by this process (and so removed by it)
};

State& state() {
  // Made by install() before it registers the atexit handler, so it is
  // destroyed only after that handler ran.
  static State s;
  return s;
}

void removeAtExit() { TemporaryHome::remove(); }

constexpr const char* kPrefix = "gamehost-test-";

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "TemporaryHome: %s: %s\n", what, detail.c_str());
  std::abort();
}

void point(const char* variable, const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) fail("cannot make a folder", folder + " (" + ec.message() + ")");
  ::setenv(variable, folder.c_str(), 1);
}

}  // namespace

void TemporaryHome::sweep(const std::string& base) {
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const std::string rest = name.substr(std::string(kPrefix).size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos) continue;
    char* parsed = nullptr;
    const long pid = std::strtol(rest.c_str(), &parsed, 10);
    if (parsed != rest.c_str() + dash || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

void TemporaryHome::install() {
  State& s = state();
  if (!s.path.empty()) return;

  std::error_code ec;
  if (const char* inherited = std::getenv(kInheritedVariable);
      inherited && *inherited && fs::is_directory(inherited, ec)) {
    s.path = inherited;
    s.owned = false;
  } else {
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    sweep(base.string());
    std::string pattern = (base / (kPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) fail("cannot make a temporary folder", pattern);
    s.path = buffer.data();
    s.owned = true;
    ::setenv(kInheritedVariable, s.path.c_str(), 1);
    std::atexit(&removeAtExit);
  }
  point("HOME", s.path + "/home");
  point("XDG_DATA_HOME", dataHome());
  point("XDG_CACHE_HOME", s.path + "/cache");
  point("XDG_CONFIG_HOME", s.path + "/config");
  point("TMPDIR", temporaryFolder());
  // GoogleTest's ::testing::TempDir() reads this one ("/tmp/" without it).
  ::setenv("TEST_TMPDIR", (temporaryFolder() + "/").c_str(), 1);
}

std::string TemporaryHome::temporaryFolder() {
  return state().path.empty() ? std::string() : state().path + "/tmp";
}

std::string TemporaryHome::makeFolder(const std::string& prefix) {
  std::error_code ec;
  fs::path base = state().path.empty() ? fs::temp_directory_path(ec) : fs::path(temporaryFolder());
  if (ec) base = "/tmp";
  std::string name = prefix;  // a name, not a path (a parameterised test's name holds a "/")
  std::replace(name.begin(), name.end(), '/', '-');
  std::string pattern = (base / (name + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) fail("cannot make a temporary folder", pattern);
  return buffer.data();
}

std::string TemporaryHome::path() { return state().path; }

std::string TemporaryHome::dataHome() {
  return state().path.empty() ? std::string() : state().path + "/data";
}

void TemporaryHome::remove() {
  State& s = state();
  if (s.path.empty() || !s.owned) return;
  // The engine's processes write into the folder (the network process's
  // cache) until they end, which may be after this process has gone.
  endEngineProcesses();
  std::error_code ec;
  fs::remove_all(s.path, ec);
  if (ec)
    std::fprintf(stderr, "TemporaryHome: cannot remove %s: %s\n", s.path.c_str(),
                 ec.message().c_str());
  s.owned = false;  // removed once; a later call must not touch a reused name
}

}  // namespace os::testing
