// VadUzuRLocalStorage: the security SDK's storage facade: text items in its
// own keychain service, and files under the Library (kind 1) or Documents
// (any other kind) folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"

// All members are static, so there is no object to create and no order of calls to keep: saving
// makes the folders it needs by itself.
class VadUzuRLocalStorage {
 public:
  // Part of the identity of each stored item: with another value here, items saved before would no
  // longer be found.
  static constexpr const char* kService = "com.vedize.vaduzur.localstorage.N1fnzz-bpcerbled";
  // The only kind that is compared against; other numbers all select Documents.
  static constexpr int kLibraryFolder = 1;

  // Absent covers a missing item, a failed read and an item with no text. The error is set for the
  // first two only.
  static std::optional<std::string> loadStringFromKeychain(const std::string& account,
                                                           os::ErrorPtr* error = nullptr);
  static std::optional<std::string> loadStringFromKeychain(const std::string& account,
                                                           const std::string& service);
  // The text's length when stored, 0 otherwise (an empty text is not stored).
  static std::size_t saveStringToKeychain(const std::string& account, const std::string& value);
  // The error has no default because a call with two arguments would then fit both forms, which
  // differ in their result: a length there, a bool here.
  static bool saveStringToKeychain(const std::string& account, const std::string& value,
                                   os::ErrorPtr* error);
  static bool deleteItemFromKeychain(const std::string& account, os::ErrorPtr* error = nullptr);
  // The second text is the service, not a value; it reaches items stored outside kService.
  static bool deleteItemFromKeychain(const std::string& account, const std::string& service);

  static std::string getFirstLevelFolderPath(int folderKind);
  static bool isFileExist(const std::optional<std::string>& name, int folderKind,
                          const std::string& subPath);
  static bool createFile(const std::optional<std::string>& name, int folderKind,
                         const std::string& subPath, os::ErrorPtr* error = nullptr);
  // Absent when the file does not exist; no error is handed back.
  static std::optional<os::Data> loadDataFromFile(const std::string& name, int folderKind,
                                                  const std::string& subPath);
  // False for absent or empty data, and also when the file can't be created or written.
  static bool saveDataToFile(const std::string& name, const std::optional<os::Data>& value,
                             int folderKind, const std::string& subPath);
  static std::optional<std::vector<std::string>> getDocumentsFolderFileList(
      int folderKind, const std::string& subPath, os::ErrorPtr* error = nullptr);
  static std::uint64_t getFileSize(const std::string& name, int folderKind,
                                   const std::string& subPath, os::ErrorPtr* error = nullptr);
  static bool removeFile(const std::string& name, int folderKind, const std::string& subPath,
                         os::ErrorPtr* error = nullptr);
};
