// The image stack's caches beside their peers, in one run:
//   MVMemoryCache  vs  a std::unordered_map + std::list LRU under one
//                      std::mutex, with the same os::Value keys and values and
//                      the same per-entry time stamp (a coarse monotonic clock
//                      read on every write and every hit) (get hit, get miss,
//                      set new, set replace, set with count eviction;
//                      single-threaded and 4 threads 90/10);
//   MVKVStorage (mixed)  vs  raw SQLite (WAL, synchronous normal, the same
//                      schema and statements, reads also updating
//                      last_access_time) in the storage's own shape (a value
//                      above 20480 bytes in a file of its own plus a row, a
//                      smaller one inline), raw SQLite with every value inline
//                      (a second peer) and LMDB (no target), saving and
//                      reading 1 KiB (inline) and 100 KiB (file).
//
// The storage and the raw SQLite peers are timed on the wall clock: their work
// is mostly disk I/O (a 100 KiB save spends about a quarter of its time on
// the CPU). Two raw SQLite peers in the storage's shape stand side by side:
// one with SQLite's default automatic checkpoint (the target's peer: the
// storage lets the automatic checkpoint run, so its WAL stays near SQLite's
// default bound) and one with the automatic checkpoint off (no target: a
// lower bound that never copies its WAL back).
#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/dispatch/Clock.h"
#include "os/foundation/UUID.h"
#include "platform/image/MVKVStorage.h"
#include "platform/image/MVMemoryCache.h"

namespace {

using os::Value;
constexpr int kKeys = 4096;

std::vector<Value> makeKeys(const char* prefix) {
  std::vector<Value> keys;
  for (int i = 0; i < kKeys; i++) keys.emplace_back(std::string(prefix) + std::to_string(i));
  return keys;
}
const std::vector<Value>& keys() {
  static auto k = makeKeys("key-");
  return k;
}
const std::vector<Value>& missingKeys() {
  static auto k = makeKeys("missing-");
  return k;
}

// --- the peer LRU -------------------------------------------------------------------

// The peer's clock for its time stamps: the coarse monotonic clock, as the
// cache reads it under the real clock.
double coarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class PeerLRU {
 public:
  explicit PeerLRU(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  Value get(const Value& key) {
    std::lock_guard<std::mutex> g(m_);
    auto it = map_.find(key);
    if (it == map_.end()) return Value();
    it->second->time = coarseNow();
    list_.splice(list_.begin(), list_, it->second);
    return it->second->value;
  }
  void set(const Value& key, const Value& value) {
    std::lock_guard<std::mutex> g(m_);
    const double now = coarseNow();
    auto it = map_.find(key);
    if (it != map_.end()) {
      it->second->value = value;
      it->second->time = now;
      list_.splice(list_.begin(), list_, it->second);
      return;
    }
    list_.push_front(Entry{key, value, now});
    map_.emplace(key, list_.begin());
    if (map_.size() > limit_) {
      map_.erase(list_.back().key);
      list_.pop_back();
    }
  }

 private:
  struct Entry {
    Value key;
    Value value;
    double time;  // of the last write or read
  };
  std::mutex m_;
  std::size_t limit_;
  std::list<Entry> list_;
  std::unordered_map<Value, std::list<Entry>::iterator, os::ValueHash> map_;
};

struct MemoryCacheOps {
  std::shared_ptr<MVMemoryCache> cache = MVMemoryCache::init();
  explicit MemoryCacheOps(std::uint64_t limit = UINT64_MAX) {
    cache->setCountLimit(limit);
    cache->setReleaseAsynchronously(false);  // measure the structure, not the queue
  }
  Value get(const Value& k) { return cache->objectForKey(k); }
  void set(const Value& k, const Value& v) { cache->setObject(v, k); }
};
struct PeerOps {
  PeerLRU lru;
  explicit PeerOps(std::size_t limit = SIZE_MAX) : lru(limit) {}
  Value get(const Value& k) { return lru.get(k); }
  void set(const Value& k, const Value& v) { lru.set(k, v); }
};

template <typename Ops>
void BM_GetHit(benchmark::State& state) {
  static Ops* ops = nullptr;
  if (state.thread_index() == 0) {
    ops = new Ops();
    for (auto& k : keys()) ops->set(k, k);
    if (ops->get(keys()[kKeys / 2]) != keys()[kKeys / 2]) state.SkipWithError("no hit");
  }
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 977;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ops->get(keys()[i++ % kKeys]));
  }
  if (state.thread_index() == 0) {
    delete ops;
    ops = nullptr;
  }
}

