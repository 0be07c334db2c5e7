/*
 * Builds the shared emoji list by turning a fixed table of escaped texts into pairs of text and
 * image string. The constructor does this at once, so the first call of sharedInstance pays for it
 * and later callers only read.
 */
#include "platform/ui/input/MVStickerDataManager.h"

#include "os/base/NoDestructor.h"
#include "platform/ui/input/NSString+emoji.h"

// NoDestructor keeps the store alive through exit, so code that runs late can still use it.
std::shared_ptr<MVStickerDataManager> MVStickerDataManager::sharedInstance() {
  // A function-local static is made once, safely from any thread.
  static os::NoDestructor<std::shared_ptr<MVStickerDataManager>> shared(
      std::make_shared<MVStickerDataManager>());
  return *shared;
}

MVStickerDataManager::MVStickerDataManager() { initEmojis(); }

// The doubled backslashes keep each entry as twelve plain characters, not an emoji. The flag, not
// emptiness, tells whether the table was made, so a list deliberately set to empty stays empty.
const std::vector<std::string>& MVStickerDataManager::dataSource() {
  if (!dataSourceMade_) {
    dataSource_ = {
        "\\uD83D\\uDE20", "\\uD83D\\uDE29", "\\uD83D\\uDE32", "\\uD83D\\uDE1E", "\\uD83D\\uDE35",
        "\\uD83D\\uDE30", "\\uD83D\\uDE0B", "\\uD83D\\uDE1D", "\\uD83D\\uDE1C", "\\uD83D\\uDE24",
        "\\uD83D\\uDE0D", "\\uD83D\\uDE12", "\\uD83D\\uDE18", "\\uD83D\\uDE1A", "\\uD83D\\uDE37",
        "\\uD83D\\uDE33", "\\uD83D\\uDE03", "\\uD83D\\uDE05", "\\uD83D\\uDE22", "\\uD83D\\uDE04",
        "\\uD83D\\uDE0A", "\\uD83D\\uDE01", "\\uD83D\\uDE06", "\\uD83D\\uDE2D", "\\uD83D\\uDE28",
        "\\uD83D\\uDE23", "\\uD83D\\uDE21", "\\uD83D\\uDE0C", "\\uD83D\\uDE16", "\\uD83D\\uDE25",
        "\\uD83D\\uDE13", "\\uD83D\\uDE0F", "\\uD83D\\uDE2A", "\\uD83D\\uDE31", "\\uD83D\\uDE14",
        "\\uD83D\\uDE2B", "\\uD83D\\uDE09",
    };
    dataSourceMade_ = true;
  }
  return dataSource_;
}

// Replaces the texts only; allEmojis keeps what was built from the earlier ones.
void MVStickerDataManager::setDataSource(std::vector<std::string> texts) {
  dataSource_ = std::move(texts);
  dataSourceMade_ = true;
}

// A text that cannot be decoded still gets an entry, with an empty image, so positions stay in
// step with dataSource.
void MVStickerDataManager::initEmojis() {
  std::vector<MVEmojiPtr> emojis;
  for (const std::string& text : dataSource()) {
    emojis.push_back(
        std::make_shared<MVEmoji>(text, NSString_emoji::emojiImage(text).value_or("")));
  }
  allEmojis_ = std::move(emojis);
}
