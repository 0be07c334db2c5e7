// Remote pictures, side by side in one run:
//
// 1. 1,000 distinct JPEG and PNG files of 20 to 200 KB from the loopback
//    image server stand-in, through MVWebImageManager and an MVImageCache
//    (fresh for every round, so every file is downloaded), next to a libcurl
//    multi handle fetching the same URLs (at most 6 connections to the host,
//    as the URL connections of os/net) whose finished bodies are decoded by
//    libjpeg-turbo or libpng into the display layout (premultiplied BGRA,
//    32 bits) on a thread pool as wide as the decode pool. The peer is set
//    up as a careful libcurl user would: no signals (CURLOPT_NOSIGNAL), as
//    many transfers in the multi handle as there are connections (the next
//    one added as one finishes, rather than all 1,000 queued inside it),
//    each body reserved from the length the server announces, each picture
//    decoded into a buffer not zeroed first (the decoder writes all of it,
//    as into the manager's bitmaps). Like the manager's memory layer, it
//    keeps every decoded picture to the end of the round (a program decodes
//    pictures to show them): decoding into a buffer dropped at once would
//    reuse the same few hot pages, where pictures that are kept each need
//    fresh memory. That peer stores
//    nothing and is kept as a reference line; the judged peer does the same
//    and also stores each downloaded file and its row as the disk cache does
//    (MVKVStorage, written here from what it does, not by calling it): one
//    SQLite manifest in WAL mode with synchronous=normal and SQLite's
//    automatic checkpoint, a file above 20,480 bytes written under a
//    temporary name in data/, renamed to the MD5 of its URL and its row
//    written under one lock, a smaller one kept in its row; on one store
//    thread, after the picture's completion, as the manager's store thread
//    does. After every round both stores are checked against the files
//    served. Then the same 1,000 again from the memory layer.
// 2. The general blur (saturation 1, no tint, no mask) of a 2x picture at
//    2, 20 and 60 points next to OpenCV's box filter (the peer: one thread,
//    the same box size and number of passes, edges replicated) and, for
//    reference, a plain separable running-sum box blur of the same box and
//    passes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
// clang-format off
#include <cstddef>  // jpeglib.h needs size_t and FILE declared first
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <mbedtls/md5.h>
#include <png.h>
#include <sqlite3.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/foundation/KeyedArchiver.h"
#include "os/graphics/Bitmap.h"
#include "os/graphics/Image.h"
#include "os/testing/ImageWriting.h"
#include "os/ui/Screen.h"
#include "platform/image/MVImageCache.h"
#include "platform/image/MVWebImageManager.h"
#include "platform/image/UIImage+MVWebImage.h"
#include "tests/servers/ImageServer.h"

namespace {

namespace gfx = os::graphics;

constexpr std::size_t kImageCount = 1000;

// --- fixtures ----------------------------------------------------------------------

// Smooth colour with some noise, so sizes fall between 20 and 200 KB.
std::vector<std::uint8_t> picture(std::size_t w, std::size_t h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> rgb(w * h * 3);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(y * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(x + (rng() & 63));
      p[1] = static_cast<std::uint8_t>(y + (rng() & 63));
      p[2] = static_cast<std::uint8_t>((x ^ y) + seed);
    }
  }
  return rgb;
}

os::Data writeJPEG(std::size_t w, std::size_t h, std::uint32_t seed) {
  return os::testing::writeJPEG(w, h, picture(w, h, seed), false);
}

os::Data writePNG(std::size_t w, std::size_t h, std::uint32_t seed) {
  return os::testing::writePNG(w, h, picture(w, h, seed), false);
}

// The stand-in serving kImageCount files, half JPEG, half PNG.
struct Library {
  ImageServer server;
  std::vector<std::string> urls;
  std::vector<std::size_t> sides;  // each picture's width and height, pixels
  std::vector<std::size_t> sizes;  // each file's size, bytes
  std::size_t smallest = SIZE_MAX, largest = 0, total = 0;

  Library() {
    if (!server.start()) return;
    for (std::size_t i = 0; i < kImageCount; ++i) {
      const bool jpeg = i % 2 == 0;
      const std::size_t step = (i / 2) % 10;
      const auto seed = static_cast<std::uint32_t>(i);
      // JPEG: 230 to 482 pixels square; PNG: 130 to 283.
      const std::size_t side = jpeg ? 230 + step * 28 : 130 + step * 17;
      os::Data file = jpeg ? writeJPEG(side, side, seed) : writePNG(side, side, seed);
      smallest = std::min(smallest, file.size());
      largest = std::max(largest, file.size());
      total += file.size();
      const std::string path = "/img/" + std::to_string(i) + (jpeg ? ".jpg" : ".png");
      sizes.push_back(file.size());
      server.serve(path, std::move(file), jpeg ? "image/jpeg" : "image/png");
      urls.push_back(server.url(path));
      sides.push_back(side);
    }
  }
};

