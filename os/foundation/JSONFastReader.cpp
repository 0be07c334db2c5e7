#include "os/foundation/JSONFastReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/base/Number.h"
#include "os/base/ValueStorage.h"
#include "os/foundation/JSONSerialization.h"

namespace os::foundation {
namespace {

// Bytes a text takes as they are: printable ASCII but the quote and the
// backslash.
constexpr std::array<bool, 256> kPlainTextBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Numbers whose integer part has more digits, or whose positive exponent is
// larger, are left to the full reader: near a double's range its grammar
// check refuses some that a plain conversion would read.
constexpr std::size_t kMaxIntegerDigits = 300;
constexpr int kMaxPositiveExponent = 300;

class FastReader {
  using Member = std::pair<std::string, Value>;

 public:
  FastReader(const std::uint8_t* begin, const std::uint8_t* end, std::uint32_t options)
      : p_(begin),
        end_(end),
        mutable_((options & kJSONReadingMutableContainers) != 0),
        members_(scratch().members),
        elements_(scratch().elements) {}
  FastReader(const FastReader&) = delete;
  FastReader& operator=(const FastReader&) = delete;
  ~FastReader() {
    members_.clear();
    elements_.clear();
    // A thread keeps the room of its stacks for its next read, up to a
    // bound (what a huge document needed goes back to the heap).
    if (members_.capacity() > kKeptMembers) std::vector<Member>().swap(members_);
    if (elements_.capacity() > kKeptElements) std::vector<Value>().swap(elements_);
  }

  bool document(Value& out, bool fragmentsAllowed) {
    if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
    skipSpace();
    if (p_ == end_) return false;
    if (!fragmentsAllowed && *p_ != '{' && *p_ != '[') return false;
    if (!value(out, 0)) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  // Makes `out`, a nil value, the value `make` answers, built straight in
  // its place. (Built aside and moved over, a value is read back just after
  // it was written, which stalls the processor on every text and
  // container.) A nil value holds nothing, so it is built over without
  // being destroyed first: should making the value throw before the value
  // is built, `out` is still the nil value it was, for its owner to destroy
  // once.
  template <typename Make>
  static void becomes(Value& out, Make&& make) {
    ::new (static_cast<void*>(&out)) Value(make());
  }

  // Where a container read goes: a member's or an element's place on the
  // stacks, found again by its index once the container is read (reading it
  // may have moved the stack), or a place of its own.
  struct Place {
    std::vector<Member>* members = nullptr;
    std::vector<Value>* elements = nullptr;
    std::size_t index = 0;
    Value* own = nullptr;
    Value& get() const {
      if (members) return (*members)[index].second;
      if (elements) return (*elements)[index];
      return *own;
    }
  };

  bool container(const Place& place, int depth) {
    return *p_ == '{' ? object(place, depth + 1) : array(place, depth + 1);
  }

  bool value(Value& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
      case '[':
        return container(Place{.own = &out}, depth);
      case '"': {
        std::string& text = newText();
        if (!string(text)) return false;
        becomes(out, [&] {
          return Value::sharedString(std::shared_ptr<const std::string>(texts_, &text));
        });
        return true;
      }
      case 't':
        return literal("true", Value(true), out);
      case 'f':
        return literal("false", Value(false), out);
      case 'n':
        return literal("null", Value::null(), out);
      default:
        return number(out);
    }
  }

  // The texts of one read live together, in blocks of a store that they
  // all share, instead of a shared block each: a text value points into the
  // store and keeps it, so making one costs no allocation of its own (the
  // store goes when the read's last text does). A text is read straight
  // into its place there (one that fails stays, unused, until the read is
  // dropped).
  std::string& newText() {
    if (!texts_) texts_ = std::make_shared<TextStore>();
    return texts_->next();
  }

  // Blocks of texts, each twice as large as the one before up to a bound,
  // made empty at once.
  class TextStore {
   public:
    std::string& next() {
      if (used_ == blockSize_) {
        blockSize_ = blocks_.empty() ? kFirstBlock : std::min(blockSize_ * 2, kLargestBlock);
        blocks_.push_back(std::make_unique<std::string[]>(blockSize_));
        used_ = 0;
      }
      return blocks_.back()[used_++];
    }

   private:
    static constexpr std::size_t kFirstBlock = 16;
    static constexpr std::size_t kLargestBlock = 512;
    std::vector<std::unique_ptr<std::string[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t used_ = 0;
  };

