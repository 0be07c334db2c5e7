// ZELTJSON: scanner, parser, decoder with its string cache, the codec's
// containers and the serializer. See ZELTJSON.h.
#include "game/ZELTJSON.h"

#include <locale.h>
#include <stdlib.h>
#include <sys/single_threaded.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <forward_list>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"

namespace {

using os::ErrorPtr;
using os::Value;

constexpr const char* kSourceFileName = "ZELTJSON.cpp";

ErrorPtr makeError(const std::string& message) {
  return os::Error::make(ZJErrorDomain, -1,
                         Value::dict({{os::kLocalizedDescriptionKey, Value(message)}}));
}

// Reports a misuse of a class: one log line, and the error slot when given.
void reportMisuse(const std::string& message, ErrorPtr* error = nullptr) {
  os::logLine(message);
  if (error) *error = makeError(message);
}

std::string formatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatText(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(ap2);
  return out;
}

// Checked size arithmetic: false on overflow.
bool checkedAdd(std::size_t a, std::size_t b, std::size_t* out) {
  return !__builtin_add_overflow(a, b, out);
}
bool checkedRoundUp(std::size_t n, std::size_t unit, std::size_t* out) {
  std::size_t t;
  if (!checkedAdd(n, unit - 1, &t)) return false;
  *out = t - (t % unit);
  return true;
}

const Value& emptyStringValue() {
  static const Value kEmpty{std::string()};
  return kEmpty;
}
const Value& nilValue() {
  static const Value kNil;
  return kNil;
}

// Asks for the memory of a container visited soon (written or destroyed):
// a parsed container's object is followed by its element block.
void prefetchContainer(const Value& v) {
  const void* p = nullptr;
  if (v.isDict()) {
    p = v.dictStorage().get();
  } else if (v.isArray()) {
    p = v.arrayStorage().get();
  } else {
    return;
  }
  const char* c = static_cast<const char*>(p);
  for (int line = 0; line < 16; ++line) __builtin_prefetch(c + 64 * line);
}

// Name of a value's class for messages.
std::string classNameOf(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Nil:
      return "nil";
    case Value::Kind::Null:
      return "NSNull";
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
      return "NSNumber";
    case Value::Kind::String:
      return "NSString";
    case Value::Kind::Data:
      return "NSData";
    case Value::Kind::Date:
      return "NSDate";
    case Value::Kind::URL:
      return "NSURL";
    case Value::Kind::Array:
      return v.arrayStorage()->className();
    case Value::Kind::Dict:
      return v.dictStorage()->className();
    case Value::Kind::Set:
      return "NSSet";
    case Value::Kind::Error:
      return "NSError";
    case Value::Kind::Object:
      return v.object() ? v.object()->className() : "NSObject";
  }
  return "NSObject";
}

// ---------------------------------------------------------------------------
// UTF-8

bool isNonCharacter(std::uint32_t cp) {
  return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

enum class UTF8Result { Ok, Truncated, Illegal };

// Decodes one sequence starting with a byte >= 0x80. On Ok, *consumed is the
// sequence length; on Illegal it is the lead byte plus the continuation bytes
// that follow it, up to the length the lead byte announces.
// rejectNonCharacters: the parser refuses U+FDD0-U+FDEF and U+xFFFE/U+xFFFF.
UTF8Result decodeUTF8(const std::uint8_t* p, const std::uint8_t* end, bool rejectNonCharacters,
                      std::uint32_t* cp, std::size_t* consumed) {
  std::uint8_t lead = p[0];
  std::size_t need;
  std::uint32_t c;
  if (lead >= 0xC0 && lead <= 0xDF) {
    need = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    need = 4;
    c = lead & 0x07;
  } else {
    *consumed = 1;
    return UTF8Result::Illegal;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (p + k >= end) return UTF8Result::Truncated;
    if ((p[k] & 0xC0) != 0x80) {
      *consumed = k;
      return UTF8Result::Illegal;
    }
    c = (c << 6) | (p[k] & 0x3F);
  }
  *consumed = need;
  bool ok = true;
  if (lead < 0xC2 || lead > 0xF4) ok = false;    // overlong 2-byte, beyond range
  if (lead == 0xE0 && p[1] < 0xA0) ok = false;   // overlong 3-byte
  if (lead == 0xED && p[1] >= 0xA0) ok = false;  // surrogates
  if (lead == 0xF0 && p[1] < 0x90) ok = false;   // overlong 4-byte
  if (lead == 0xF4 && p[1] >= 0x90) ok = false;  // above U+10FFFF
  if (ok && rejectNonCharacters && isNonCharacter(c)) ok = false;
  if (!ok) return UTF8Result::Illegal;
  *cp = c;
  return UTF8Result::Ok;
}

// Hash of bytes used by the string cache and by dictionary lookups: eight
// bytes at a time, mixed with a multiply and xor-shift, the length last (so
// that the string scan can hash the bytes as it goes).
constexpr std::uint64_t kHashMul = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kHashSeed = 1402737925ULL;
inline std::uint64_t hashMix(std::uint64_t h, std::uint64_t w) {
  h = (h ^ w) * kHashMul;
  return h ^ (h >> 29);
}
// The last n (< 8) bytes.
inline std::uint64_t hashTail(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
  if (n == 0) return h;
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return hashMix(h, w);
}
inline std::uint64_t hashFinish(std::uint64_t h, std::size_t length) {
  // One multiply after the last word: most strings are keys of a word or
  // two, whose lookup waits on this chain.
  h = (h ^ static_cast<std::uint64_t>(length)) * kHashMul;
  return h ^ (h >> 32);
}
inline std::uint64_t hashBytes(const std::uint8_t* p, std::size_t n) {
  const std::size_t length = n;
  std::uint64_t h = kHashSeed;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = hashMix(h, w);
    p += 8;
    n -= 8;
  }
  return hashFinish(hashTail(h, p, n), length);
}

// Equality of n bytes, without a library call for short strings (keys and
// most values).
inline bool bytesEqual(const std::uint8_t* x, const std::uint8_t* y, std::size_t n) {
  auto load64 = [](const std::uint8_t* q) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    return w;
  };
  auto load32 = [](const std::uint8_t* q) {
    std::uint32_t w;
    std::memcpy(&w, q, 4);
    return w;
  };
  if (n > 16) return std::memcmp(x, y, n) == 0;
  if (n >= 8) return load64(x) == load64(y) && load64(x + n - 8) == load64(y + n - 8);
  if (n >= 4) return load32(x) == load32(y) && load32(x + n - 4) == load32(y + n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// The high bit of each of the eight bytes of w (little-endian) that may be
// a double quote, a backslash, a control byte or 0x80 and above (the bytes
// the string scan must look at); 0 when there is none. The lowest bit set
// is exact (a borrow only marks bytes above a real match), so its byte is
// the first one to look at.
static_assert(std::endian::native == std::endian::little, "the scans read words little-endian");
inline std::uint64_t specialBytes(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  std::uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
  return (w & kHigh) | control | hasZero(w ^ (kOnes * '"')) | hasZero(w ^ (kOnes * '\\'));
}
inline bool hasSpecialByte(std::uint64_t w) { return specialBytes(w) != 0; }

// Byte classes of the string fast scan: 0 plain, 1 stop (quote, backslash,
// control byte), 2 start of a multi-byte sequence.
constexpr std::array<std::uint8_t, 256> makeStringClass() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    if (i < 0x20 || i == '"' || i == '\\') {
      t[i] = 1;
    } else if (i >= 0x80) {
      t[i] = 2;
    }
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> kStringClass = makeStringClass();

int hexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---------------------------------------------------------------------------
// Arena: the containers of one parsed document take their element storage
// (and their own objects) from a few large chunks instead of one heap block
// each. It is released when the last container of the document goes.
//
// Every shared control block made in it (containers, and the strings of the
// per-call entry points) is one arena allocation and holds one reference,
// dropped when the control block is deallocated (the last thing done with
// its memory). While the parse runs it holds a large
// reference of its own, so that containers dropped during the parse (a
// repeated key, a failure) cannot release the arena early; the parse then
// trades it for the count of control blocks it made, with one atomic
// operation instead of a shared owner copied into each; the releases of a
// teardown are batched likewise (ZJReleaseBatch).

class ZJArena {
 public:
  ZJArena(const ZJArena&) = delete;
  ZJArena& operator=(const ZJArena&) = delete;

  // A new arena, placed at the start of its own first chunk: a chunk a
  // released arena left behind when there is one, else a new heap block.
  // Throws std::bad_alloc when memory runs out.
  static ZJArena* create() {
    Chunk* home = takeSpare();
    if (!home) {
      home = static_cast<Chunk*>(std::malloc(kHomeBytes));
      if (!home) throw std::bad_alloc();
      home->size = kHomeBytes;
    }
    home->next = nullptr;
    return new (reinterpret_cast<char*>(home) + kChunkHeader) ZJArena(home);
  }

  // Keys of the document's dictionaries (stable addresses, destroyed with
  // the arena).
  const std::string* addKey(const char* bytes, std::size_t length) {
    auto* node = static_cast<KeyNode*>(allocate(sizeof(KeyNode), alignof(KeyNode)));
    new (node) KeyNode{keys_, std::string(bytes, length)};
    keys_ = node;
    return &node->key;
  }
  const std::string* addKey(const std::string& key) { return addKey(key.data(), key.size()); }

  // Throws std::bad_alloc when memory runs out or the size overflows.
  __attribute__((always_inline)) void* allocate(std::size_t size, std::size_t align) {
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
    if (p > reinterpret_cast<std::uintptr_t>(end_) ||
        size > static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(end_) - p)) {
      std::size_t want;
      if (!checkedAdd(size, align, &want)) throw std::bad_alloc();
      addChunk(std::max(want, nextChunkSize_));
      p = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(align - 1);
    }
    cur_ = reinterpret_cast<char*>(p + size);
    // Memory a few allocations on, asked for ahead of its first writes.
    __builtin_prefetch(cur_ + 1024, 1);
    return reinterpret_cast<void*>(p);
  }

  // A control block was allocated (parsing thread, during the parse only).
  void noteBlock() { ++blocks_; }
  // One more holder of the arena besides its control blocks (any thread,
  // while the arena is held).
  void addHolder() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // A control block was deallocated (any thread): counted on the thread
  // while it tears down containers, and applied in one step after (see
  // ZJReleaseBatch).
  void releaseBlock();
  // The parse is over: only the control blocks still alive hold the arena.
  void endParse() { release(kParseHold - blocks_); }

 private:
  static constexpr std::size_t kParseHold = std::numeric_limits<std::size_t>::max() / 2;
  struct Chunk {
    Chunk* next;
    std::size_t size;  // of the whole heap block
  };
  static constexpr std::size_t kChunkHeader = (sizeof(Chunk) + alignof(std::max_align_t) - 1) /
                                              alignof(std::max_align_t) * alignof(std::max_align_t);
  // The first chunk of a new arena (it holds the arena object too); enough
  // for a small document's containers and strings.
  static constexpr std::size_t kHomeBytes = 8192;
  static constexpr std::size_t kMaxChunk = 64 * 1024;  // below the heap's mmap threshold
  // A released chunk up to this size may be kept for the next arena.
  static constexpr std::size_t kSpareMax = kMaxChunk + 2 * kChunkHeader;

  explicit ZJArena(Chunk* home) : home_(home) {
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    constexpr std::size_t kOffset = kChunkHeader + (sizeof(ZJArena) + kAlign - 1) / kAlign * kAlign;
    static_assert(kOffset < kHomeBytes);
    cur_ = reinterpret_cast<char*>(home) + kOffset;
    end_ = reinterpret_cast<char*>(home) + home->size;
  }
  ~ZJArena() {
    for (KeyNode* k = keys_; k;) {
      KeyNode* next = k->next;
      k->~KeyNode();
      k = next;
    }
  }
  // One chunk of a released arena is kept for the next arena (any thread).
  static std::atomic<Chunk*>& spare() {
    static std::atomic<Chunk*> chunk{nullptr};
    return chunk;
  }
  // The count and the spare chunk take plain loads and stores while the
  // process has one thread, as the standard library's shared pointers do:
  // nothing can race then (a thread started later sees them through its
  // creation), and a large document releases tens of thousands of blocks.
  static bool singleThreaded() { return __libc_single_threaded != 0; }
  static Chunk* takeSpare() {
    if (singleThreaded()) {
      Chunk* c = spare().load(std::memory_order_relaxed);
      spare().store(nullptr, std::memory_order_relaxed);
      return c;
    }
    return spare().exchange(nullptr, std::memory_order_acquire);
  }
  // Keeps c as the spare chunk unless one is kept already (then c is freed).
  static void offerSpare(Chunk* c) {
    if (singleThreaded()) {
      if (spare().load(std::memory_order_relaxed) == nullptr) {
        spare().store(c, std::memory_order_relaxed);
        return;
      }
    } else {
      Chunk* expected = nullptr;
      if (spare().compare_exchange_strong(expected, c, std::memory_order_release,
                                          std::memory_order_relaxed)) {
        return;
      }
    }
    std::free(c);
  }
  friend class ZJReleaseBatch;
  void release(std::size_t n) {
    if (singleThreaded()) {
      const std::size_t left = refs_.load(std::memory_order_relaxed) - n;
      refs_.store(left, std::memory_order_relaxed);
      if (left != 0) return;
    } else if (refs_.fetch_sub(n, std::memory_order_acq_rel) != n) {
      return;
    }
    // The chunk kept for the next arena is the one at the highest address
    // (of a usual size): a chunk the heap handed out last, so that the
    // memory released with the others stays with the heap for the next
    // document rather than going back to the system and being faulted in
    // again.
    Chunk* const home = home_;
    Chunk* keep = home;
    for (Chunk* c = head_; c; c = c->next) {
      if (c->size <= kSpareMax &&
          reinterpret_cast<std::uintptr_t>(c) > reinterpret_cast<std::uintptr_t>(keep)) {
        keep = c;
      }
    }
    if (keep->size > kSpareMax) keep = nullptr;
    Chunk* chunks = head_;
    this->~ZJArena();
    while (chunks) {
      Chunk* next = chunks->next;
      if (chunks != keep) std::free(chunks);
      chunks = next;
    }
    if (home != keep) std::free(home);
    if (keep) offerSpare(keep);
  }
  void addChunk(std::size_t size) {
    std::size_t total;
    if (!checkedAdd(size, kChunkHeader, &total)) throw std::bad_alloc();
    auto* chunk = static_cast<Chunk*>(std::malloc(total));
    if (!chunk) throw std::bad_alloc();
    chunk->next = head_;
    chunk->size = total;
    head_ = chunk;
    cur_ = reinterpret_cast<char*>(chunk) + kChunkHeader;
    end_ = reinterpret_cast<char*>(chunk) + total;
    if (nextChunkSize_ < kMaxChunk) nextChunkSize_ *= 2;
  }
  struct KeyNode {
    KeyNode* next;
    std::string key;
  };
  std::atomic<std::size_t> refs_{kParseHold};
  std::size_t blocks_ = 0;
  Chunk* home_;            // holds this object
  Chunk* head_ = nullptr;  // the chunks after the first, newest first
  KeyNode* keys_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t nextChunkSize_ = 2 * kHomeBytes;
};

