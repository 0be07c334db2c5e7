/*
 * Records a crash of the running transaction into its track file, then passes the crash on to
 * whatever handled it before. The ground is laid in ordinary code: prepareCrashRecord publishes an
 * immutable CrashRecord through an atomic pointer, and beginTrack opens the pipe and saves the
 * previous handlers. A signal then goes from signalHandler to writeCrashFile, which works from
 * that record and static buffers, while an escaped exception is recorded through the tracking
 * manager. Both paths share gCrashCount and end in switchOffFromHandler, where gOn lets one caller
 * restore the old handlers.
 */
#include "paysdk/VZPCrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "os/base/Describe.h"
#include "os/base/Value.h"
#include "os/foundation/UncaughtExceptionHandler.h"
#include "paysdk/VZPTrackManagerInterface.h"
#include "paysdk/VZPTrackModel.h"
#include "paysdk/VZPTrackUtil.h"

namespace {

constexpr std::size_t kSignalCount = sizeof(kVZPCrashSignals) / sizeof(kVZPCrashSignals[0]);

// What the signal path writes; immutable once published.
struct CrashRecord {
  std::string tempPath;
  std::string finalPath;
  std::string prefix;  // the file form up to the chain's length
  std::optional<std::string> chain;
};

// Counts signals and exceptions together and is never reset, so the recording limit spans all
// transactions of the process.
std::atomic<int> gCrashCount{0};
std::atomic<bool> gOn{false};
std::mutex gSwitchMutex;  // beginTrack / stopTrack (not the signal path)
// Entry i belongs to kVZPCrashSignals[i]; beginTrack fills the array and restoreSignalActions
// reads it with the same index.
struct sigaction gSavedActions[kSignalCount];
std::atomic<os::foundation::UncaughtExceptionHandler> gSavedExceptionHandler{nullptr};

// The published record. Replaced ones are kept one generation longer, so a
// signal handler that loaded the pointer just before a change still reads
// live memory.
std::atomic<const CrashRecord*> gRecord{nullptr};
// Serialises publishers; the signal path loads gRecord without it.
std::mutex gRecordMutex;
std::unique_ptr<const CrashRecord> gRecordOwned;
std::unique_ptr<const CrashRecord> gRecordRetired;

// Both ends stay -1 if the pipe could not be opened; a crash is then recorded with an empty symbol
// list.
int gPipe[2] = {-1, -1};

// Buffers of the signal path. One crash is written at a time (gWriting): a
// crash on another thread while one is being written records nothing.
std::atomic_flag gWriting = ATOMIC_FLAG_INIT;
// Together about 115 kB, held statically so that they take nothing from the stack of the crashing
// thread.
char gSymbols[16384];
char gDetail[32768];
char gEntry[65536 + 64];
void* gFrames[kVZPCrashMaxFrames];

void prepareOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* frames[4];
    ::backtrace(frames, 4);  // loads the unwinder before any signal needs it
    // Non-blocking because the handler itself holds both ends: a blocking read of the empty pipe
    // would wait forever.
    if (::pipe2(gPipe, O_NONBLOCK | O_CLOEXEC) != 0) gPipe[0] = gPipe[1] = -1;
  });
}

// A short write continues from the first byte not yet written; a failed one ends the loop.
void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Writes no terminator and returns the character count. An int needs at most 11 characters, so a
// 16-byte buffer is enough.
std::size_t decimal(int value, char* out) {
  char digits[16];
  std::size_t n = 0;
  // Adding 1 before negating keeps the smallest int in range: -2147483648 becomes 2147483647, and
  // the unsigned + 1 gives 2147483648.
  unsigned v = value < 0 ? static_cast<unsigned>(-(value + 1)) + 1u : static_cast<unsigned>(value);
  // Digits come out lowest first and are copied back in reverse; do-while makes 0 yield one digit.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  std::size_t i = 0;
  if (value < 0) out[i++] = '-';
  while (n > 0) out[i++] = digits[--n];
  return i;
}

// Appends bytes to a bounded buffer; the count grows even past capacity.
struct Sink {
  char* out;
  std::size_t capacity;
  // Both the next write position and the total needed; a value above capacity means the text was
  // cut.
  std::size_t size = 0;
  void put(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, ++size) {
      if (size < capacity) out[size] = bytes[i];
    }
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void put(char c) { put(&c, 1); }
};

void restoreSignalActions() {
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kVZPCrashSignals[i], &gSavedActions[i], nullptr);
  }
}

