/*
 * Checks the shared emoji store: its content against an independent list of code points, and that
 * concurrent first calls agree on one instance.
 */
#include "platform/ui/input/MVStickerDataManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "os/base/Strings.h"

namespace {

// Derives each escaped text from its code point, so a wrong digit or a swapped entry in the
// store's table shows up with its index.
TEST(MVStickerDataManager, HoldsTheThirtySevenEmojiInKeyboardOrder) {
  const char32_t kCodePoints[] = {
      0x1F620, 0x1F629, 0x1F632, 0x1F61E, 0x1F635, 0x1F630, 0x1F60B, 0x1F61D, 0x1F61C, 0x1F624,
      0x1F60D, 0x1F612, 0x1F618, 0x1F61A, 0x1F637, 0x1F633, 0x1F603, 0x1F605, 0x1F622, 0x1F604,
      0x1F60A, 0x1F601, 0x1F606, 0x1F62D, 0x1F628, 0x1F623, 0x1F621, 0x1F60C, 0x1F616, 0x1F625,
      0x1F613, 0x1F60F, 0x1F62A, 0x1F631, 0x1F614, 0x1F62B, 0x1F609,
  };
  auto store = MVStickerDataManager::sharedInstance();
  const auto& emojis = store->allEmojis();
  ASSERT_EQ(emojis.size(), 37u);
  ASSERT_EQ(store->dataSource().size(), 37u);
  for (std::size_t i = 0; i < emojis.size(); ++i) {
    SCOPED_TRACE(i);
    char32_t cp = kCodePoints[i];
    // The escaped text: the UTF-16 pair in upper-case hex.
    char16_t high = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    char16_t low = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    // Twelve characters and the terminator need 13 bytes.
    char expected[16];
    std::snprintf(expected, sizeof expected, "\\u%04X\\u%04X", unsigned(high), unsigned(low));
    EXPECT_EQ(emojis[i]->text(), expected);
    EXPECT_EQ(store->dataSource()[i], expected);
    std::string image;
    os::appendUTF8(image, cp);
    EXPECT_EQ(emojis[i]->image(), image);
    // Two UTF-16 units each, the length by which a caret moves when one is inserted.
    EXPECT_EQ(os::length16(emojis[i]->image()), 2u);
  }
  EXPECT_EQ(emojis[0]->text(), "\\uD83D\\uDE20");
  EXPECT_EQ(emojis[0]->image(), "\xF0\x9F\x98\xA0");
}

TEST(MVStickerDataManager, IsMadeOnceWhicheverThreadAsksFirst) {
  // Sized beforehand, so each thread writes its own element and none moves; the results are read
  // only after all threads have joined.
  std::vector<std::shared_ptr<MVStickerDataManager>> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = MVStickerDataManager::sharedInstance(); });
  }
  for (auto& t : threads) t.join();
  for (auto& s : seen) EXPECT_EQ(s, MVStickerDataManager::sharedInstance());
}

}  // namespace
