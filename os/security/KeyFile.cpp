/*
 * Reads and creates the key file with plain POSIX calls. create writes random bytes to a temporary
 * file, flushes it, moves it to its final name without replacing anything, and then hands over to
 * read. The key a caller gets is therefore what the file holds, whoever made it.
 */
#include "os/security/KeyFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "os/crypto/Random.h"
#include "os/foundation/WriteAll.h"
#include "os/security/RenameNoReplace.h"

namespace os::security {
namespace {

std::string describeErrno(int error) { return std::strerror(error); }

// Flushes the folder so a new name in it survives a crash.
void syncFolderOf(const std::string& path) {
  // "/a/b.key" gives "/a". "/b.key" gives an empty string, which stands for the root folder.
  std::string folder = path.substr(0, path.rfind('/'));
  if (folder.empty()) folder.assign(1, '/');  // not = "/": gcc 12 sees a false overlap
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the key file already has its name by now, so a failure here is not reported.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

KeyFile::ReadResult KeyFile::read(const std::string& path) {
  ReadResult result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    result.state = error == ENOENT ? State::Missing : State::Unreadable;
    result.problem = describeErrno(error);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.state = State::Unreadable;
    result.problem = describeErrno(errno);
    ::close(fd);
    return result;
  }
  // A folder can be opened read-only, so it gets this far and is caught by the file type. Checking
  // the open descriptor, not the path, means the file examined is the one read.
  if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) != result.key.size()) {
    result.state = State::Damaged;
    result.problem = S_ISREG(info.st_mode) ? std::to_string(info.st_size) + " bytes, not " +
                                                 std::to_string(result.key.size())
                                           : "not a file";
    ::close(fd);
    return result;
  }
  std::size_t got = 0;
  // read may deliver fewer bytes than asked, so the loop goes on from where it stopped and retries
  // after a signal. A return of 0 means the file ended early, for example because it shrank after
  // the size check.
  while (got < result.key.size()) {
    ssize_t n = ::read(fd, result.key.data() + got, result.key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != result.key.size()) {
    result.state = State::Unreadable;
    result.problem = "short read";
    // Wipes the part already read, so no caller can mistake it for a key.
    result.key.fill(0);
    return result;
  }
  result.state = State::Present;
  return result;
}

KeyFile::ReadResult KeyFile::create(const std::string& path) {
  // mkostemp needs the six X at the end and writes the chosen name over them, hence the mutable,
  // null-terminated copy.
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    ReadResult failed;
    failed.state = State::Unreadable;
    failed.problem = "cannot make " + pattern + ": " + describeErrno(errno);
    return failed;
  }
  const std::string temporary = buffer.data();
  Key key;
  os::crypto::fillRandom(key.data(), key.size());
  // The chain stops at the first failure, so errno still belongs to that step. The flush must
  // precede the rename, or a crash could leave the final name on a file without its bytes.
  bool written = ::fchmod(fd, 0600) == 0 && os::foundation::writeAll(fd, key.data(), key.size()) &&
                 ::fsync(fd) == 0;
  // Saved at once, because close and unlink may change errno.
  int error = written ? 0 : errno;
  key.fill(0);
  // A close error counts only if the writing succeeded, which keeps the earlier error for the
  // message.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) error = renameNoReplace(temporary, path);
  if (!written || error != 0) {
    ::unlink(temporary.c_str());
    // EEXIST: another caller made the key first; that one is the key.
    if (error != EEXIST) {
      ReadResult failed;
      failed.state = State::Unreadable;
      failed.problem = "cannot write " + path + ": " + describeErrno(error);
      return failed;
    }
  } else {
    syncFolderOf(path);
  }
  // Reached by the call that placed its file and by one that met EEXIST, so both return the same
  // bytes. If the file already there has the wrong size, the answer is Damaged.
  return read(path);
}

}  // namespace os::security