// Releases of a document's blocks during a teardown, counted per thread.
//
// Tearing down a parsed document releases one block per container. Each
// release would otherwise be one atomic update of the arena's
// shared count; instead, while a container's destructor runs on this thread
// (depth above 0), the releases of the same arena are only counted, and the
// count is applied with one atomic update when the outermost destructor ends
// or a block of another arena comes. The arena's count never drops below its
// live blocks, so nothing is freed early; every count taken is applied before
// the outermost destructor returns.
class ZJReleaseBatch {
 public:
  // Entered and left by every container destructor.
  class Scope {
   public:
    Scope() { ++batch().depth_; }
    ~Scope() {
      ZJReleaseBatch& b = batch();
      if (--b.depth_ == 0) b.flush();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  static void release(ZJArena* arena) {
    ZJReleaseBatch& b = batch();
    if (b.arena_ != arena) {
      b.flush();
      b.arena_ = arena;
    }
    ++b.count_;
    if (b.depth_ == 0) b.flush();
  }

 private:
  // Trivially destructible (nothing is pending outside a teardown), so it
  // stays usable by destructors that run at exit.
  static ZJReleaseBatch& batch() {
    thread_local ZJReleaseBatch b;
    return b;
  }
  void flush() {
    if (!arena_) return;
    ZJArena* const a = arena_;
    const std::size_t n = count_;
    arena_ = nullptr;
    count_ = 0;
    a->release(n);  // may free the arena
  }
  ZJArena* arena_ = nullptr;
  std::size_t count_ = 0;
  std::size_t depth_ = 0;
};

void ZJArena::releaseBlock() { ZJReleaseBatch::release(this); }

// A parsed container's own control block holds it once and is the only
// holder while nobody asked for the container itself (copy() of an
// immutable one, a key enumerator): the block is then released without an
// atomic update (the standard library's shortcut for a block held once,
// which a weak self reference kept in every container would defeat). Each
// pointer handed out for the container itself counts as one more holder
// (and holds the arena the object lives in); the last holder destroys the
// object.
class ZJSelfHold {
 public:
  template <typename T>
  static std::shared_ptr<T> make(const T* self) {
    T* p = const_cast<T*>(self);
    p->holds_.fetch_add(1, std::memory_order_relaxed);
    if (p->arena_) p->arena_->addHolder();
    return std::shared_ptr<T>(p, Release<T>{});
  }
  // The container's own control block lets go of it.
  template <typename T>
  static void releaseOwn(T* p) {
    // Held once: nobody else can take a hold now (that needs a holder).
    if (p->holds_.load(std::memory_order_acquire) == 1 ||
        p->holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      p->~T();
    }
  }

 private:
  template <typename T>
  struct Release {
    void operator()(T* p) const {
      ZJArena* const arena = p->arena_;
      if (p->holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) p->~T();
      if (arena) arena->releaseBlock();
    }
  };
};

namespace {

// Allocator that places shared objects (control block and object) in an
// arena; each allocation holds a reference to the arena until it is
// deallocated.
template <typename T>
struct ArenaAllocator {
  using value_type = T;
  ZJArena* arena;
  explicit ArenaAllocator(ZJArena* a) : arena(a) {}
  template <typename U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}
  T* allocate(std::size_t n) {
    std::size_t bytes;
    if (__builtin_mul_overflow(n, sizeof(T), &bytes)) throw std::bad_alloc();
    T* p = static_cast<T*>(arena->allocate(bytes, alignof(T)));
    arena->noteBlock();
    return p;
  }
  void deallocate(T*, std::size_t) { arena->releaseBlock(); }
  template <typename U>
  void destroy(U* p) {
    if constexpr (std::is_same_v<U, ZJArray> || std::is_same_v<U, ZJDictionary>) {
      ZJSelfHold::releaseOwn(p);
    } else {
      p->~U();
    }
  }
  template <typename U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena == other.arena;
  }
  template <typename U>
  bool operator!=(const ArenaAllocator<U>& other) const {
    return arena != other.arena;
  }
};

// The strings of one per-call parse: each lives in the document's arena,
// and all of them share one owner (a single control block, itself in the
// arena) instead of one control block each. A string value is an aliasing
// pointer into the store, so making one allocates nothing of its own and
// copying or dropping one touches the same, usually cached, count. The
// strings are destroyed together when the last of them goes.
//
// A string whose text fits in the string object needs no destructor and is
// placed anywhere in the arena. The others (their text is on the heap) are
// placed side by side in pages, so that destroying them walks memory in
// order instead of chasing one node per string through the whole arena.
class ZJStringStore {
 public:
  explicit ZJStringStore(ZJArena& arena) : arena_(arena) {}
  ZJStringStore(const ZJStringStore&) = delete;
  ZJStringStore& operator=(const ZJStringStore&) = delete;
  ~ZJStringStore() {
    for (Page* page = pages_; page;) {
      Page* const next = page->next;
      std::string* const texts = page->texts();
      for (std::size_t i = 0; i < page->count; ++i) texts[i].~basic_string();
      page = next;
    }
  }
  // Throws std::bad_alloc when memory runs out (nothing is added then).
  const std::string* add(const char* bytes, std::size_t length) {
    static const std::size_t kInline = std::string().capacity();
    if (length <= kInline) {
      // Held in the string object itself: its destructor would free
      // nothing, so the store need not find it again.
      void* at = arena_.allocate(sizeof(std::string), alignof(std::string));
      return new (at) std::string(bytes, length);
    }
    if (!pages_ || pages_->count == pages_->capacity) {
      // A small document's few take a small page; a large one's, larger.
      const std::size_t capacity = pages_ ? kPageTexts : kFirstPageTexts;
      auto* page = static_cast<Page*>(
          arena_.allocate(sizeof(Page) + capacity * sizeof(std::string), alignof(std::string)));
      page->next = pages_;
      page->count = 0;
      page->capacity = capacity;
      pages_ = page;
    }
    std::string* const text = new (pages_->room() + pages_->count) std::string(bytes, length);
    pages_->count++;  // once the string is made (its allocation may throw)
    return text;
  }

