// ZURAVPersistentFile: the file copy of a settings store: a dictionary kept
// as an XML property list in <Documents>/<folder>/<file>, written
// atomically. Every operation takes the object's own lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/Value.h"

class ZURAVPersistentFile {
 public:
  // A loaded file object; nullptr when either name is empty.
  static std::shared_ptr<ZURAVPersistentFile> createWithFile(const std::string& folder,
                                                             const std::string& file);

  // Sets the paths, makes the folder and loads.
  void create(const std::string& folder, const std::string& file);
  // Makes the folder (with the folders above it) when missing; errors are
  // ignored.
  void checkPath();
  // Loads the file: its dictionary when it reads as one (nil when it does
  // not), an empty dictionary when there is no file.
  void initData();

  // The dictionary in memory (nil after a failed read).
  os::Value dataDict() const;
  // A mutable copy of the dictionary replaces the one in memory; nil is
  // ignored.
  void setDataDict(const os::Value& dictionary);
  os::Value objectForKey(std::string_view key) const;
  void setObject(const os::Value& value, std::string_view key);
  void removeObjectForKey(std::string_view key);
  std::vector<std::string> allKeys() const;

  // Writes the dictionary atomically; false when there is none or it could
  // not be written.
  bool save();
  bool commit() { return save(); }
  // Reads the file again (nil when missing or unreadable).
  void reload();
  // Empties the dictionary and saves.
  void clear();

  std::string filePath() const;
  // Whether the file exists on disk.
  bool fileExists() const;

 private:
  os::Value read() const;

  mutable std::recursive_mutex mutex_;
  std::string mOurDocumentPath_;
  std::string mFilePath_;
  os::Value mData_;  // a mutable dictionary, or nil
};
