// MVStickerPageView: one sheet of the emoji keyboard: 20 emoji keys in a
// grid of 7 columns × 3 rows and the delete key in the last cell. Pages are
// reused by PPQueuingScrollView (reuse identifier "MVStickerPageView").
//
// The delete key repeats: a touch down starts a 0.1 s run-loop timer that
// reports a delete at every tick; the touch ending inside reports one more
// and stops it; ending outside, being cancelled, the page being prepared
// for reuse or leaving its window stop it too.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/dispatch/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/View.h"
#include "platform/ui/input/MVEmoji.h"
#include "platform/ui/input/PPButton.h"
#include "platform/ui/input/PPReusablePage.h"

class MVStickerPageView;

class MVStickerPageViewDelegate {
 public:
  virtual ~MVStickerPageViewDelegate() = default;
  virtual void stickerPageView_didClickEmoji(MVStickerPageView& page, const MVEmojiPtr& emoji) = 0;
  virtual void stickerPageViewDidClickDeleteButton(MVStickerPageView& page) = 0;
};

class MVStickerPageView : public os::ui::View, public PPReusablePage {
 public:
  static constexpr std::size_t kEmojisPerPage = 20;
  static constexpr double kKeySize = 32;
  static constexpr double kRowPitch = 48;
  static constexpr double kDeleteRepeatInterval = 0.1;

  // initWithFrame:reuseIdentifier: (initWithReuseIdentifier: with an empty
  // frame, initWithFrame: with no identifier): the keys, added as subviews.
  static std::shared_ptr<MVStickerPageView> make(std::string reuseIdentifier,
                                                 const os::ui::Rect& frame = os::ui::Rect());
  // Use make(): the keys join the page once it is owned.
  MVStickerPageView(const os::ui::Rect& frame, std::string reuseIdentifier);
  ~MVStickerPageView() override;

  std::shared_ptr<MVStickerPageViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MVStickerPageViewDelegate>& d) { delegate_ = d; }

  const std::shared_ptr<os::ui::Button>& deleteButton();
  const std::vector<std::shared_ptr<PPButton>>& emojiButtons() const { return emojiButtons_; }
  const std::vector<MVEmojiPtr>& emojis() const { return emojis_; }
  const os::dispatch::TimerPtr& deleteEmojiTimer() const { return deleteEmojiTimer_; }
  std::size_t pageIndex() const { return pageIndex_; }
  void setPageIndex(std::size_t index) { pageIndex_ = index; }

  // Keeps the whole list and titles the keys with this page's slice.
  void configureWithEmojis(const std::vector<MVEmojiPtr>& emojis);
  // The slice of page p: 20 from 20 × p, fewer on the last page, empty when
  // the count is a multiple of 20 and p is one past the last full page;
  // nullopt for an empty list or p beyond that.
  static std::optional<std::vector<MVEmojiPtr>> emojisForEmoji_atPage(
      const std::vector<MVEmojiPtr>& emojis, std::size_t page);

  // Key actions.
  void didClickEmojiButton(os::ui::Control& sender);
  void didTouchDownDeleteButton();
  void didTouchUpInsideDeleteButton();
  void didTouchUpOutsideDeleteButton();
  void didCancelDeleteButton();
  void delegateDeleteEmoji();

  // PPReusablePage: prepareForReuse clears the list, every key's title and
  // frame, and stops the delete repeat.
  void prepareForReuse() override;
  const std::string& reuseIdentifier() const override { return reuseIdentifier_; }
  void setReuseIdentifier(std::string id) override { reuseIdentifier_ = std::move(id); }
  bool nonreusable() const override { return nonreusable_; }
  void setNonreusable(bool b) override { nonreusable_ = b; }
  bool focused() const override { return focused_; }
  void setFocused(bool b) override { focused_ = b; }

  void layoutSubviews() override;
  void didMoveToWindow() override;
  std::string className() const override { return "MVStickerPageView"; }

 private:
  void stopDeleteTimer();

  std::shared_ptr<os::ui::Button> deleteButton_;
  std::vector<std::shared_ptr<PPButton>> emojiButtons_;
  std::vector<MVEmojiPtr> emojis_;
  os::dispatch::TimerPtr deleteEmojiTimer_;
  std::size_t pageIndex_ = 0;
  std::weak_ptr<MVStickerPageViewDelegate> delegate_;
  std::string reuseIdentifier_;
  bool nonreusable_ = false;
  bool focused_ = false;
};

using MVStickerPageViewPtr = std::shared_ptr<MVStickerPageView>;