template <typename Ops>
void BM_GetMiss(benchmark::State& state) {
  Ops ops;
  for (auto& k : keys()) ops.set(k, k);
  if (!ops.get(missingKeys()[0]).isNil()) state.SkipWithError("a missing key hit");
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ops.get(missingKeys()[i++ % kKeys]));
}

template <typename Ops>
void BM_SetNew(benchmark::State& state) {
  {
    Ops fresh;
    fresh.set(keys()[0], keys()[1]);
    if (fresh.get(keys()[0]) != keys()[1]) state.SkipWithError("a new entry is not kept");
  }
  std::size_t i = 0;
  auto ops = std::make_unique<Ops>();
  for (auto _ : state) {
    if (i == kKeys) {
      state.PauseTiming();
      ops = std::make_unique<Ops>();
      i = 0;
      state.ResumeTiming();
    }
    ops->set(keys()[i], keys()[i]);
    i++;
  }
}

template <typename Ops>
void BM_SetReplace(benchmark::State& state) {
  Ops ops;
  for (auto& k : keys()) ops.set(k, k);
  std::size_t i = 0;
  Value v("replacement");
  ops.set(keys()[0], v);
  if (ops.get(keys()[0]) != v) state.SkipWithError("the value is not replaced");
  for (auto _ : state) ops.set(keys()[i++ % kKeys], v);
}

template <typename Ops>
void BM_SetEvict(benchmark::State& state) {
  Ops ops(1024);  // every new key evicts the least recent one
  for (int k = 0; k <= 1024; ++k) ops.set(keys()[k], keys()[k]);
  if (!ops.get(keys()[0]).isNil() || ops.get(keys()[1024]) != keys()[1024]) {
    state.SkipWithError("the least recent entry is not evicted");
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const Value& k = keys()[i++ % kKeys];
    ops.set(k, k);
  }
}

// 4 threads, 90 % gets and 10 % sets on one cache.
template <typename Ops>
void BM_Mixed9010(benchmark::State& state) {
  static Ops* ops = nullptr;
  if (state.thread_index() == 0) {
    ops = new Ops();
    for (auto& k : keys()) ops->set(k, k);
    if (ops->get(keys()[7]) != keys()[7]) state.SkipWithError("no hit");
  }
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 1231;
  for (auto _ : state) {
    const Value& k = keys()[(i * 7) % kKeys];
    if (i++ % 10 == 0) {
      ops->set(k, k);
    } else {
      benchmark::DoNotOptimize(ops->get(k));
    }
  }
  if (state.thread_index() == 0) {
    delete ops;
    ops = nullptr;
  }
}

BENCHMARK(BM_GetHit<MemoryCacheOps>);
BENCHMARK(BM_GetHit<PeerOps>);
BENCHMARK(BM_GetMiss<MemoryCacheOps>);
BENCHMARK(BM_GetMiss<PeerOps>);
BENCHMARK(BM_SetNew<MemoryCacheOps>);
BENCHMARK(BM_SetNew<PeerOps>);
BENCHMARK(BM_SetReplace<MemoryCacheOps>);
BENCHMARK(BM_SetReplace<PeerOps>);
BENCHMARK(BM_SetEvict<MemoryCacheOps>);
BENCHMARK(BM_SetEvict<PeerOps>);
BENCHMARK(BM_Mixed9010<MemoryCacheOps>)->Threads(4)->UseRealTime();
BENCHMARK(BM_Mixed9010<PeerOps>)->Threads(4)->UseRealTime();

// --- storage --------------------------------------------------------------------------

std::string freshDir() {
  auto dir = std::filesystem::temp_directory_path() /
             ("cache-bench-" + os::foundation::UUID().UUIDString());
  std::filesystem::create_directories(dir);
  return dir.string();
}

constexpr int kStoreKeys = 200;
std::string storeKey(int i) { return "item-" + std::to_string(i); }
os::Data payload(std::size_t n) { return os::Data(n, 0x5a); }

