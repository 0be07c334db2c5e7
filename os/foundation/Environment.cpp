#include "os/foundation/Environment.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "os/base/NoDestructor.h"

namespace os::foundation {
namespace {

std::string dataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share";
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
  if (state().container.empty()) return dataHome() + "/gamehost/Container";
  return state().container;
}

void Environment::setContainerPath(std::string path) {
  std::lock_guard lock(state().mutex);
  state().container = std::move(path);
}

std::string Environment::devicePath() {
  std::lock_guard lock(state().mutex);
  if (state().device.empty()) return dataHome() + "/gamehost/Device";
  return state().device;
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
