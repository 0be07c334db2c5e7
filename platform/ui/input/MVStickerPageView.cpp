/*
 * Lays out one page of emoji keys and a repeating delete key, and turns touches on them into
 * delegate calls. The page index picks the slice of the list that titles the keys, and the same
 * slice is worked out again when a key is tapped. A key's tag ties the two together, being both
 * its place in the slice and its cell in the grid.
 */
#include "platform/ui/input/MVStickerPageView.h"

#include "os/text/Font.h"
#include "platform/ui/UIImage+MVColor.h"

using os::ui::Rect;

// Keys are only built here; they become subviews in make(), once a shared pointer owns the page.
// The handlers capture a bare this, so a key must not send events after its page is gone.
MVStickerPageView::MVStickerPageView(const Rect& frame, std::string reuseIdentifier)
    : View(frame), reuseIdentifier_(std::move(reuseIdentifier)) {
  for (std::size_t i = 0; i < kEmojisPerPage; ++i) {
    auto key = std::make_shared<PPButton>();
    key->titleLabel()->setFont(os::text::Font::systemFontOfSize(16));
    key->setTag(static_cast<long>(i));
    key->addTarget(
        this,
        [this](os::ui::Control& sender, const os::ui::Event*) { didClickEmojiButton(sender); },
        os::ui::kControlEventTouchUpInside);
    emojiButtons_.push_back(key);
  }
}

std::shared_ptr<MVStickerPageView> MVStickerPageView::make(std::string reuseIdentifier,
                                                           const Rect& frame) {
  auto page = std::make_shared<MVStickerPageView>(frame, std::move(reuseIdentifier));
  for (auto& key : page->emojiButtons_) page->addSubview(key);
  page->addSubview(page->deleteButton());
  return page;
}

MVStickerPageView::~MVStickerPageView() {
  if (deleteEmojiTimer_) deleteEmojiTimer_->invalidate();
}

const std::shared_ptr<os::ui::Button>& MVStickerPageView::deleteButton() {
  if (!deleteButton_) {
    deleteButton_ = std::make_shared<os::ui::Button>();
    deleteButton_->setImage(UIImage_MVColor::sdkImageNamed("mv_su_emojiDel.png"),
                            os::ui::kControlStateNormal);
    deleteButton_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { didTouchDownDeleteButton(); },
        os::ui::kControlEventTouchDown);
    deleteButton_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { didTouchUpInsideDeleteButton(); },
        os::ui::kControlEventTouchUpInside);
    deleteButton_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { didTouchUpOutsideDeleteButton(); },
        os::ui::kControlEventTouchUpOutside);
    deleteButton_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { didCancelDeleteButton(); },
        os::ui::kControlEventTouchCancel);
  }
  return deleteButton_;
}

// With 37 emoji full is 1: page 0 takes 20 from 0, page 1 takes 37 - 20 = 17 from 20, page 2 gives
// nullopt. The check against full also keeps start within the list, so the subtraction cannot
// wrap.
std::optional<std::vector<MVEmojiPtr>> MVStickerPageView::emojisForEmoji_atPage(
    const std::vector<MVEmojiPtr>& emojis, std::size_t page) {
  if (emojis.empty()) return std::nullopt;
  const std::size_t full = emojis.size() / kEmojisPerPage;
  if (page > full) return std::nullopt;
  const std::size_t start = kEmojisPerPage * page;
  const std::size_t length = page == full ? emojis.size() - start : kEmojisPerPage;
  return std::vector<MVEmojiPtr>(emojis.begin() + static_cast<std::ptrdiff_t>(start),
                                 emojis.begin() + static_cast<std::ptrdiff_t>(start + length));
}

