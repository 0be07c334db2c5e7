/*
 * Runs UTF-8 text through ICU transliterators that are built on first use and kept in one
 * process-wide cache. A call checks the text, finds or builds the transform under a lock, and
 * converts the text to UTF-16 and back around it. Bad text or an unusable ID ends the call with
 * nullopt.
 */
#include "os/foundation/StringTransform.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <map>
#include <memory>
#include <mutex>

#include "os/base/NoDestructor.h"

namespace os::foundation {
namespace {

// ICU's fromUTF8 would quietly turn malformed bytes into U+FFFD, so they are caught here: U8_NEXT
// gives a negative c for them.
bool validUTF8(std::string_view s) {
  int32_t i = 0;
  auto length = static_cast<int32_t>(s.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> applyingTransform(std::string_view text, std::string_view transformID,
                                             bool reverse) {
  if (!validUTF8(text)) return std::nullopt;
  struct Cache {
    std::mutex mutex;
    std::map<std::pair<std::string, bool>, std::unique_ptr<icu::Transliterator>> transforms;
  };
  static os::NoDestructor<Cache> shared;
  // Held until return, so lookup, creation and the transform itself run for one caller at a time.
  std::lock_guard lock(shared->mutex);
  auto& cache = shared->transforms;
  auto key = std::make_pair(std::string(transformID), reverse);
  auto it = cache.find(key);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(transformID.data(), static_cast<int32_t>(transformID.size())));
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(id, reverse ? UTRANS_REVERSE : UTRANS_FORWARD, status));
    // A failed ID is not cached; the next call tries it afresh.
    if (U_FAILURE(status) || !t) return std::nullopt;
    it = cache.emplace(key, std::move(t)).first;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  it->second->transliterate(u);
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace os::foundation
