// MVStickerDataManager: the shared store of the emoji keyboard's 37 emoji,
// in the order the keyboard shows them. Made once, on the first call of
// sharedInstance, from any thread; read-only afterwards (the setters are
// for whoever owns the store, on the main thread).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"
#include "platform/ui/input/MVEmoji.h"

class MVStickerDataManager : public os::Object {
 public:
  static std::shared_ptr<MVStickerDataManager> sharedInstance();

  // Builds allEmojis from dataSource (initEmojis).
  MVStickerDataManager();

  const std::vector<MVEmojiPtr>& allEmojis() const { return allEmojis_; }
  void setAllEmojis(std::vector<MVEmojiPtr> emojis) { allEmojis_ = std::move(emojis); }
  // The escaped texts ("\uD83D\uDE20", ...), made on first access.
  const std::vector<std::string>& dataSource();
  void setDataSource(std::vector<std::string> texts);

  std::string className() const override { return "MVStickerDataManager"; }

 private:
  void initEmojis();

  std::vector<MVEmojiPtr> allEmojis_;
  std::vector<std::string> dataSource_;
  bool dataSourceMade_ = false;
};