// Off, from either handler: no lock (the signal path cannot take one).
void switchOffFromHandler() {
  // The exchange lets one caller through. A second crash, or a stopTrack that arrives later, finds
  // false and leaves the restored handlers alone.
  if (!gOn.exchange(false)) return;
  os::foundation::setUncaughtExceptionHandler(nullptr);
  restoreSignalActions();
  os::foundation::setUncaughtExceptionHandler(gSavedExceptionHandler.load());
}

void writeCrashFileLocked(const CrashRecord* record, int signal);

void writeCrashFile(int signal) {
  const CrashRecord* record = gRecord.load();
  // The record is tested first, so a crash without one returns before the flag is set and leaves
  // it free for later crashes.
  if (record == nullptr || gWriting.test_and_set()) return;
  writeCrashFileLocked(record, signal);
  gWriting.clear();
}

// Runs with gWriting held by writeCrashFile, which alone makes the static buffers usable here; the
// caller clears the flag on the early return too.
void writeCrashFileLocked(const CrashRecord* record, int signal) {
  // Symbols of the first 20 frames, through the pipe.
  const int frames = ::backtrace(gFrames, kVZPCrashMaxFrames);
  const char* lines[kVZPCrashMaxLines];
  std::size_t lengths[kVZPCrashMaxLines];
  std::size_t lineCount = 0;
  if (gPipe[1] >= 0 && frames > 0) {
    char drain[256];
    // Empties what an earlier crash may have left in the pipe, so old symbols cannot mix with new
    // ones; the read fails at once when nothing is left.
    while (::read(gPipe[0], drain, sizeof drain) > 0) {
    }
    ::backtrace_symbols_fd(gFrames, frames < kVZPCrashMaxLines ? frames : kVZPCrashMaxLines,
                           gPipe[1]);
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < sizeof gSymbols &&
           (n = ::read(gPipe[0], gSymbols + got, sizeof gSymbols - got)) > 0) {
      got += static_cast<std::size_t>(n);
    }
    // Splits at newlines without copying: each line points into gSymbols. A last piece without a
    // newline, as when the buffer fills up, is dropped.
    std::size_t start = 0;
    for (std::size_t i = 0; i < got && lineCount < kVZPCrashMaxLines; ++i) {
      if (gSymbols[i] != '\n') continue;
      lines[lineCount] = gSymbols + start;
      lengths[lineCount++] = i - start;
      start = i + 1;
    }
  }
  std::size_t detailLength =
      VZPCrashHandler::describeLines(lines, lengths, lineCount, gDetail, sizeof gDetail);
  // describeLines returns the bytes needed, which may exceed the buffer; without the clamp,
  // safeBytes would read past gDetail.
  if (detailLength > sizeof gDetail) detailLength = sizeof gDetail;

  // The entry: "cs,Signal Lost <n>,<detail>,-".
  Sink entry{gEntry, sizeof gEntry};
  entry.put("cs,Signal Lost ");
  char number[16];
  entry.put(number, decimal(signal, number));
  entry.put(',');
  // The detail is made safe straight into the entry. For signal 11 the head "cs,Signal Lost 11,"
  // takes 18 bytes, so the detail starts at offset 18.
  char* detailAt = gEntry + entry.size;
  const std::size_t room = entry.size < sizeof gEntry ? sizeof gEntry - entry.size : 0;
  std::size_t safe = VZPCrashHandler::safeBytes(gDetail, detailLength, detailAt, room);
  // safeBytes wrote through a Sink of its own, so this one's size is moved on by hand, by no more
  // than the room there was.
  entry.size += safe < room ? safe : room;
  entry.put(",-");
  const std::size_t entryLength = entry.size < sizeof gEntry ? entry.size : sizeof gEntry;

  // Must match the bytes written below: an existing chain, its "^" and the new entry, but not the
  // final newline. A chain of 8 bytes and an entry of 40 give 49; without a chain the length is
  // 40.
  const std::size_t chainLength = (record->chain ? record->chain->size() + 1 : 0) + entryLength;
  const int fd = ::open(record->tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  writeAll(fd, record->prefix.data(), record->prefix.size());
  // A 64-bit length has at most 20 digits, so the newline still fits.
  char length[24];
  std::size_t n = 0;
  // decimal of a size_t
  {
    char digits[24];
    std::size_t d = 0;
    std::size_t v = chainLength;
    do {
      digits[d++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (d > 0) length[n++] = digits[--d];
  }
  length[n++] = '\n';
  writeAll(fd, length, n);
  if (record->chain) {
    writeAll(fd, record->chain->data(), record->chain->size());
    writeAll(fd, "^", 1);
  }
  writeAll(fd, gEntry, entryLength);
  writeAll(fd, "\n", 1);
  ::close(fd);
  ::rename(record->tempPath.c_str(), record->finalPath.c_str());
  // The record is written and so ended, as a crash entry ends it.
  gRecord.store(nullptr);
}

void signalHandler(int signal) {
  // fetch_add returns the old count, so the first crash is 1; the 20th is still recorded and the
  // 21st is not.
  const int count = gCrashCount.fetch_add(1) + 1;
  if (count <= kVZPCrashMaxEvents) writeCrashFile(signal);
  // Must come before the raise. The signal is blocked while its own handler runs, so the raised
  // one stays pending until this function returns and then meets the restored action.
  switchOffFromHandler();
  ::raise(signal);
}

// Runs as ordinary code, so it may allocate and take locks, which the signal path must not do.
void exceptionHandler(const os::foundation::UncaughtException& exception) {
  const int count = gCrashCount.fetch_add(1) + 1;
  const auto saved = gSavedExceptionHandler.load();
  if (count <= kVZPCrashMaxEvents) {
    std::vector<os::Value> symbols;
    for (const auto& line : exception.callStackSymbols) symbols.emplace_back(line);
    const std::string detail =
        exception.reason + " " + os::describe(os::Value::array(std::move(symbols)));
    if (auto tracker = VZPTrackManagerInterface::shared()) {
      tracker->onTrackCraError(exception.name, detail);
    }
  }
  // Switched off before the previous handler runs, so if that one aborts, the SIGABRT goes to the
  // earlier action and is not counted as a second crash.
  VZPCrashHandler::stopTrack();
  // The comparison with itself prevents endless recursion.
  if (saved != nullptr && saved != &exceptionHandler) saved(exception);
}

}  // namespace

void VZPCrashHandler::beginTrack() {
  std::lock_guard lock(gSwitchMutex);
  // A second pass would save our own handlers as the previous ones, and stopTrack would then
  // restore them instead of the originals.
  if (gOn.load()) return;
  prepareOnce();
  gSavedExceptionHandler.store(os::foundation::getUncaughtExceptionHandler());
  os::foundation::setUncaughtExceptionHandler(exceptionHandler);
  struct sigaction action {};
  action.sa_handler = signalHandler;
  sigemptyset(&action.sa_mask);
  // With no flags and an empty mask, just the signal being handled is blocked. A different signal
  // can interrupt the handler; it then finds gWriting set and writes nothing.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kVZPCrashSignals[i], &action, &gSavedActions[i]);
  }
  gOn.store(true);
}