  bool literal(std::string_view word, Value v, Value& out) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(reinterpret_cast<const char*>(p_), word.size()) != word) {
      return false;
    }
    p_ += word.size();
    out = std::move(v);
    return true;
  }

  // Members and elements gather on one stack shared by every level (as a
  // parser's own stack would hold them) and move into a container of their
  // exact size when it closes: no container grows through 1, 2, 4, 8..., and
  // each is one allocation, its elements beside it.
  bool object(const Place& place, int depth) {
    if (depth > JSONFastReader::kMaxDepth) return false;
    ++p_;  // '{'
    const std::size_t base = members_.size();
    skipSpace();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
    } else {
      for (;;) {
        skipSpace();
        if (p_ == end_ || *p_ != '"') return false;
        // The key is read in its place on the stack, the value after it
        // (by position: a nested container grows the stack meanwhile).
        const std::size_t at = members_.size();
        members_.emplace_back(std::string(), Value());
        if (!string(members_[at].first)) return false;
        skipSpace();
        if (p_ == end_ || *p_ != ':') return false;
        ++p_;
        skipSpace();
        // The value is read in its place: a container finds it again when
        // it is read; nothing else grows the stack meanwhile.
        if (p_ != end_ && (*p_ == '{' || *p_ == '[')) {
          if (!container(Place{.members = &members_, .index = at}, depth)) return false;
        } else if (!value(members_[at].second, depth)) {
          return false;
        }
        skipSpace();
        if (p_ == end_) return false;
        if (*p_ == '}') {
          ++p_;
          break;
        }
        if (*p_ != ',') return false;
        ++p_;
      }
    }
    // The storage keeps a repeated key where it first came, with its last
    // value, as the full reader does.
    becomes(place.get(), [&] {
      return Value(moveIntoDictStorage(std::span(members_).subspan(base), mutable_, &blocks_));
    });
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
    return true;
  }

