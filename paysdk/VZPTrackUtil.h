// VZPTrackUtil: the text rule of the track record and the track files.
//
// TRACK FILES
//   folder   <caches>/VZP_DIR (made on demand); one record per file, named
//            "vzpsdklog_" + the record's start time + ".log"
//   writing  into <caches>/VZP_TMP first, then renamed into VZP_DIR, so the
//            uploader never lists a half-written file; mode 0600
//   reading  the record's own file form (VZPTrackModel::archive); a file
//            that does not read as a record is deleted and reads as nil
// Class operations only; any thread (the file operations are whole-file
// reads, writes and renames).
#pragma once

#include <memory>
#include <optional>
#include <string>

class VZPTrackModel;

inline constexpr const char* kVZPTrackFolderName = "VZP_DIR";
inline constexpr const char* kVZPTrackTempFolderName = "VZP_TMP";
inline constexpr const char* kVZPTrackFilePrefix = "vzpsdklog_";
// Track files are the owner's only: they hold trade numbers, user and device
// ids.
inline constexpr unsigned kVZPTrackFileMode = 0600;

struct VZPTrackUtil {
  // nil or empty → "-"; "," → "，", "^" and "#" removed, "[" → "【",
  // "]" → "】", "(" → "（", ")" → "）" (in this order); empty after that → "-".
  static std::string safeString(const std::optional<std::string>& text);

  // <caches>/VZP_DIR, created with its intermediate folders; nil when there
  // is no caches folder or it cannot be made.
  static std::optional<std::string> trackCachePath();
  // trackCachePath() + "/" + name; nil without a track folder.
  static std::optional<std::string> pathWithFileName(const std::string& fileName);
  // <caches>/VZP_TMP, where files are prepared before they are renamed in.
  static std::optional<std::string> tempCachePath();
  // "vzpsdklog_<logTime>.log" ("vzpsdklog_(null).log" without a start time).
  static std::string fileNameForTrack(const VZPTrackModel& track);

  // Writes the record to its file (temporary file renamed into place);
  // the file name, or nil when there is no record, path or archive.
  static std::optional<std::string> writeTrackIntoFile(const std::shared_ptr<VZPTrackModel>& track);
  // The record of a file, or nil: a missing file reads as nil; a file that
  // is no record is deleted and reads as nil.
  static std::shared_ptr<VZPTrackModel> readTrackFromFile(const std::string& fileName);
};