 private:
  static constexpr std::size_t kFirstPageTexts = 8;
  static constexpr std::size_t kPageTexts = 64;
  // A page's strings follow its header.
  struct Page {
    Page* next;
    std::size_t count;  // strings made in this page
    std::size_t capacity;
    std::string* room() { return reinterpret_cast<std::string*>(this + 1); }
    std::string* texts() { return std::launder(room()); }
  };
  static_assert(sizeof(Page) % alignof(std::string) == 0);
  ZJArena& arena_;
  Page* pages_ = nullptr;  // the pages of strings whose text is on the heap, newest first
};

template <typename T>
T* arenaArray(ZJArena& arena, std::size_t n) {
  std::size_t bytes;
  if (__builtin_mul_overflow(n, sizeof(T), &bytes)) throw std::bad_alloc();
  return static_cast<T*>(arena.allocate(bytes, alignof(T)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Parse state

namespace {

enum class TokenType : std::uint8_t {
  None,
  Number,
  String,
  ObjectBegin,
  ObjectEnd,
  ArrayBegin,
  ArrayEnd,
  Separator,
  Comma,
  True,
  False,
  Null
};

// Value type codes of the string cache.
constexpr std::uint8_t kValueTypeString = 5;

constexpr std::size_t kCacheSize = 1024;
constexpr std::size_t kTokenBufferInitial = 2048;
constexpr std::size_t kTokenBufferRounding = 4096;
constexpr std::size_t kStackInitial = 1024;
constexpr std::size_t kStackRounding = 2048;

// An item of the string cache (only strings are cached). Items are kept
// small, with their objects in a parallel array, so that the probes of a
// lookup touch little memory.
struct CacheItem {
  std::uint64_t hash = 0;
  std::size_t length = 0;  // 0: empty item (the empty string is never cached)
  // The item's bytes: those of its object or, for an item only used as a
  // key so far in a parse whose strings go into the arena (it has no
  // object yet), of its document key.
  const std::string* text = nullptr;
  // The document key made from this item during the parse numbered
  // keyGeneration.
  const std::string* documentKey = nullptr;
  std::uint64_t keyGeneration = 0;
  // Parses whose strings go into the arena: the item's string there (null
  // while the item was only used as a key). Such an item holds no
  // reference: the arena lives while the parse runs, and the cache is
  // emptied after it.
  const std::string* storeText = nullptr;
};

// Token types of the one-byte punctuation tokens (None for any other byte).
constexpr std::array<TokenType, 256> makePunctuation() {
  std::array<TokenType, 256> t{};
  t['{'] = TokenType::ObjectBegin;
  t['}'] = TokenType::ObjectEnd;
  t['['] = TokenType::ArrayBegin;
  t[']'] = TokenType::ArrayEnd;
  t[':'] = TokenType::Separator;
  t[','] = TokenType::Comma;
  return t;
}
constexpr std::array<TokenType, 256> kPunctuation = makePunctuation();

// A key read at one place of an object (its depth and member position),
// kept for the objects read after it in the same parse: an array of records
// repeats its keys in the same order, and bytes equal to the kept key's
// between the same quotes are the same key, found without scanning,
// hashing or a cache probe. The bytes are those of the document, which
// outlives its parse.
struct KeyMemo {
  const std::uint8_t* text = nullptr;  // between the quotes
  std::size_t length = 0;
  const std::string* key = nullptr;  // the document key it was read as
  std::size_t hash = 0;
  std::uint64_t generation = 0;  // of the parse it belongs to
};
constexpr std::size_t kMemoDepths = 8;
constexpr std::size_t kMemoMembers = 32;

// The shape of the last small dictionary made at one depth, kept for the
// ones made after it in the same parse (records of an array).
struct ShapeMemo {
  const ZJDictionary::Shape* shape = nullptr;
  std::uint64_t generation = 0;  // of the parse it belongs to
};

// Array state bits.
constexpr unsigned kTakesValue = 1;
constexpr unsigned kTakesComma = 2;
constexpr unsigned kMayEnd = 4;

}  // namespace

// The parser's stack of values: a vector's subset, with a push that leaves
// the room check to its caller (the parser checks and grows first) and is
// inlined where a vector's would not be.
class ValueStack {
 public:
  ValueStack() = default;
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;
  ~ValueStack() { releaseStorage(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t max_size() const { return std::numeric_limits<std::size_t>::max() / sizeof(Value); }
  Value* data() { return data_; }
  Value& back() { return data_[size_ - 1]; }
  // size() < capacity().
  void pushUnchecked(Value&& v) { new (&data_[size_++]) Value(std::move(v)); }
  void pushUnchecked(const Value& v) { new (&data_[size_++]) Value(v); }
  void pop_back() { data_[--size_].~Value(); }
  // Drops the values from n on (n <= size()).
  void resize(std::size_t n) {
    while (size_ > n) data_[--size_].~Value();
  }
  void clear() { resize(0); }
  // Forgets the values from n on (n <= size()) without running their
  // destructors: only for values moved from (nil, holding nothing), whose
  // destructors would do nothing.
  void forgetMovedFrom(std::size_t n) { size_ = n; }
  // Throws std::bad_alloc when memory runs out (nothing changes then).
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    if (n > max_size()) throw std::bad_alloc();
    auto* fresh = static_cast<Value*>(::operator new(n * sizeof(Value)));
    for (std::size_t i = 0; i < size_; ++i) {
      new (&fresh[i]) Value(std::move(data_[i]));
      data_[i].~Value();
    }
    ::operator delete(data_);
    data_ = fresh;
    capacity_ = n;
  }
  void releaseStorage() {
    clear();
    ::operator delete(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

 private:
  Value* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

struct JSONDecoder::State {
  ZJParseOptionFlags options = 0;
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  std::size_t index = 0;
  std::size_t line = 1;
  std::size_t lineStart = 0;
  std::size_t tokenIndex = 0;
  std::size_t tokenLine = 1;
  std::size_t tokenLineStart = 0;
  // Current token.
  TokenType tokenType = TokenType::None;
  std::size_t tokenStart = 0;
  std::size_t tokenEnd = 0;
  CacheItem* tokenItem = nullptr;
  // Decoded string bytes.
  std::string tokenBuffer;
  // Object stack: values of the open containers, keys (and their hashes) of
  // the open dictionaries.
  ValueStack values;
  std::vector<ZJDictionary::ParsedKey> keys;
  std::array<CacheItem, kCacheSize> cache;
  // A tag of each item's hash (0: empty item), so that the probes of a
  // lookup read one small array that stays in the nearest cache instead of
  // the items themselves: a large document's distinct strings probe often
  // and find nothing.
  std::array<std::uint32_t, kCacheSize> tags{};
  std::array<Value, kCacheSize> cacheObjects;  // the string object of each item
  std::vector<std::uint16_t> usedItems;        // items filled since the last clear
  std::array<KeyMemo, kMemoDepths * kMemoMembers> keyMemos;
  std::array<ShapeMemo, kMemoDepths> shapeMemos;
  ErrorPtr error;
  bool mutableCollections = false;
  bool stringsInArena = false;  // see runParse
  // The strings of the document being parsed (per-call parses; made with
  // the first string), held by the parse until it ends.
  std::shared_ptr<ZJStringStore> strings;
  std::size_t depth = 0;
  ZJArena* arena = nullptr;      // of the document being parsed
  std::uint64_t generation = 0;  // numbers the parses

  State() {
    tokenBuffer.reserve(kTokenBufferInitial);
    values.reserve(kStackInitial);
    keys.reserve(kStackInitial);
  }

  void clearCache() {
    // An item whose tag is 0 is empty: its other fields are only read once
    // a new string has filled them.
    for (std::uint16_t i : usedItems) {
      tags[i] = 0;
      if (!cacheObjects[i].isNil()) cacheObjects[i] = Value();
    }
    usedItems.clear();
  }
};

class ZJParser {
 public:
  using State = JSONDecoder::State;
  explicit ZJParser(State& s) : s_(s) {}

  Value parseDocument();

 private:
  // Errors ------------------------------------------------------------------
  void failAt(std::string message, std::size_t index, std::size_t line) {
    if (s_.error) return;
    s_.error =
        os::Error::make(ZJErrorDomain, -1,
                        Value::dict({{os::kLocalizedDescriptionKey, Value(std::move(message))},
                                     {ZJAtIndexKey, Value(static_cast<std::uint64_t>(index))},
                                     {ZJLineNumberKey, Value(static_cast<std::uint64_t>(line))}}));
  }
  void fail(std::string message, std::size_t index) { failAt(std::move(message), index, s_.line); }
  void failAtToken(std::string message) { failAt(std::move(message), s_.tokenIndex, s_.tokenLine); }
  std::string tokenText() const {
    return std::string(reinterpret_cast<const char*>(s_.bytes) + s_.tokenStart,
                       s_.tokenEnd - s_.tokenStart);
  }
  void failExpected(const char* first, const char* second) {
    std::string m = "Expected ";
    m += first;
    if (second) {
      m += " or ";
      m += second;
    }
    m += ", not '" + tokenText() + "'";
    failAtToken(std::move(m));
  }

  // Scanner -----------------------------------------------------------------
  // Length of a line break at i (CR LF is one), or 0.
  std::size_t lineBreakAt(std::size_t i) const {
    const std::uint8_t* b = s_.bytes;
    std::uint8_t c = b[i];
    if (c == '\n') return 1;
    if (c == '\r') return (i + 1 < s_.length && b[i + 1] == '\n') ? 2 : 1;
    if ((s_.options & ZJParseOptionUnicodeNewlines) != 0) {
      if (c == 0xC2 && i + 1 < s_.length && b[i + 1] == 0x85) return 2;
      if (c == 0xE2 && i + 2 < s_.length && b[i + 1] == 0x80 &&
          (b[i + 2] == 0xA8 || b[i + 2] == 0xA9)) {
        return 3;
      }
    }
    return 0;
  }
  void newline(std::size_t next) {
    s_.index = next;
    s_.line++;
    s_.lineStart = next;
  }
  void skipWhitespace();
  // keyPosition: a string token here is a dictionary key, which needs no
  // value of its own (only its cache item).
  // The one-byte punctuation tokens right at the current position take the
  // short way; anything else (white space first, strings, numbers, literals,
  // failures) the full scan.
  __attribute__((always_inline)) bool nextToken(bool keyPosition = false) {
    if (s_.index < s_.length) {
      const TokenType t = kPunctuation[s_.bytes[s_.index]];
      if (t != TokenType::None) {
        takeToken(t, 1);
        return true;
      }
    }
    return scanToken(keyPosition);
  }
  // The token of type t and `length` bytes at the current position, known
  // without a scan (one with a value of its own has pushed it already).
  __attribute__((always_inline)) void takeToken(TokenType t, std::size_t length) {
    s_.tokenIndex = s_.tokenStart = s_.index;
    s_.tokenLine = s_.line;
    s_.tokenLineStart = s_.lineStart;
    s_.tokenType = t;
    s_.tokenItem = nullptr;
    s_.index = s_.tokenEnd = s_.index + length;
  }
  bool scanToken(bool keyPosition) __attribute__((noinline));
  bool scanString(bool asKey);
  bool decodeString(std::size_t start, bool asKey);
  bool scanNumber();
  bool convertNumber(std::size_t start, std::size_t end, bool isFloat);
  // Sets tokenItem from the string cache and, unless asKey, pushes the
  // string on the object stack.
  void cachedString(const std::uint8_t* p, std::size_t len, std::uint64_t hash, bool asKey);
  // A new string object on the heap.
  Value makeString(const std::uint8_t* p, std::size_t len);
  // A new string in the document's string store (parses whose strings go
  // into the arena).
  const std::string* storeString(const std::uint8_t* p, std::size_t len);
  // Pushes a string of the store as a value sharing the store's ownership.
  __attribute__((always_inline)) void pushStoreString(const std::string* text) {
    pushValue(Value::sharedString(std::shared_ptr<const std::string>(s_.strings, text)));
  }

  // Grammar -----------------------------------------------------------------
  bool isValueToken() const {
    switch (s_.tokenType) {
      case TokenType::Number:
      case TokenType::String:
      case TokenType::ObjectBegin:
      case TokenType::ArrayBegin:
      case TokenType::True:
      case TokenType::False:
      case TokenType::Null:
        return true;
      default:
        return false;
    }
  }
  // Completes the current value token on the object stack: containers are
  // parsed and pushed; scalars were pushed when they were scanned.
  bool pushParsedValue();
  bool parseArray();
  bool parseObject();
  // The rest of an object's member after its key: the ':' (the current
  // token), then the value, pushed with the key.
  bool valueAfterKey(const std::string* key, std::size_t keyHash, unsigned state);
  bool enterContainer();
  // The shape of a small immutable dictionary with these keys, or null
  // when two of them are the same key.
  const ZJDictionary::Shape* shapeFor(const ZJDictionary::ParsedKey* keys, std::size_t n);
  void releaseFrom(std::size_t valueStart, std::size_t keyStart);
  __attribute__((always_inline)) void pushValue(Value&& v) {
    if (s_.values.size() == s_.values.capacity()) grow(s_.values);
    s_.values.pushUnchecked(std::move(v));
  }
  // Pushes a copy of a cached object (one reference more, no temporary).
  __attribute__((always_inline)) void pushCopy(const Value& v) {
    if (s_.values.size() == s_.values.capacity()) grow(s_.values);
    s_.values.pushUnchecked(v);
  }
  __attribute__((always_inline)) void pushKey(const std::string* key, std::size_t hash) {
    if (s_.keys.size() == s_.keys.capacity()) grow(s_.keys);
    s_.keys.push_back(ZJDictionary::ParsedKey{key, hash});
  }
  template <typename Stack>
  static void grow(Stack& v) __attribute__((noinline));

  State& s_;
};

void ZJParser::skipWhitespace() {
  const std::uint8_t* b = s_.bytes;
  const std::size_t n = s_.length;
  const bool comments = (s_.options & ZJParseOptionComments) != 0;
  while (s_.index < n) {
    std::uint8_t c = b[s_.index];
    if (c == ' ' || c == '\t') {
      s_.index++;
      continue;
    }
    if (std::size_t br = lineBreakAt(s_.index)) {
      newline(s_.index + br);
      continue;
    }
    if (comments && c == '/' && s_.index + 1 < n) {
      if (b[s_.index + 1] == '/') {
        // To the line break, which the loop then counts.
        s_.index += 2;
        while (s_.index < n && lineBreakAt(s_.index) == 0) s_.index++;
        continue;
      }
      if (b[s_.index + 1] == '*') {
        s_.index += 2;
        for (;;) {
          if (s_.index >= n) break;  // unterminated: runs to the end
          if (b[s_.index] == '*' && s_.index + 1 < n && b[s_.index + 1] == '/') {
            s_.index += 2;
            break;
          }
          if (std::size_t br = lineBreakAt(s_.index)) {
            newline(s_.index + br);
          } else {
            s_.index++;
          }
        }
        continue;
      }
    }
    break;
  }
}

bool ZJParser::scanToken(bool keyPosition) {
  if (s_.index >= s_.length || s_.bytes[s_.index] <= ' ' || s_.bytes[s_.index] == '/' ||
      s_.bytes[s_.index] >= 0x80) {
    skipWhitespace();
  }
  s_.tokenIndex = s_.index;
  s_.tokenLine = s_.line;
  s_.tokenLineStart = s_.lineStart;
  s_.tokenStart = s_.index;
  s_.tokenType = TokenType::None;
  s_.tokenItem = nullptr;
  static const char* const kUnexpected =
      "Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', "
      "'\"STRING\"', 'NUMBER'.";
  if (s_.index >= s_.length) {
    failAtToken(kUnexpected);
    return false;
  }
  const std::uint8_t* b = s_.bytes;
  std::uint8_t c = b[s_.index];
  auto single = [&](TokenType t) {
    s_.tokenType = t;
    s_.index++;
    s_.tokenEnd = s_.index;
    return true;
  };
  auto literal = [&](const char* word, std::size_t len, TokenType t, Value v) {
    // The literal must be followed by at least one more byte of input.
    if (s_.index + len < s_.length &&
        bytesEqual(b + s_.index, reinterpret_cast<const std::uint8_t*>(word), len)) {
      s_.tokenType = t;
      s_.index += len;
      s_.tokenEnd = s_.index;
      pushValue(std::move(v));
      return true;
    }
    failAtToken(kUnexpected);
    return false;
  };
  switch (c) {
    case '{':
      return single(TokenType::ObjectBegin);
    case '}':
      return single(TokenType::ObjectEnd);
    case '[':
      return single(TokenType::ArrayBegin);
    case ']':
      return single(TokenType::ArrayEnd);
    case ':':
      return single(TokenType::Separator);
    case ',':
      return single(TokenType::Comma);
    case 't':
      return literal("true", 4, TokenType::True, Value(true));
    case 'f':
      return literal("false", 5, TokenType::False, Value(false));
    case 'n':
      return literal("null", 4, TokenType::Null, Value::null());
    case '"':
      if (!scanString(keyPosition)) {
        failAtToken(kUnexpected);  // only when nothing was recorded before
        return false;
      }
      return true;
    default:
      if (c == '-' || isDigit(c)) {
        if (!scanNumber()) {
          failAtToken(kUnexpected);
          return false;
        }
        return true;
      }
      failAtToken(kUnexpected);
      return false;
  }
}

void ZJParser::cachedString(const std::uint8_t* p, std::size_t len, std::uint64_t hash,
                            bool asKey) {
  if (len == 0) {
    s_.tokenItem = nullptr;
    if (!asKey) pushCopy(emptyStringValue());
    return;
  }
  const std::uint64_t step = static_cast<std::uint64_t>(len) + kValueTypeString + 3;
  const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32) | 1;
  std::size_t chosenIndex = 0;
  for (std::uint64_t k = 0; k < 4; ++k) {
    std::size_t idx = static_cast<std::size_t>((hash + k * step) & (kCacheSize - 1));
    const std::uint32_t t = s_.tags[idx];
    if (t == 0) {
      chosenIndex = idx;
      break;
    }
    if (t == tag) {
      CacheItem& item = s_.cache[idx];
      if (item.hash == hash && item.length == len &&
          bytesEqual(reinterpret_cast<const std::uint8_t*>(item.text->data()), p, len)) {
        s_.tokenItem = &item;
        if (asKey) return;
        if (s_.stringsInArena) {
          if (!item.storeText) item.storeText = storeString(p, len);  // a key until now
          pushStoreString(item.storeText);
          return;
        }
        Value& object = s_.cacheObjects[idx];
        if (object.isNil()) object = makeString(p, len);  // a key until now
        pushCopy(object);
        return;
      }
    }
    if (k == 0) chosenIndex = idx;
  }
  CacheItem* const chosen = &s_.cache[chosenIndex];
  if (s_.tags[chosenIndex] == 0) s_.usedItems.push_back(static_cast<std::uint16_t>(chosenIndex));
  if (s_.stringsInArena) {
    if (asKey) {
      // A key needs no string object: its document key serves as the item's
      // bytes (the arena outlives the parse, and the cache is emptied after).
      const std::string* key =
          s_.arena->addKey(reinterpret_cast<const char*>(p), len);  // may throw: item untouched
      chosen->text = key;
      chosen->documentKey = key;
      chosen->keyGeneration = s_.generation;
      chosen->storeText = nullptr;
    } else {
      const std::string* text = storeString(p, len);  // may throw: item untouched
      chosen->text = text;
      chosen->documentKey = nullptr;
      chosen->keyGeneration = 0;
      chosen->storeText = text;
    }
    chosen->hash = hash;
    chosen->length = len;
    s_.tags[chosenIndex] = tag;
    s_.tokenItem = chosen;
    if (!asKey) pushStoreString(chosen->storeText);
    return;
  }
  Value& object = s_.cacheObjects[chosenIndex];
  object = makeString(p, len);
  chosen->text = &object.str();
  chosen->documentKey = nullptr;
  chosen->keyGeneration = 0;
  chosen->storeText = nullptr;
  chosen->hash = hash;
  chosen->length = len;
  s_.tags[chosenIndex] = tag;
  s_.tokenItem = chosen;
  if (!asKey) pushCopy(object);
}

Value ZJParser::makeString(const std::uint8_t* p, std::size_t len) {
  return Value(std::string(reinterpret_cast<const char*>(p), len));
}

const std::string* ZJParser::storeString(const std::uint8_t* p, std::size_t len) {
  if (!s_.strings) {
    s_.strings =
        std::allocate_shared<ZJStringStore>(ArenaAllocator<ZJStringStore>(s_.arena), *s_.arena);
  }
  return s_.strings->add(reinterpret_cast<const char*>(p), len);
}

bool ZJParser::scanString(bool asKey) {
  const std::uint8_t* b = s_.bytes;
  const std::uint8_t* end = b + s_.length;
  const std::size_t start = s_.index + 1;
  const std::uint8_t* p = b + start;
  // Plain ASCII eight bytes at a time, hashed as it is scanned: most strings
  // end here. Anything else goes on below.
  std::uint64_t h = kHashSeed;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t special = specialBytes(w);
    if (special == 0) {
      h = hashMix(h, w);
      p += 8;
      continue;
    }
    // The first byte to look at; the plain bytes before it end the hash
    // (as hashTail would take them).
    const std::size_t k = static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
    if (p[k] == '"') {
      const std::size_t len = static_cast<std::size_t>(p + k - (b + start));
      if (k != 0) h = hashMix(h, w & ((std::uint64_t{1} << (8 * k)) - 1));
      cachedString(b + start, len, hashFinish(h, len), asKey);
      s_.tokenType = TokenType::String;
      s_.index = static_cast<std::size_t>(p + k - b) + 1;
      s_.tokenEnd = s_.index;
      return true;
    }
    break;
  }
  for (;;) {
    // Plain bytes, eight at a time.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (hasSpecialByte(w)) break;
      p += 8;
    }
    if (p >= end) break;
    std::uint8_t c = *p;
    std::uint8_t cls = kStringClass[c];
    if (cls == 0) {
      ++p;
      continue;
    }
    if (c == '"') {
      std::size_t len = static_cast<std::size_t>(p - (b + start));
      cachedString(b + start, len, hashBytes(b + start, len), asKey);
      s_.tokenType = TokenType::String;
      s_.index = static_cast<std::size_t>(p - b) + 1;
      s_.tokenEnd = s_.index;
      return true;
    }
    if (cls == 2) {
      std::uint32_t cp;
      std::size_t n;
      if (decodeUTF8(p, end, true, &cp, &n) == UTF8Result::Ok) {
        p += n;
        continue;
      }
    }
    break;  // escapes, control bytes, ill-formed UTF-8: decode
  }
  if (p >= end) {
    fail("Invalid string.", s_.length);
    return false;
  }
  return decodeString(start, asKey);
}

bool ZJParser::decodeString(std::size_t start, bool asKey) {
  const std::uint8_t* b = s_.bytes;
  const std::uint8_t* end = b + s_.length;
  const bool loose = (s_.options & ZJParseOptionLooseUnicode) != 0;
  std::string& buf = s_.tokenBuffer;
  buf.clear();
  std::size_t i = start;
  auto readHex4 = [&](std::size_t at, std::uint32_t* out) -> int {
    // 1: ok; 0: end of input; -1: bad digit (error recorded).
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      if (at + k >= s_.length) return 0;
      int d = hexValue(b[at + k]);
      if (d < 0) {
        fail(formatText("Unexpected character found in \\u Unicode escape sequence.  Found '%c', "
                        "expected [0-9a-fA-F].",
                        static_cast<char>(b[at + k])),
             at + k);
        return -1;
      }
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    *out = v;
    return 1;
  };
  auto illegalEscape = [&](std::size_t at) -> bool {
    if (!loose) {
      fail("Illegal \\u Unicode escape sequence.", at);
      return false;
    }
    os::appendUTF8(buf, 0xFFFD);
    return true;
  };
  for (;;) {
    if (i >= s_.length) {
      fail("Invalid string.", s_.length);
      return false;
    }
    std::uint8_t c = b[i];
    if (c == '"') break;
    if (c < 0x20) {
      fail(formatText("Invalid character < 0x20 found in string: 0x%2.2x.", c), i);
      return false;
    }
    if (c == '\\') {
      std::size_t escStart = i;
      if (i + 1 >= s_.length) {
        fail("Invalid string.", s_.length);
        return false;
      }
      std::uint8_t e = b[i + 1];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          buf.push_back(static_cast<char>(e));
          i += 2;
          continue;
        case 'b':
          buf.push_back('\b');
          i += 2;
          continue;
        case 'f':
          buf.push_back('\f');
          i += 2;
          continue;
        case 'n':
          buf.push_back('\n');
          i += 2;
          continue;
        case 'r':
          buf.push_back('\r');
          i += 2;
          continue;
        case 't':
          buf.push_back('\t');
          i += 2;
          continue;
        case 'u':
          break;
        default:
          fail("Invalid escape sequence found in \"\" string.", i + 1);
          return false;
      }
      std::uint32_t u = 0;
      int r = readHex4(i + 2, &u);
      if (r == 0) {
        fail("Invalid string.", s_.length);
        return false;
      }
      if (r < 0) return false;
      i += 6;
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 1 < s_.length && b[i] == '\\' && b[i + 1] == 'u') {
          std::uint32_t u2 = 0;
          int r2 = readHex4(i + 2, &u2);
          if (r2 == 0) {
            fail("Invalid string.", s_.length);
            return false;
          }
          if (r2 < 0) return false;
          i += 6;
          if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
            std::uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00);
            if (isNonCharacter(cp)) {
              if (!illegalEscape(escStart)) return false;
            } else {
              os::appendUTF8(buf, cp);
            }
          } else if (!illegalEscape(escStart)) {
            return false;  // one U+FFFD stands for both escapes
          }
        } else {
          if (!loose) {
            fail(
                "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode "
                "escape sequence.",
                i);
            return false;
          }
          os::appendUTF8(buf, 0xFFFD);
        }
        continue;
      }
      if ((u >= 0xDC00 && u <= 0xDFFF) || u == 0 || isNonCharacter(u)) {
        if (!illegalEscape(escStart)) return false;
        continue;
      }
      os::appendUTF8(buf, u);
      continue;
    }
    if (c >= 0x80) {
      std::uint32_t cp;
      std::size_t n = 1;
      switch (decodeUTF8(b + i, end, true, &cp, &n)) {
        case UTF8Result::Ok:
          buf.append(reinterpret_cast<const char*>(b + i), n);
          i += n;
          continue;
        case UTF8Result::Truncated:
          fail("End of buffer reached while parsing UTF8 in \"\" string.", i);
          return false;
        case UTF8Result::Illegal:
          if (!loose) {
            fail("Illegal UTF8 sequence found in \"\" string.", i);
            return false;
          }
          os::appendUTF8(buf, 0xFFFD);
          i += n;
          continue;
      }
    }
    // A run of plain bytes.
    std::size_t j = i + 1;
    while (j < s_.length && kStringClass[b[j]] == 0) ++j;
    buf.append(reinterpret_cast<const char*>(b + i), j - i);
    i = j;
  }
  const std::uint8_t* d = reinterpret_cast<const std::uint8_t*>(buf.data());
  cachedString(d, buf.size(), hashBytes(d, buf.size()), asKey);
  s_.tokenType = TokenType::String;
  s_.index = i + 1;
  s_.tokenEnd = s_.index;
  // Keep the token buffer from holding on to a huge string between tokens.
  if (buf.capacity() > 16 * kTokenBufferRounding) {
    std::string().swap(buf);
    buf.reserve(kTokenBufferInitial);
  }
  return true;
}

