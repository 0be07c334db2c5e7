// The web engine's web processes of this process (its children), for tests
// that end a page's process from outside as a crash or a kill would.
// Header only: Linux's /proc, no web engine type.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace os::testing {

// The process ids of this process's web processes, as /proc shows them now.
inline std::vector<pid_t> webProcesses() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
    pid_t parent = std::atoi(line.c_str() + close + 4);
    if (parent == getpid()) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// Kills every web process of this process (SIGKILL); how many there were.
inline std::size_t killWebProcesses() {
  std::vector<pid_t> pids = webProcesses();
  for (pid_t pid : pids) kill(pid, SIGKILL);
  return pids.size();
}

}  // namespace os::testing
