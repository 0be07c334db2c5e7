// os::foundation::FileManager: files and folders (NSFileManager), the
// application container's folders, and whole-file reads and writes.
//
// Container layout (see Environment): <container>/Documents, Library,
// Library/Caches, Library/Preferences and tmp; each folder accessor creates
// its folder on demand. The device folder lives outside the container and
// holds what survives a reinstall.
//
// Failures answer false / nullopt / an empty list and fill *error (domain
// NSCocoaErrorDomain, the platform's file codes, with the POSIX error as the
// underlying error) when an error pointer is given. Nothing throws.
// Path helpers (stringByAppendingPathComponent...) are os/base/Strings.h's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"

namespace os::foundation {

// Cocoa file error codes.
inline constexpr std::int64_t kFileNoSuchFileError = 4;
inline constexpr std::int64_t kFileReadUnknownError = 256;
inline constexpr std::int64_t kFileReadNoSuchFileError = 260;
inline constexpr std::int64_t kFileWriteUnknownError = 512;
inline constexpr std::int64_t kFileWriteNoPermissionError = 513;
inline constexpr std::int64_t kFileWriteFileExistsError = 516;
inline constexpr std::int64_t kFileWriteOutOfSpaceError = 640;

// Attribute keys of attributesOfItemAtPath / attributesOfFileSystemForPath.
inline constexpr const char* kFileSize = "NSFileSize";                          // UInt
inline constexpr const char* kFileModificationDate = "NSFileModificationDate";  // Date
inline constexpr const char* kFileCreationDate = "NSFileCreationDate";          // Date
inline constexpr const char* kFileType = "NSFileType";                          // string
inline constexpr const char* kFilePosixPermissions = "NSFilePosixPermissions";  // UInt
inline constexpr const char* kFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* kFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* kFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* kFileTypeUnknown = "NSFileTypeUnknown";
inline constexpr const char* kFileSystemSize = "NSFileSystemSize";          // UInt
inline constexpr const char* kFileSystemFreeSize = "NSFileSystemFreeSize";  // UInt

class FileManager {
 public:
  static FileManager& defaultManager();

  // --- The application container (created on demand) ---
  static std::string homeDirectory();         // the container itself
  static std::string documentsDirectory();    // <container>/Documents
  static std::string libraryDirectory();      // <container>/Library
  static std::string cachesDirectory();       // <container>/Library/Caches
  static std::string preferencesDirectory();  // <container>/Library/Preferences
  static std::string temporaryDirectory();    // <container>/tmp
  static std::string deviceDirectory();       // the device folder

  // --- Items ---
  bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories = true,
                             ErrorPtr* error = nullptr) const;
  // Writes a file (atomically); false when it could not be written.
  bool createFileAtPath(const std::string& path, const Data& contents) const;
  bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;
  bool isReadableFileAtPath(const std::string& path) const;
  bool isWritableFileAtPath(const std::string& path) const;
  // Names in the folder, sorted; empty with *error when it is no folder.
  std::vector<std::string> contentsOfDirectoryAtPath(const std::string& path,
                                                     ErrorPtr* error = nullptr) const;
  // Every path below the folder, relative to it ("a", "a/b.txt"), sorted.
  std::vector<std::string> subpathsOfDirectoryAtPath(const std::string& path,
                                                     ErrorPtr* error = nullptr) const;
  // {NSFileSize, NSFileModificationDate, NSFileCreationDate, NSFileType,
  // NSFilePosixPermissions}; nil when the item does not exist.
  Value attributesOfItemAtPath(const std::string& path, ErrorPtr* error = nullptr) const;
  // {NSFileSystemSize, NSFileSystemFreeSize} of the file system holding path.
  Value attributesOfFileSystemForPath(const std::string& path, ErrorPtr* error = nullptr) const;
  // Free bytes for an unprivileged user on the file system holding path.
  std::optional<std::uint64_t> freeDiskSpaceForPath(const std::string& path) const;
  // Removes a file or a folder with everything in it.
  bool removeItemAtPath(const std::string& path, ErrorPtr* error = nullptr) const;
  // Moves (renames, or copies and removes across file systems); fails when
  // the destination exists.
  bool moveItemAtPath(const std::string& from, const std::string& to,
                      ErrorPtr* error = nullptr) const;
  // Copies a file or a folder recursively; fails when the destination exists.
  bool copyItemAtPath(const std::string& from, const std::string& to,
                      ErrorPtr* error = nullptr) const;
  std::optional<Data> contentsAtPath(const std::string& path) const;

  // --- Whole files (NSData's file operations) ---
  static std::optional<Data> dataWithContentsOfFile(const std::string& path,
                                                    ErrorPtr* error = nullptr);
  // Atomically: into a temporary file in the same folder, flushed, then
  // renamed over the destination, so a reader sees the old or the new file
  // whole. The file gets the given permission bits.
  static bool writeData(const Data& data, const std::string& path, bool atomically = true,
                        ErrorPtr* error = nullptr, unsigned mode = 0644);
  static bool writeString(const std::string& text, const std::string& path, bool atomically = true,
                          ErrorPtr* error = nullptr);
  static std::optional<std::string> stringWithContentsOfFile(const std::string& path,
                                                             ErrorPtr* error = nullptr);
};

}  // namespace os::foundation