Library& library() {
  static Library* lib = new Library();  // lives to the end of the process
  return *lib;
}

void describeLibrary(benchmark::State& state) {
  const Library& lib = library();
  state.counters["files"] = static_cast<double>(lib.urls.size());
  state.counters["KB_min"] = static_cast<double>(lib.smallest) / 1024;
  state.counters["KB_max"] = static_cast<double>(lib.largest) / 1024;
  state.counters["MB_total"] = static_cast<double>(lib.total) / 1e6;
  state.counters["images/s"] =
      benchmark::Counter(static_cast<double>(lib.urls.size()), benchmark::Counter::kIsRate);
}

std::size_t decodePoolWidth() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
}

std::string freshFolder() {
  static std::atomic<int> n{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("webimage_bench_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
  std::filesystem::remove_all(dir);
  return dir.string();
}

// Rounds each side of the pipeline runs untimed, once a process, before the
// rounds timed. The first rounds of a process also start threads and open what
// stays open, and the allocator takes a dozen rounds or so to settle: in the
// manager's first rounds the process faults in 60,000-100,000 fresh pages a
// round, after twenty rounds 10,000-20,000, while the peer's count stays near
// 86,000 from the start (on a virtual machine a fault costs some 10-15 us).
// The rounds timed are the steady state of both sides. GH_BENCH_WARM_ROUNDS
// sets another count (scripts/bench.sh runs the pipeline once more with 0,
// for the figure of a fresh process).
int warmRounds() {
  static const int rounds = [] {
    const char* text = std::getenv("GH_BENCH_WARM_ROUNDS");
    return text && *text ? std::max(0, std::atoi(text)) : 16;
  }();
  return rounds;
}

// Runs the warm rounds the first time a side is called in the process; a
// round answers what went wrong, empty when nothing did.
template <typename Round>
std::string warmUpOnce(bool& warmed, Round& round) {
  for (int i = 0; !warmed && i < warmRounds(); ++i) {
    if (auto problem = round(false); !problem.empty()) return problem;
  }
  warmed = true;
  return {};
}

// Waits for a count of calls from other threads.
struct Countdown {
  std::mutex lock;
  std::condition_variable cv;
  std::size_t left = 0;
  std::size_t failures = 0;
  void done(bool ok) {
    std::lock_guard<std::mutex> guard(lock);
    if (!ok) ++failures;
    if (--left == 0) cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> guard(lock);
    cv.wait(guard, [&] { return left == 0; });
  }
};

// --- the stores ------------------------------------------------------------------

// The disk cache's layout (MVKVStorage, MVDiskCache with its default
// threshold), which the judged peer writes by itself.
constexpr std::size_t kInlineThreshold = 20480;  // larger values go to a file
constexpr const char* kManifestSchemaSQL =
    "pragma journal_mode = wal; pragma synchronous = normal; create table if not exists manifest "
    "(key text, filename text, size integer, inline_data blob, modification_time integer, "
    "last_access_time integer, extended_data blob, primary key(key)); create index if not "
    "exists last_access_time_idx on manifest(last_access_time);";
constexpr const char* kManifestSaveSQL =
    "insert or replace into manifest (key, filename, size, inline_data, modification_time, "
    "last_access_time, extended_data) values (?1, ?2, ?3, ?4, ?5, ?6, ?7);";
constexpr const char* kTemporaryPrefix = ".mvkv-writing-";

std::string md5Hex(const std::string& text) {
  unsigned char digest[16];
  mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// The extended data the image cache keeps with each picture: the keyed
// archive of the scale its pictures are decoded at (the screen's).
const std::string& scaleArchive() {
  static const std::string archive = [] {
    auto data = os::foundation::KeyedArchiver::archivedDataWithRootObject(
        os::Value(os::ui::Screen::mainScreen().scale()));
    return data ? std::string(data->begin(), data->end()) : std::string();
  }();
  return archive;
}

// Empty when the store in `folder` holds every file of the library as the
// disk cache keeps it (a row per URL with the file's size and the scale's
// archive; the bytes in data/<MD5 of the URL> above the threshold, in the row
// at or below it; no other file in data/), else what differs.
std::string storeProblem(const std::string& folder) {
  const Library& lib = library();
  sqlite3* db = nullptr;
  const std::string manifest = folder + "/manifest.sqlite";
  if (sqlite3_open_v2(manifest.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "no manifest in " + folder;
  }
  // The manager's cache may still be closing its connection on another
  // thread (work that held the cache lets it go last), and the last
  // connection to close a database in WAL mode locks it while it checkpoints
  // and removes the log: wait for the lock rather than read nothing.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "select key, filename, size, length(inline_data), extended_data "
                              "from manifest",
                              -1, &stmt, nullptr);
  struct Row {
    std::string filename;
    std::int64_t size = 0, inlined = 0;
    std::string extended;
  };
  std::map<std::string, Row> rows;
  auto text = [&stmt](int column) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
             : std::string();
  };
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      rows[text(0)] =
          Row{text(1), sqlite3_column_int64(stmt, 2), sqlite3_column_int64(stmt, 3), text(4)};
    }
  }
  const std::string readError = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (!readError.empty()) return "the manifest could not be read: " + readError;
  if (rows.size() != lib.urls.size()) {
    return "the manifest has " + std::to_string(rows.size()) + " rows, not " +
           std::to_string(lib.urls.size());
  }
  std::size_t files = 0;
  for (std::size_t i = 0; i < lib.urls.size(); ++i) {
    auto it = rows.find(lib.urls[i]);
    if (it == rows.end()) return "no row for " + lib.urls[i];
    const Row& row = it->second;
    const auto size = static_cast<std::int64_t>(lib.sizes[i]);
    if (row.size != size || row.extended != scaleArchive() || scaleArchive().empty()) {
      return "the row of " + lib.urls[i] + " differs";
    }
    if (lib.sizes[i] > kInlineThreshold) {
      ++files;
      std::error_code error;
      const auto onDisk = std::filesystem::file_size(folder + "/data/" + row.filename, error);
      if (row.filename != md5Hex(lib.urls[i]) || row.inlined != 0 || error ||
          onDisk != lib.sizes[i]) {
        return "the file of " + lib.urls[i] + " is not kept as the disk cache keeps it";
      }
    } else if (!row.filename.empty() || row.inlined != size) {
      return "the bytes of " + lib.urls[i] + " are not in its row";
    }
  }
  const auto inData =
      static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder + "/data"),
                                             std::filesystem::directory_iterator()));
  if (inData != files) {
    return std::to_string(inData) + " files in data/, not " + std::to_string(files);
  }
  return {};
}

