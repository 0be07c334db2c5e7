/*
 * Stores track records as files, reads them back, and cleans text so that it cannot break the
 * record's separators. A write takes the record's archive to the temporary folder and then renames
 * it into the track folder; a read hands the file's bytes to unarchive and deletes the file if
 * they are rejected. Both folders are looked up, and made if needed, on each call, so nothing is
 * remembered between calls. Folder, write and rename failures come back as nil.
 */
#include "paysdk/VZPTrackUtil.h"

#include <cstdio>

#include "os/base/Strings.h"
#include "os/foundation/FileManager.h"
#include "paysdk/VZPTrackModel.h"

namespace {

using os::foundation::FileManager;

// A plain file under this name does not count as the folder; creation is then tried, and nil is
// returned if it fails.
std::optional<std::string> folderInCaches(const char* name) {
  const std::string caches = FileManager::cachesDirectory();
  if (caches.empty()) return std::nullopt;
  std::string path = caches + "/" + name;
  bool isDirectory = false;
  auto& files = FileManager::defaultManager();
  if (files.fileExistsAtPath(path, &isDirectory) && isDirectory) return path;
  if (!files.createDirectoryAtPath(path, true)) return std::nullopt;
  return path;
}

}  // namespace

// Commas separate fields, "^" separates entries and brackets enclose groups, so none may survive
// inside a value. The full-width forms are not matched again, so cleaning a text twice changes
// nothing.
std::string VZPTrackUtil::safeString(const std::optional<std::string>& text) {
  if (!text || text->empty()) return "-";
  std::string s = os::stringByReplacingOccurrencesOfString(*text, ",", "，");
  s = os::stringByReplacingOccurrencesOfString(s, "^", "");
  s = os::stringByReplacingOccurrencesOfString(s, "#", "");
  s = os::stringByReplacingOccurrencesOfString(s, "[", "【");
  s = os::stringByReplacingOccurrencesOfString(s, "]", "】");
  s = os::stringByReplacingOccurrencesOfString(s, "(", "（");
  s = os::stringByReplacingOccurrencesOfString(s, ")", "）");
  // Text such as "^#" passes the first check but is empty by now.
  return s.empty() ? "-" : s;
}

std::optional<std::string> VZPTrackUtil::trackCachePath() {
  return folderInCaches(kVZPTrackFolderName);
}

std::optional<std::string> VZPTrackUtil::tempCachePath() {
  return folderInCaches(kVZPTrackTempFolderName);
}

std::optional<std::string> VZPTrackUtil::pathWithFileName(const std::string& fileName) {
  auto folder = trackCachePath();
  if (!folder) return std::nullopt;
  return *folder + "/" + fileName;
}

// Records with equal start times share a name, and the later write replaces the earlier file.
std::string VZPTrackUtil::fileNameForTrack(const VZPTrackModel& track) {
  return std::string(kVZPTrackFilePrefix) + track.logTime.value_or("(null)") + ".log";
}

std::optional<std::string> VZPTrackUtil::writeTrackIntoFile(
    const std::shared_ptr<VZPTrackModel>& track) {
  if (!track) return std::nullopt;
  const std::string fileName = fileNameForTrack(*track);
  auto path = pathWithFileName(fileName);
  auto temp = tempCachePath();
  if (!path || !temp) return std::nullopt;
  const std::string archive = track->archive();
  if (archive.empty()) return std::nullopt;
  // Prepared outside the track folder: the uploader lists that folder and
  // deletes what it cannot read, so it must only ever see whole files.
  const std::string tempPath = *temp + "/" + fileName;
  if (!FileManager::writeData(os::Data(archive.begin(), archive.end()), tempPath, true, nullptr,
                              kVZPTrackFileMode)) {
    return std::nullopt;
  }
  // Both folders lie under the caches folder, so the rename replaces an older file of that name in
  // one step.
  if (std::rename(tempPath.c_str(), path->c_str()) != 0) {
    FileManager::defaultManager().removeItemAtPath(tempPath);
    return std::nullopt;
  }
  return fileName;
}

std::shared_ptr<VZPTrackModel> VZPTrackUtil::readTrackFromFile(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  auto path = pathWithFileName(fileName);
  if (!path) return nullptr;
  auto bytes = FileManager::dataWithContentsOfFile(*path);
  if (!bytes) return nullptr;
  auto track = VZPTrackModel::unarchive(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  // Only bytes that were read and rejected cost the file; one that could not be read stays.
  if (!track) FileManager::defaultManager().removeItemAtPath(*path);
  return track;
}