// Needs the right pageIndex_ beforehand. Keys past the end of the slice keep their titles, so a
// used page has to go through prepareForReuse first.
void MVStickerPageView::configureWithEmojis(const std::vector<MVEmojiPtr>& emojis) {
  emojis_ = emojis;
  auto slice = emojisForEmoji_atPage(emojis_, pageIndex_);
  if (slice) {
    for (std::size_t i = 0; i < slice->size() && i < emojiButtons_.size(); ++i) {
      emojiButtons_[i]->setTitle((*slice)[i]->image(), os::ui::kControlStateNormal);
    }
  }
  setNeedsLayout();
}

void MVStickerPageView::prepareForReuse() {
  stopDeleteTimer();
  emojis_.clear();
  for (auto& key : emojiButtons_) {
    key->setTitle(std::nullopt, os::ui::kControlStateNormal);
    key->setFrame(Rect());
  }
}

void MVStickerPageView::layoutSubviews() {
  View::layoutSubviews();
  const double w = bounds().size.width;
  // Eight gaps surround seven columns: a width of 375 gives (375 - 224) / 8 = 18.875. Key 8, in
  // column 1 and row 1, then lands at x = 32 + 2 × 18.875 = 69.75, y = 48.
  const double gap = (w - 7 * kKeySize) / 8;
  for (auto& key : emojiButtons_) {
    const auto t = static_cast<std::size_t>(key->tag());
    if (t > emojis_.size()) break;
    const double c = static_cast<double>(t % 7), r = static_cast<double>(t / 7);
    key->setFrame(Rect(c * kKeySize + gap * (c + 1), r * kRowPitch, kKeySize, kKeySize));
    // Half the space to each neighbour: 8 is half of 48 - 32, so touch areas meet without
    // overlapping.
    key->setTouchInsets({-8, -gap / 2, -8, -gap / 2});
  }
  deleteButton()->setFrame(Rect(w - gap - kKeySize, 2 * kRowPitch, kKeySize, kKeySize));
}

void MVStickerPageView::didClickEmojiButton(os::ui::Control& sender) {
  const long t = sender.tag();
  auto slice = emojisForEmoji_atPage(emojis_, pageIndex_);
  // Keys without an emoji on this page end here. The slice is a copy, so the emoji handed on stays
  // valid even if the delegate clears the page's list.
  if (!slice || t < 0 || static_cast<std::size_t>(t) >= slice->size()) return;
  if (auto d = delegate()) d->stickerPageView_didClickEmoji(*this, (*slice)[t]);
}

void MVStickerPageView::didTouchDownDeleteButton() {
  // A second touch down must not leave an earlier timer running. The new timer first reports after
  // one interval, not at the touch itself, and holds the page weakly so that it cannot keep it
  // alive.
  stopDeleteTimer();
  std::weak_ptr<MVStickerPageView> weak =
      std::static_pointer_cast<MVStickerPageView>(shared_from_this());
  deleteEmojiTimer_ = os::dispatch::Timer::scheduledTimerWithTimeInterval(
      kDeleteRepeatInterval, true, [weak](const os::dispatch::TimerPtr& timer) {
        if (auto page = weak.lock()) {
          page->delegateDeleteEmoji();
        } else {
          timer->invalidate();
        }
      });
}

void MVStickerPageView::didTouchUpInsideDeleteButton() {
  // Makes a tap shorter than 0.1 s delete once.
  delegateDeleteEmoji();
  stopDeleteTimer();
}

void MVStickerPageView::didTouchUpOutsideDeleteButton() { stopDeleteTimer(); }

void MVStickerPageView::didCancelDeleteButton() { stopDeleteTimer(); }

void MVStickerPageView::delegateDeleteEmoji() {
  if (auto d = delegate()) d->stickerPageViewDidClickDeleteButton(*this);
}

void MVStickerPageView::didMoveToWindow() {
  View::didMoveToWindow();
  if (!window()) stopDeleteTimer();
}

void MVStickerPageView::stopDeleteTimer() {
  // Does nothing without a timer, so callers need not check whether a repeat is running.
  if (deleteEmojiTimer_) deleteEmojiTimer_->invalidate();
  deleteEmojiTimer_ = nullptr;
}
