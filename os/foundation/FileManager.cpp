/*
 * Wraps std::filesystem and POSIX calls so that failures come back as return values plus an
 * optional Cocoa-style error, never as exceptions from the filesystem calls, which take an
 * error_code. A failing operation passes its errno through readCode or writeCode to pick the Cocoa
 * code, and setError builds the error around it. The folder accessors share containerFolder, which
 * creates what it names. Whole-file work funnels into dataWithContentsOfFile and writeData, with
 * the string and file-creating variants as thin layers over them. The manager holds no state; the
 * one shared variable is the atomic counter behind temporary file names.
 */
#include "os/foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "os/base/NoDestructor.h"
#include "os/foundation/Environment.h"
#include "os/foundation/WriteAll.h"

namespace fs = std::filesystem;

namespace os::foundation {
namespace {

// The description and path go into the info dictionary. The POSIX error is nested there only for a
// nonzero errno, so a zero yields an error with no underlying cause.
ErrorPtr makeFileError(std::int64_t code, int posixErrno, const std::string& path,
                       const std::string& what) {
  std::vector<std::pair<std::string, Value>> info;
  info.emplace_back(kLocalizedDescriptionKey, Value(what));
  info.emplace_back("NSFilePath", Value(path));
  if (posixErrno != 0) {
    info.emplace_back(
        kUnderlyingErrorKey,
        Value(Error::withDescription(kPOSIXErrorDomain, posixErrno, std::strerror(posixErrno))));
  }
  return Error::make(kCocoaErrorDomain, code, Value::dict(std::move(info)));
}

// Callers may pass a null error pointer; the error object is then not built at all.
void setError(ErrorPtr* error, std::int64_t code, int posixErrno, const std::string& path,
              const std::string& what) {
  if (error) *error = makeFileError(code, posixErrno, path, what);
}

// ENOTDIR counts as a missing file because a path such as "file.txt/x" runs through something that
// is not a folder, so nothing can exist there.
std::int64_t readCode(int e) {
  return e == ENOENT || e == ENOTDIR ? kFileReadNoSuchFileError : kFileReadUnknownError;
}

// Errnos with no Cocoa counterpart here, such as EIO, fall to the unknown code, but makeFileError
// still carries the original number as the underlying error.
std::int64_t writeCode(int e) {
  switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
      return kFileWriteNoPermissionError;
    case EEXIST:
      return kFileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT:
      return kFileWriteOutOfSpaceError;
    // When writing, ENOENT means a parent folder is missing, because the open calls here create
    // the file itself.
    case ENOENT:
      return kFileNoSuchFileError;
    default:
      return kFileWriteUnknownError;
  }
}

std::string containerFolder(const char* relative) {
  std::string path = Environment::containerPath();
  // An empty relative path stands for the container itself, so nothing is appended.
  if (*relative) path = stringByAppendingPathComponent(path, relative);
  std::error_code ec;
  // The error_code overload keeps a failure from throwing. The path is returned either way, so a
  // folder that could not be made shows up at the caller's first use of it.
  fs::create_directories(path, ec);
  return path;
}

}  // namespace

// A function-local static is built on the first call, and the language makes that safe when
// several threads arrive together.
FileManager& FileManager::defaultManager() {
  static os::NoDestructor<FileManager> manager;
  return *manager;
}

std::string FileManager::homeDirectory() { return containerFolder(""); }
std::string FileManager::documentsDirectory() { return containerFolder("Documents"); }
std::string FileManager::libraryDirectory() { return containerFolder("Library"); }
std::string FileManager::cachesDirectory() { return containerFolder("Library/Caches"); }
std::string FileManager::preferencesDirectory() { return containerFolder("Library/Preferences"); }
std::string FileManager::temporaryDirectory() { return containerFolder("tmp"); }

std::string FileManager::deviceDirectory() {
  std::string path = Environment::devicePath();
  std::error_code ec;
  fs::create_directories(path, ec);
  return path;
}

