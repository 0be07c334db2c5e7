/*
 * Drives MVKVStorage through its public calls and then checks what reached the disk: rows read
 * straight from manifest.sqlite, files listed under data/ and trash/, and lines caught by
 * LogCapture. Tests start from freshFolder(), so no rows or files carry over between them. Time
 * and queues are steered by the tests: advance() moves the clock that stamps rows and spaces
 * reopen attempts, and runUntilIdle() lets background checkpoints and trash emptying finish before
 * their results are checked. Further groups damage the folder, hold the manifest's lock or cut a
 * checkpoint short, to show what a failed or interrupted step leaves behind. The lock test alone
 * uses a second thread and real time, since there an opener has to block inside SQLite.
 */
#include "platform/image/MVKVStorage.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "os/base/Log.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/FileManager.h"
#include "os/ui/Application.h"
#include "platform/image/MVStorageTestSupport_test.h"

namespace {

using cache_test::bytes;
using cache_test::filesIn;
using cache_test::freshFolder;
using cache_test::manifestRows;
using cache_test::rowKeys;

auto& files() { return os::foundation::FileManager::defaultManager(); }

// Row times are whole seconds, so the expected stamp is the clock rounded down: 1000.7 is stored
// as 1000. Comparing with the unrounded clock would fail for a fractional time.
std::int64_t wallSeconds() { return static_cast<std::int64_t>(std::floor(os::dispatch::now())); }

TEST(MVKVStorageTest, PathAndTypeChecks) {
  std::string base = freshFolder("p");
  // A path of 960 characters: "." elements pad it without making the
  // folder deep (SQLite's own limit on path lengths is lower).
  std::string path = base + "/s";
  while (path.size() < 958) path += "/.";
  // Each round above adds two characters, so the loop ends at 958 or 959 depending on whether the
  // base's length is even or odd. From 958 a "/x" gives 960; from 959 the folder "s" becomes "ss",
  // one character more. Both ways end at exactly 960, the longest path accepted, and appending the
  // "1" below gives 961, the shortest one refused.
  if (path.size() == 958) path += "/x";
  if (path.size() == 959) path = base + "/ss" + path.substr(base.size() + 2);
  ASSERT_EQ(path.size(), 960u);
  {
    os::testing::LogCapture log;
    auto storage = MVKVStorage::initWithPath(path, MVKVStorageTypeMixed);
    ASSERT_NE(storage, nullptr);
    EXPECT_TRUE(storage->saveItemWithKey("k", bytes(3)));
    EXPECT_TRUE(log.lines().empty());
  }
  // The type is a plain number here so that a row can hold 3, which no enumerator names. The enum
  // has a fixed underlying type, so casting 3 to it is well defined and the value reaches the
  // check in initWithPath unchanged.
  struct Case {
    std::string path;
    unsigned long type;
    std::string line;
  };
  const Case refused[] = {
      {path + "1", 2, "MVKVStorage init error: invalid path: [" + path + "1]."},
      {"", 2, "MVKVStorage init error: invalid path: []."},
      {base + "/t", 3, "MVKVStorage init error: invalid type: 3."},
  };
  for (const auto& c : refused) {
    os::testing::LogCapture log;
    log.lines();
    EXPECT_EQ(MVKVStorage::initWithPath(c.path, static_cast<MVKVStorageType>(c.type)), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
  // A folder that cannot be made.
  ASSERT_TRUE(os::foundation::FileManager::writeData(bytes(1), base + "/file"));
  os::testing::LogCapture log;
  // The parent of "sub" is a plain file, so creating the directory fails whatever rights the test
  // runs with. The path and the type are both valid, which leaves the folder as the one reason for
  // the refusal.
  EXPECT_EQ(MVKVStorage::initWithPath(base + "/file/sub", MVKVStorageTypeFile), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("MVKVStorage init error:")) << log.lines()[0];
}

// A file name decides the place, whatever the type: with one, all three types write data/f1 and
// leave the row without inline bytes, MVKVStorageTypeSQLite included. The type matters when the
// name is empty: File then has nowhere to put the value and refuses the save, while the other two
// store it in the row.
TEST(MVKVStorageTest, WhereEachTypePutsValues) {
  struct Case {
    MVKVStorageType type;
    bool withFilename;
    bool saved;
    bool dataFile;
  };
  const Case cases[] = {
      {MVKVStorageTypeFile, false, false, false},  {MVKVStorageTypeFile, true, true, true},
      {MVKVStorageTypeSQLite, false, true, false}, {MVKVStorageTypeSQLite, true, true, true},
      {MVKVStorageTypeMixed, false, true, false},  {MVKVStorageTypeMixed, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.withFilename ? " with name" : " without"));
    std::string dir = freshFolder();
    auto storage = MVKVStorage::initWithPath(dir, c.type);
    ASSERT_NE(storage, nullptr);
    os::Data ext = os::dataFromString("ext");
    EXPECT_EQ(storage->saveItemWithKey("key", bytes(100), c.withFilename ? "f1" : "", ext),
              c.saved);
    EXPECT_EQ(files().fileExistsAtPath(dir + "/data/f1"), c.dataFile);
    auto rows = manifestRows(dir);
    ASSERT_EQ(rows.size(), c.saved ? 1u : 0u);
    // A refused save must leave neither a row nor a file; both were checked above, and there is no
    // row to look into from here on.
    if (!c.saved) continue;
    EXPECT_EQ(rows[0].hasInline, !c.withFilename);
    EXPECT_EQ(rows[0].filename, c.withFilename ? "f1" : "");
    EXPECT_EQ(rows[0].size, 100);
    auto item = storage->getItemForKey("key");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->value, bytes(100));
    EXPECT_EQ(item->extendedData, ext);
    EXPECT_EQ(item->filename, c.withFilename ? "f1" : "");
  }
}

TEST(MVKVStorageTest, RefusesEmptyKeysValuesAndFileNamesOutsideData) {
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  EXPECT_FALSE(storage->saveItemWithKey("", bytes(3)));
  EXPECT_FALSE(storage->saveItemWithKey("k", os::Data()));
  // A name must be a single element directly under data/, so separators and dot names are out. The
  // NUL case is built with an explicit length, because a plain literal would end at the NUL and
  // become the acceptable name "a". Names with the temporary prefix are refused because files
  // carrying it are deleted when a storage opens.
  for (std::string name :
       std::vector<std::string>{".", "..", "../escape", "a/b", "/tmp/x", std::string("a\0b", 3),
                                std::string(MVKVStorage::kTemporaryFilePrefix) + "x"}) {
    EXPECT_FALSE(storage->saveItemWithKey("k", bytes(3), name, {})) << name;
  }
  EXPECT_TRUE(rowKeys(dir).empty());
  EXPECT_TRUE(filesIn(dir + "/data").empty());
  EXPECT_FALSE(files().fileExistsAtPath(dir + "/escape"));
  // A row naming a file outside data/ (written by someone else) reads as none.
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(3), "inside", {}));
  ASSERT_TRUE(os::foundation::FileManager::writeData(bytes(3), dir + "/outside"));
  // The save itself would refuse this name, so the row is changed through a separate SQL
  // statement. The read must then give nothing, although the file named exists and has the right
  // length, and the removal must drop the row without deleting a file outside data/.
  cache_test::executeSQL(dir, "update manifest set filename = '../outside' where key = 'k'");
  EXPECT_FALSE(storage->getItemForKey("k"));
  EXPECT_TRUE(storage->removeItemForKey("k"));
  EXPECT_TRUE(files().fileExistsAtPath(dir + "/outside"));
}

