// VadUzuRFileOp: plain file operations of the security SDK, by path or by a
// name in the Documents folder. Failures give false, absent or 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"

class VadUzuRFileOp {
 public:
  static std::string getDocumentsPath();
  static std::optional<std::string> getLibraryPath();
  // folder + sub-path + name as path components (no doubled separators).
  static std::string getFullPathWithFolderPath(const std::string& folder,
                                               const std::optional<std::string>& subPath,
                                               const std::optional<std::string>& name);

  static bool isFileExist(const std::string& name);
  static bool createFile(const std::string& name);
  static std::uint64_t getFileSize(const std::string& name, os::ErrorPtr* error = nullptr);
  static bool removeFile(const std::string& name, os::ErrorPtr* error = nullptr);

  static std::optional<os::Data> readFileAtPath(const std::string& path);
  static bool isFileExistAtPath(const std::string& path);
  static bool createFileAtPath(const std::string& folder, const std::string& name,
                               os::ErrorPtr* error = nullptr);
  // Atomically, through a temporary file.
  static bool writeToFileAtPath(const std::string& path, const os::Data& content);
  static std::optional<std::vector<std::string>> getDocumentsFileListAtPath(
      const std::string& path, os::ErrorPtr* error = nullptr);
  static std::uint64_t getFileSizeAtPath(const std::string& path, os::ErrorPtr* error = nullptr);
  static bool removeFileAtPath(const std::string& path, os::ErrorPtr* error = nullptr);
};