// The two modes differ on an existing folder: with intermediates it counts as success, while plain
// mkdir fails with EEXIST. Without intermediates a missing parent also fails, with ENOENT.
bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                        ErrorPtr* error) const {
  std::error_code ec;
  if (withIntermediateDirectories) {
    fs::create_directories(path, ec);
    // No error from create_directories is not taken as proof; the path must also turn out to be a
    // folder.
    if (!ec && fs::is_directory(path, ec)) return true;
  } else if (::mkdir(path.c_str(), 0755) == 0) {
    return true;
  } else {
    ec = std::error_code(errno, std::generic_category());
  }
  // With no error code set, the path is occupied by something other than a folder, so EEXIST is
  // reported and becomes kFileWriteFileExistsError.
  int e = ec ? ec.value() : EEXIST;
  setError(error, writeCode(e), e, path,
           "The folder “" + lastPathComponent(path) + "” couldn’t be created.");
  return false;
}

bool FileManager::createFileAtPath(const std::string& path, const Data& contents) const {
  return writeData(contents, path, true);
}

// stat follows symbolic links, so a link whose target is gone counts as absent. isDirectory is
// written only when the item exists; otherwise the caller's value stays as it was.
bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

// access checks against the real user id, not the effective one, and the answer can be outdated by
// the time the file is opened.
bool FileManager::isReadableFileAtPath(const std::string& path) const {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

bool FileManager::isWritableFileAtPath(const std::string& path) const {
  return !path.empty() && ::access(path.c_str(), W_OK) == 0;
}

std::vector<std::string> FileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                ErrorPtr* error) const {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) {
    setError(error, readCode(ec.value()), ec.value(), path,
             "The folder “" + lastPathComponent(path) + "” doesn’t exist.");
    return names;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  // Directory iteration order is unspecified, so sorting gives callers a stable result.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FileManager::subpathsOfDirectoryAtPath(const std::string& path,
                                                                ErrorPtr* error) const {
  std::vector<std::string> paths;
  std::error_code ec;
  // Subfolders that deny permission are skipped instead of ending the walk. Symbolic links to
  // folders are listed but not entered, since following them is a separate option.
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    setError(error, readCode(ec.value()), ec.value(), path,
             "The folder “" + lastPathComponent(path) + "” doesn’t exist.");
    return paths;
  }
  fs::path base(path);
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // The path is made relative by text alone, without touching the disk: base "/r/a" and entry
    // "/r/a/b/c" give "b/c".
    paths.push_back(it->path().lexically_relative(base).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

Value FileManager::attributesOfItemAtPath(const std::string& path, ErrorPtr* error) const {
  struct statx sx {};
  if (path.empty() ||
      ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    // An empty path never reaches statx, so errno would be stale; ENOENT stands in for it.
    int e = path.empty() ? ENOENT : errno;
    setError(error, readCode(e), e, path,
             "The file “" + lastPathComponent(path) + "” couldn’t be opened.");
    return Value();
  }
  auto toDate = [](const struct statx_timestamp& ts) {
    // Seconds and nanoseconds merge into fractional seconds: 10 s and 500000000 ns give 10.5.
    return os::Date{static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9};
  };
  const char* type = kFileTypeUnknown;
  if (S_ISREG(sx.stx_mode)) type = kFileTypeRegular;
  if (S_ISDIR(sx.stx_mode)) type = kFileTypeDirectory;
  if (S_ISLNK(sx.stx_mode)) type = kFileTypeSymbolicLink;
  os::Date modified = toDate(sx.stx_mtime);
  // Not every file system records a birth time. The returned mask tells whether the field was
  // filled, and the modification date takes its place when it was not.
  os::Date created = (sx.stx_mask & STATX_BTIME) ? toDate(sx.stx_btime) : modified;
  return Value::dict(
      {{kFileSize, Value(static_cast<std::uint64_t>(sx.stx_size))},
       {kFileModificationDate, Value(modified)},
       {kFileCreationDate, Value(created)},
       {kFileType, Value(type)},
       {kFilePosixPermissions, Value(static_cast<std::uint64_t>(sx.stx_mode & 07777))}});
}

Value FileManager::attributesOfFileSystemForPath(const std::string& path, ErrorPtr* error) const {
  struct statvfs sv {};
  if (path.empty() || ::statvfs(path.c_str(), &sv) != 0) {
    int e = path.empty() ? ENOENT : errno;
    setError(error, readCode(e), e, path, "The file system of “" + path + "” couldn’t be read.");
    return Value();
  }
  // Block counts are in units of f_frsize, not f_bsize. The cast comes before the multiplication
  // so the product is computed in 64 bits: 1000000 blocks of 4096 bytes give 4096000000.
  std::uint64_t size = static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize;
  // f_bavail leaves out the blocks reserved for root, which f_bfree would include.
  std::uint64_t free = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
  return Value::dict({{kFileSystemSize, Value(size)}, {kFileSystemFreeSize, Value(free)}});
}

std::optional<std::uint64_t> FileManager::freeDiskSpaceForPath(const std::string& path) const {
  Value attributes = attributesOfFileSystemForPath(path);
  if (attributes.isNil()) return std::nullopt;
  return attributes[kFileSystemFreeSize].asUInt();
}

bool FileManager::removeItemAtPath(const std::string& path, ErrorPtr* error) const {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link still counts as existing and can
  // be removed. remove_all likewise deletes a link, not its target.
  if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) {
    setError(error, kFileNoSuchFileError, ENOENT, path,
             "“" + lastPathComponent(path) + "” couldn’t be removed.");
    return false;
  }
  fs::remove_all(path, ec);
  if (ec) {
    setError(error, writeCode(ec.value()), ec.value(), path,
             "“" + lastPathComponent(path) + "” couldn’t be removed.");
    return false;
  }
  return true;
}