// --- the manager -------------------------------------------------------------------

// Loads every image of the library; false when one did not come as expected.
bool loadAll(MVWebImageManager& manager, MVWebImageOrigin expected) {
  const Library& lib = library();
  Countdown countdown;
  countdown.left = lib.urls.size();
  for (std::size_t i = 0; i < lib.urls.size(); ++i) {
    const std::size_t side = lib.sides[i];
    manager.requestImageWithURL(
        os::URL::parse(lib.urls[i]), 0, nullptr, nullptr,
        [&countdown, expected, side](const gfx::ImagePtr& image, const os::URLPtr&,
                                     MVWebImageOrigin origin, MVWebImagePhase phase,
                                     const os::ErrorPtr&) {
          if (phase == MVWebImagePhaseProgress) return;
          const auto bitmap = image ? image->CGImage() : nullptr;
          countdown.done(origin == expected && bitmap && bitmap->width() == side &&
                         bitmap->height() == side);
        });
  }
  countdown.wait();
  return countdown.failures == 0;
}

// Waits (outside the timing) until the cache layer holds every file.
void waitUntilStored(MVImageCache& cache, MVImageCacheType type) {
  for (const auto& url : library().urls) {
    for (int i = 0; i < 5000 && !cache.containsImageForKey(url, type); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void BM_WebImage_ManagerAndCache(benchmark::State& state) {
  if (library().urls.empty()) return state.SkipWithError("no image server");
  // A round with a cache and a manager of its own; only the loading is timed.
  auto round = [&state](bool timed) {
    if (timed) state.PauseTiming();
    const std::string folder = freshFolder();
    auto cache = MVImageCache::initWithPath(folder);
    auto manager = MVWebImageManager::initWithCache(cache, os::dispatch::OperationQueue::make());
    if (timed) state.ResumeTiming();
    const bool ok = loadAll(*manager, MVWebImageOriginRemote);
    if (timed) state.PauseTiming();
    // Let the stores land before the folder goes.
    waitUntilStored(*cache, MVImageCacheTypeDisk);
    manager.reset();
    cache.reset();
    std::string problem = storeProblem(folder);
    std::filesystem::remove_all(folder);
    if (timed) state.ResumeTiming();
    if (!ok) problem = "some images did not load as expected";
    return problem;
  };
  static bool warmed = false;
  if (auto problem = warmUpOnce(warmed, round); !problem.empty())
    return state.SkipWithError(problem.c_str());
  for (auto _ : state) {
    if (auto problem = round(true); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
  describeLibrary(state);
}

// No peer: the work here is the manager's own (a memory-cache hit handed to
// the completion through its queues); a libcurl program has no memory layer,
// and a bare hash-map lookup in its place would leave that work out.
void BM_WebImage_FromMemory(benchmark::State& state) {
  if (library().urls.empty()) return state.SkipWithError("no image server");
  const std::string folder = freshFolder();
  auto cache = MVImageCache::initWithPath(folder);
  auto manager = MVWebImageManager::initWithCache(cache, os::dispatch::OperationQueue::make());
  // The first load fills the memory layer.
  if (!loadAll(*manager, MVWebImageOriginRemote))
    state.SkipWithError("some images did not load as expected");
  waitUntilStored(*cache, MVImageCacheTypeMemory);
  for (auto _ : state) {
    if (!loadAll(*manager, MVWebImageOriginMemoryCache))
      state.SkipWithError("some images did not load as expected");
  }
  describeLibrary(state);
  waitUntilStored(*cache, MVImageCacheTypeDisk);
  manager.reset();
  cache.reset();
  std::filesystem::remove_all(folder);
}

// --- libcurl multi + libjpeg-turbo / libpng ---------------------------------------------

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) threads_.emplace_back([this] { run(); });
  }
  ~ThreadPool() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      cv_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      guard.unlock();
      job();
      guard.lock();
    }
  }
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Premultiplied BGRA, 32 bits per pixel (opaque files: alpha 255).
// The buffer is not zeroed first: the decoder writes every byte of it (as
// the manager's bitmaps, made for overwriting).
struct Decoded {
  std::unique_ptr<std::uint8_t[]> pixels;
  std::size_t size = 0;  // bytes
  void allocate(std::size_t bytes) {
    pixels = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    size = bytes;
  }
  std::size_t width = 0, height = 0;
};

bool decodeJPEG(const std::string& file, Decoded& out) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  err.error_exit = [](j_common_ptr) { throw 1; };
  try {
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&d);
    out.width = d.output_width;
    out.height = d.output_height;
    out.allocate(out.width * out.height * 4);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.pixels.get() + d.output_scanline * out.width * 4;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  } catch (int) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_destroy_decompress(&d);
  return true;
}