// A value's file written ahead (outside the cache's lock) is renamed into
// place by the save; one the save refuses is deleted, so no temporary file
// is left behind either way.
TEST(MVKVStorageTest, FileWrittenAheadIsMovedIntoPlaceOrDeleted) {
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  ASSERT_EQ(storage->dataPath(), dir + "/data");
  // writeValueFile needs just the folder's path and the bytes, so it can run without the storage.
  // It returns the name of the temporary file it made, or an empty string when it could not write;
  // the caller hands that name to the save, which from then on is responsible for the file.
  std::string written = MVKVStorage::writeValueFile(storage->dataPath(), bytes(40, 9));
  ASSERT_FALSE(written.empty());
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(40, 9), "kf", {}, written));
  EXPECT_EQ(filesIn(dir + "/data"), std::vector<std::string>{"kf"});
  auto item = storage->getItemForKey("k");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->value, bytes(40, 9));

  // An empty file name is refused here although MVKVStorageTypeMixed takes such a save when no
  // file was written ahead: the written file would have no name to be moved to. "kf" must remain
  // the sole file after each round, which shows that the refused temporary file was deleted and
  // the earlier item left alone.
  const std::string refused[] = {"", "a/b", std::string(MVKVStorage::kTemporaryFilePrefix) + "x"};
  for (const std::string& name : refused) {
    written = MVKVStorage::writeValueFile(storage->dataPath(), bytes(8));
    ASSERT_FALSE(written.empty());
    EXPECT_FALSE(storage->saveItemWithKey("other", bytes(8), name, {}, written)) << name;
    EXPECT_EQ(filesIn(dir + "/data"), std::vector<std::string>{"kf"}) << name;
  }
  written = MVKVStorage::writeValueFile(storage->dataPath(), bytes(8));
  EXPECT_FALSE(storage->saveItemWithKey("", bytes(8), "of", {}, written));
  EXPECT_EQ(filesIn(dir + "/data"), std::vector<std::string>{"kf"});
  EXPECT_EQ(rowKeys(dir), std::vector<std::string>{"k"});
  // Nothing written (a folder that is gone): no file, no row.
  EXPECT_TRUE(MVKVStorage::writeValueFile(dir + "/gone", bytes(8)).empty());
  EXPECT_TRUE(MVKVStorage::writeValueFile("", bytes(8)).empty());  // never the root folder
  // An empty last argument is what writeValueFile returns on failure. The save must then fail too
  // and not write a row pointing at a file that does not exist.
  EXPECT_FALSE(storage->saveItemWithKey("other", bytes(8), "of", {}, ""));
  EXPECT_EQ(rowKeys(dir), std::vector<std::string>{"k"});
}

// Both saves use one key, so the row is replaced and its file name becomes empty. After that
// nothing in the manifest leads to k.file, so the save has to delete it, or it would take up space
// that getItemsSize does not count.
TEST(MVKVStorageTest, MixedFileThenInlineDeletesTheOldFile) {
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(50), "k.file", {}));
  ASSERT_TRUE(files().fileExistsAtPath(dir + "/data/k.file"));
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(10, 7)));
  EXPECT_FALSE(files().fileExistsAtPath(dir + "/data/k.file"));
  auto rows = manifestRows(dir);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].hasInline);
  EXPECT_EQ(rows[0].filename, "");
  EXPECT_EQ(storage->getItemValueForKey("k"), bytes(10, 7));
}