bool FileManager::moveItemAtPath(const std::string& from, const std::string& to,
                                 ErrorPtr* error) const {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) {
    setError(error, kFileNoSuchFileError, ENOENT, from,
             "“" + lastPathComponent(from) + "” couldn’t be moved.");
    return false;
  }
  // rename would silently replace an existing file, so an occupied destination is refused first. A
  // dangling link there counts as occupied too.
  if (fs::exists(fs::symlink_status(to, ec))) {
    setError(error, kFileWriteFileExistsError, EEXIST, to,
             "“" + lastPathComponent(from) +
                 "” couldn’t be moved because an item with the same name already exists.");
    return false;
  }
  fs::rename(from, to, ec);
  // rename cannot cross file systems and reports EXDEV; the move then becomes a copy followed by
  // removal. The source is removed only after the copy succeeded.
  if (ec && ec.value() == EXDEV) {
    ec.clear();
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (!ec) fs::remove_all(from, ec);
  }
  if (ec) {
    setError(error, writeCode(ec.value()), ec.value(), to,
             "“" + lastPathComponent(from) + "” couldn’t be moved.");
    return false;
  }
  return true;
}

bool FileManager::copyItemAtPath(const std::string& from, const std::string& to,
                                 ErrorPtr* error) const {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) {
    setError(error, kFileReadNoSuchFileError, ENOENT, from,
             "“" + lastPathComponent(from) + "” couldn’t be copied.");
    return false;
  }
  if (fs::exists(fs::symlink_status(to, ec))) {
    setError(error, kFileWriteFileExistsError, EEXIST, to,
             "“" + lastPathComponent(from) +
                 "” couldn’t be copied because an item with the same name already exists.");
    return false;
  }
  // copy_symlinks recreates links as links, so a link inside the tree does not pull in what it
  // points to.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    setError(error, writeCode(ec.value()), ec.value(), to,
             "“" + lastPathComponent(from) + "” couldn’t be copied.");
    return false;
  }
  return true;
}

std::optional<Data> FileManager::contentsAtPath(const std::string& path) const {
  return dataWithContentsOfFile(path);
}