  bool array(const Place& place, int depth) {
    if (depth > JSONFastReader::kMaxDepth) return false;
    ++p_;  // '['
    const std::size_t base = elements_.size();
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
    } else {
      for (;;) {
        skipSpace();
        const std::size_t at = elements_.size();
        elements_.emplace_back();
        if (p_ != end_ && (*p_ == '{' || *p_ == '[')) {
          if (!container(Place{.elements = &elements_, .index = at}, depth)) return false;
        } else if (!value(elements_[at], depth)) {
          return false;
        }
        skipSpace();
        if (p_ == end_) return false;
        if (*p_ == ']') {
          ++p_;
          break;
        }
        if (*p_ != ',') return false;
        ++p_;
      }
    }
    becomes(place.get(), [&] {
      return Value(moveIntoArrayStorage(std::span(elements_).subspan(base), mutable_, &blocks_));
    });
    elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(base), elements_.end());
    return true;
  }

  static int hexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hexadecimal digits after "\u"; -1 when they are not.
  int unit() {
    if (end_ - p_ < 4) return -1;
    int u = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hexDigit(p_[i]);
      if (d < 0) return -1;
      u = u * 16 + d;
    }
    p_ += 4;
    return u;
  }

  static void appendUTF8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // The length of the well-formed UTF-8 sequence at p_ (its first byte is
  // 0x80 or above), or 0: no overlong forms, no surrogates, nothing beyond
  // U+10FFFF, nothing cut off by the end.
  std::size_t sequence() const {
    const std::size_t room = static_cast<std::size_t>(end_ - p_);
    auto follows = [&](std::size_t i, std::uint8_t low = 0x80, std::uint8_t high = 0xBF) {
      return i < room && p_[i] >= low && p_[i] <= high;
    };
    const std::uint8_t c = *p_;
    if (c >= 0xC2 && c <= 0xDF) return follows(1) ? 2 : 0;
    if (c == 0xE0) return follows(1, 0xA0) && follows(2) ? 3 : 0;
    if (c == 0xED) return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
    if (c >= 0xE1 && c <= 0xEF) return follows(1) && follows(2) ? 3 : 0;
    if (c == 0xF0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
    if (c == 0xF4) return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
    return 0;
  }

  // Moves p_ past bytes taken as they are, eight at a time while a word
  // holds none of the quote, the backslash, a control character or a byte
  // of 0x80 and above. In the word that holds one, the lowest byte marked
  // is the first such byte (a borrow only marks bytes above a real match),
  // so the scan goes straight there.
  void skipPlainText() {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
    const std::uint8_t* p = p_;
    while (end_ - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const std::uint64_t quote = w ^ (kOnes * '"');
      const std::uint64_t backslash = w ^ (kOnes * '\\');
      const std::uint64_t stop = (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                  (w - kOnes * 0x20) | w) &
                                 kHighs;
      if (stop != 0) {
        p_ = p + __builtin_ctzll(stop) / 8;
        return;
      }
      p += 8;
    }
    while (p != end_ && kPlainTextBytes[*p]) ++p;
    p_ = p;
  }

  // A text from its opening quote on; runs of bytes taken as they are are
  // appended whole.
  bool string(std::string& out) {
    ++p_;  // '"'
    const std::uint8_t* run = p_;
    for (;;) {
      skipPlainText();
      if (p_ == end_) return false;
      const std::uint8_t c = *p_;
      if (c >= 0x80) {
        const std::size_t n = sequence();
        if (n == 0) return false;
        p_ += n;
        continue;
      }
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c != '\\') return false;  // a control character
      ++p_;
      if (!escape(out)) return false;
      run = p_;
    }
  }

  // The escape after a backslash.
  bool escape(std::string& out) {
    if (p_ == end_) return false;
    switch (*p_++) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        int u = unit();
        if (u < 0) return false;
        std::uint32_t cp = static_cast<std::uint32_t>(u);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a lone low surrogate
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
          p_ += 2;
          int low = unit();
          if (low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
        }
        appendUTF8(out, cp);
        return true;
      }
      default:
        return false;
    }
  }

  // The number of digits from p_ on (p_ moves past them).
  std::size_t digits() {
    const std::uint8_t* start = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return static_cast<std::size_t>(p_ - start);
  }

  // A JSON number, read as the full reader reads it: an integer that fits 64
  // bits (signed, else unsigned) as an integer, anything else as the
  // nearest double.
  bool number(Value& out) {
    const std::uint8_t* start = p_;
    bool negative = p_ != end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      if (digits() > kMaxIntegerDigits) return false;
    } else {
      return false;
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      if (!digits()) return false;
      integral = false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      bool negativeExponent = false;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) negativeExponent = *p_++ == '-';
      const std::uint8_t* exponent = p_;
      if (!digits()) return false;
      if (!negativeExponent) {
        int e = 0;
        for (const std::uint8_t* d = exponent; d != p_ && e <= kMaxPositiveExponent; ++d) {
          e = e * 10 + (*d - '0');
        }
        if (e > kMaxPositiveExponent) return false;
      }
      integral = false;
    }
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(p_);
    if (integral) {
      if (negative) {
        std::int64_t i = 0;
        if (std::from_chars(first, last, i).ec == std::errc()) {
          out = Value(i);
          return true;
        }
      } else {
        std::uint64_t u = 0;
        if (std::from_chars(first, last, u).ec == std::errc()) {
          if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
            out = Value(static_cast<std::int64_t>(u));
          } else {
            out = Value(u);
          }
          return true;
        }
      }
    }
    double d = os::doubleValueOf(std::string_view(first, static_cast<std::size_t>(last - first)));
    if (std::isinf(d)) return false;  // the full reader's error
    out = Value(d);
    return true;
  }

  static constexpr std::size_t kKeptMembers = 2048;
  static constexpr std::size_t kKeptElements = 4096;

  // The stacks of members and elements of the containers being read, one
  // pair per thread: a reader never calls out while it reads, so one read
  // at a time uses them.
  struct Scratch {
    std::vector<Member> members;
    std::vector<Value> elements;
  };
  static Scratch& scratch() {
    thread_local Scratch stacks;
    return stacks;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool mutable_;
  std::vector<Member>& members_;
  std::vector<Value>& elements_;
  std::shared_ptr<TextStore> texts_;
  // The containers of one read are made one after the other in blocks.
  StorageBlocks blocks_;
};

}  // namespace

std::optional<Value> JSONFastReader::read(const std::uint8_t* bytes, std::size_t size,
                                          std::uint32_t options) {
  Value out;
  FastReader reader(bytes, bytes + size, options);
  if (!reader.document(out, (options & kJSONReadingFragmentsAllowed) != 0)) return std::nullopt;
  return out;
}

}  // namespace os::foundation
