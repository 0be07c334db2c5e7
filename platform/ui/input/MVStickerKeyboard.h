// MVStickerKeyboard: the emoji keyboard the comment bar installs as its
// text field's input view: paged sheets of 20 emoji keys and a delete key
// (MVStickerPageView, provided on demand to a PPQueuingScrollView), a page
// control below them and a send key at the bottom right. Taps reach the
// delegate (the bar); the keyboard plays the input click before it reports
// an emoji or a delete. Make it with make(); main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/ui/PageControl.h"
#include "os/ui/View.h"
#include "platform/ui/input/MVEmoji.h"
#include "platform/ui/input/MVStickerPageView.h"
#include "platform/ui/input/PPQueuingScrollView.h"
#include "platform/ui/input/PPSlideLineButton.h"

class MVStickerKeyboard;

class MVStickerKeyboardDelegate {
 public:
  virtual ~MVStickerKeyboardDelegate() = default;
  virtual void stickerKeyboard_didClickEmoji(MVStickerKeyboard& keyboard,
                                             const MVEmojiPtr& emoji) = 0;
  virtual void stickerKeyboardDidClickDeleteButton(MVStickerKeyboard& keyboard) = 0;
  virtual void stickerKeyboardDidClickSendButton(MVStickerKeyboard& keyboard) = 0;
};

class MVStickerKeyboard : public os::ui::View,
                          public MVStickerPageViewDelegate,
                          public PPQueuingScrollViewDelegate {
 public:
  static constexpr double kHeight = 211;
  static constexpr const char* kPageReuseIdentifier = "MVStickerPageView";

  // init / initWithFrame: the store's emoji, the views, page 0 shown.
  static std::shared_ptr<MVStickerKeyboard> make(const os::ui::Rect& frame = os::ui::Rect());
  // Use make(): the keyboard must be owned before it can show its first page.
  explicit MVStickerKeyboard(const os::ui::Rect& frame);

  // 211 + the bottom safe-area inset of the application delegate's window.
  double heightThatFits() const;

  std::shared_ptr<MVStickerKeyboardDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<MVStickerKeyboardDelegate>& d) { delegate_ = d; }
  const std::vector<MVEmojiPtr>& emojis() const { return emojis_; }
  void setEmojis(std::vector<MVEmojiPtr> emojis) { emojis_ = std::move(emojis); }

  const std::shared_ptr<PPQueuingScrollView>& queuingScrollView();
  void setQueuingScrollView(std::shared_ptr<PPQueuingScrollView> v) {
    queuingScrollView_ = std::move(v);
  }
  const std::shared_ptr<os::ui::PageControl>& pageControl();
  void setPageControl(std::shared_ptr<os::ui::PageControl> v) { pageControl_ = std::move(v); }
  const std::shared_ptr<PPSlideLineButton>& sendButton();
  void setSendButton(std::shared_ptr<PPSlideLineButton> v) { sendButton_ = std::move(v); }
  const os::ui::ViewPtr& bottomBGView();
  void setBottomBGView(os::ui::ViewPtr v) { bottomBGView_ = std::move(v); }

  // Page provision: the page for index i (from the pool when it has one),
  // none for i at or past the page count.
  os::ui::ViewPtr queuingScrollView_pageViewForStickerAtIndex(PPQueuingScrollView& sv,
                                                              std::size_t index);
  // PPQueuingScrollViewDelegate.
  os::ui::ViewPtr queuingScrollView_viewBeforeView(PPQueuingScrollView& sv,
                                                   const os::ui::ViewPtr& view) override;
  os::ui::ViewPtr queuingScrollView_viewAfterView(PPQueuingScrollView& sv,
                                                  const os::ui::ViewPtr& view) override;
  void queuingScrollViewChangedFocusView(PPQueuingScrollView& sv,
                                         const os::ui::ViewPtr& previous) override;
  // MVStickerPageViewDelegate.
  void stickerPageView_didClickEmoji(MVStickerPageView& page, const MVEmojiPtr& emoji) override;
  void stickerPageViewDidClickDeleteButton(MVStickerPageView& page) override;
  // The send key: logs "发送点击" and reports the send.
  void sendAction();

  void layoutSubviews() override;
  std::string className() const override { return "MVStickerKeyboard"; }

 private:
  std::size_t numberOfPages() const;

  std::vector<MVEmojiPtr> emojis_;
  std::shared_ptr<PPQueuingScrollView> queuingScrollView_;
  std::shared_ptr<os::ui::PageControl> pageControl_;
  std::shared_ptr<PPSlideLineButton> sendButton_;
  os::ui::ViewPtr bottomBGView_;
  std::weak_ptr<MVStickerKeyboardDelegate> delegate_;
};

using MVStickerKeyboardPtr = std::shared_ptr<MVStickerKeyboard>;
