// The web engine's web processes of this process (its children), for tests
// that end a page's process from outside as a crash or a kill would.
// Header only: Linux's /proc, no web engine type.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace os::testing {

// The process ids of this process's children whose name (as /proc shows it,
// at most 15 characters) starts with `prefix`, as they are now.
inline std::vector<pid_t> childProcessesNamed(const std::string& prefix) {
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
    if (close == std::string::npos || line.find("(" + prefix) == std::string::npos) continue;
    pid_t parent = std::atoi(line.c_str() + close + 4);
    if (parent == getpid()) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// The process ids of this process's web processes, as /proc shows them now.
inline std::vector<pid_t> webProcesses() { return childProcessesNamed("WebKitWebProces"); }

// Ends every process the web engine started for this process (web and
// network processes; SIGKILL) and waits for each: what it would still write
// (the network process's disk cache outlives its parent by a moment) is not
// written after the caller removes their folders. How many there were.
inline std::size_t endEngineProcesses() {
  std::vector<pid_t> pids = childProcessesNamed("WebKit");
  for (pid_t pid : pids) kill(pid, SIGKILL);
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  return pids.size();
}

// Kills every web process of this process (SIGKILL); how many there were.
inline std::size_t killWebProcesses() {
  std::vector<pid_t> pids = webProcesses();
  for (pid_t pid : pids) kill(pid, SIGKILL);
  return pids.size();
}

}  // namespace os::testing
