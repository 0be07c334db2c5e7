#include "os/foundation/Environment.h"

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace os::foundation {
namespace {

std::string dataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

struct State {
  std::mutex mutex;
  std::string bundle;
  std::string container = dataHome() + "/gamehost/Container";
  std::string device = dataHome() + "/gamehost/Device";
  std::vector<std::string> languages{"en"};
};

State& state() {
  static State s;
  return s;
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
  return state().container;
}

void Environment::setContainerPath(std::string path) {
  std::lock_guard lock(state().mutex);
  state().container = std::move(path);
}

std::string Environment::devicePath() {
  std::lock_guard lock(state().mutex);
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