// A row can outlive its data file, for example when the file is deleted from outside. Each read
// form must answer none and also delete the row, so that counts and sizes stop including it. The
// second item guards against dropping more than the row that was asked for.
TEST(MVKVStorageTest, DataFileGoneGivesNoneAndDropsTheRow) {
  const std::function<bool(MVKVStorage&)> reads[] = {
      [](MVKVStorage& s) { return s.getItemForKey("k").has_value(); },
      [](MVKVStorage& s) { return s.getItemValueForKey("k").has_value(); },
      [](MVKVStorage& s) { return s.getItemForKeys({"k"}).has_value(); },
  };
  for (auto type : {MVKVStorageTypeFile, MVKVStorageTypeMixed}) {
    for (const auto& read : reads) {
      std::string dir = freshFolder();
      auto storage = MVKVStorage::initWithPath(dir, type);
      ASSERT_TRUE(storage->saveItemWithKey("k", bytes(40), "kf", {}));
      ASSERT_TRUE(storage->saveItemWithKey("other", bytes(40), "of", {}));
      // The file is removed behind the storage's back, so the row still says 40 bytes and the read
      // is the first to find it missing.
      files().removeItemAtPath(dir + "/data/kf");
      EXPECT_FALSE(read(*storage));
      EXPECT_EQ(rowKeys(dir), std::vector<std::string>{"other"});
      EXPECT_EQ(storage->getItemValueForKey("other"), bytes(40));
    }
  }
}

TEST(MVKVStorageTest, ANewerFileWhoseRowWasNotUpdatedIsKeptAndTheRowFollows) {
  // A replacing save renames its whole file into place, then updates the row;
  // a process killed between the two leaves the newer file under an older
  // row. Every read form gives the newer value and brings the row's size up
  // to date, so neither value is lost and the totals stay right.
  const std::function<std::optional<os::Data>(MVKVStorage&)> reads[] = {
      [](MVKVStorage& s) -> std::optional<os::Data> {
        auto item = s.getItemForKey("k");
        if (!item) return std::nullopt;
        return item->value;
      },
      [](MVKVStorage& s) { return s.getItemValueForKey("k"); },
      [](MVKVStorage& s) -> std::optional<os::Data> {
        auto items = s.getItemForKeys({"k"});
        if (!items || items->empty()) return std::nullopt;
        return items->front().value;
      },
  };
  for (auto type : {MVKVStorageTypeFile, MVKVStorageTypeMixed}) {
    for (const auto& read : reads) {
      std::string dir = freshFolder();
      auto storage = MVKVStorage::initWithPath(dir, type);
      ASSERT_TRUE(storage->saveItemWithKey("k", bytes(40), "kf", {}));
      // This imitates the interrupted save: the file now has 5 bytes while the row still says 40.
      // The read must answer the 5 bytes and set the row's size to 5; the total is checked as
      // well, because a stale 40 there would throw off later trimming by size.
      ASSERT_TRUE(os::foundation::FileManager::writeData(bytes(5), dir + "/data/kf"));
      EXPECT_EQ(read(*storage), bytes(5));
      auto info = storage->getItemInfoForKey("k");
      ASSERT_TRUE(info);
      EXPECT_EQ(info->size, 5);
      EXPECT_EQ(storage->getItemsSize(), 5);
    }
  }
}

TEST(MVKVStorageTest, ItemInfoTimesAndTouches) {
  // The clock is stepped by 10 and then by 5 seconds, so a row's access time tells which read
  // touched it last: t0 for none, t0 + 10 for the first read of several keys, t0 + 15 for the
  // second.
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  std::int64_t t0 = wallSeconds();
  ASSERT_TRUE(storage->saveItemWithKey("a", bytes(10), "", os::dataFromString("x")));
  ASSERT_TRUE(storage->saveItemWithKey("b", bytes(20), "bf", {}));
  ASSERT_TRUE(storage->saveItemWithKey("c", bytes(30)));
  os::testing::advance(10);
  auto info = storage->getItemInfoForKey("b");  // no value, no touch
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->value.empty());
  EXPECT_EQ(info->size, 20);
  EXPECT_EQ(info->filename, "bf");
  EXPECT_EQ(info->modTime, t0);
  EXPECT_EQ(info->accessTime, t0);
  // Keys that are not found are left out of the answer, without an error and without an empty
  // entry: three keys asked for, two infos returned.
  auto infos = storage->getItemInfoForKeys({"a", "b", "zz"});
  ASSERT_TRUE(infos);
  EXPECT_EQ(infos->size(), 2u);
  EXPECT_FALSE(storage->getItemInfoForKey("zz"));

  // The multi-key read touches every requested key at once.
  auto items = storage->getItemForKeys({"a", "b", "zz"});
  ASSERT_TRUE(items);
  EXPECT_EQ(items->size(), 2u);
  auto rows = manifestRows(dir);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].accessTime, t0 + 10);  // a
  EXPECT_EQ(rows[1].accessTime, t0 + 10);  // b
  EXPECT_EQ(rows[2].accessTime, t0);       // c, not asked for
  EXPECT_EQ(rows[0].modTime, t0);

  os::testing::advance(5);
  auto values = storage->getItemValueForKeys({"b", "c"});
  ASSERT_TRUE(values);
  EXPECT_EQ(values->at("b"), bytes(20));
  EXPECT_EQ(values->at("c"), bytes(30));
  EXPECT_EQ(manifestRows(dir)[2].accessTime, t0 + 15);
  // A read of several keys that finds nothing answers none, not an empty collection, and an empty
  // list of keys does the same. Callers therefore have to test the optional before looking inside.
  EXPECT_FALSE(storage->getItemValueForKeys({"zz"}));
  EXPECT_FALSE(storage->getItemForKeys({}));

  EXPECT_TRUE(storage->itemExistsForKey("a"));
  EXPECT_FALSE(storage->itemExistsForKey("zz"));
  EXPECT_FALSE(storage->itemExistsForKey(""));
  EXPECT_EQ(storage->getItemsCount(), 3);
  EXPECT_EQ(storage->getItemsSize(), 60);
}