bool ZJParser::scanNumber() {
  const std::uint8_t* b = s_.bytes;
  const std::size_t n = s_.length;
  const std::size_t start = s_.index;
  std::size_t p = start;
  const bool negative = b[p] == '-';
  if (negative) p++;
  if (p >= n) {
    fail("Invalid number.", p);
    return false;
  }
  // The integer part's value, while it has at most 18 digits (which cannot
  // overflow): plain integers need no second pass.
  const std::size_t digitsStart = p;
  std::uint64_t magnitude = 0;
  if (b[p] == '0') {
    p++;
  } else if (isDigit(b[p])) {
    while (p < n && isDigit(b[p])) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(b[p] - '0');
      p++;
    }
  } else {
    fail("Invalid number.", p);
    return false;
  }
  const std::size_t integerDigits = p - digitsStart;
  // The fraction's digits go on into the same value (exact while all the
  // digits number at most 19), for the short way to a double below.
  bool isFloat = false;
  std::size_t fractionDigits = 0;
  if (p < n && b[p] == '.') {
    p++;
    if (p >= n || !isDigit(b[p])) {
      fail("Invalid number.", p);
      return false;
    }
    const std::size_t fractionStart = p;
    while (p < n && isDigit(b[p])) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(b[p] - '0');
      p++;
    }
    fractionDigits = p - fractionStart;
    isFloat = true;
  }
  long exponent = 0;
  if (p < n && (b[p] == 'e' || b[p] == 'E')) {
    p++;
    bool negativeExponent = false;
    if (p < n && (b[p] == '+' || b[p] == '-')) negativeExponent = b[p++] == '-';
    if (p >= n || !isDigit(b[p])) {
      fail("Invalid number.", p);
      return false;
    }
    while (p < n && isDigit(b[p])) {
      if (exponent < 100000) exponent = exponent * 10 + (b[p] - '0');
      p++;
    }
    if (negativeExponent) exponent = -exponent;
    isFloat = true;
  }
  if (p >= n) {  // a number must be followed by something
    fail("Invalid number.", p);
    return false;
  }
  if (!isFloat && integerDigits <= 18 && !(negative && magnitude == 0)) {
    // "-0" is a double: convertNumber makes it.
    const auto m = static_cast<std::int64_t>(magnitude);
    pushValue(Value(negative ? -m : m));
  } else if (isFloat && integerDigits + fractionDigits <= 19 &&
             magnitude <= (std::uint64_t{1} << 53) &&
             exponent - static_cast<long>(fractionDigits) >= -22 &&
             exponent - static_cast<long>(fractionDigits) <= 22) {
    // Digits that a double holds exactly, scaled by a power of ten that it
    // holds exactly: one multiplication or division rounds correctly, so the
    // result is the one the full conversion gives.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const long scale = exponent - static_cast<long>(fractionDigits);
    double d = static_cast<double>(magnitude);
    d = scale < 0 ? d / kPowersOfTen[-scale] : d * kPowersOfTen[scale];
    pushValue(Value(negative ? -d : d));
  } else if (!convertNumber(start, p, isFloat)) {
    return false;
  }
  s_.tokenType = TokenType::Number;
  s_.index = p;
  s_.tokenEnd = p;
  return true;
}

namespace {
locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}
}  // namespace

bool ZJParser::convertNumber(std::size_t start, std::size_t end, bool isFloat) {
  const char* text = reinterpret_cast<const char*>(s_.bytes) + start;
  const std::size_t len = end - start;
  const bool negative = text[0] == '-';
  if (isFloat || (len == 2 && text[0] == '-' && text[1] == '0')) {
    double d = 0;
    auto r = std::from_chars(text, text + len, d);
    if (r.ec == std::errc::result_out_of_range) {
      std::string t(text, len);
      double probe = strtod_l(t.c_str(), nullptr, cLocale());
      fail(formatText("The value '%s' could not be represented as a 'double' due to %s.", t.c_str(),
                      probe == 0.0 ? "underflow" : "overflow"),
           start);
      return false;
    }
    if (r.ec != std::errc()) {
      fail("Invalid number.", start);
      return false;
    }
    if (r.ptr != text + len) {
      fail("The conversion function did not consume all of the number tokens characters.", start);
      return false;
    }
    pushValue(Value(d));
    return true;
  }
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (std::size_t i = negative ? 1 : 0; i < len; ++i) {
    std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    if (__builtin_mul_overflow(magnitude, 10, &magnitude) ||
        __builtin_add_overflow(magnitude, digit, &magnitude)) {
      overflow = true;
      break;
    }
  }
  constexpr std::uint64_t kMinMagnitude = 9223372036854775808ULL;
  if (negative) {
    if (overflow || magnitude > kMinMagnitude) {
      fail(formatText("The value '%s' exceeded the minimum value that could be represented: %lld.",
                      std::string(text, len).c_str(),
                      static_cast<long long>(std::numeric_limits<std::int64_t>::min())),
           start);
      return false;
    }
    pushValue(Value(magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                               : -static_cast<std::int64_t>(magnitude)));
    return true;
  }
  if (overflow) {
    fail(formatText("The value '%s' exceeded the maximum value that could be represented: %llu.",
                    std::string(text, len).c_str(),
                    static_cast<unsigned long long>(std::numeric_limits<std::uint64_t>::max())),
         start);
    return false;
  }
  if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    pushValue(Value(static_cast<std::int64_t>(magnitude)));
  } else {
    pushValue(Value(magnitude));
  }
  return true;
}

template <typename Stack>
void ZJParser::grow(Stack& v) {
  // Capacity plus 128, rounded up to a multiple of 2048 entries, and at
  // least doubling so that long arrays do not cost quadratic copying.
  std::size_t grown, doubled;
  if (!checkedAdd(v.capacity(), 128, &grown) || !checkedRoundUp(grown, kStackRounding, &grown) ||
      !checkedAdd(v.capacity(), v.capacity(), &doubled) || grown > v.max_size()) {
    throw std::bad_alloc();
  }
  v.reserve(std::min(std::max(grown, doubled), v.max_size()));
}

void ZJParser::releaseFrom(std::size_t valueStart, std::size_t keyStart) {
  s_.values.resize(valueStart);
  s_.keys.resize(keyStart);
}

bool ZJParser::enterContainer() {
  if (s_.depth >= ZJMaximumNestingDepth) {
    failAtToken(formatText("Maximum nesting depth (%zu) exceeded.", ZJMaximumNestingDepth));
    return false;
  }
  s_.depth++;
  return true;
}

bool ZJParser::pushParsedValue() {
  switch (s_.tokenType) {
    case TokenType::ArrayBegin:
      return parseArray();
    case TokenType::ObjectBegin:
      return parseObject();
    default:
      return true;  // scalars are pushed as they are scanned
  }
}

