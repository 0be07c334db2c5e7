#include "os/foundation/Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "os/base/NoDestructor.h"

namespace os::foundation {
namespace {

// The user's home as the password file gives it (what a service or `env -i`
// without HOME runs as); "" with what is missing in *why when it gives none.
std::string passwordFileHome(std::string* why) {
  const uid_t uid = ::getuid();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int error = 0;
  while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
  *why = "the password file gives no home for uid " + std::to_string(uid);
  if (error != 0) *why += std::string(" (") + std::strerror(error) + ")";
  return "";
}

// $<variable> (an XDG base folder), else <home>/<under> with $HOME, else with
// the password file's home; never a folder shared with other users. "" when
// there is no home, with why in *why.
std::string userFolder(const char* variable, const char* under, std::string* why) {
  if (const char* xdg = std::getenv(variable); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/" + under;
  std::string passwordFile;
  std::string fromPasswordFile = passwordFileHome(&passwordFile);
  if (!fromPasswordFile.empty()) return fromPasswordFile + "/" + under;
  *why = std::string("HOME is ") + (home ? "empty" : "unset") + " and " + passwordFile;
  return "";
}

std::string dataHome(std::string* why) { return userFolder("XDG_DATA_HOME", ".local/share", why); }

std::string dataHome() {
  std::string why;
  return dataHome(&why);
}

// The container and device folders stay unset ("") until someone sets them;
// reading an unset one answers the default under the data home as the
// environment says at that moment, so a process (a test main) that points
// XDG_DATA_HOME elsewhere before its first read is not tied to a value made
// earlier.
struct State {
  std::mutex mutex;
  std::string bundle;
  std::string container;
  std::string device;
  std::vector<std::string> languages{"en"};
};

State& state() {
  static os::NoDestructor<State> s;
  return *s;
}

}  // namespace

std::string Environment::bundlePath() {
  std::lock_guard lock(state().mutex);
  return state().bundle;
}

void Environment::setBundlePath(std::string path) {
  std::lock_guard lock(state().mutex);
  state().bundle = std::move(path);
}

std::string Environment::containerPath() {
  std::lock_guard lock(state().mutex);
  if (state().container.empty()) {
    const std::string home = dataHome();
    return home.empty() ? "" : home + "/gamehost/Container";
  }
  return state().container;
}

void Environment::setContainerPath(std::string path) {
  std::lock_guard lock(state().mutex);
  state().container = std::move(path);
}

std::string Environment::devicePath() {
  std::lock_guard lock(state().mutex);
  if (state().device.empty()) {
    const std::string home = dataHome();
    return home.empty() ? "" : home + "/gamehost/Device";
  }
  return state().device;
}

std::string Environment::cacheHome() {
  std::string why;
  return userFolder("XDG_CACHE_HOME", ".cache", &why);
}

std::string Environment::missingFolders() {
  std::lock_guard lock(state().mutex);
  if (!state().container.empty() && !state().device.empty()) return "";
  std::string why;
  if (!dataHome(&why).empty()) return "";
  const char* missing = state().container.empty() && state().device.empty()
                            ? "the container and the device folder"
                        : state().container.empty() ? "the container"
                                                    : "the device folder";
  const char* flags = state().container.empty() && state().device.empty()
                          ? "--container DIR and --device DIR"
                      : state().container.empty() ? "--container DIR"
                                                  : "--device DIR";
  return std::string("no home folder to keep ") + missing + " in: " + why +
         " (set HOME or XDG_DATA_HOME, or give " + flags + ")";
}

void Environment::setDevicePath(std::string path) {
  std::lock_guard lock(state().mutex);
  state().device = std::move(path);
}

std::vector<std::string> Environment::preferredLanguages() {
  std::lock_guard lock(state().mutex);
  return state().languages;
}

void Environment::setPreferredLanguages(std::vector<std::string> languages) {
  std::lock_guard lock(state().mutex);
  state().languages = std::move(languages);
}

void Environment::applyArguments(std::vector<std::string>& arguments) {
  struct Flag {
    std::string_view name;
    void (*set)(std::string);
  };
  static constexpr Flag kFlags[] = {{"--bundle", &Environment::setBundlePath},
                                    {"--container", &Environment::setContainerPath},
                                    {"--device", &Environment::setDevicePath}};
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    bool used = false;
    for (const Flag& flag : kFlags) {
      if (arg == flag.name && i + 1 < arguments.size()) {
        flag.set(arguments[++i]);
        used = true;
      } else if (arg.size() > flag.name.size() + 1 &&
                 arg.compare(0, flag.name.size(), flag.name) == 0 && arg[flag.name.size()] == '=') {
        flag.set(arg.substr(flag.name.size() + 1));
        used = true;
      }
      if (used) break;
    }
    if (!used) rest.push_back(arg);
  }
  arguments = std::move(rest);
}

}  // namespace os::foundation