// The clock starts at 4102444800, above the largest signed 32-bit value 2147483647, so a narrowing
// anywhere between the clock, the row and the query would change the stamp or the order. "old" is
// stamped 4102444800 and "new" 4102444900, and the cut at 4102444850 lies between them.
TEST(MVKVStorageTest, TimesAfter2038StayWhole) {
  os::testing::useManualClock(4102444800.0);  // 2100-01-01
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeSQLite);
  ASSERT_TRUE(storage->saveItemWithKey("old", bytes(4)));
  os::testing::advance(100);
  ASSERT_TRUE(storage->saveItemWithKey("new", bytes(4)));
  auto info = storage->getItemInfoForKey("old");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->modTime, 4102444800);
  EXPECT_TRUE(storage->removeItemsEarlierThanTime(4102444850));
  EXPECT_EQ(rowKeys(dir), std::vector<std::string>{"new"});
  ASSERT_TRUE(storage->saveItemWithKey("newer", bytes(4)));
  // "new" and "newer" were saved in the same second, 4102444900, so access time alone does not
  // pick the survivor. The expectation relies on the row that was saved first, whose key also
  // sorts first, being taken first on a tie.
  EXPECT_TRUE(storage->removeItemsToFitCount(1));  // oldest first, also past 2038
  EXPECT_EQ(rowKeys(dir), std::vector<std::string>{"newer"});
}

// 40 items saved one second apart, the first five read again at the end.
std::unique_ptr<MVKVStorage> fortyItems(const std::string& dir) {
  // With the first save at time T, item i is stamped T + i, up to T + 39 for k139. The reads at
  // the end restamp k100 to k104 with T + 40 to T + 44 and leave the clock at T + 45. Each value
  // is 10 bytes, 400 in total, and the 14 items whose i is a multiple of 3 are files. The counts
  // in the trimming tests follow from these numbers.
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  for (int i = 0; i < 40; i++) {
    std::string key = "k" + std::to_string(100 + i);
    // Every third one as a file.
    EXPECT_TRUE(storage->saveItemWithKey(key, bytes(10, static_cast<std::uint8_t>(i)),
                                         i % 3 ? "" : key + ".f", {}));
    os::testing::advance(1);
  }
  for (int i = 0; i < 5; i++) {
    EXPECT_TRUE(storage->getItemForKey("k" + std::to_string(100 + i)));
    os::testing::advance(1);
  }
  return storage;
}

// Gives the keys that must remain when all but the `count` most recently used items are deleted.
// The list is built in order of access time and its tail is kept: for 10 that is k135 to k139 and
// k100 to k104. The result is sorted by key to compare equal to rowKeys().
std::vector<std::string> expectedSurvivors(int count) {
  // Most recent last: k105..k139, then k100..k104.
  std::vector<std::string> order;
  for (int i = 5; i < 40; i++) order.push_back("k" + std::to_string(100 + i));
  for (int i = 0; i < 5; i++) order.push_back("k" + std::to_string(100 + i));
  std::vector<std::string> kept(order.end() - count, order.end());
  std::sort(kept.begin(), kept.end());
  return kept;
}

