// os::foundation::PrivatePath: whether what a folder holds is this user's
// alone, before the system trusts it (the device's installed authorities)
// or keeps its settings and stores in it (the application container).
//
// A folder is private when no other user can change what it holds: it is
// owned by this user (the effective user) or by root, and neither its group
// nor others may write in it; and so is every folder above it, up to the
// root of the file system, except that a folder above may be writable by
// all when it is root's and sticky (as /tmp is: nobody may then rename or
// remove another's entry in it). A folder another user made first, or can
// write in, is refused, whatever it holds. A file is private when it is
// owned by this user or root and neither its group nor others may write it.
//
// Paths are resolved first (symbolic links followed): the folders checked
// are the real ones. Any thread.
#pragma once

#include <string>

namespace os::foundation {

class PrivatePath {
 public:
  // "" when the folder and every folder above it are private (a folder not
  // made yet is not looked at: the nearest one above that exists is, as a
  // folder above); else why not,
  // naming the folder: "/tmp/x is owned by uid 1001, not by this user (uid
  // 0)", "/d/TrustedRoots is writable by its group (mode 0775)". A path
  // that cannot be examined is named with the system's reason.
  static std::string folderProblem(const std::string& path);

  // "" when the file exists and is private (its folders are not looked at:
  // ask folderProblem for those); else why not, as folderProblem says it.
  static std::string fileProblem(const std::string& path);
};

}  // namespace os::foundation
