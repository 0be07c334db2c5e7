// Test helpers of the cache tests: a fresh folder per test and the manifest
// rows as the manifest file holds them, read with a connection of its own.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "os/base/Strings.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/UUID.h"
#include "platform/image/MVDiskCache.h"

namespace cache_test {

// The cache stores a value's bytes as they are (no archiving).
inline void storeRawBytes(MVDiskCache& cache) {
  cache.setCustomArchiveBlock([](const os::Value& v) { return v.data(); });
  cache.setCustomUnarchiveBlock([](const os::Data& d) { return os::Value(d); });
}

struct Row {
  std::string key;
  std::string filename;  // "" for NULL
  std::int64_t size = 0;
  bool hasInline = false;
  std::int64_t accessTime = 0;
  std::int64_t modTime = 0;
};

// The manifest's rows ordered by key.
inline std::vector<Row> manifestRows(const std::string& folder) {
  std::vector<Row> rows;
  sqlite3* db = nullptr;
  std::string path = folder + "/manifest.sqlite";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << path;
    return rows;
  }
  // A storage closing its last connection locks the file for a moment.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "select key, filename, size, inline_data is not null, "
                              "last_access_time, modification_time from manifest order by key",
                              -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
    Row row;
    row.key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    auto name = sqlite3_column_text(stmt, 1);
    row.filename = name ? reinterpret_cast<const char*>(name) : "";
    row.size = sqlite3_column_int64(stmt, 2);
    row.hasInline = sqlite3_column_int(stmt, 3) != 0;
    row.accessTime = sqlite3_column_int64(stmt, 4);
    row.modTime = sqlite3_column_int64(stmt, 5);
    rows.push_back(row);
  }
  if (rc != SQLITE_DONE) ADD_FAILURE() << "cannot read " << path << ": " << sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

inline std::vector<std::string> rowKeys(const std::string& folder) {
  std::vector<std::string> keys;
  for (auto& row : manifestRows(folder)) keys.push_back(row.key);
  return keys;
}

inline void executeSQL(const std::string& folder, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string path = folder + "/manifest.sqlite";
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

inline std::vector<std::string> filesIn(const std::string& folder) {
  return os::foundation::FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
}

// A new empty folder under the container's temporary folder.
inline std::string freshFolder(const std::string& label = "cache") {
  std::string dir =
      os::stringByAppendingPathComponent(os::foundation::FileManager::temporaryDirectory(),
                                         label + "-" + os::foundation::UUID().UUIDString());
  os::foundation::FileManager::defaultManager().createDirectoryAtPath(dir, true);
  return dir;
}

inline os::Data bytes(std::size_t n, std::uint8_t seed = 1) {
  os::Data d(n);
  for (std::size_t i = 0; i < n; i++) d[i] = static_cast<std::uint8_t>(seed + i * 31);
  return d;
}

}  // namespace cache_test
