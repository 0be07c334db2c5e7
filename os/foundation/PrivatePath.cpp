#include "os/foundation/PrivatePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace os::foundation {

namespace {

namespace fs = std::filesystem;

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why the entry another user could change it, or "": its owner, then who
// besides may write it. A folder above the one asked for may be writable by
// all when it is root's and sticky.
std::string ownerAndModeProblem(const std::string& path, const struct stat& status,
                                bool stickyAllowed) {
  const uid_t self = geteuid();
  if (status.st_uid != self && status.st_uid != 0) {
    return path + " is owned by uid " + std::to_string(status.st_uid) + ", not by this user (uid " +
           std::to_string(self) + ")";
  }
  const bool group = (status.st_mode & S_IWGRP) != 0;
  const bool others = (status.st_mode & S_IWOTH) != 0;
  if (!group && !others) return "";
  if (stickyAllowed && status.st_uid == 0 && (status.st_mode & S_ISVTX) != 0) return "";
  const char* who = group && others ? "its group and others" : group ? "its group" : "others";
  return path + " is writable by " + who + " (mode " + modeText(status.st_mode) + ")";
}

std::string statProblem(const std::string& path, int error) {
  return "cannot examine " + path + ": " + std::strerror(error);
}

}  // namespace

std::string PrivatePath::folderProblem(const std::string& path) {
  if (path.empty()) return "no folder given";
  std::error_code error;
  fs::path folder = fs::absolute(path, error);
  if (error) return statProblem(path, error.value());
  // The folder itself, checked strictly, or when it does not exist yet the
  // nearest folder above that does (which will hold it, as a folder above).
  bool first = true;
  while (true) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) break;
    if (errno != ENOENT || folder == folder.root_path()) return statProblem(folder, errno);
    folder = folder.parent_path();
    first = false;
  }
  folder = fs::canonical(folder, error);
  if (error) return statProblem(path, error.value());
  for (;;) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return statProblem(folder, errno);
    if (!S_ISDIR(status.st_mode)) return folder.string() + " is not a folder";
    if (std::string why = ownerAndModeProblem(folder, status, !first); !why.empty()) return why;
    first = false;
    if (folder == folder.root_path()) return "";
    folder = folder.parent_path();
  }
}

std::string PrivatePath::fileProblem(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return statProblem(path, errno);
  return ownerAndModeProblem(path, status, /*stickyAllowed=*/false);
}

}  // namespace os::foundation