void VZPCrashHandler::stopTrack() {
  std::lock_guard lock(gSwitchMutex);
  switchOffFromHandler();
}

bool VZPCrashHandler::isTracking() { return gOn.load(); }

int VZPCrashHandler::crashCount() { return gCrashCount.load(); }

void VZPCrashHandler::prepareCrashRecord(const VZPTrackModel* track) {
  std::unique_ptr<const CrashRecord> fresh;
  if (track != nullptr) {
    auto temp = VZPTrackUtil::tempCachePath();
    auto path = VZPTrackUtil::pathWithFileName(VZPTrackUtil::fileNameForTrack(*track));
    // If either path is missing, fresh stays null and publishing it withdraws the former record,
    // so no crash is written under outdated data.
    if (temp && path) {
      auto record = std::make_unique<CrashRecord>();
      record->tempPath = *temp + "/crash-" + VZPTrackUtil::fileNameForTrack(*track);
      record->finalPath = *path;
      record->prefix = track->archivePrefix();
      record->chain = track->errorTrack;
      fresh = std::move(record);
    }
  }
  std::lock_guard lock(gRecordMutex);
  // The new pointer goes out before anything is freed. With A published, publishing B retires A;
  // publishing C then frees A and retires B.
  gRecord.store(fresh.get());
  gRecordRetired = std::move(gRecordOwned);
  gRecordOwned = std::move(fresh);
}