bool ZJParser::parseArray() {
  if (!enterContainer()) return false;
  const std::size_t start = s_.values.size();
  const std::size_t keyStart = s_.keys.size();
  unsigned state = kTakesValue | kMayEnd;
  for (;;) {
    if (!nextToken()) break;
    if (isValueToken()) {
      if ((state & kTakesValue) == 0) {
        failAtToken("Unexpected value.");
        break;
      }
      if (!pushParsedValue()) break;
      state = kTakesComma | kMayEnd;
      continue;
    }
    if (s_.tokenType == TokenType::Comma) {
      if ((state & kTakesComma) == 0) {
        failAtToken("Unexpected ','.");
        break;
      }
      state = kTakesValue;
      continue;
    }
    if (s_.tokenType == TokenType::ArrayEnd) {
      if ((state & kMayEnd) == 0) {
        failAtToken("Unexpected ']'.");
        break;
      }
      const std::size_t n = s_.values.size() - start;
      if (n == 0 && !s_.mutableCollections) {
        // Every immutable empty array is the same one (never destroyed:
        // pointers to it may be handed out at any time).
        static const Value* const kEmptyArray =
            new Value(std::make_shared<ZJArray>(ZJArray::Key{}, *s_.arena, nullptr, 0, false));
        pushCopy(*kEmptyArray);
        s_.depth--;
        return true;
      }
      auto made = std::allocate_shared<ZJArray>(ArenaAllocator<ZJArray>(s_.arena), ZJArray::Key{},
                                                *s_.arena, s_.values.data() + start, n,
                                                s_.mutableCollections);
      made->arena_ = s_.arena;
      Value array(std::move(made));
      s_.values.forgetMovedFrom(start);  // every one was moved into the array
      pushValue(std::move(array));
      s_.depth--;
      return true;
    }
    const char* expect[3];
    int n = 0;
    if (state & kTakesValue) expect[n++] = "a value";
    if (state & kTakesComma) expect[n++] = "a comma";
    if (state & kMayEnd) expect[n++] = "a ']'";
    failExpected(expect[0], n > 1 ? expect[1] : nullptr);
    break;
  }
  releaseFrom(start, keyStart);
  return false;
}

bool ZJParser::parseObject() {
  if (!enterContainer()) return false;
  const std::size_t start = s_.values.size();
  const std::size_t keyStart = s_.keys.size();
  unsigned state = kTakesValue | kMayEnd;
  KeyMemo* const memos = &s_.keyMemos[(s_.depth % kMemoDepths) * kMemoMembers];
  std::size_t member = 0;
  for (;;) {
    KeyMemo* memo = nullptr;
    if (state & kTakesValue) {
      memo = &memos[member % kMemoMembers];
      const std::size_t i = s_.index;
      if (memo->generation == s_.generation && i + memo->length + 2 <= s_.length &&
          s_.bytes[i] == '"' && s_.bytes[i + 1 + memo->length] == '"' &&
          bytesEqual(s_.bytes + i + 1, memo->text, memo->length)) {
        // The same key as the kept one: taken as the token it is.
        takeToken(TokenType::String, memo->length + 2);
        member++;
        if (!nextToken()) break;
        if (!valueAfterKey(memo->key, memo->hash, state)) break;
        state = kTakesComma | kMayEnd;
        continue;
      }
    }
    if (!nextToken((state & kTakesValue) != 0)) break;
    if (s_.tokenType == TokenType::String) {
      if ((state & kTakesValue) == 0) {
        failAtToken("Unexpected string.");
        break;
      }
      const std::string* key;
      std::size_t keyHash;
      if (CacheItem* item = s_.tokenItem) {
        keyHash = static_cast<std::size_t>(item->hash);  // the same byte hash
        if (item->keyGeneration != s_.generation) {
          item->documentKey = s_.arena->addKey(*item->text);
          item->keyGeneration = s_.generation;
        }
        key = item->documentKey;
      } else {
        static const std::string* const kEmptyKey = new std::string();
        key = kEmptyKey;
        keyHash = ZJDictionary::hashKey(*key);
      }
      *memo = KeyMemo{s_.bytes + s_.tokenStart + 1, s_.tokenEnd - s_.tokenStart - 2, key, keyHash,
                      s_.generation};
      member++;
      if (!nextToken()) break;
      if (!valueAfterKey(key, keyHash, state)) break;
      state = kTakesComma | kMayEnd;
      continue;
    }
    if (s_.tokenType == TokenType::Comma) {
      if ((state & kTakesComma) == 0) {
        failAtToken("Unexpected ','.");
        break;
      }
      state = kTakesValue;
      continue;
    }
    if (s_.tokenType == TokenType::ObjectEnd) {
      if ((state & kMayEnd) == 0) {
        failAtToken("Unexpected '}'.");
        break;
      }
      const std::size_t n = s_.values.size() - start;
      if (n == 0 && !s_.mutableCollections) {
        // Every immutable empty dictionary is the same one.
        static const Value* const kEmptyDictionary = new Value(std::make_shared<ZJDictionary>(
            ZJDictionary::Key{}, *s_.arena, 0, nullptr, nullptr, false));
        pushCopy(*kEmptyDictionary);
        s_.depth--;
        return true;
      }
      const ZJDictionary::Shape* shape = nullptr;
      if (!s_.mutableCollections && n <= ZJDictionary::kScannedMax) {
        shape = shapeFor(s_.keys.data() + keyStart, n);
      }
      auto made = std::allocate_shared<ZJDictionary>(
          ArenaAllocator<ZJDictionary>(s_.arena), ZJDictionary::Key{}, *s_.arena, n,
          s_.keys.data() + keyStart, s_.values.data() + start, s_.mutableCollections, shape);
      made->arena_ = s_.arena;
      Value dict(std::move(made));
      s_.values.forgetMovedFrom(start);  // every one was moved into the dictionary
      s_.keys.resize(keyStart);
      pushValue(std::move(dict));
      s_.depth--;
      return true;
    }
    const char* expect[3];
    int n = 0;
    if (state & kTakesValue) expect[n++] = "a \"STRING\"";
    if (state & kTakesComma) expect[n++] = "a comma";
    if (state & kMayEnd) expect[n++] = "a '}'";
    failExpected(expect[0], n > 1 ? expect[1] : nullptr);
    break;
  }
  releaseFrom(start, keyStart);
  return false;
}

const ZJDictionary::Shape* ZJParser::shapeFor(const ZJDictionary::ParsedKey* keys, std::size_t n) {
  ShapeMemo& memo = s_.shapeMemos[s_.depth % kMemoDepths];
  if (memo.generation == s_.generation && memo.shape->count == n) {
    // Keys of one parse with the same text are usually the same string.
    const ZJDictionary::Shape* const shape = memo.shape;
    std::size_t i = 0;
    while (i < n && shape->keys[i] == keys[i].key) ++i;
    if (i == n) return shape;
  }
  for (std::size_t i = 1; i < n; ++i) {
    const std::string* const key = keys[i].key;
    for (std::size_t j = 0; j < i; ++j) {
      const std::string* const other = keys[j].key;
      if (static_cast<std::uint32_t>(keys[j].hash) == static_cast<std::uint32_t>(keys[i].hash) &&
          (other == key ||
           (other->size() == key->size() &&
            bytesEqual(reinterpret_cast<const std::uint8_t*>(other->data()),
                       reinterpret_cast<const std::uint8_t*>(key->data()), key->size())))) {
        return nullptr;  // a repeated key: the entries sort it out
      }
    }
  }
  static_assert(alignof(ZJDictionary::Shape) >= alignof(const std::string*) &&
                alignof(const std::string*) >= alignof(std::uint32_t));
  char* const block = static_cast<char*>(s_.arena->allocate(
      sizeof(ZJDictionary::Shape) + n * (sizeof(const std::string*) + sizeof(std::uint32_t)),
      alignof(ZJDictionary::Shape)));
  auto* const shapeKeys =
      reinterpret_cast<const std::string**>(block + sizeof(ZJDictionary::Shape));
  auto* const hashes = reinterpret_cast<std::uint32_t*>(shapeKeys + n);
  for (std::size_t i = 0; i < n; ++i) {
    shapeKeys[i] = keys[i].key;
    hashes[i] = static_cast<std::uint32_t>(keys[i].hash);
  }
  auto* const shape =
      new (block) ZJDictionary::Shape{static_cast<std::uint32_t>(n), shapeKeys, hashes};
  memo = ShapeMemo{shape, s_.generation};
  return shape;
}

bool ZJParser::valueAfterKey(const std::string* key, std::size_t keyHash, unsigned state) {
  if (s_.tokenType != TokenType::Separator) {
    failAtToken("Expected ':'.");
    return false;
  }
  if (!nextToken()) return false;
  if (!isValueToken()) {
    failExpected("a value", (state & kMayEnd) ? "a '}'" : nullptr);
    return false;
  }
  pushKey(key, keyHash);
  return pushParsedValue();
}

Value ZJParser::parseDocument() {
  skipWhitespace();
  if (s_.index >= s_.length) {
    fail("Reached the end of the buffer.", s_.index);
    return Value();
  }
  Value result;
  bool ok = false;
  if (nextToken()) {
    if (s_.tokenType != TokenType::ArrayBegin && s_.tokenType != TokenType::ObjectBegin) {
      failAtToken("Expected either '[' or '{'.");
    } else if (pushParsedValue()) {
      result = std::move(s_.values.back());
      s_.values.pop_back();
      ok = true;
    }
  }
  if (ok) {
    skipWhitespace();
    if (s_.index < s_.length && (s_.options & ZJParseOptionPermitTextAfterValidJSON) == 0) {
      fail(
          "A valid JSON object was parsed but there were additional non-white-space characters "
          "remaining.",
          s_.index);
      ok = false;
    }
  }
  if (!ok) {
    fail("Unable to parse JSON.", s_.index);
    return Value();
  }
  return result;
}

// ---------------------------------------------------------------------------
// JSONDecoder

JSONDecoder::JSONDecoder(Key, ZJParseOptionFlags parseOptions) : state_(std::make_unique<State>()) {
  state_->options = parseOptions;
}

JSONDecoder::~JSONDecoder() = default;