// SQLite's automatic checkpoint starts the write-ahead log over at about a
// thousand pages (4 MiB), unless a statement left stepped keeps a read
// snapshot open: then the log grows by every save (by some 26 KiB a save of
// 1 KiB, here about 60 MiB).
TEST(MVKVStorageTest, TheWriteAheadLogStaysNearTheAutomaticCheckpointsBound) {
  const std::string path = freshFolder("wal");
  auto storage = MVKVStorage::initWithPath(path, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  const os::Data value = bytes(1024);
  // 2,400 saves go round 200 keys, so the table stops growing while the log keeps taking pages.
  // Every eighth save is followed by three kinds of read, because a read statement that is stepped
  // but not reset would hold a snapshot and keep the log from starting over.
  for (int i = 0; i < 2400; ++i) {
    const std::string key = "key-" + std::to_string(i % 200);
    ASSERT_TRUE(storage->saveItemWithKey(key, value)) << i;
    if (i % 8 == 0) {
      ASSERT_TRUE(storage->getItemValueForKey(key)) << i;
      ASSERT_TRUE(storage->getItemForKey(key)) << i;
      ASSERT_TRUE(storage->itemExistsForKey(key)) << i;
    }
  }
  EXPECT_EQ(storage->getItemsCount(), 200);
  const auto wal = std::filesystem::file_size(path + "/manifest.sqlite-wal");
  // The bound is 8 MiB, twice the size at which the automatic checkpoint sets in, and far below
  // the roughly 60 MiB that a held snapshot would lead to.
  EXPECT_LT(wal, 8u << 20);
}

// Gives 0 for a missing file. On failure the library call returns the largest unsigned value,
// which would read as a huge log and end the loops that wait for the log to grow.
std::uintmax_t fileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// The log's size in pages, from its file (a 32-byte header, then frames of a
// 24-byte header and one 4,096-byte page).
std::uintmax_t walPages(const std::string& folder) {
  // A log of 12,392 bytes is 32 + 3 * 4,120, so 3 pages; the division drops a frame written in
  // part. SQLite overwrites the log from its start without shortening the file, so this is the
  // longest the log has been, not the number of pages waiting to be copied.
  const auto size = fileSize(folder + "/manifest.sqlite-wal");
  return size < 32 ? 0 : (size - 32) / (24 + 4096);
}

// A save never checkpoints below the log's limit: the checkpoint runs on its
// own queue (suspended here, as if it were slow), and the log starts over
// once it has run. With the queue held past the limit, the saves checkpoint
// themselves and the log stays near the limit. Nothing saved meanwhile is
// lost across a reopen.
TEST(MVKVStorageTest, CheckpointsRunBesideTheSavesAndLoseNothing) {
  const std::string path = freshFolder("checkpoint");
  auto storage = MVKVStorage::initWithPath(path, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  // The fill byte follows the item's number (modulo 256), so the comparison after the reopen also
  // notices values that were swapped between keys, not just missing ones.
  const auto value = [](int i) { return bytes(6000, static_cast<std::uint8_t>(i)); };
  int saved = 0;
  // An ASSERT inside a lambda leaves just the lambda. A failed save therefore ends this loop and
  // marks the test as failed, but the test body goes on.
  auto saveUntil = [&](auto done) {
    while (!done()) {
      ASSERT_TRUE(storage->saveItemWithKey("key-" + std::to_string(saved), value(saved))) << saved;
      ++saved;
    }
  };
  const std::string db = path + "/manifest.sqlite";
  const auto emptyDB = fileSize(db);

  // Suspended before the first save, so a checkpoint queued on the way cannot run until resume().
  // The database file must keep its initial size up to then, since in write-ahead mode a
  // checkpoint is what writes to it; the read of key-0 shows that the values are served from the
  // log meanwhile.
  storage->checkpointQueue()->suspend();
  saveUntil([&] { return walPages(path) >= MVKVStorage::kBackgroundCheckpointPages; });
  ASSERT_LT(walPages(path), static_cast<std::uintmax_t>(MVKVStorage::kWalPagesLimit));
  EXPECT_EQ(fileSize(db), emptyDB) << "a save checkpointed";
  EXPECT_EQ(storage->getItemValueForKey("key-0"), value(0));

  storage->checkpointQueue()->resume();
  os::testing::runUntilIdle();
  // 50 * 6,000 is 300,000 bytes of growth, enough to show that saved values were copied into the
  // database and not just a few pages of bookkeeping.
  EXPECT_GT(fileSize(db), emptyDB + 50 * 6000) << "no checkpoint ran";
  // The next saves write the log from its start again.
  const auto logSize = fileSize(path + "/manifest.sqlite-wal");
  const int before = saved;
  saveUntil([&] { return saved == before + 20; });
  // The file keeps its length because the 20 saves overwrite frames from the start of the log. Had
  // the log not started over, they would have been appended and the file would be longer.
  EXPECT_EQ(fileSize(path + "/manifest.sqlite-wal"), logSize);

  storage->checkpointQueue()->suspend();
  saveUntil([&] { return saved == before + 1000; });
  // A save writes several pages at once and may cross the limit before it checkpoints, so 50 pages
  // of slack are allowed. The queue is suspended throughout, which leaves the saves themselves as
  // the ones holding the log down.
  EXPECT_LT(walPages(path), static_cast<std::uintmax_t>(MVKVStorage::kWalPagesLimit) + 50);
  storage->checkpointQueue()->resume();

  // The old storage is released before the next is made. If the new one were assigned directly, it
  // would open while the old connection was still there, and the check would not cover a close
  // followed by an open.
  storage.reset();
  storage = MVKVStorage::initWithPath(path, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->getItemsCount(), saved);
  for (int i = 0; i < saved; ++i) {
    ASSERT_EQ(storage->getItemValueForKey("key-" + std::to_string(i)), value(i)) << i;
  }
  os::testing::runUntilIdle();
}

// A checkpoint that could not copy the whole log (here a reader keeps its
// snapshot; in use, saves landing while it runs) is not followed at the
// next save by one for the few pages saved since, each syncing the log and
// the database: the next is queued once the log has grown by another step.
TEST(MVKVStorageTest, ACheckpointLeftShortIsFollowedOnceTheLogGrowsAStep) {
  const std::string path = freshFolder("checkpoint-step");
  auto storage = MVKVStorage::initWithPath(path, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  int saved = 0;
  // Answers a bool in place of asserting, so that the caller's ASSERT_TRUE ends the test itself;
  // in the loops below, a save that kept failing would otherwise repeat without end.
  auto save = [&] {
    if (!storage->saveItemWithKey("key-" + std::to_string(saved), bytes(6000, 7))) return false;
    ++saved;
    return true;
  };
  const std::string db = path + "/manifest.sqlite";

  storage->checkpointQueue()->suspend();
  while (walPages(path) < MVKVStorage::kBackgroundCheckpointPages) ASSERT_TRUE(save());
  const auto queuedAt = walPages(path);
  // A separate connection plays the slow reader. "begin" alone takes no snapshot; the select does,
  // and the transaction keeps it. The five saves that follow lie beyond that snapshot, so the
  // checkpoint can copy no further than the frames before them.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(reader, "begin; select count(*) from manifest;", nullptr, nullptr, nullptr),
      SQLITE_OK);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(save());
  storage->checkpointQueue()->resume();
  os::testing::runUntilIdle();
  // The reader must be gone before the next save. Otherwise an unchanged database file could mean
  // that a checkpoint ran and was held back again, not that none was queued.
  sqlite3_exec(reader, "commit;", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  const auto copied = fileSize(db);

  ASSERT_TRUE(save());
  os::testing::runUntilIdle();
  EXPECT_EQ(fileSize(db), copied) << "a checkpoint followed at the next save";

  // The step is counted from the log's length when the first checkpoint was queued, not from when
  // it ran. The file's length is a usable measure here: a log that was not copied in full cannot
  // start over, so each save makes it longer.
  while (walPages(path) < queuedAt + MVKVStorage::kBackgroundCheckpointStepPages) {
    ASSERT_TRUE(save());
  }
  os::testing::runUntilIdle();
  EXPECT_GT(fileSize(db), copied) << "no checkpoint after a step";

  storage.reset();
  storage = MVKVStorage::initWithPath(path, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->getItemsCount(), saved);
}

TEST(MVKVStorageTest, FitToCountAndSizeDeleteTheLeastRecentlyUsed) {
  {
    std::string dir = freshFolder();
    auto storage = fortyItems(dir);
    EXPECT_TRUE(storage->removeItemsToFitCount(10));  // 16, then 14 of the next batch
    EXPECT_EQ(rowKeys(dir), expectedSurvivors(10));
    // The ten kept items are i = 0 to 4 and 35 to 39. The multiples of 3 among them are k100,
    // k103, k136 and k139, so four files must remain.
    EXPECT_EQ(filesIn(dir + "/data").size(), 4u);  // k102, k103, k138... are files
  }
  {
    std::string dir = freshFolder();
    auto storage = fortyItems(dir);
    EXPECT_TRUE(storage->removeItemsToFitSize(95));  // 10 bytes each
    // Deleting has to stop in the middle of a batch: nine items take 90 bytes, which fits into 95,
    // while ten would take 100. Working in whole batches would delete too many.
    EXPECT_EQ(rowKeys(dir), expectedSurvivors(9));
    EXPECT_EQ(storage->getItemsSize(), 90);
  }
  struct Case {
    std::function<bool(MVKVStorage&)> call;
    bool answer;
    std::size_t left;
  };
  // The rows sit on the edges. A total of 400 already fits 400, and a count below zero acts like
  // zero. "Larger than" is strict: 10-byte items go at 9 and stay at 10. For the time cut the
  // clock stands at T + 45, so T + 35 leaves k135 to k139 and the five items read again, 10 in
  // all. An unknown key in a list is ignored, but an empty list answers false.
  const Case cases[] = {
      {[](MVKVStorage& s) { return s.removeItemsToFitSize(400); }, true, 40},
      {[](MVKVStorage& s) { return s.removeItemsToFitSize(MVKVStorage::kNoLimit); }, true, 40},
      {[](MVKVStorage& s) { return s.removeItemsToFitSize(0); }, true, 0},
      {[](MVKVStorage& s) { return s.removeItemsToFitCount(40); }, true, 40},
      {[](MVKVStorage& s) { return s.removeItemsToFitCount(-3); }, true, 0},
      {[](MVKVStorage& s) { return s.removeItemsLargerThanSize(MVKVStorage::kNoLimit); }, true, 40},
      {[](MVKVStorage& s) { return s.removeItemsLargerThanSize(9); }, true, 0},
      {[](MVKVStorage& s) { return s.removeItemsLargerThanSize(10); }, true, 40},
      {[](MVKVStorage& s) { return s.removeItemsLargerThanSize(0); }, true, 0},
      {[](MVKVStorage& s) { return s.removeItemsEarlierThanTime(0); }, true, 40},
      {[](MVKVStorage& s) { return s.removeItemsEarlierThanTime(MVKVStorage::kNoLimit); }, true, 0},
      {[](MVKVStorage& s) { return s.removeItemsEarlierThanTime(wallSeconds() - 10); }, true, 10},
      {[](MVKVStorage& s) {
         return s.removeItemForKeys({"k100", "k101", "k139", "zz"});
       },
       true, 37},
      {[](MVKVStorage& s) { return s.removeItemForKeys({}); }, false, 40},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    std::string dir = freshFolder();
    auto storage = fortyItems(dir);
    EXPECT_EQ(c.call(*storage), c.answer);
    EXPECT_EQ(manifestRows(dir).size(), c.left);
    // Data files left match the file rows left.
    std::size_t fileRows = 0;
    // Counts the rows that name a file. Equality with the files on disk means that a removal
    // deletes both sides: a surplus file would be one without a row, and a surplus row would point
    // at nothing.
    for (auto& row : manifestRows(dir)) fileRows += row.filename.empty() ? 0 : 1;
    EXPECT_EQ(filesIn(dir + "/data").size(), fileRows);
  }
}

TEST(MVKVStorageTest, ProgressWipeReportsEveryBatch) {
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  for (int i = 0; i < 70; i++) {
    ASSERT_TRUE(storage->saveItemWithKey("k" + std::to_string(i), bytes(8),
                                         i % 2 ? "f" + std::to_string(i) : "", {}));
  }
  // The 70 items are removed in batches of 32, so the running totals are 32, 64 and 70; the last
  // batch holds just 6. Both blocks have run by the time the call returns, as the vectors are
  // compared right after it. The end block's argument is true on an error.
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::vector<bool> ends;
  storage->removeAllItemsWithProgressBlock(
      [&](std::int64_t removed, std::int64_t total) { progress.emplace_back(removed, total); },
      [&](bool error) { ends.push_back(error); });
  EXPECT_EQ(progress,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{32, 70}, {64, 70}, {70, 70}}));
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_TRUE(rowKeys(dir).empty());
  EXPECT_TRUE(filesIn(dir + "/data").empty());

  // Nothing to wipe: the end block alone, without an error.
  progress.clear();
  ends.clear();
  storage->removeAllItemsWithProgressBlock(
      [&](std::int64_t removed, std::int64_t total) { progress.emplace_back(removed, total); },
      [&](bool error) { ends.push_back(error); });
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(ends, std::vector<bool>{false});
}

TEST(MVKVStorageTest, RemoveAllMovesDataToTheTrashAndStartsAgain) {
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  ASSERT_TRUE(storage->saveItemWithKey("a", bytes(10), "af", {}));
  ASSERT_TRUE(storage->saveItemWithKey("b", bytes(10)));
  EXPECT_TRUE(storage->removeAllItems());
  EXPECT_TRUE(filesIn(dir + "/data").empty());
  EXPECT_TRUE(rowKeys(dir).empty());
  // removeAllItems returns once data/ and the manifest are empty, but the trash is emptied in the
  // background, so the queue has to run before trash/ can be checked. The save after that shows
  // that the folders and the table are ready for use again.
  os::testing::runUntilIdle();
  EXPECT_TRUE(filesIn(dir + "/trash").empty());
  EXPECT_TRUE(storage->saveItemWithKey("c", bytes(10), "cf", {}));
  EXPECT_EQ(storage->getItemValueForKey("c"), bytes(10));
}

TEST(MVKVStorageTest, GarbageManifestIsResetAtCreation) {
  std::string dir = freshFolder();
  files().createDirectoryAtPath(dir + "/data", true);
  // 4,096 bytes of value 9 are not a database, which SQLite reports as error 26 (SQLITE_NOTADB) at
  // the first statement. Creation must then start over with an empty manifest and still return a
  // storage. The marker file has to go as well, because a fresh manifest has no row for it.
  ASSERT_TRUE(os::foundation::FileManager::writeData(bytes(4096, 9), dir + "/manifest.sqlite"));
  ASSERT_TRUE(os::foundation::FileManager::writeData(bytes(10), dir + "/data/marker"));
  os::testing::LogCapture log;
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  EXPECT_TRUE(log.contains("sqlite exec error (26)")) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(filesIn(dir + "/data").empty());
  os::testing::runUntilIdle();  // the trash is emptied in the background
  EXPECT_TRUE(filesIn(dir + "/trash").empty());
  EXPECT_TRUE(storage->saveItemWithKey("k", bytes(3)));
  EXPECT_EQ(rowKeys(dir), std::vector<std::string>{"k"});
}

TEST(MVKVStorageTest, TemporaryLeftoversAreDeletedAtOpen) {
  std::string dir = freshFolder();
  {
    auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeFile);
    ASSERT_TRUE(storage->saveItemWithKey("k", bytes(30), "kept", {}));
  }
  // Such a file stays behind when a process ends between writing a value's file and renaming it.
  // No row names it, so the prefix is the one sign by which the next open can tell it from a real
  // data file.
  std::string leftover = dir + "/data/" + MVKVStorage::kTemporaryFilePrefix + "ABC";
  ASSERT_TRUE(os::foundation::FileManager::writeData(bytes(7), leftover));
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeFile);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(filesIn(dir + "/data"), std::vector<std::string>{"kept"});
  EXPECT_EQ(storage->getItemValueForKey("k"), bytes(30));
}