// Writes no terminator, so callers must use the returned length. No lines at all give "(\n)", 3
// bytes.
std::size_t VZPCrashHandler::describeLines(const char* const* lines, const std::size_t* lengths,
                                           std::size_t count, char* out, std::size_t capacity) {
  Sink sink{out, capacity};
  sink.put("(\n");
  for (std::size_t i = 0; i < count; ++i) {
    sink.put("    ");
    const auto* s = reinterpret_cast<const unsigned char*>(lines[i]);
    const std::size_t n = lengths[i];
    // A line goes unquoted if it is made of ASCII letters, digits and underscores alone; an empty
    // line is quoted as "".
    bool bare = n > 0;
    for (std::size_t k = 0; k < n && bare; ++k) {
      const unsigned char b = s[k];
      bare = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
    }
    if (bare) {
      sink.put(lines[i], n);
    } else {
      sink.put('"');
      for (std::size_t k = 0; k < n;) {
        const unsigned char b = s[k];
        if (b < 0x80) {
          switch (b) {
            case '"':
              sink.put("\\\"");
              break;
            case '\\':
              sink.put("\\\\");
              break;
            case '\n':
              sink.put("\\n");
              break;
            case '\t':
              sink.put("\\t");
              break;
            case '\r':
              sink.put("\\r");
              break;
            default:
              sink.put(static_cast<char>(b));
          }
          ++k;
          continue;
        }
        // UTF-8 to UTF-16 units, each as "\Uxxxx"; a broken byte as U+FFFD.
        unsigned cp = 0xFFFD;
        // Stays 1 unless a whole valid sequence is found, so bad bytes are replaced one by one: ff
        // fe gives \Ufffd twice.
        std::size_t len = 1;
        // Checks the bound first, so a sequence cut off at the end of the line is never read past
        // it.
        auto cont = [&](std::size_t j) { return k + j < n && (s[k + j] & 0xC0) == 0x80; };
        // Lead bytes c0 and c1 could only encode values below 0x80, which belong in one byte, so
        // they count as broken. Bytes c3 a9 give 0xe9, written \U00e9.
        if ((b & 0xE0) == 0xC0 && b >= 0xC2 && cont(1)) {
          cp = ((b & 0x1Fu) << 6) | (s[k + 1] & 0x3Fu);
          len = 2;
        } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
          unsigned v = ((b & 0x0Fu) << 12) | ((s[k + 1] & 0x3Fu) << 6) | (s[k + 2] & 0x3Fu);
          // Refuses values that fit in two bytes, and the surrogate range, which is reserved for
          // the pairs built below.
          if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
            cp = v;
            len = 3;
          }
        } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
          unsigned v = ((b & 0x07u) << 18) | ((s[k + 1] & 0x3Fu) << 12) |
                       ((s[k + 2] & 0x3Fu) << 6) | (s[k + 3] & 0x3Fu);
          // Refuses values that fit in three bytes and those beyond the last Unicode code point.
          if (v >= 0x10000 && v <= 0x10FFFF) {
            cp = v;
            len = 4;
          }
        }
        k += len;
        auto unit = [&sink](unsigned u) {
          static const char hex[] = "0123456789abcdef";
          char buf[6] = {
              '\\', 'U', hex[(u >> 12) & 15], hex[(u >> 8) & 15], hex[(u >> 4) & 15], hex[u & 15]};
          sink.put(buf, 6);
        };
        // Above 16 bits a surrogate pair is needed: 1f600 minus 10000 is f600, whose upper bits 3d
        // give d83d and lower ten bits 200 give de00, so the text is \Ud83d\Ude00.
        if (cp >= 0x10000) {
          cp -= 0x10000;
          unit(0xD800 + (cp >> 10));
          unit(0xDC00 + (cp & 0x3FF));
        } else {
          unit(cp);
        }
      }
      sink.put('"');
    }
    if (i + 1 < count) sink.put(',');
    sink.put('\n');
  }
  sink.put(')');
  return sink.size;
}

// Replaces the characters that structure a record by full-width ones of 3 bytes each, and drops
// "^" and "#". "a,b^[1]" has 7 bytes and becomes "a，b【1】" with 12, so the output can outgrow the
// input.
std::size_t VZPCrashHandler::safeBytes(const char* text, std::size_t length, char* out,
                                       std::size_t capacity) {
  Sink sink{out, capacity};
  for (std::size_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case ',':
        sink.put("，");
        break;
      case '^':
      case '#':
        break;
      case '[':
        sink.put("【");
        break;
      case ']':
        sink.put("】");
        break;
      case '(':
        sink.put("（");
        break;
      case ')':
        sink.put("）");
        break;
      // Bytes of multi-byte UTF-8 characters pass unchanged; none of them can equal an ASCII
      // character tested above.
      default:
        sink.put(text[i]);
    }
  }
  // Also reached when everything was dropped: "^#" gives "-".
  if (sink.size == 0) sink.put('-');
  return sink.size;
}
