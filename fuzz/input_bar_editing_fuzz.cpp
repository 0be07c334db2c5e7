// The comment bar's editing on arbitrary pasted UTF-8. Input: a script of
// one-byte commands, each with a one-byte argument; the text after the script
// (made valid UTF-8) is what gets pasted. Commands: paste at the caret, move
// the caret (any unit, also inside a surrogate pair), select, delete with the
// emoji keyboard's key, insert an emoji of the table, restyle. After every
// step the plain text is valid UTF-8 and the caret lies within the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "os/base/Strings.h"
#include "os/dispatch/Testing.h"
#include "platform/ui/input/MVInputView.h"
#include "platform/ui/input/MVStickerDataManager.h"

namespace {
std::string validUTF8(std::string_view s) { return os::fromUTF16(os::toUTF16(s)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto bar = [] {
    os::testing::useManualClock();
    auto b = MVInputView::make(os::ui::Rect(0, 0, 375, 44));
    return b;
  }();
  const std::size_t steps = size > 0 ? std::min<std::size_t>(data[0], 64) : 0;
  std::size_t pos = 1;
  const std::size_t scriptEnd = std::min(size, pos + 2 * steps);
  const std::string pasted = validUTF8(
      std::string_view(reinterpret_cast<const char*>(data) + scriptEnd, size - scriptEnd));
  auto& tv = *bar->textView();
  tv.setText("");
  const auto& emojis = MVStickerDataManager::sharedInstance()->allEmojis();
  for (; pos + 1 < scriptEnd; pos += 2) {
    const std::uint8_t command = data[pos] % 6, arg = data[pos + 1];
    const std::size_t length = tv.attributedText().length();
    switch (command) {
      case 0:
        tv.insertText(pasted.substr(0, arg + 1u));
        break;
      case 1:
        tv.setSelectedRange({length ? arg % (length + 1) : 0, 0});
        break;
      case 2:
        if (length) tv.setSelectedRange({arg % length, 1 + (arg >> 4) % (length - arg % length)});
        break;
      case 3:
        bar->stickerKeyboardDidClickDeleteButton(*bar->stickerKeyboard());
        break;
      case 4:
        bar->stickerKeyboard_didClickEmoji(*bar->stickerKeyboard(), emojis[arg % emojis.size()]);
        break;
      default:
        bar->refreshTextUI();
        break;
    }
    const std::string plain = bar->plainText();
    FUZZ_CHECK(os::isValidUTF8(plain));
    FUZZ_CHECK(tv.selectedRange().location + tv.selectedRange().length <=
               tv.attributedText().length());
  }
  os::testing::discardPendingWork();
  return 0;
}