std::shared_ptr<JSONDecoder> JSONDecoder::decoderWithParseOptions(ZJParseOptionFlags parseOptions) {
  if (parseOptions > ZJParseOptionValidFlags) {
    reportMisuse("Invalid parse options.");
    return nullptr;
  }
  try {
    return std::make_shared<JSONDecoder>(Key{}, parseOptions);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ZJParseOptionFlags JSONDecoder::parseOptionFlags() const { return state_->options; }

void JSONDecoder::clearCache() { state_->clearCache(); }

namespace {
// Runs one parse over a state: resets it, parses, and releases what the
// parse grew. Used by decoders and by the per-call entry points.
// stringsInArena: the strings made go into the document's arena; only for a
// state whose cache is emptied right after the parse, as cached strings would
// otherwise keep old documents' arenas alive.
Value runParse(JSONDecoder::State& s, const char* bytes, std::size_t length,
               bool mutableCollections, bool stringsInArena, ErrorPtr* error);
}  // namespace

Value JSONDecoder::parse(const char* bytes, std::size_t length, bool mutableCollections,
                         ErrorPtr* error) {
  if (error) *error = nullptr;
  if (bytes == nullptr) {
    reportMisuse("The string argument is NULL.", error);
    return Value();
  }
  return runParse(*state_, bytes, length, mutableCollections, false, error);
}

namespace {
Value runParse(JSONDecoder::State& s, const char* bytes, std::size_t length,
               bool mutableCollections, bool stringsInArena, ErrorPtr* error) {
  s.bytes = reinterpret_cast<const std::uint8_t*>(bytes);
  s.length = length;
  s.index = 0;
  s.line = 1;
  s.lineStart = 0;
  s.tokenIndex = 0;
  s.tokenLine = 1;
  s.tokenLineStart = 0;
  s.tokenType = TokenType::None;
  s.tokenItem = nullptr;
  s.error = nullptr;
  s.mutableCollections = mutableCollections;
  s.stringsInArena = stringsInArena;
  s.depth = 0;
  Value result;
  s.arena = nullptr;
  s.generation++;
  try {
    s.arena = ZJArena::create();
    ZJParser parser(s);
    result = parser.parseDocument();
  } catch (const std::bad_alloc&) {
    result = Value();
    if (!s.error) {
      s.error =
          makeError(formatText("Internal error: Unable to resize temporary buffer. %s line #%ld",
                               kSourceFileName, static_cast<long>(__LINE__)));
    }
  } catch (const std::length_error&) {
    result = Value();
    if (!s.error) {
      s.error =
          makeError(formatText("Internal error: Unable to resize temporary buffer. %s line #%ld",
                               kSourceFileName, static_cast<long>(__LINE__)));
    }
  }
  // Release what this parse holds and grew.
  s.strings.reset();
  if (s.arena) s.arena->endParse();
  s.arena = nullptr;
  s.values.clear();
  s.keys.clear();
  if (s.values.capacity() > kStackInitial) {
    s.values.releaseStorage();
    std::vector<ZJDictionary::ParsedKey>().swap(s.keys);
    s.values.reserve(kStackInitial);
    s.keys.reserve(kStackInitial);
  }
  if (s.tokenBuffer.capacity() > kTokenBufferRounding) {
    std::string().swap(s.tokenBuffer);
    s.tokenBuffer.reserve(kTokenBufferInitial);
  }
  s.bytes = nullptr;
  s.length = 0;
  ErrorPtr err = std::move(s.error);
  s.error = nullptr;
  if (result.isNil() && error) *error = err;
  return result;
}

// Per-call parse for the entry points: the state is reused per thread (its
// cache is emptied after every call, so nothing is shared between calls).
Value parseOnce(const char* bytes, std::size_t length, ZJParseOptionFlags options,
                bool mutableCollections, ErrorPtr* error) {
  if (error) *error = nullptr;
  if (options > ZJParseOptionValidFlags) {
    reportMisuse("Invalid parse options.", error);
    return Value();
  }
  thread_local std::unique_ptr<JSONDecoder::State> tls;
  thread_local bool busy = false;
  std::unique_ptr<JSONDecoder::State> local;
  JSONDecoder::State* s;
  if (!busy) {
    if (!tls) tls = std::make_unique<JSONDecoder::State>();
    s = tls.get();
  } else {
    local = std::make_unique<JSONDecoder::State>();
    s = local.get();
  }
  busy = true;
  s->options = options;
  Value result = runParse(*s, bytes, length, mutableCollections, true, error);
  s->clearCache();
  if (!local) busy = false;
  return result;
}
}  // namespace

Value JSONDecoder::objectWithUTF8String(const char* bytes, std::size_t length, ErrorPtr* error) {
  return parse(bytes, length, false, error);
}
Value JSONDecoder::mutableObjectWithUTF8String(const char* bytes, std::size_t length,
                                               ErrorPtr* error) {
  return parse(bytes, length, true, error);
}
Value JSONDecoder::objectWithData(const os::Data& data, ErrorPtr* error) {
  static const char kEmpty = 0;
  const char* p = data.empty() ? &kEmpty : reinterpret_cast<const char*>(data.data());
  return parse(p, data.size(), false, error);
}
Value JSONDecoder::mutableObjectWithData(const os::Data& data, ErrorPtr* error) {
  static const char kEmpty = 0;
  const char* p = data.empty() ? &kEmpty : reinterpret_cast<const char*>(data.data());
  return parse(p, data.size(), true, error);
}

// ---------------------------------------------------------------------------
// Parsing entry points

namespace {
const char* bytesOf(std::string_view s) { return s.data() ? s.data() : ""; }
const char* bytesOf(const os::Data& d) {
  return d.empty() ? "" : reinterpret_cast<const char*>(d.data());
}
}  // namespace

Value objectFromJSONString(std::string_view text) {
  return parseOnce(bytesOf(text), text.size(), 0, false, nullptr);
}
Value objectFromJSONStringWithParseOptions(std::string_view text, ZJParseOptionFlags parseOptions,
                                           ErrorPtr* error) {
  return parseOnce(bytesOf(text), text.size(), parseOptions, false, error);
}
Value mutableObjectFromJSONString(std::string_view text) {
  return parseOnce(bytesOf(text), text.size(), 0, true, nullptr);
}
Value mutableObjectFromJSONStringWithParseOptions(std::string_view text,
                                                  ZJParseOptionFlags parseOptions,
                                                  ErrorPtr* error) {
  return parseOnce(bytesOf(text), text.size(), parseOptions, true, error);
}
Value objectFromJSONData(const os::Data& data) {
  return parseOnce(bytesOf(data), data.size(), 0, false, nullptr);
}
Value objectFromJSONDataWithParseOptions(const os::Data& data, ZJParseOptionFlags parseOptions,
                                         ErrorPtr* error) {
  return parseOnce(bytesOf(data), data.size(), parseOptions, false, error);
}
Value mutableObjectFromJSONData(const os::Data& data) {
  return parseOnce(bytesOf(data), data.size(), 0, true, nullptr);
}
Value mutableObjectFromJSONDataWithParseOptions(const os::Data& data,
                                                ZJParseOptionFlags parseOptions, ErrorPtr* error) {
  return parseOnce(bytesOf(data), data.size(), parseOptions, true, error);
}

// ---------------------------------------------------------------------------
// ZJArray

namespace {
std::string immutableMessage(const char* className, const char* selector) {
  return formatText("*** -[%s %s]: mutating method sent to immutable object", className, selector);
}
std::string boundsMessage(const char* className, const char* selector, std::size_t index,
                          std::size_t bound) {
  return formatText("*** -[%s %s]: index (%lu) beyond bounds (%lu)", className, selector,
                    static_cast<unsigned long>(index), static_cast<unsigned long>(bound));
}
void bump(std::uint64_t& mutations) {
  mutations = (mutations == std::numeric_limits<std::uint64_t>::max()) ? 1 : mutations + 1;
}
}  // namespace

ZJArray::ZJArray(Key, ZJArena& arena, Value* objects, std::size_t n, bool isMutable)
    : mutations_(isMutable ? 1 : 0) {
  if (n > 0) {
    objects_ = arenaArray<Value>(arena, n);
    for (std::size_t i = 0; i < n; ++i) new (&objects_[i]) Value(std::move(objects[i]));
  }
  count_ = n;
  capacity_ = n;
}

ZJArray::~ZJArray() {
  ZJReleaseBatch::Scope batch;
  for (std::size_t i = 0; i < count_; ++i) objects_[i].~Value();
  if (heapStorage_) ::operator delete(objects_);
}

bool ZJArray::checkMutable(const char* selector) const {
  if (mutations_ != 0) return true;
  reportMisuse(immutableMessage("ZJArray", selector));
  return false;
}

void ZJArray::bumpMutations() { bump(mutations_); }

const Value& ZJArray::at(std::size_t i) const {
  if (i >= count_) {
    reportMisuse(boundsMessage("ZJArray", "objectAtIndex:", i, count_));
    return nilValue();
  }
  return objects_[i];
}

Value ZJArray::objectAtIndex(std::size_t index) const { return at(index); }

bool ZJArray::getObjects(Value* out, std::size_t location, std::size_t length) const {
  std::size_t end;
  if (!checkedAdd(location, length, &end)) end = std::numeric_limits<std::size_t>::max();
  if (out == nullptr && end != 0) {
    reportMisuse(formatText(
        "*** -[ZJArray getObjects:range:]: pointer to objects array is NULL but range length is "
        "%lu",
        static_cast<unsigned long>(end)));
    return false;
  }
  if (end > count_) {
    reportMisuse(boundsMessage("ZJArray", "getObjects:range:", end, count_));
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) out[i] = objects_[location + i];
  return true;
}

bool ZJArray::insertObject(Value object, std::size_t index) {
  if (!checkMutable("insertObject:atIndex:")) return false;
  if (object.isNil()) {
    reportMisuse("*** -[ZJArray insertObject:atIndex:]: attempt to insert nil");
    return false;
  }
  if (index > count_) {
    reportMisuse(boundsMessage("ZJArray", "insertObject:atIndex:", index, count_ + 1));
    return false;
  }
  if (count_ >= capacity_) {
    // Grow by 16 into a heap block.
    std::size_t grown, bytes;
    if (!checkedAdd(capacity_, 16, &grown) ||
        __builtin_mul_overflow(grown, sizeof(Value), &bytes)) {
      reportMisuse("Unable to resize objects array.");
      return false;
    }
    auto* fresh = static_cast<Value*>(::operator new(bytes, std::nothrow));
    if (!fresh) {
      reportMisuse("Unable to resize objects array.");
      return false;
    }
    for (std::size_t i = 0; i < count_; ++i) {
      new (&fresh[i]) Value(std::move(objects_[i]));
      objects_[i].~Value();
    }
    if (heapStorage_) ::operator delete(objects_);
    objects_ = fresh;
    heapStorage_ = true;
    capacity_ = grown;
  }
  // Move the following objects up by one.
  new (&objects_[count_]) Value();
  for (std::size_t i = count_; i > index; --i) objects_[i] = std::move(objects_[i - 1]);
  objects_[index] = std::move(object);
  count_++;
  bumpMutations();
  return true;
}

bool ZJArray::removeObjectAtIndex(std::size_t index) {
  if (!checkMutable("removeObjectAtIndex:")) return false;
  if (index >= count_) {
    reportMisuse(boundsMessage("ZJArray", "removeObjectAtIndex:", index, count_));
    return false;
  }
  for (std::size_t i = index; i + 1 < count_; ++i) objects_[i] = std::move(objects_[i + 1]);
  objects_[count_ - 1].~Value();
  count_--;
  bumpMutations();
  return true;
}

bool ZJArray::replaceObjectAtIndex(std::size_t index, Value object) {
  if (!checkMutable("replaceObjectAtIndex:withObject:")) return false;
  if (object.isNil()) {
    reportMisuse("*** -[ZJArray replaceObjectAtIndex:withObject:]: attempt to insert nil");
    return false;
  }
  if (index >= count_) {
    reportMisuse(boundsMessage("ZJArray", "replaceObjectAtIndex:withObject:", index, count_));
    return false;
  }
  objects_[index] = std::move(object);
  bumpMutations();
  return true;
}

void ZJArray::removeAll() {
  if (!checkMutable("removeAllObjects")) return;
  if (count_ == 0) return;
  for (std::size_t i = 0; i < count_; ++i) objects_[i].~Value();
  count_ = 0;
  bumpMutations();
}

std::shared_ptr<os::ArrayStorage> ZJArray::copy(bool mutableCopy) const {
  if (!mutableCopy && mutations_ == 0) {
    return ZJSelfHold::make(this);
  }
  return os::makeArrayStorage(std::vector<Value>(objects_, objects_ + count_), mutableCopy);
}

// ---------------------------------------------------------------------------
// ZJDictionary

namespace {
constexpr std::size_t kCapacityTable[] = {
    0,        3,        7,        13,       23,        41,        71,        127,
    191,      251,      383,      631,      1087,      1723,      2803,      4523,
    7351,     11959,    19447,    31231,    50683,     81919,     132607,    214519,
    346607,   561109,   907759,   1468927,  2376191,   3845119,   6221311,   10066421,
    16287743, 26354171, 42641881, 68996069, 111638519, 180634607, 292272623, 472907251};

// The reduce constant of each table capacity (see slotFor), so that making a
// dictionary needs no division.
constexpr std::array<std::uint64_t, std::size(kCapacityTable)> makeReduceMagic() {
  std::array<std::uint64_t, std::size(kCapacityTable)> m{};
  for (std::size_t i = 0; i < m.size(); ++i) {
    m[i] = kCapacityTable[i] > 1 ? ~std::uint64_t{0} / kCapacityTable[i] + 1 : 0;
  }
  return m;
}
constexpr std::array<std::uint64_t, std::size(kCapacityTable)> kReduceMagic = makeReduceMagic();

}  // namespace

std::size_t ZJDictionary::capacityForCount(std::size_t n) {
  // floor(n * 1.33) without floating point, overflow-checked.
  std::size_t scaled;
  if (__builtin_mul_overflow(n, static_cast<std::size_t>(133), &scaled)) {
    return std::numeric_limits<std::size_t>::max();
  }
  scaled /= 100;
  const std::size_t* first = std::begin(kCapacityTable);
  const std::size_t* last = std::end(kCapacityTable);
  const std::size_t* it = std::lower_bound(first, last, scaled);
  if (it != last) return *it;
  // Beyond the table: keep the same load, with at least one free slot.
  return scaled | 1;
}

std::size_t ZJDictionary::hashKey(std::string_view key) {
  // The parser's byte hash, so parsed keys need no second pass.
  return static_cast<std::size_t>(
      hashBytes(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
}

namespace {
bool keyIs(const std::string& k, std::string_view key) {
  return k.size() == key.size() &&
         bytesEqual(reinterpret_cast<const std::uint8_t*>(k.data()),
                    reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
}
// Keys of one document with the same text are usually the same string, so
// identity is tried before the bytes.
bool sameKey(const std::string* a, const std::string* b) { return a == b || keyIs(*a, *b); }
}  // namespace

ZJDictionary::ZJDictionary(Key, ZJArena& arena, std::size_t n, const ParsedKey* keys,
                           Value* objects, bool isMutable, const Shape* shape)
    : mutations_(isMutable ? 1 : 0) {
  if (shape) {
    // The keys are the shape's (all different): only the objects are kept.
    if (n > 0) objects_ = arenaArray<Value>(arena, n);
    for (std::size_t i = 0; i < n; ++i) new (&objects_[i]) Value(std::move(objects[i]));
    shape_ = shape;
    count_ = entryCapacity_ = static_cast<std::uint32_t>(n);
    return;
  }
  if (!isMutable && n <= kScannedMax) {
    // A small immutable dictionary (most parsed objects) keeps no hash slots:
    // a lookup compares the stored hashes of its few entries, which costs
    // about what a probe does, and making it needs no table. A repeated key
    // is found the same way.
    if (n > 0) entries_ = arenaArray<Entry>(arena, n);
    entryCapacity_ = static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto hash = static_cast<std::uint32_t>(keys[i].hash);
      const std::string* key = keys[i].key;
      Entry* same = nullptr;
      for (std::size_t j = 0; j < count_; ++j) {
        if (entries_[j].hash == hash && sameKey(entries_[j].key, key)) {
          same = &entries_[j];
          break;
        }
      }
      if (same) {
        same->object = std::move(objects[i]);  // a repeated key keeps the last value
      } else {
        new (&entries_[count_]) Entry(hash, key, std::move(objects[i]), false);
        count_++;
      }
    }
    return;
  }
  std::size_t capacity = capacityForCount(n);
  rebuild(capacity, isMutable ? capacity : n, &arena);
  // The parser's pairs, in document order: one probe walk per pair finds
  // either the slot of an earlier equal key (whose value is replaced) or the
  // first empty slot. Each walk ends:
  // the capacity is at least the pair count, so a slot is still empty.
  for (std::size_t i = 0; i < n; ++i) {
    const auto hash = static_cast<std::uint32_t>(keys[i].hash);
    const std::string* key = keys[i].key;
    std::size_t slot = slotFor(hash);
    for (;;) {
      std::uint32_t e = slots_[slot];
      if (e == 0) {
        new (&entries_[count_]) Entry(hash, key, std::move(objects[i]), false);
        count_++;
        slots_[slot] = static_cast<std::uint32_t>(count_);
        break;
      }
      Entry& entry = entries_[e - 1];
      if (entry.hash == hash && sameKey(entry.key, key)) {
        entry.object = std::move(objects[i]);  // a repeated key keeps the last value
        break;
      }
      if (++slot == capacity_) slot = 0;
    }
  }
}

ZJDictionary::~ZJDictionary() {
  ZJReleaseBatch::Scope batch;
  if (shape_) {
    for (std::size_t i = 0; i < count_; ++i) objects_[i].~Value();
    return;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    if (entries_[i].ownsKey) delete entries_[i].key;
    entries_[i].~Entry();
  }
  if (heapBlock_) ::operator delete(entries_);
}

bool ZJDictionary::checkMutable(const char* selector) const {
  if (mutations_ != 0) return true;
  reportMisuse(immutableMessage("ZJDictionary", selector));
  return false;
}

void ZJDictionary::bumpMutations() { bump(mutations_); }

void ZJDictionary::rebuild(std::size_t newCapacity, std::size_t entryCapacity, ZJArena* arena) {
  static_assert(alignof(Entry) >= alignof(std::uint32_t));
  if (newCapacity > std::numeric_limits<std::uint32_t>::max() - 1u || entryCapacity > newCapacity ||
      entryCapacity < count_) {
    throw std::bad_alloc();
  }
  std::size_t entryBytes, slotBytes, total;
  if (__builtin_mul_overflow(entryCapacity, sizeof(Entry), &entryBytes) ||
      __builtin_mul_overflow(newCapacity, sizeof(std::uint32_t), &slotBytes) ||
      !checkedAdd(entryBytes, slotBytes, &total)) {
    throw std::bad_alloc();
  }
  void* block = nullptr;
  if (total) block = arena ? arena->allocate(total, alignof(Entry)) : ::operator new(total);
  auto* entries = static_cast<Entry*>(block);
  for (std::size_t i = 0; i < count_; ++i) {
    new (&entries[i]) Entry(std::move(entries_[i]));
    entries_[i].~Entry();
  }
  if (heapBlock_) ::operator delete(entries_);
  heapBlock_ = block && !arena;
  entries_ = entries;
  entryCapacity_ = static_cast<std::uint32_t>(entryCapacity);
  slots_ =
      block ? reinterpret_cast<std::uint32_t*>(static_cast<char*>(block) + entryBytes) : nullptr;
  capacity_ = static_cast<std::uint32_t>(newCapacity);
  const std::size_t* tableEnd = std::end(kCapacityTable);
  const std::size_t* found = std::lower_bound(std::begin(kCapacityTable), tableEnd, newCapacity);
  if (found != tableEnd && *found == newCapacity) {
    reduceMagic_ = kReduceMagic[static_cast<std::size_t>(found - std::begin(kCapacityTable))];
  } else {
    reduceMagic_ = newCapacity > 1 ? ~std::uint64_t{0} / newCapacity + 1 : 0;
  }
  if (slotBytes) std::memset(slots_, 0, slotBytes);
  for (std::size_t i = 0; i < count_; ++i) placeInSlot(static_cast<std::uint32_t>(i));
}

void ZJDictionary::placeInSlot(std::uint32_t entryIndex) {
  std::size_t slot = slotFor(entries_[entryIndex].hash);
  for (std::size_t k = 0; k < capacity_; ++k) {
    if (slots_[slot] == 0) {
      slots_[slot] = entryIndex + 1;
      return;
    }
    if (++slot == capacity_) slot = 0;
  }
}

std::size_t ZJDictionary::slotOf(std::string_view key, std::uint32_t hash) const {
  if (capacity_ == 0) return std::string::npos;
  std::size_t slot = slotFor(hash);
  for (std::size_t k = 0; k < capacity_; ++k) {
    std::uint32_t e = slots_[slot];
    if (e == 0) return std::string::npos;
    const Entry& entry = entries_[e - 1];
    if (entry.hash == hash && keyIs(*entry.key, key)) return slot;
    if (++slot == capacity_) slot = 0;
  }
  return std::string::npos;
}

void ZJDictionary::insertEntry(std::uint32_t hash, const std::string* key, bool owned,
                               Value&& object) {
  std::size_t slot = slotOf(*key, hash);
  if (slot != std::string::npos) {
    entries_[slots_[slot] - 1].object = std::move(object);  // a repeated key keeps the last value
    if (owned) delete key;
    return;
  }
  if (count_ >= entryCapacity_) {  // the growth rule keeps room
    if (owned) delete key;
    return;
  }
  new (&entries_[count_]) Entry(hash, key, std::move(object), owned);
  count_++;
  placeInSlot(static_cast<std::uint32_t>(count_ - 1));
}

void ZJDictionary::removeSlot(std::size_t slot) {
  const std::uint32_t removed = slots_[slot] - 1;
  slots_[slot] = 0;
  // Take the rest of the probe cluster out and put each back at the first
  // free slot of its own probe sequence.
  std::size_t next = slot;
  for (std::size_t k = 1; k < capacity_; ++k) {
    if (++next == capacity_) next = 0;
    std::uint32_t e = slots_[next];
    if (e == 0) break;
    slots_[next] = 0;
    placeInSlot(e - 1);
  }
  // Close the gap in the ordered entries.
  if (entries_[removed].ownsKey) delete entries_[removed].key;
  for (std::size_t i = removed; i + 1 < count_; ++i) entries_[i] = std::move(entries_[i + 1]);
  entries_[count_ - 1].~Entry();
  count_--;
  for (std::size_t i = 0; i < capacity_; ++i) {
    if (slots_[i] > removed + 1) slots_[i]--;
  }
}

const Value* ZJDictionary::find(std::string_view key) const {
  if (count_ == 0) return nullptr;
  const auto hash = static_cast<std::uint32_t>(hashKey(key));
  if (shape_) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (shape_->hashes[i] == hash && keyIs(*shape_->keys[i], key)) return &objects_[i];
    }
    return nullptr;
  }
  if (!slots_) {
    for (std::size_t i = 0; i < count_; ++i) {
      const Entry& entry = entries_[i];
      if (entry.hash == hash && keyIs(*entry.key, key)) return &entry.object;
    }
    return nullptr;
  }
  std::size_t slot = slotOf(key, hash);
  if (slot == std::string::npos) return nullptr;
  return &entries_[slots_[slot] - 1].object;
}

Value ZJDictionary::objectForKey(std::string_view key) const {
  const Value* v = find(key);
  return v ? *v : Value();
}

void ZJDictionary::forEach(
    const std::function<bool(const std::string&, const Value&)>& visit) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (!visit(keyAt(i), objectAt(i))) break;
  }
}