bool decodePNG(const std::string& file, Decoded& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  out.width = image.width;
  out.height = image.height;
  out.allocate(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.get(), 0, nullptr)) return false;
  // Premultiply (a no-op for opaque pixels, but the work is the layout's).
  for (std::size_t i = 0; i < out.size; i += 4) {
    const unsigned a = out.pixels[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      out.pixels[i + c] = static_cast<std::uint8_t>(out.pixels[i + c] * a / 255);
  }
  return true;
}

constexpr std::size_t kConnections = 6;  // per host, as os/net's URL connections

// One transfer: its handle and its body.
struct Transfer {
  CURL* easy = nullptr;
  std::size_t index = 0;
  std::string body;
};

std::size_t appendBody(char* p, std::size_t size, std::size_t n, void* data) {
  auto* transfer = static_cast<Transfer*>(data);
  if (transfer->body.empty()) {
    // Reserved once, from the announced length (bounded, as a careful client
    // would not trust it blindly).
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
            CURLE_OK &&
        length > 0 && length <= (64 << 20)) {
      transfer->body.reserve(static_cast<std::size_t>(length));
    }
  }
  transfer->body.append(p, size * n);
  return size * n;
}

// The judged peer's store: the disk cache's layout and settings (above),
// written directly with SQLite and files.
class PeerStore {
 public:
  explicit PeerStore(std::string folder) : folder_(std::move(folder)) {
    std::error_code error;
    std::filesystem::create_directories(folder_ + "/data", error);
    std::filesystem::create_directories(folder_ + "/trash", error);
    ok_ = !error && sqlite3_open((folder_ + "/manifest.sqlite").c_str(), &db_) == SQLITE_OK &&
          sqlite3_exec(db_, kManifestSchemaSQL, nullptr, nullptr, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_, kManifestSaveSQL, -1, &save_, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(db_, "select filename from manifest where key = ?1;", -1, &filename_,
                             nullptr) == SQLITE_OK;
  }
  ~PeerStore() {
    sqlite3_finalize(save_);
    sqlite3_finalize(filename_);
    sqlite3_close(db_);  // the last connection: SQLite checkpoints and drops the log
  }
  PeerStore(const PeerStore&) = delete;
  PeerStore& operator=(const PeerStore&) = delete;

  bool ok() const { return ok_; }
  const std::string& folder() const { return folder_; }

  // Stores a downloaded file under its URL as the disk cache does: a large
  // one is written under a temporary name first, then renamed into place and
  // its row written under the lock; a small one's row holds its bytes (the
  // row's old file, if any, named first and removed after).
  bool save(const std::string& key, const std::string& bytes, const std::string& extended) {
    std::string filename, written;
    if (bytes.size() > kInlineThreshold) {
      filename = md5Hex(key);
      written = folder_ + "/data/" + kTemporaryPrefix + uuidString();
      std::FILE* file = std::fopen(written.c_str(), "wb");
      if (!file) return false;
      bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
      wrote = std::fclose(file) == 0 && wrote;
      if (!wrote) {
        std::remove(written.c_str());
        return false;
      }
    }
    std::lock_guard<std::mutex> guard(lock_);
    std::string oldFilename;
    if (written.empty()) {
      sqlite3_bind_text(filename_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (sqlite3_step(filename_) == SQLITE_ROW) {
        if (const auto* text = sqlite3_column_text(filename_, 0))
          oldFilename = reinterpret_cast<const char*>(text);
      }
      sqlite3_reset(filename_);
      sqlite3_clear_bindings(filename_);
    } else if (std::rename(written.c_str(), (folder_ + "/data/" + filename).c_str()) != 0) {
      std::remove(written.c_str());
      return false;
    }
    const auto now = static_cast<sqlite3_int64>(std::time(nullptr));
    sqlite3_bind_text(save_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (filename.empty()) {
      sqlite3_bind_null(save_, 2);
      sqlite3_bind_int64(save_, 3, static_cast<sqlite3_int64>(bytes.size()));
      sqlite3_bind_blob64(save_, 4, bytes.data(), bytes.size(), SQLITE_STATIC);
    } else {
      sqlite3_bind_text(save_, 2, filename.data(), static_cast<int>(filename.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int64(save_, 3, static_cast<sqlite3_int64>(bytes.size()));
      sqlite3_bind_null(save_, 4);
    }
    sqlite3_bind_int64(save_, 5, now);
    sqlite3_bind_int64(save_, 6, now);
    sqlite3_bind_blob64(save_, 7, extended.data(), extended.size(), SQLITE_STATIC);
    const bool saved = sqlite3_step(save_) == SQLITE_DONE;
    sqlite3_reset(save_);
    sqlite3_clear_bindings(save_);
    if (!saved) {
      if (!filename.empty()) std::remove((folder_ + "/data/" + filename).c_str());
      return false;
    }
    if (!oldFilename.empty()) std::remove((folder_ + "/data/" + oldFilename).c_str());
    return true;
  }

 private:
  // A random UUID in its usual text form, for a temporary file's name.
  static std::string uuidString() {
    unsigned char bytes[16] = {};
    if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) {
      static std::atomic<unsigned> fallback{0};
      bytes[0] = static_cast<unsigned char>(fallback++);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
      if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
      out += hex[bytes[i] >> 4];
      out += hex[bytes[i] & 15];
    }
    return out;
  }

  std::string folder_;
  bool ok_ = false;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* save_ = nullptr;
  sqlite3_stmt* filename_ = nullptr;
  std::mutex lock_;
};

// One round of the libcurl peer: every file downloaded and decoded (and, with
// `storing`, stored); what went wrong, empty when nothing did. The set-up of
// the store and the clean-up after the round are not timed.
std::string peerRound(benchmark::State& state, bool timed, bool storing) {
  const Library& lib = library();
  const std::size_t count = lib.urls.size();
  std::unique_ptr<PeerStore> store;
  if (storing) {
    if (timed) state.PauseTiming();
    store = std::make_unique<PeerStore>(freshFolder());
    if (timed) state.ResumeTiming();
    if (!store->ok()) return "the store could not be opened";
  }
  std::vector<Decoded> pictures(count);  // kept to the end of the round
  ThreadPool pool(decodePoolWidth());
  // One store thread, as the manager's, fed after each picture's decode.
  std::optional<ThreadPool> storeThread;
  if (storing) storeThread.emplace(1);
  std::atomic<std::size_t> storeFailures{0};
  Countdown countdown;
  countdown.left = count;
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kConnections));
  std::vector<Transfer> transfers(count);
  std::size_t next = 0, finished = 0;
  auto addNext = [&] {
    Transfer& t = transfers[next];
    t.index = next++;
    t.easy = curl_easy_init();
    curl_easy_setopt(t.easy, CURLOPT_URL, lib.urls[t.index].c_str());
    curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(t.easy, CURLOPT_PRIVATE, &t);
    curl_multi_add_handle(multi, t.easy);
  };
  while (next < std::min(kConnections, count)) addNext();
  while (finished < count) {
    int running = 0;
    curl_multi_perform(multi, &running);
    bool added = false;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* priv = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
      auto* transfer = static_cast<Transfer*>(priv);
      long status = 0;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      const bool ok = msg->data.result == CURLE_OK && status == 200;
      curl_multi_remove_handle(multi, transfer->easy);  // msg is invalid from here
      ++finished;
      if (next < count) {
        addNext();
        added = true;
      }
      if (!ok) {
        countdown.done(false);
        continue;
      }
      const std::string* body = &transfer->body;
      const std::string* url = &lib.urls[transfer->index];
      const bool jpeg = url->ends_with(".jpg");
      const std::size_t side = lib.sides[transfer->index];
      Decoded* decoded = &pictures[transfer->index];
      ThreadPool* storer = storeThread ? &*storeThread : nullptr;
      PeerStore* to = store.get();
      pool.post([body, url, jpeg, side, decoded, storer, to, &storeFailures, &countdown] {
        const bool ok = jpeg ? decodeJPEG(*body, *decoded) : decodePNG(*body, *decoded);
        if (ok && storer) {
          storer->post([body, url, to, &storeFailures] {
            if (!to->save(*url, *body, scaleArchive())) ++storeFailures;
          });
        }
        countdown.done(ok && decoded->width == side && decoded->height == side);
      });
    }
    if (finished < count && !added) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  countdown.wait();
  if (timed) state.PauseTiming();
  storeThread.reset();  // its stores land
  std::string problem;
  if (countdown.failures != 0) problem = "some images did not load";
  if (store) {
    const std::string folder = store->folder();
    store.reset();
    if (problem.empty() && storeFailures != 0) problem = "some files were not stored";
    if (problem.empty()) problem = storeProblem(folder);
    std::filesystem::remove_all(folder);
  }
  pictures.clear();
  for (Transfer& t : transfers) curl_easy_cleanup(t.easy);
  curl_multi_cleanup(multi);
  if (timed) state.ResumeTiming();
  return problem;
}

// Both libcurl peers; `storing` selects the judged one.
void curlPeer(benchmark::State& state, bool storing, bool& warmed) {
  if (library().urls.empty()) return state.SkipWithError("no image server");
  if (storing && scaleArchive().empty()) return state.SkipWithError("no scale archive");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto round = [&](bool timed) { return peerRound(state, timed, storing); };
  if (auto problem = warmUpOnce(warmed, round); !problem.empty())
    return state.SkipWithError(problem.c_str());
  for (auto _ : state) {
    if (auto problem = round(true); !problem.empty()) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
  describeLibrary(state);
}

// Reference line: downloads and decodes, stores nothing.
void BM_WebImage_CurlMultiAndDirectDecode(benchmark::State& state) {
  static bool warmed = false;
  curlPeer(state, false, warmed);
}

// The judged peer: the same, and every file stored as the disk cache does.
void BM_WebImage_CurlMultiDecodeAndStore(benchmark::State& state) {
  static bool warmed = false;
  curlPeer(state, true, warmed);
}

// --- blur --------------------------------------------------------------------------

constexpr std::size_t kBlurWidth = 1024, kBlurHeight = 1024;  // 512 x 512 points at 2x

gfx::ImagePtr blurSource() {
  static gfx::ImagePtr image = [] {
    auto bitmap =
        gfx::Bitmap::create(kBlurWidth, kBlurHeight, gfx::PixelFormat::premultipliedBGRA());
    std::mt19937 rng(5);
    for (std::size_t y = 0; y < kBlurHeight; ++y) {
      std::uint8_t* row = bitmap->mutableRow(y);
      for (std::size_t x = 0; x < kBlurWidth; ++x) {
        row[x * 4] = static_cast<std::uint8_t>(x + (rng() & 31));
        row[x * 4 + 1] = static_cast<std::uint8_t>(y + (rng() & 31));
        row[x * 4 + 2] = static_cast<std::uint8_t>((x * y) >> 8);
        row[x * 4 + 3] = 255;
      }
    }
    return gfx::Image::imageWithCGImage(bitmap, 2.0);
  }();
  return image;
}

void perMegapixel(benchmark::State& state) {
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(kBlurWidth * kBlurHeight) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Box size and passes as the general blur chooses them.
void boxFor(double radiusPoints, double scale, std::size_t& box, int& passes) {
  double r = radiusPoints * scale;
  if (r - 2.0 < FLT_EPSILON) r = 2.0;
  box = static_cast<std::size_t>(std::floor((r * 3.0 * std::sqrt(2 * M_PI) / 4 + 0.5) / 2)) | 1;
  const double scaled = radiusPoints * scale;
  passes = scaled < 0.5 ? 1 : scaled < 1.5 ? 2 : 3;
}

gfx::BitmapPtr blurGeneral(double radius) {
  auto blurred = MV_imageByBlurRadius(blurSource(), radius, std::nullopt, gfx::BlendMode::Normal,
                                      1.0, nullptr);
  return blurred ? blurred->CGImage() : nullptr;
}

// One direction of a running-sum box of `box` (odd) over 4-byte pixels,
// edges extended: src rows -> dst, reading along `stride` pixels.
void runningSum(const std::uint8_t* src, std::uint8_t* dst, std::size_t count, std::size_t lines,
                std::size_t step, std::size_t lineStep, std::size_t box) {
  const long half = static_cast<long>(box / 2);
  const long n = static_cast<long>(count);
  for (std::size_t line = 0; line < lines; ++line) {
    const std::uint8_t* s = src + line * lineStep;
    std::uint8_t* d = dst + line * lineStep;
    auto at = [&](long i) { return s + static_cast<std::size_t>(std::clamp(i, 0L, n - 1)) * step; };
    std::uint32_t sum[4] = {0, 0, 0, 0};
    for (long i = -half; i <= half; ++i) {
      for (int c = 0; c < 4; ++c) sum[c] += at(i)[c];
    }
    const std::uint32_t div = static_cast<std::uint32_t>(box);
    for (long i = 0; i < n; ++i) {
      std::uint8_t* o = d + static_cast<std::size_t>(i) * step;
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + div / 2) / div);
      const std::uint8_t* in = at(i + half + 1);
      const std::uint8_t* out = at(i - half);
      for (int c = 0; c < 4; ++c) sum[c] += in[c] - out[c];
    }
  }
}

// The peer's blur; `a` and `b` are work buffers of the picture's size.
gfx::BitmapPtr blurRunningSums(double radius, std::vector<std::uint8_t>& a,
                               std::vector<std::uint8_t>& b) {
  std::size_t box;
  int passes;
  boxFor(radius, 2.0, box, passes);
  auto source = blurSource()->CGImage();
  const std::size_t w = kBlurWidth, h = kBlurHeight, rowBytes = w * 4;
  for (std::size_t y = 0; y < h; ++y) std::memcpy(&a[y * rowBytes], source->row(y), rowBytes);
  for (int pass = 0; pass < passes; ++pass) {
    runningSum(a.data(), b.data(), w, h, 4, rowBytes, box);  // along rows
    runningSum(b.data(), a.data(), h, w, rowBytes, 4, box);  // along columns
  }
  auto result = gfx::Bitmap::create(w, h, gfx::PixelFormat::premultipliedBGRA());
  for (std::size_t y = 0; y < h; ++y)
    std::memcpy(result->mutableRow(y), &a[y * rowBytes], rowBytes);
  return result;
}

// The peer runs on one thread, as the general blur does.
const bool kOpenCVOneThread = (cv::setNumThreads(1), true);

// OpenCV's box filter, one thread, edges replicated, the same box and passes;
// `a` and `b` are work pictures of the source's size.
gfx::BitmapPtr blurOpenCV(double radius, cv::Mat& a, cv::Mat& b) {
  std::size_t box;
  int passes;
  boxFor(radius, 2.0, box, passes);
  auto source = blurSource()->CGImage();
  const int w = static_cast<int>(kBlurWidth), h = static_cast<int>(kBlurHeight);
  cv::Mat(h, w, CV_8UC4, const_cast<std::uint8_t*>(source->row(0)), source->bytesPerRow())
      .copyTo(a);
  const cv::Size size(static_cast<int>(box), static_cast<int>(box));
  for (int pass = 0; pass < passes; ++pass) {
    cv::boxFilter(a, b, -1, size, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::swap(a, b);
  }
  auto result = gfx::Bitmap::create(kBlurWidth, kBlurHeight, gfx::PixelFormat::premultipliedBGRA());
  for (int y = 0; y < h; ++y) std::memcpy(result->mutableRow(y), a.ptr(y), kBlurWidth * 4);
  return result;
}

// Empty when both blurs give a picture of the source's size in the same
// layout whose pixels agree within kBlurTolerance (the running sums round
// the box sums differently), else what differs.
constexpr int kBlurTolerance = 2;

gfx::BitmapPtr blurPeer(bool openCV, double radius) {
  if (openCV) {
    cv::Mat a, b;
    return blurOpenCV(radius, a, b);
  }
  std::vector<std::uint8_t> a(kBlurWidth * kBlurHeight * 4), b(a.size());
  return blurRunningSums(radius, a, b);
}

std::string compareBlurs(double radius, bool openCV) {
  auto general = blurGeneral(radius);
  auto peer = blurPeer(openCV, radius);
  if (!general) return "blur failed";
  if (general->width() != kBlurWidth || general->height() != kBlurHeight ||
      !(general->format() == peer->format())) {
    return "the blur changed the picture's size or layout";
  }
  for (std::size_t y = 0; y < kBlurHeight; ++y) {
    const std::uint8_t* g = general->row(y);
    const std::uint8_t* p = peer->row(y);
    for (std::size_t i = 0; i < kBlurWidth * 4; ++i) {
      if (std::abs(g[i] - p[i]) > kBlurTolerance) {
        return "the blurs differ at (" + std::to_string(i / 4) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return {};
}

bool blursAgree(benchmark::State& state, double radius, bool openCV) {
  static std::map<std::pair<double, bool>, std::string> verdicts;
  auto [it, added] = verdicts.try_emplace({radius, openCV});
  if (added) it->second = compareBlurs(radius, openCV);
  if (!it->second.empty()) state.SkipWithError(it->second.c_str());
  return it->second.empty();
}

void describeBlur(benchmark::State& state, double radius) {
  std::size_t box;
  int passes;
  boxFor(radius, 2.0, box, passes);
  state.counters["box"] = static_cast<double>(box);
  state.counters["passes"] = passes;
  perMegapixel(state);
}

void BM_Blur_General(benchmark::State& state) {
  const double radius = static_cast<double>(state.range(0));
  if (!blursAgree(state, radius, true)) return;
  for (auto _ : state) {
    auto blurred = blurGeneral(radius);
    if (!blurred) {
      state.SkipWithError("blur failed");
      break;
    }
    benchmark::DoNotOptimize(blurred);
  }
  describeBlur(state, radius);
}

void BM_Blur_OpenCVBox(benchmark::State& state) {
  const double radius = static_cast<double>(state.range(0));
  if (!blursAgree(state, radius, true) || !kOpenCVOneThread) return;
  cv::Mat a, b;
  for (auto _ : state) benchmark::DoNotOptimize(blurOpenCV(radius, a, b));
  describeBlur(state, radius);
}

void BM_Blur_RunningSumBox(benchmark::State& state) {
  const double radius = static_cast<double>(state.range(0));
  if (!blursAgree(state, radius, false)) return;
  std::vector<std::uint8_t> a(kBlurWidth * kBlurHeight * 4), b(a.size());
  for (auto _ : state) benchmark::DoNotOptimize(blurRunningSums(radius, a, b));
  describeBlur(state, radius);
}

}  // namespace

// Six rounds a side in each process (scripts/bench.sh runs one process a
// round of its own, and takes each side's mean over its rounds in it): a
// round lasts a quarter of a second on a quiet machine, and a stretch of a
// busy core or a checkpoint's sync moves a single round by 10-20 %, which
// three rounds a process left in the pair's per-round ratio (its spread
// falls with the square root of the rounds). The time judged is the wall
// clock's; the processor time reported beside it is the whole process's
// (every thread, the image server's too), as a side's rounds can take a
// machine's cores from the server that feeds them.
constexpr int kPipelineRounds = 6;
BENCHMARK(BM_WebImage_ManagerAndCache)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(kPipelineRounds);
BENCHMARK(BM_WebImage_CurlMultiAndDirectDecode)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(kPipelineRounds);
BENCHMARK(BM_WebImage_CurlMultiDecodeAndStore)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(kPipelineRounds);
BENCHMARK(BM_WebImage_FromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur_General)->Arg(2)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur_OpenCVBox)->Arg(2)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blur_RunningSumBox)->Arg(2)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);