TEST(MVKVStorageTest, ReleaseClosesTheDatabase) {
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeSQLite);
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(3)));
  EXPECT_TRUE(files().fileExistsAtPath(dir + "/manifest.sqlite-wal"));
  // Counted while the storage is still open and compared after the release, so a background task
  // begun for closing and not ended would show as a higher number.
  auto tasksBefore = os::ui::Application::sharedInstance().backgroundTaskCount();
  storage.reset();
  // The last connection checkpoints and removes the log; the background task has ended.
  EXPECT_FALSE(files().fileExistsAtPath(dir + "/manifest.sqlite-wal"));
  EXPECT_EQ(os::ui::Application::sharedInstance().backgroundTaskCount(), tasksBefore);
  EXPECT_EQ(rowKeys(dir), std::vector<std::string>{"k"});
}

// Holds the manifest the way a storage's last connection does while it
// checkpoints and removes the log as it closes: a lock on the whole file
// that keeps every other connection out.
class ManifestHolder {
 public:
  explicit ManifestHolder(const std::string& folder) {
    EXPECT_EQ(sqlite3_open((folder + "/manifest.sqlite").c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "pragma locking_mode = exclusive; begin exclusive; commit;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db_);
  }
  ~ManifestHolder() { release(); }
  // Closing the connection is what gives the lock up. The pointer is cleared because the
  // destructor calls this again after an explicit release, and sqlite3_close accepts null as a
  // no-op.
  void release() {
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Whether a thread of this process is in a timed sleep (as SQLite's wait
// for a lock is).
bool inTimedSleep(long tid) {
  // On Linux this file starts with the number of the system call the thread is blocked in. For a
  // thread that is running it holds the word "running", so reading a number fails and the answer
  // is false, as it is when the file cannot be opened. Both sleep calls are accepted, since which
  // one is used depends on the C library.
  std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return call >> number && (number == SYS_nanosleep || number == SYS_clock_nanosleep);
}

TEST(MVKVStorageTest, AManifestInUseIsWaitedForAndNeverResetUnderItsHolder) {
  const std::string dir = freshFolder("held");
  {
    auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
    ASSERT_TRUE(storage->saveItemWithKey("inline", bytes(10)));
    ASSERT_TRUE(storage->saveItemWithKey("file", bytes(30000), "f", {}));
  }
  const std::vector<std::string> keys{"file", "inline"};

  // Opened while the lock is held, which goes once the opener waits for it.
  {
    ManifestHolder holder(dir);
    std::atomic<long> tid{0};
    std::atomic<bool> returned{false};
    std::unique_ptr<MVKVStorage> storage;
    // The opener runs on its own thread because it blocks inside SQLite until the lock goes. It
    // publishes its thread id first, so the loop below can watch it. `storage` is not atomic and
    // may be read just after join().
    std::thread opener([&] {
      tid = static_cast<long>(syscall(SYS_gettid));
      storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
      returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Ends when the opener sleeps in its wait for the lock, when it has returned early, or after
    // 30 real seconds. Releasing the lock without this wait could let the open succeed without
    // ever meeting it. The deadline uses the steady clock because the manual clock does not move
    // by itself.
    while (!returned && !(tid != 0 && inTimedSleep(tid)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    holder.release();
    opener.join();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->getItemsCount(), 2);
    EXPECT_EQ(storage->getItemValueForKey("file"), bytes(30000));
    EXPECT_EQ(storage->getItemValueForKey("inline"), bytes(10));
  }

  // Held past the wait: no storage, and the folder left as it is.
  ManifestHolder holder(dir);
  os::testing::LogCapture log;
  EXPECT_EQ(MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed), nullptr);
  EXPECT_TRUE(log.contains("MVKVStorage init error: fail to open sqlite db."))
      << ::testing::PrintToString(log.lines());
  // A manifest that is locked must not be treated like a damaged one. A reset would have moved the
  // data file to the trash, so finding "f" here, and both rows once the lock is released, shows
  // that nothing was touched. The rows are read after release(), since that read needs a
  // connection of its own.
  EXPECT_EQ(filesIn(dir + "/data"), std::vector<std::string>{"f"});
  holder.release();
  EXPECT_EQ(rowKeys(dir), keys);
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->getItemValueForKey("file"), bytes(30000));
}

// Replaces the storage folder by a plain file, so the manifest cannot be
// opened; answers a function putting the folder back.
std::function<void()> breakFolder(const std::string& dir) {
  // The storage's open connection would go on working on the moved file, so breaking the folder
  // has no effect until something makes the storage open its manifest again; the tests call
  // removeAllItems for that. The returned function captures `dir` by value, since it is called
  // after this one has returned, and it removes the plain file first to free the name.
  EXPECT_TRUE(files().moveItemAtPath(dir, dir + ".saved"));
  EXPECT_TRUE(os::foundation::FileManager::writeData(bytes(1), dir));
  return [dir] {
    files().removeItemAtPath(dir);
    EXPECT_TRUE(files().moveItemAtPath(dir + ".saved", dir));
  };
}

std::size_t openFailures(const os::testing::LogCapture& log) {
  // The lines are kept in a local so that both iterators come from one container, whether or not
  // lines() returns a new vector on each call.
  auto lines = log.lines();
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](auto& l) {
    return l.find("sqlite open failed") != std::string::npos;
  }));
}

TEST(MVKVStorageTest, FailedOpensWaitTwoSecondsAndStopAfterEight) {
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  ASSERT_TRUE(storage->saveItemWithKey("k", bytes(3)));
  auto restore = breakFolder(dir);
  os::testing::LogCapture log;
  // This is the first of the eight failures: the storage tries to open the manifest again and gets
  // error 14 (SQLITE_CANTOPEN), because its folder is now a plain file.
  EXPECT_FALSE(storage->removeAllItems());
  EXPECT_EQ(openFailures(log), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("dbOpen line:")) << log.lines()[0];
  EXPECT_TRUE(log.lines()[0].ends_with("sqlite open failed (14).")) << log.lines()[0];
  // Within 2.0 s: fails at once without trying.
  EXPECT_EQ(storage->getItemsCount(), -1);
  // Exactly 2.0 seconds still counts as waiting, so no new attempt is logged; the loop steps by
  // 2.1 to get past it. Each failed attempt starts the wait again, which is why a second call in
  // the same round fails without trying and the count stays at n.
  os::testing::advance(2.0);
  EXPECT_FALSE(storage->itemExistsForKey("k"));
  EXPECT_EQ(openFailures(log), 1u);
  for (std::size_t n = 2; n <= 8; n++) {
    os::testing::advance(2.1);
    EXPECT_EQ(storage->getItemsCount(), -1);
    EXPECT_EQ(openFailures(log), n);
    EXPECT_EQ(storage->getItemsSize(), -1);  // at once again
    EXPECT_EQ(openFailures(log), n);
  }
  // After eight failures in a row the storage stays closed, even once the
  // folder is back.
  restore();
  os::testing::advance(60);
  EXPECT_EQ(storage->getItemsCount(), -1);
  EXPECT_FALSE(storage->saveItemWithKey("k2", bytes(3)));
  EXPECT_EQ(openFailures(log), 8u);
}

TEST(MVKVStorageTest, AReopenAfterTheWaitRecovers) {
  std::string dir = freshFolder();
  auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  auto restore = breakFolder(dir);
  EXPECT_FALSE(storage->removeAllItems());
  os::testing::advance(2.1);
  EXPECT_EQ(storage->getItemsCount(), -1);  // second failure
  restore();
  // The folder is back already, but the wait after the second failure has not passed, so the call
  // answers -1 without looking. After another 2.1 seconds the open succeeds, and the answer 0
  // means an empty manifest, unlike the -1 for a failure.
  EXPECT_EQ(storage->getItemsCount(), -1);  // within 2.0 s of it
  os::testing::advance(2.1);
  EXPECT_EQ(storage->getItemsCount(), 0);
  EXPECT_TRUE(storage->saveItemWithKey("k", bytes(3)));
}

TEST(MVKVStorageTest, ErrorLogsCanBeSilenced) {
  for (bool enabled : {true, false}) {
    std::string dir = freshFolder();
    auto storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
    ASSERT_TRUE(storage->saveItemWithKey("k", bytes(3)));
    storage->setErrorLogsEnabled(enabled);
    EXPECT_EQ(storage->errorLogsEnabled(), enabled);
    // The table is dropped through another connection, so the storage meets the error inside its
    // own statements. Silencing must affect the log alone: the save still answers false and the
    // count still -1 in both rounds.
    cache_test::executeSQL(dir, "drop table manifest");
    os::testing::LogCapture log;
    EXPECT_FALSE(storage->saveItemWithKey("k", bytes(3)));
    EXPECT_EQ(storage->getItemsCount(), -1);
    if (enabled) {
      ASSERT_FALSE(log.lines().empty());
      EXPECT_TRUE(log.contains("no such table: manifest")) << log.lines()[0];
      EXPECT_TRUE(log.lines()[0].find(" line:") != std::string::npos);
    } else {
      EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    }
  }
}

}  // namespace