void ZJDictionary::getObjects(Value* objects, std::string* keys) const {
  for (std::size_t i = 0; i < count_; ++i) {
    if (objects) objects[i] = objectAt(i);
    if (keys) keys[i] = keyAt(i);
  }
}

bool ZJDictionary::setObject(Value object, std::string key) {
  if (!checkMutable("setObject:forKey:")) return false;
  if (object.isNil()) {
    reportMisuse(
        formatText("*** -[ZJDictionary setObject:forKey:]: attempt to insert nil value (key: %s)",
                   key.c_str()));
    return false;
  }
  try {
    std::size_t needed = capacityForCount(count_ + 1);
    if (needed > capacity_ || entryCapacity_ < count_ + 1) rebuild(needed, needed, nullptr);
  } catch (const std::exception&) {
    reportMisuse("Unable to allocate memory for hash table.");
    return false;
  }
  const auto hash = static_cast<std::uint32_t>(hashKey(key));
  insertEntry(hash, new std::string(std::move(key)), true, std::move(object));
  bumpMutations();
  return true;
}

bool ZJDictionary::set(std::string key, Value v) {
  if (v.isNil()) return removeObjectForKey(key);
  return setObject(std::move(v), std::move(key));
}

bool ZJDictionary::removeObjectForKey(std::string_view key) {
  if (!checkMutable("removeObjectForKey:")) return false;
  if (count_ == 0) return true;
  std::size_t slot = slotOf(key, static_cast<std::uint32_t>(hashKey(key)));
  if (slot == std::string::npos) return true;
  removeSlot(slot);
  bumpMutations();
  return true;
}

void ZJDictionary::removeAll() {
  if (!checkMutable("removeAllObjects")) return;
  if (count_ == 0) return;
  for (std::size_t i = 0; i < count_; ++i) {
    if (entries_[i].ownsKey) delete entries_[i].key;
    entries_[i].~Entry();
  }
  count_ = 0;
  std::memset(slots_, 0, capacity_ * sizeof(std::uint32_t));
  bumpMutations();
}

std::shared_ptr<os::DictStorage> ZJDictionary::copy(bool mutableCopy) const {
  if (!mutableCopy && mutations_ == 0) {
    return ZJSelfHold::make(this);
  }
  std::vector<std::pair<std::string, Value>> pairs;
  pairs.reserve(count_);
  for (std::size_t i = 0; i < count_; ++i) pairs.emplace_back(keyAt(i), objectAt(i));
  return os::makeDictStorage(std::move(pairs), mutableCopy);
}

ZJDictionaryEnumerator ZJDictionary::keyEnumerator() const {
  return ZJDictionaryEnumerator(ZJSelfHold::make(this));
}

Value ZJDictionaryEnumerator::nextObject() {
  if (!collection_ || next_ >= collection_->count_) return Value();
  return Value(collection_->keyAt(next_++));
}

Value ZJDictionaryEnumerator::allObjects() {
  std::vector<Value> rest;
  while (true) {
    Value k = nextObject();
    if (k.isNil()) break;
    rest.push_back(std::move(k));
  }
  return Value::array(std::move(rest));
}

// ---------------------------------------------------------------------------
// Serializer

namespace {

// Order of the platform's string comparison: UTF-16 code units.
bool utf16Less(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  // Back up to the start of the differing characters.
  std::size_t s = i;
  while (s > 0 && (static_cast<std::uint8_t>(a[s]) & 0xC0) == 0x80) --s;
  auto unitKey = [](const std::string& t, std::size_t at) -> std::uint32_t {
    const auto* p = reinterpret_cast<const std::uint8_t*>(t.data()) + at;
    const auto* end = reinterpret_cast<const std::uint8_t*>(t.data()) + t.size();
    std::uint32_t cp = *p;
    std::size_t used = 1;
    if (cp >= 0x80 && decodeUTF8(p, end, false, &cp, &used) != UTF8Result::Ok) cp = *p;
    // Characters above U+FFFF sort by their high surrogate (D800-DBFF),
    // below U+E000-U+FFFF; the low bits break ties.
    if (cp >= 0x10000) return (0xD800 + ((cp - 0x10000) >> 10)) << 10 | (cp & 0x3FF);
    return cp << 10;
  };
  return unitKey(a, s) < unitKey(b, s);
}

// Output buffer of the serializer: 4096 bytes of its own first (no heap
// block and no zero-filling for the usual small reply), then a heap string
// grown in multiples of 32768 (at least doubling) that the result adopts.
class OutBuf {
 public:
  OutBuf() = default;
  OutBuf(const OutBuf&) = delete;
  OutBuf& operator=(const OutBuf&) = delete;
  std::size_t size() const { return size_; }
  const char* data() const { return data_; }
  void push_back(char c) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = c;
  }
  void append(const char* p, std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    char* d = data_ + size_;
    // Most pieces (keys, numbers, short values) are short: copied inline
    // with two overlapping moves instead of a library call.
    if (n >= 8 && n <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
      std::memcpy(d, &head, 8);
      std::memcpy(d + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, p, 4);
      std::memcpy(&tail, p + n - 4, 4);
      std::memcpy(d, &head, 4);
      std::memcpy(d + n - 4, &tail, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) d[i] = p[i];
    } else {
      std::memcpy(d, p, n);
    }
    size_ += n;
  }
  void append(const char* cstr) { append(cstr, std::strlen(cstr)); }
  void append(std::size_t n, char c) {
    if (n > capacity_ - size_) grow(n);
    std::memset(data_ + size_, c, n);
    size_ += n;
  }
  // Appends n bytes from an earlier part of the output.
  void appendFromSelf(std::size_t offset, std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    std::memmove(data_ + size_, data_ + offset, n);
    size_ += n;
  }
  std::string take() {
    if (data_ == local_) return std::string(local_, size_);
    heap_.resize(size_);
    return std::move(heap_);
  }

 private:
  void grow(std::size_t extra) {
    std::size_t needed, doubled, cap;
    if (!checkedAdd(size_, extra, &needed) || !checkedAdd(capacity_, capacity_, &doubled) ||
        !checkedRoundUp(std::max(needed, doubled), 32768, &cap) || cap > heap_.max_size()) {
      throw std::length_error("Unable to realloc buffer");
    }
    heap_.resize(cap);
    if (data_ == local_) std::memcpy(heap_.data(), local_, size_);
    data_ = heap_.data();
    capacity_ = cap;
  }
  char local_[4096];
  std::string heap_;
  char* data_ = local_;
  std::size_t capacity_ = sizeof local_;
  std::size_t size_ = 0;
};

class ZJEncoder {
 public:
  ZJEncoder(ZJSerializeOptionFlags options, ZJEncodeOptionType encodeOption,
            const ZJSerializeBlock& block, ZJSerializerDelegate* delegate,
            std::string_view selector)
      : options_(options),
        encodeOption_(encodeOption),
        block_(block),
        delegate_(delegate),
        selector_(selector),
        hasFormatter_(static_cast<bool>(block) || delegate != nullptr) {}

  bool write(const Value& v, const Value* original = nullptr);
  OutBuf& output() { return out_; }
  const ErrorPtr& error() const { return error_; }
  void fail(std::string message) {
    if (!error_) error_ = makeError(message);
  }

 private:
  // Encode cache of number output, keyed by the number's bits.
  struct Slot {
    std::uint64_t bits;
    std::size_t offset;
    std::size_t length;
  };
  // Encode cache: enabled once a call has written enough scalars for reuse
  // to pay off.
  Slot* slotFor(std::size_t index) {
    if (!cache_) {
      if (++scalarsWritten_ < 64) return nullptr;
      cache_ = std::make_unique<Slot[]>(1024);  // zeroed: length 0 is empty
    }
    return &cache_[index & 1023];
  }
  bool copyCached(const Slot* slot) {
    out_.appendFromSelf(slot->offset, slot->length);
    return true;
  }
  void newlineIndent() {
    out_.push_back('\n');
    out_.append(depth_ * 2, ' ');
  }
  bool writeString(const std::string& s, bool quotes);
  bool writeScalar(const Value& v);
  bool writeArray(const Value& v);
  bool writeDict(const Value& v);
  bool writeUnsupported(const Value& v, const Value* original);
  bool enter() {
    if (nesting_ >= ZJMaximumNestingDepth) {
      fail(formatText("Maximum nesting depth (%zu) exceeded.", ZJMaximumNestingDepth));
      return false;
    }
    nesting_++;
    return true;
  }