// Raw SQLite with the manifest's schema and statements. In the storage's
// shape (`files`) a value above 20480 bytes goes to a file of its own in
// data/ (written to a temporary name, then renamed, as the storage does) and
// the row keeps its name; otherwise every value goes inline.
class RawSQLite {
 public:
  enum class Checkpoint { automatic, off };
  RawSQLite(const std::string& dir, bool files, Checkpoint checkpoint) : dir_(dir), files_(files) {
    std::filesystem::create_directories(dir + "/data");
    ok_ = sqlite3_open((dir + "/manifest.sqlite").c_str(), &db_) == SQLITE_OK &&
          (checkpoint == Checkpoint::automatic ||
           sqlite3_exec(db_, "pragma wal_autocheckpoint = 0;", nullptr, nullptr, nullptr) ==
               SQLITE_OK) &&
          sqlite3_exec(db_,
                       "pragma journal_mode = wal; pragma synchronous = normal; "
                       "create table if not exists manifest (key text, "
                       "filename text, size integer, inline_data blob, modification_time "
                       "integer, last_access_time integer, extended_data blob, primary "
                       "key(key)); create index if not exists last_access_time_idx on "
                       "manifest(last_access_time);",
                       nullptr, nullptr, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_,
                             "insert or replace into manifest (key, filename, size, "
                             "inline_data, modification_time, last_access_time, extended_data) "
                             "values (?1, ?2, ?3, ?4, ?5, ?6, ?7);",
                             -1, &save_, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_,
                             "select key, filename, size, inline_data, modification_time, "
                             "last_access_time, extended_data from manifest where key = ?1;",
                             -1, &get_, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_, "update manifest set last_access_time = ?1 where key = ?2;", -1,
                             &touch_, nullptr) == SQLITE_OK;
  }
  ~RawSQLite() {
    sqlite3_finalize(save_);
    sqlite3_finalize(get_);
    sqlite3_finalize(touch_);
    sqlite3_close(db_);
    std::filesystem::remove_all(dir_);
  }
  bool save(const std::string& key, const os::Data& value) {
    if (!ok_) return false;
    const bool inFile = files_ && value.size() > 20480;
    if (inFile && !writeFile(key, value)) return false;
    auto now = static_cast<sqlite3_int64>(std::floor(os::dispatch::now()));
    sqlite3_bind_text(save_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (inFile) {
      sqlite3_bind_text(save_, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_null(save_, 4);
    } else {
      sqlite3_bind_null(save_, 2);
      sqlite3_bind_blob64(save_, 4, value.data(), value.size(), SQLITE_STATIC);
    }
    sqlite3_bind_int64(save_, 3, static_cast<sqlite3_int64>(value.size()));
    sqlite3_bind_int64(save_, 5, now);
    sqlite3_bind_int64(save_, 6, now);
    sqlite3_bind_null(save_, 7);
    const bool done = sqlite3_step(save_) == SQLITE_DONE;
    sqlite3_reset(save_);
    return done;
  }
  os::Data get(const std::string& key) {
    os::Data value;
    if (!ok_) return value;
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(get_) == SQLITE_ROW) {
      if (sqlite3_column_type(get_, 1) == SQLITE_NULL) {
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(get_, 3));
        value.assign(p, p + sqlite3_column_bytes(get_, 3));
      } else {
        value = readFile(reinterpret_cast<const char*>(sqlite3_column_text(get_, 1)),
                         static_cast<std::size_t>(sqlite3_column_int64(get_, 2)));
      }
    }
    sqlite3_reset(get_);
    sqlite3_bind_int64(touch_, 1, static_cast<sqlite3_int64>(std::floor(os::dispatch::now())));
    sqlite3_bind_text(touch_, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_step(touch_);
    sqlite3_reset(touch_);
    return value;
  }

 private:
  bool writeFile(const std::string& name, const os::Data& value) {
    const std::string temporary = dir_ + "/data/tmp-" + name;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(value.data(), 1, value.size(), file) == value.size();
    written = std::fclose(file) == 0 && written;
    return written && std::rename(temporary.c_str(), (dir_ + "/data/" + name).c_str()) == 0;
  }
  os::Data readFile(const char* name, std::size_t size) {
    os::Data value(size);
    std::FILE* file = std::fopen((dir_ + "/data/" + name).c_str(), "rb");
    if (!file) return {};
    if (std::fread(value.data(), 1, size, file) != size) value.clear();
    std::fclose(file);
    return value;
  }

  std::string dir_;
  bool files_;
  bool ok_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* save_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* touch_ = nullptr;
};

class LMDBStore {
 public:
  explicit LMDBStore(const std::string& dir) : dir_(dir) {
    mdb_env_create(&env_);
    mdb_env_set_mapsize(env_, 1ull << 30);
    mdb_env_open(env_, dir.c_str(), MDB_NOSYNC, 0644);
    MDB_txn* txn;
    mdb_txn_begin(env_, nullptr, 0, &txn);
    mdb_dbi_open(txn, nullptr, 0, &dbi_);
    mdb_txn_commit(txn);
  }
  ~LMDBStore() {
    mdb_env_close(env_);
    std::filesystem::remove_all(dir_);
  }
  bool save(const std::string& key, const os::Data& value) {
    MDB_txn* txn;
    mdb_txn_begin(env_, nullptr, 0, &txn);
    MDB_val k{key.size(), const_cast<char*>(key.data())};
    MDB_val v{value.size(), const_cast<std::uint8_t*>(value.data())};
    mdb_put(txn, dbi_, &k, &v, 0);
    return mdb_txn_commit(txn) == 0;
  }
  os::Data get(const std::string& key) {
    MDB_txn* txn;
    mdb_txn_begin(env_, nullptr, MDB_RDONLY, &txn);
    MDB_val k{key.size(), const_cast<char*>(key.data())};
    MDB_val v;
    os::Data value;
    if (mdb_get(txn, dbi_, &k, &v) == 0) {
      auto p = static_cast<const std::uint8_t*>(v.mv_data);
      value.assign(p, p + v.mv_size);
    }
    mdb_txn_abort(txn);
    return value;
  }

