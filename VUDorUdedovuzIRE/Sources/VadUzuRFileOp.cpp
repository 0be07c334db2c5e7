/*
 * Does file work by full path or by a name in the Documents folder, on top of FileManager. The
 * calls that take a name build a path with join(), and exist, size and remove then go on to their
 * by-path forms. No state is kept between calls. Where a caller can pass an error pointer, it is
 * optional, and the return value alone also tells of a failure, except for a size of 0.
 */
#include "VUDorUdedovuzIRE/Sources/VadUzuRFileOp.h"

#include "os/foundation/FileManager.h"

using os::foundation::FileManager;

namespace {

// Strips slashes from both ends of the part and puts one between the two, so "/a" and "/b/" give
// "/a/b". A slash already at the end of the base is used as the separator. A part that is empty or
// only slashes returns the base unchanged, while an empty base still gets a slash: "" and "x" give
// "/x".
std::string join(std::string base, std::string_view part) {
  while (!part.empty() && part.front() == '/') part.remove_prefix(1);
  while (!part.empty() && part.back() == '/') part.remove_suffix(1);
  if (part.empty()) return base;
  if (base.empty() || base.back() != '/') base += '/';
  return base + std::string(part);
}

}  // namespace

std::string VadUzuRFileOp::getDocumentsPath() { return FileManager::documentsDirectory(); }

std::optional<std::string> VadUzuRFileOp::getLibraryPath() {
  std::string path = FileManager::libraryDirectory();
  if (path.empty()) return std::nullopt;
  return path;
}

std::string VadUzuRFileOp::getFullPathWithFolderPath(const std::string& folder,
                                                     const std::optional<std::string>& subPath,
                                                     const std::optional<std::string>& name) {
  // An absent sub-path or name becomes empty text, which join() skips, so the result can be the
  // folder itself.
  return join(join(folder, subPath.value_or("")), name.value_or(""));
}

bool VadUzuRFileOp::isFileExist(const std::string& name) {
  return isFileExistAtPath(join(getDocumentsPath(), name));
}

bool VadUzuRFileOp::createFile(const std::string& name) {
  return FileManager::defaultManager().createFileAtPath(join(getDocumentsPath(), name), {});
}

std::uint64_t VadUzuRFileOp::getFileSize(const std::string& name, os::ErrorPtr* error) {
  return getFileSizeAtPath(join(getDocumentsPath(), name), error);
}

bool VadUzuRFileOp::removeFile(const std::string& name, os::ErrorPtr* error) {
  return removeFileAtPath(join(getDocumentsPath(), name), error);
}

std::optional<os::Data> VadUzuRFileOp::readFileAtPath(const std::string& path) {
  return FileManager::dataWithContentsOfFile(path);
}

bool VadUzuRFileOp::isFileExistAtPath(const std::string& path) {
  return FileManager::defaultManager().fileExistsAtPath(path);
}

bool VadUzuRFileOp::createFileAtPath(const std::string& folder, const std::string& name,
                                     os::ErrorPtr* error) {
  // The folder and its missing parents are made first, since the file needs a place to go. Only
  // this step fills the error; when creating the file fails, the result is just false.
  if (!FileManager::defaultManager().createDirectoryAtPath(folder, true, error)) return false;
  return FileManager::defaultManager().createFileAtPath(join(folder, name), {});
}

bool VadUzuRFileOp::writeToFileAtPath(const std::string& path, const os::Data& content) {
  return FileManager::writeData(content, path, true);
}

std::optional<std::vector<std::string>> VadUzuRFileOp::getDocumentsFileListAtPath(
    const std::string& path, os::ErrorPtr* error) {
  // A local error shows a failure even when the caller passed no pointer, and the caller's error
  // is written only when something failed.
  os::ErrorPtr failure;
  auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(path, &failure);
  if (failure) {
    if (error) *error = failure;
    return std::nullopt;
  }
  return names;
}

std::uint64_t VadUzuRFileOp::getFileSizeAtPath(const std::string& path, os::ErrorPtr* error) {
  os::ErrorPtr failure;
  os::Value attributes = FileManager::defaultManager().attributesOfItemAtPath(path, &failure);
  // A result that is no dictionary counts as a failure even without an error, so one is made up
  // for it. Since 0 is also the size of an empty file, the error is what tells the two apart.
  if (failure || !attributes.isDict()) {
    if (error) *error = failure ? failure : os::Error::make("NSCocoaErrorDomain", 260);
    return 0;
  }
  return static_cast<std::uint64_t>(attributes["NSFileSize"].integerValue());
}

bool VadUzuRFileOp::removeFileAtPath(const std::string& path, os::ErrorPtr* error) {
  // A path that does not exist counts as removed: the result is true and the error stays
  // untouched, so removing twice succeeds.
  if (!isFileExistAtPath(path)) return true;
  return FileManager::defaultManager().removeItemAtPath(path, error);
}