  OutBuf out_;
  ZJSerializeOptionFlags options_;
  ZJEncodeOptionType encodeOption_;
  const ZJSerializeBlock& block_;
  ZJSerializerDelegate* delegate_;
  std::string_view selector_;
  bool hasFormatter_;
  std::size_t depth_ = 0;    // indentation
  std::size_t nesting_ = 0;  // open containers
  std::size_t scalarsWritten_ = 0;
  ErrorPtr error_;
  std::unique_ptr<Slot[]> cache_;
  // Formatter results live until the call ends (a list: stable addresses,
  // and nothing allocated for the usual call that has none).
  std::forward_list<Value> replacements_;
};

bool ZJEncoder::writeString(const std::string& s, bool quotes) {
  const bool escapeSlash = (options_ & ZJSerializeOptionEscapeForwardSlashes) != 0;
  const bool escapeUnicode = (options_ & ZJSerializeOptionEscapeUnicode) != 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto* end = p + s.size();
  if (quotes) out_.push_back('"');
  const auto* run = p;
  char esc[16];
  while (p < end) {
    // Plain bytes eight at a time, up to the first one to look at.
    if (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      std::uint64_t special = specialBytes(w);
      if (escapeSlash) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        const std::uint64_t x = w ^ (kOnes * '/');
        special |= (x - kOnes) & ~x & (kOnes * 0x80);
      }
      if (special == 0) {
        p += 8;
        continue;
      }
      p += static_cast<std::size_t>(__builtin_ctzll(special)) / 8;
    }
    std::uint8_t c = *p;
    std::uint8_t cls = kStringClass[c];
    if (cls == 0 && !(c == '/' && escapeSlash)) {
      ++p;
      continue;
    }
    out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (cls == 2) {
      std::uint32_t cp;
      std::size_t n;
      if (decodeUTF8(p, end, false, &cp, &n) != UTF8Result::Ok) {
        fail("An error occurred converting the contents of a NSString to UTF8.");
        return false;
      }
      if (escapeUnicode) {
        int len;
        if (cp >= 0x10000) {
          len = std::snprintf(esc, sizeof esc, "\\u%4.4x\\u%4.4x", (cp >> 10) + 0xD7C0,
                              (cp & 0x3FF) | 0xDC00);
        } else {
          len = std::snprintf(esc, sizeof esc, "\\u%4.4x", cp);
        }
        out_.append(esc, static_cast<std::size_t>(len));
      } else {
        out_.append(reinterpret_cast<const char*>(p), n);
      }
      p += n;
      run = p;
      continue;
    }
    switch (c) {
      case '"':
        out_.append("\\\"");
        break;
      case '\\':
        out_.append("\\\\");
        break;
      case '/':
        out_.append("\\/");
        break;
      case '\b':
        out_.append("\\b");
        break;
      case '\t':
        out_.append("\\t");
        break;
      case '\n':
        out_.append("\\n");
        break;
      case '\f':
        out_.append("\\f");
        break;
      case '\r':
        out_.append("\\r");
        break;
      default: {
        int len = std::snprintf(esc, sizeof esc, "\\u%4.4x", c);
        out_.append(esc, static_cast<std::size_t>(len));
      }
    }
    ++p;
    run = p;
  }
  out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
  if (quotes) out_.push_back('"');
  return true;
}

bool ZJEncoder::writeScalar(const Value& v) {
  char buf[64];
  switch (v.kind()) {
    case Value::Kind::Null:
      out_.append("null");
      return true;
    case Value::Kind::Bool:
      out_.append(v.asBool() ? "true" : "false");
      return true;
    case Value::Kind::Int: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.asInt());
      out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
      return true;
    }
    case Value::Kind::UInt: {
      auto r = std::to_chars(buf, buf + sizeof buf, v.asUInt());
      out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
      return true;
    }
    case Value::Kind::Double: {
      double d = v.asDouble();
      if (!std::isfinite(d)) {
        fail("Floating point values must be finite.  JSON does not support NaN or Infinity.");
        return false;
      }
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      Slot* slot = slotFor(static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 54));
      if (slot && slot->length != 0 && slot->bits == bits) {
        return copyCached(slot);
      }
      // "%.17g", independent of the process locale.
      auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 17);
      std::size_t offset = out_.size();
      out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
      if (slot) {
        slot->bits = bits;
        slot->offset = offset;
        slot->length = out_.size() - offset;
      }
      return true;
    }
    default:
      return false;
  }
}

bool ZJEncoder::writeArray(const Value& v) {
  if (!enter()) return false;
  const os::ArrayStorage& a = *v.arrayStorage();
  const bool pretty = (options_ & ZJSerializeOptionPretty) != 0;
  out_.push_back('[');
  if (pretty) {
    depth_++;
    newlineIndent();
  }
  for (std::size_t i = 0; i < a.count(); ++i) {
    if (i > 0) {
      out_.push_back(',');
      if (pretty) newlineIndent();
    }
    if (hasFormatter_) {
      Value element = a.at(i);  // a formatter may change the array under us
      if (!write(element)) return false;
    } else {
      if (i + 2 < a.count()) prefetchContainer(a.at(i + 2));
      if (!write(a.at(i))) return false;
    }
  }
  if (pretty) {
    depth_--;
    newlineIndent();
  }
  out_.push_back(']');
  nesting_--;
  return true;
}

bool ZJEncoder::writeDict(const Value& v) {
  if (!enter()) return false;
  const os::DictStorage& d = *v.dictStorage();
  const bool pretty = (options_ & ZJSerializeOptionPretty) != 0;
  out_.push_back('{');
  if (pretty) {
    depth_++;
    newlineIndent();
  }
  bool ok = true;
  bool first = true;
  auto member = [&](const std::string& key, const Value& value) {
    if (!first) {
      out_.push_back(',');
      if (pretty) newlineIndent();
    }
    first = false;
    if (!writeString(key, true)) return false;
    if (pretty) {
      out_.append(": ");
    } else {
      out_.push_back(':');
    }
    return write(value);
  };
  if (pretty) {
    std::vector<std::string> keys;
    keys.reserve(d.count());
    d.forEach([&](const std::string& k, const Value&) {
      keys.push_back(k);
      return true;
    });
    std::sort(keys.begin(), keys.end(), utf16Less);
    for (const std::string& k : keys) {
      const Value* found = d.find(k);
      if (!found) continue;
      Value value = *found;
      if (!member(k, value)) {
        ok = false;
        break;
      }
    }
  } else if (hasFormatter_) {
    std::vector<std::pair<std::string, Value>> entries;
    entries.reserve(d.count());
    d.forEach([&](const std::string& k, const Value& value) {
      entries.emplace_back(k, value);
      return true;
    });
    for (const auto& [k, value] : entries) {
      if (!member(k, value)) {
        ok = false;
        break;
      }
    }
  } else if (typeid(d) == typeid(ZJDictionary)) {  // cheaper than a dynamic_cast
    const auto& zj = static_cast<const ZJDictionary&>(d);
    for (std::size_t i = 0; i < zj.count(); ++i) {
      if (!member(zj.keyAt(i), zj.objectAt(i))) {
        ok = false;
        break;
      }
    }
  } else {
    d.forEach([&](const std::string& k, const Value& value) {
      ok = member(k, value);
      return ok;
    });
  }
  if (!ok) return false;
  if (pretty) {
    depth_--;
    newlineIndent();
  }
  out_.push_back('}');
  nesting_--;
  return true;
}

bool ZJEncoder::writeUnsupported(const Value& v, const Value* original) {
  if (original) {
    fail(
        formatText("Unable to serialize object class %s that was returned by the unsupported class "
                   "formatter.  Original object class was %s.",
                   classNameOf(v).c_str(), classNameOf(*original).c_str()));
    return false;
  }
  Value replacement;
  if (block_) replacement = block_(v);
  if (replacement.isNil() && delegate_) replacement = delegate_->performSelector(selector_, v);
  if (replacement.isNil()) {
    fail(formatText("Unable to serialize object class %s.", classNameOf(v).c_str()));
    return false;
  }
  replacements_.push_front(std::move(replacement));
  return write(replacements_.front(), &v);
}

bool ZJEncoder::write(const Value& v, const Value* original) {
  switch (v.kind()) {
    case Value::Kind::String:
      return writeString(v.str(), (encodeOption_ & ZJEncodeOptionStringObjTrimQuotes) == 0);
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Double:
      return writeScalar(v);
    case Value::Kind::Array:
      return writeArray(v);
    case Value::Kind::Dict:
      return writeDict(v);
    default:
      return writeUnsupported(v, original);
  }
}

}  // namespace

Value ZJSerializer::serializeObject(const Value& object, ZJSerializeOptionFlags options,
                                    ZJEncodeOptionType encodeOption, const ZJSerializeBlock& block,
                                    ZJSerializerDelegate* delegate, std::string_view selector,
                                    ErrorPtr* error) {
  if (error) *error = nullptr;
  if (delegate) {
    if (selector.empty()) {
      reportMisuse("The delegate argument is not NULL, but the selector argument is NULL.", error);
      return Value();
    }
    if (!delegate->respondsToSelector(selector)) {
      reportMisuse(
          "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the "
          "selector argument.",
          error);
      return Value();
    }
  }
  try {
    ZJEncoder encoder(options, encodeOption, block, delegate, selector);
    if ((encodeOption & ZJEncodeOptionCollectionObj) != 0 && !object.isArray() &&
        !object.isDict()) {
      encoder.fail(
          formatText("Unable to serialize object class %s, expected a NSArray or NSDictionary.",
                     classNameOf(object).c_str()));
    } else if ((encodeOption & ZJEncodeOptionStringObj) != 0 && !object.isString()) {
      encoder.fail(formatText("Unable to serialize object class %s, expected a NSString.",
                              classNameOf(object).c_str()));
    } else if (encoder.write(object)) {
      switch (encodeOption & ZJEncodeOptionAsTypeMask) {
        case ZJEncodeOptionAsData: {
          const OutBuf& out = encoder.output();
          return Value(os::Data(out.data(), out.data() + out.size()));
        }
        case ZJEncodeOptionAsString:
          return Value(encoder.output().take());
        default:
          encoder.fail("Unknown encode as type.");
      }
    }
    if (error) *error = encoder.error();
    return Value();
  } catch (const std::bad_alloc&) {
    if (error) *error = makeError("Unable to realloc buffer");
  } catch (const std::length_error&) {
    if (error) *error = makeError("Unable to realloc buffer");
  }
  return Value();
}

// ---------------------------------------------------------------------------
// Serializing entry points

namespace {
ZJEncodeOptionType requiredKind(const Value& v, ZJEncodeOptionType type) {
  return (v.isString() ? ZJEncodeOptionStringObj : ZJEncodeOptionCollectionObj) | type;
}
}  // namespace

Value JSONData(const Value& object) {
  return ZJSerializer::serializeObject(object, 0, requiredKind(object, ZJEncodeOptionAsData));
}
Value JSONString(const Value& object) {
  return ZJSerializer::serializeObject(object, 0, requiredKind(object, ZJEncodeOptionAsString));
}
Value JSONDataWithOptions_includeQuotes(const Value& string, ZJSerializeOptionFlags options,
                                        bool includeQuotes, ErrorPtr* error) {
  ZJEncodeOptionType e = ZJEncodeOptionStringObj | ZJEncodeOptionAsData;
  if (!includeQuotes) e |= ZJEncodeOptionStringObjTrimQuotes;
  return ZJSerializer::serializeObject(string, options, e, nullptr, nullptr, {}, error);
}
Value JSONStringWithOptions_includeQuotes(const Value& string, ZJSerializeOptionFlags options,
                                          bool includeQuotes, ErrorPtr* error) {
  ZJEncodeOptionType e = ZJEncodeOptionStringObj | ZJEncodeOptionAsString;
  if (!includeQuotes) e |= ZJEncodeOptionStringObjTrimQuotes;
  return ZJSerializer::serializeObject(string, options, e, nullptr, nullptr, {}, error);
}
Value JSONDataWithOptions(const Value& collection, ZJSerializeOptionFlags options,
                          ErrorPtr* error) {
  return ZJSerializer::serializeObject(collection, options,
                                       ZJEncodeOptionCollectionObj | ZJEncodeOptionAsData, nullptr,
                                       nullptr, {}, error);
}
Value JSONStringWithOptions(const Value& collection, ZJSerializeOptionFlags options,
                            ErrorPtr* error) {
  return ZJSerializer::serializeObject(collection, options,
                                       ZJEncodeOptionCollectionObj | ZJEncodeOptionAsString,
                                       nullptr, nullptr, {}, error);
}
Value JSONDataWithOptions_serializeUnsupportedClassesUsingDelegate(const Value& collection,
                                                                   ZJSerializeOptionFlags options,
                                                                   ZJSerializerDelegate* delegate,
                                                                   std::string_view selector,
                                                                   ErrorPtr* error) {
  return ZJSerializer::serializeObject(collection, options,
                                       ZJEncodeOptionCollectionObj | ZJEncodeOptionAsData, nullptr,
                                       delegate, selector, error);
}
Value JSONStringWithOptions_serializeUnsupportedClassesUsingDelegate(const Value& collection,
                                                                     ZJSerializeOptionFlags options,
                                                                     ZJSerializerDelegate* delegate,
                                                                     std::string_view selector,
                                                                     ErrorPtr* error) {
  return ZJSerializer::serializeObject(collection, options,
                                       ZJEncodeOptionCollectionObj | ZJEncodeOptionAsString,
                                       nullptr, delegate, selector, error);
}
Value JSONDataWithOptions_serializeUnsupportedClassesUsingBlock(const Value& collection,
                                                                ZJSerializeOptionFlags options,
                                                                const ZJSerializeBlock& block,
                                                                ErrorPtr* error) {
  return ZJSerializer::serializeObject(collection, options,
                                       ZJEncodeOptionCollectionObj | ZJEncodeOptionAsData, block,
                                       nullptr, {}, error);
}
Value JSONStringWithOptions_serializeUnsupportedClassesUsingBlock(const Value& collection,
                                                                  ZJSerializeOptionFlags options,
                                                                  const ZJSerializeBlock& block,
                                                                  ErrorPtr* error) {
  return ZJSerializer::serializeObject(collection, options,
                                       ZJEncodeOptionCollectionObj | ZJEncodeOptionAsString, block,
                                       nullptr, {}, error);
}