std::optional<Data> FileManager::dataWithContentsOfFile(const std::string& path, ErrorPtr* error) {
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // Opening a folder read-only succeeds on POSIX systems and only read would fail, so folders are
  // turned away here. EISDIR is not a missing-file errno, so readCode gives kFileReadUnknownError.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : errno;
    // close may overwrite errno, which the error below still needs.
    int saved = errno;
    ::close(fd);
    fd = -1;
    errno = saved;
  }
  if (fd < 0) {
    int e = path.empty() ? ENOENT : errno;
    setError(error, readCode(e), e, path,
             "The file “" + lastPathComponent(path) + "” couldn’t be opened.");
    return std::nullopt;
  }
  Data data;
  // The size only saves reallocations. The loop reads until read returns 0, so a file that grows
  // meanwhile, or one that reports size 0 such as those in /proc, is still read to its end.
  data.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the call before any data arrived; the read is simply repeated.
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      setError(error, kFileReadUnknownError, e, path,
               "The file “" + lastPathComponent(path) + "” couldn’t be read.");
      return std::nullopt;
    }
    if (n == 0) break;
    // A read may return less than the buffer holds, so only the n bytes received are appended. A
    // 150000-byte file can arrive as 65536, 65536 and 18928.
    data.insert(data.end(), buffer, buffer + n);
  }
  ::close(fd);
  return data;
}

bool FileManager::writeData(const Data& data, const std::string& path, bool atomically,
                            ErrorPtr* error, unsigned mode) {
  // Shared by concurrent writers in this process. Together with the process id it keeps their
  // temporary names apart, for example "f.bin.tmp-812-1" and "f.bin.tmp-812-2".
  static std::atomic<unsigned> counter{0};
  if (path.empty()) {
    setError(error, kFileNoSuchFileError, ENOENT, path, "The file couldn’t be saved: no path.");
    return false;
  }
  std::string target =
      atomically ? path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter)
                 : path;
  // O_EXCL insists on a fresh temporary file, while a direct write truncates the destination at
  // once, so a later failure there leaves the old contents lost.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (atomically ? O_EXCL : O_TRUNC);
  int fd = ::open(target.c_str(), flags, static_cast<mode_t>(mode));
  // The errno arrives by value, taken before close and unlink can change it. fd is captured by
  // reference, so setting it to -1 stops a second close.
  auto fail = [&](int e) {
    if (fd >= 0) ::close(fd);
    if (atomically) ::unlink(target.c_str());
    setError(error, writeCode(e), e, path,
             "The file “" + lastPathComponent(path) + "” couldn’t be saved.");
    return false;
  };
  if (fd < 0) return fail(errno);
  // The mode given to open() is filtered by the umask; set it exactly.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail(errno);
  if (!writeAll(fd, data.data(), data.size())) return fail(errno);
  // The bytes must reach the disk before the rename; otherwise a crash could leave the final name
  // pointing at incomplete contents. Direct writes skip this flush.
  if (atomically && ::fsync(fd) != 0) return fail(errno);
  // close can report a delayed write error, so its result counts as part of the save. The
  // descriptor is given up even then, as closing it again could hit one reused by another thread.
  if (::close(fd) != 0) {
    fd = -1;
    return fail(errno);
  }
  fd = -1;
  if (atomically) {
    if (::rename(target.c_str(), path.c_str()) != 0) return fail(errno);
    // Make the rename itself durable.
    std::string folder = stringByDeletingLastPathComponent(path);
    // An empty folder means a path relative to the current directory. Failing to open or sync the
    // folder does not fail the write, since the new file is already in place.
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return true;
}

// Uses writeData's default mode of 0644; the bytes are stored as they are, with no encoding step
// or terminator.
bool FileManager::writeString(const std::string& text, const std::string& path, bool atomically,
                              ErrorPtr* error) {
  return writeData(Data(text.begin(), text.end()), path, atomically, error);
}

// The bytes are taken unchanged, without checking the encoding, and embedded zero bytes survive.
// An empty file gives an empty string, unlike a failure, which gives nullopt.
std::optional<std::string> FileManager::stringWithContentsOfFile(const std::string& path,
                                                                 ErrorPtr* error) {
  auto data = dataWithContentsOfFile(path, error);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

}  // namespace os::foundation