 private:
  std::string dir_;
  MDB_env* env_ = nullptr;
  MDB_dbi dbi_ = 0;
};

struct StorageOps {
  std::string dir = freshDir();
  std::unique_ptr<MVKVStorage> storage = MVKVStorage::initWithPath(dir, MVKVStorageTypeMixed);
  ~StorageOps() {
    storage.reset();
    std::filesystem::remove_all(dir);
  }
  // As the disk cache does: values above 20480 bytes go to a file.
  bool save(const std::string& key, const os::Data& value) {
    return storage->saveItemWithKey(key, value, value.size() > 20480 ? key : "", {});
  }
  os::Data get(const std::string& key) {
    auto item = storage->getItemForKey(key);
    return item ? item->value : os::Data();
  }
};
struct RawOps {  // the storage's shape, SQLite's default automatic checkpoint
  RawSQLite raw{freshDir(), true, RawSQLite::Checkpoint::automatic};
  bool save(const std::string& k, const os::Data& v) { return raw.save(k, v); }
  os::Data get(const std::string& k) { return raw.get(k); }
};
struct RawNoCheckpointOps {  // the storage's shape, the automatic checkpoint off
  RawSQLite raw{freshDir(), true, RawSQLite::Checkpoint::off};
  bool save(const std::string& k, const os::Data& v) { return raw.save(k, v); }
  os::Data get(const std::string& k) { return raw.get(k); }
};
struct RawInlineOps {  // every value inline, SQLite's default automatic checkpoint
  RawSQLite raw{freshDir(), false, RawSQLite::Checkpoint::automatic};
  bool save(const std::string& k, const os::Data& v) { return raw.save(k, v); }
  os::Data get(const std::string& k) { return raw.get(k); }
};
struct LMDBOps {
  LMDBStore lmdb{freshDir()};
  bool save(const std::string& k, const os::Data& v) { return lmdb.save(k, v); }
  os::Data get(const std::string& k) { return lmdb.get(k); }
};

template <typename Ops>
void BM_StoreSave(benchmark::State& state) {
  Ops ops;
  os::Data value = payload(static_cast<std::size_t>(state.range(0)));
  if (!ops.save(storeKey(0), value) || ops.get(storeKey(0)) != value) {
    state.SkipWithError("the value is not saved");
  }
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ops.save(storeKey(i++ % kStoreKeys), value));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

template <typename Ops>
void BM_StoreRead(benchmark::State& state) {
  Ops ops;
  os::Data value = payload(static_cast<std::size_t>(state.range(0)));
  for (int i = 0; i < kStoreKeys; i++) ops.save(storeKey(i), value);
  if (ops.get(storeKey(kStoreKeys - 1)) != value) state.SkipWithError("the value is not read");
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ops.get(storeKey(i++ % kStoreKeys)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_StoreSave<StorageOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreSave<RawOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreSave<RawNoCheckpointOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreSave<RawInlineOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreSave<LMDBOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreRead<StorageOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreRead<RawOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreRead<RawNoCheckpointOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreRead<RawInlineOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();
BENCHMARK(BM_StoreRead<LMDBOps>)->Arg(1024)->Arg(100 * 1024)->UseRealTime();

}  // namespace
