/*
 * Stores and loads text through the keychain facade and data through the file helper. Keychain
 * calls use this class's own service unless the caller names one. File calls turn a folder kind, a
 * sub-path and a name into one full path and pass that on. The class keeps no state, so the same
 * three values must be given again to reach the same file.
 */
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"

#include "VUDorUdedovuzIRE/Sources/VadUzuRFileOp.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRKCStore.h"

std::optional<std::string> VadUzuRLocalStorage::loadStringFromKeychain(const std::string& account,
                                                                       os::ErrorPtr* error) {
  return VadUzuRKCStore::passwordForService(kService, account, error);
}

std::optional<std::string> VadUzuRLocalStorage::loadStringFromKeychain(const std::string& account,
                                                                       const std::string& service) {
  // This form has no way to hand back an error, so a missing item and a failed read look the same.
  return VadUzuRKCStore::passwordForService(service, account);
}

std::size_t VadUzuRLocalStorage::saveStringToKeychain(const std::string& account,
                                                      const std::string& value) {
  // Empty text is turned away before the keychain is touched, so an item already stored under the
  // account keeps its value.
  if (value.empty()) return 0;
  // The size counts bytes, not characters: "hello" gives 5, and an accented letter in UTF-8 counts
  // as 2 or more.
  return VadUzuRKCStore::setPassword(value, kService, account) ? value.size() : 0;
}

bool VadUzuRLocalStorage::saveStringToKeychain(const std::string& account, const std::string& value,
                                               os::ErrorPtr* error) {
  // The error is not set in this case, so a caller can get false without one.
  if (value.empty()) return false;
  return VadUzuRKCStore::setPassword(value, kService, account, error);
}

bool VadUzuRLocalStorage::deleteItemFromKeychain(const std::string& account, os::ErrorPtr* error) {
  return VadUzuRKCStore::deletePasswordForService(kService, account, error);
}

bool VadUzuRLocalStorage::deleteItemFromKeychain(const std::string& account,
                                                 const std::string& service) {
  return VadUzuRKCStore::deletePasswordForService(service, account);
}

std::string VadUzuRLocalStorage::getFirstLevelFolderPath(int folderKind) {
  // An absent Library path becomes empty text. Kinds other than 1 fall through to Documents, with
  // no check for unknown values.
  if (folderKind == kLibraryFolder) return VadUzuRFileOp::getLibraryPath().value_or("");
  return VadUzuRFileOp::getDocumentsPath();
}

bool VadUzuRLocalStorage::isFileExist(const std::optional<std::string>& name, int folderKind,
                                      const std::string& subPath) {
  // An absent name gives false, but an empty one leaves just the folder's path, so the answer is
  // then about the folder.
  if (!name) return false;
  return VadUzuRFileOp::isFileExistAtPath(
      VadUzuRFileOp::getFullPathWithFolderPath(getFirstLevelFolderPath(folderKind), subPath, name));
}

bool VadUzuRLocalStorage::createFile(const std::optional<std::string>& name, int folderKind,
                                     const std::string& subPath, os::ErrorPtr* error) {
  if (!name) return false;
  // The empty name makes this the path of the folder alone, which createFileAtPath needs apart
  // from the name so that it can create the folder first.
  const std::string folder =
      VadUzuRFileOp::getFullPathWithFolderPath(getFirstLevelFolderPath(folderKind), subPath, "");
  return VadUzuRFileOp::createFileAtPath(folder, *name, error);
}

std::optional<os::Data> VadUzuRLocalStorage::loadDataFromFile(const std::string& name,
                                                              int folderKind,
                                                              const std::string& subPath) {
  const std::string path =
      VadUzuRFileOp::getFullPathWithFolderPath(getFirstLevelFolderPath(folderKind), subPath, name);
  // A file that isn't there gives absent without a read being tried.
  if (!VadUzuRFileOp::isFileExistAtPath(path)) return std::nullopt;
  return VadUzuRFileOp::readFileAtPath(path);
}

bool VadUzuRLocalStorage::saveDataToFile(const std::string& name,
                                         const std::optional<os::Data>& value, int folderKind,
                                         const std::string& subPath) {
  // Absent or empty data is refused before the disk is touched, so an existing file keeps its
  // content and can't be emptied this way.
  if (!value || value->empty()) return false;
  const std::string path =
      VadUzuRFileOp::getFullPathWithFolderPath(getFirstLevelFolderPath(folderKind), subPath, name);
  // Creating the file also creates its folders, which the write itself does not ask for. An
  // existing file skips this step and goes straight to the write, which replaces its content.
  if (!VadUzuRFileOp::isFileExistAtPath(path) && !createFile(name, folderKind, subPath))
    return false;
  return VadUzuRFileOp::writeToFileAtPath(path, *value);
}

std::optional<std::vector<std::string>> VadUzuRLocalStorage::getDocumentsFolderFileList(
    int folderKind, const std::string& subPath, os::ErrorPtr* error) {
  // Lists the folder itself, so the name part is empty; an empty sub-path lists the first-level
  // folder.
  return VadUzuRFileOp::getDocumentsFileListAtPath(
      VadUzuRFileOp::getFullPathWithFolderPath(getFirstLevelFolderPath(folderKind), subPath, ""),
      error);
}

std::uint64_t VadUzuRLocalStorage::getFileSize(const std::string& name, int folderKind,
                                               const std::string& subPath, os::ErrorPtr* error) {
  // A result of 0 can mean an empty file or a failure; pass an error pointer to tell them apart.
  return VadUzuRFileOp::getFileSizeAtPath(
      VadUzuRFileOp::getFullPathWithFolderPath(getFirstLevelFolderPath(folderKind), subPath, name),
      error);
}

bool VadUzuRLocalStorage::removeFile(const std::string& name, int folderKind,
                                     const std::string& subPath, os::ErrorPtr* error) {
  // Gives true for a file that does not exist, unlike deleteItemFromKeychain, which gives false
  // for a missing item.
  return VadUzuRFileOp::removeFileAtPath(
      VadUzuRFileOp::getFullPathWithFolderPath(getFirstLevelFolderPath(folderKind), subPath, name),
      error);
}
