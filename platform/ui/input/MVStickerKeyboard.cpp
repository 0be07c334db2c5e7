/*
 * Assembles the emoji keyboard and passes its key taps on to the delegate. make() creates the
 * views and shows page 0; after that the scroll view asks for the neighbour of a page, and the
 * keyboard answers with a pooled or new page, or with none at either end. Emoji and delete taps
 * come up from the page, send taps from the keyboard's own button. The page control gets its count
 * whenever a page is requested and its current dot when the focused page changes.
 */
#include "platform/ui/input/MVStickerKeyboard.h"

#include "os/base/Log.h"
#include "os/device/Device.h"
#include "os/ui/Application.h"
#include "os/ui/ApplicationDelegate.h"
#include "os/ui/Window.h"
#include "platform/ui/input/MVStickerDataManager.h"
#include "platform/ui/input/UIColor+PPAdditions.h"

using os::ui::Rect;
using os::ui::ViewPtr;

namespace {
// A string that does not parse gives a clear colour rather than a failure.
os::ui::Color colour(const char* hex) {
  return UIColor_PPAdditions::pp_colorWithRGBString(hex).value_or(os::ui::Color::clearColor());
}
}  // namespace

// Takes its own copy of the store's list and creates no subviews: the scroll view's getter needs
// shared_from_this, which works only once a shared_ptr owns the keyboard.
MVStickerKeyboard::MVStickerKeyboard(const Rect& frame) : View(frame) {
  emojis_ = MVStickerDataManager::sharedInstance()->allEmojis();
  setBackgroundColor(colour("#F4F4F4"));
}

std::shared_ptr<MVStickerKeyboard> MVStickerKeyboard::make(const Rect& frame) {
  auto keyboard = std::make_shared<MVStickerKeyboard>(frame);
  keyboard->addSubview(keyboard->queuingScrollView());
  keyboard->addSubview(keyboard->pageControl());
  // Added before the send button so that it lies behind it; the two overlap at the bottom right.
  keyboard->addSubview(keyboard->bottomBGView());
  keyboard->addSubview(keyboard->sendButton());
  // _initStickerPageView: page 0.
  auto& sv = *keyboard->queuingScrollView();
  // With an empty emoji list there is no page 0, and displayView receives null.
  sv.displayView(keyboard->queuingScrollView_pageViewForStickerAtIndex(sv, 0));
  return keyboard;
}

// Uses the application's window, not this view's own insets, so the height can be asked for before
// the keyboard is on screen. With a 34-point inset it is 245; without a delegate or window, 211.
double MVStickerKeyboard::heightThatFits() const {
  double inset = 0;
  if (auto d = os::ui::Application::sharedInstance().delegate()) {
    if (auto w = d->window) inset = w->safeAreaInsets().bottom;
  }
  return kHeight + inset;
}

// Created on first use, with the keyboard as its delegate, so the first call must come after the
// keyboard has a shared owner.
const std::shared_ptr<PPQueuingScrollView>& MVStickerKeyboard::queuingScrollView() {
  if (!queuingScrollView_) {
    queuingScrollView_ = std::make_shared<PPQueuingScrollView>();
    queuingScrollView_->setDelegate(
        std::static_pointer_cast<MVStickerKeyboard>(shared_from_this()));
    queuingScrollView_->setPagePadding(0);
    queuingScrollView_->setAlwaysBounceHorizontal(false);
  }
  return queuingScrollView_;
}

const std::shared_ptr<os::ui::PageControl>& MVStickerKeyboard::pageControl() {
  if (!pageControl_) {
    pageControl_ = std::make_shared<os::ui::PageControl>();
    pageControl_->setHidesForSinglePage(true);
    pageControl_->setCurrentPageIndicatorTintColor(colour("#F5A623"));
    pageControl_->setPageIndicatorTintColor(colour("#BCBCBC"));
  }
  return pageControl_;
}

// The action captures a plain this: the keyboard owns the button, and a shared pointer in the
// closure would make them keep each other alive.
const std::shared_ptr<PPSlideLineButton>& MVStickerKeyboard::sendButton() {
  if (!sendButton_) {
    sendButton_ = std::make_shared<PPSlideLineButton>();
    sendButton_->setTitle("发送", os::ui::kControlStateNormal);
    sendButton_->setTitleColor(colour("#2196F3"), os::ui::kControlStateNormal);
    sendButton_->setLinePosition(PPSlideLineButton::kLinePositionLeft);
    sendButton_->setLineColor(colour("#D1D1D1"));
    sendButton_->addTarget(
        this, [this](os::ui::Control&, const os::ui::Event*) { sendAction(); },
        os::ui::kControlEventTouchUpInside);
  }
  return sendButton_;
}

const ViewPtr& MVStickerKeyboard::bottomBGView() {
  if (!bottomBGView_) {
    bottomBGView_ = std::make_shared<os::ui::View>();
    bottomBGView_->setBackgroundColor(os::ui::Color::whiteColor());
  }
  return bottomBGView_;
}

// Rounds up. With 20 emoji to a page, 37 give 1 + 1 = 2 pages, 40 give 2 and an empty list gives
// 0.
std::size_t MVStickerKeyboard::numberOfPages() const {
  const std::size_t n = MVStickerPageView::kEmojisPerPage;
  return emojis_.size() / n + (emojis_.size() % n ? 1 : 0);
}

ViewPtr MVStickerKeyboard::queuingScrollView_pageViewForStickerAtIndex(PPQueuingScrollView& sv,
                                                                       std::size_t index) {
  const std::size_t pages = numberOfPages();
  // Set before the range check, so even a request past the end brings the dots in line with the
  // current emoji list.
  pageControl()->setNumberOfPages(static_cast<long>(pages));
  if (index >= pages) return nullptr;
  auto page = std::dynamic_pointer_cast<MVStickerPageView>(
      sv.reusableViewWithIdentifer(kPageReuseIdentifier));
  // Only a new page needs the delegate; a pooled one was given it when it was made here.
  if (!page) {
    page = MVStickerPageView::make(kPageReuseIdentifier);
    page->setDelegate(std::static_pointer_cast<MVStickerKeyboard>(shared_from_this()));
  }
  // A pooled page still carries its former index, so the new one is set before the page is filled.
  // It receives the whole list, not a slice.
  page->setPageIndex(index);
  page->configureWithEmojis(emojis_);
  return page;
}

ViewPtr MVStickerKeyboard::queuingScrollView_viewBeforeView(PPQueuingScrollView& sv,
                                                            const ViewPtr& view) {
  auto page = std::dynamic_pointer_cast<MVStickerPageView>(view);
  if (!page) return nullptr;
  // Unsigned: the index before page 0 is past every page count.
  return queuingScrollView_pageViewForStickerAtIndex(sv, page->pageIndex() - 1);
}

// After the last page the index equals the page count and the result is null: with 2 pages, 1 + 1
// = 2 is refused.
ViewPtr MVStickerKeyboard::queuingScrollView_viewAfterView(PPQueuingScrollView& sv,
                                                           const ViewPtr& view) {
  auto page = std::dynamic_pointer_cast<MVStickerPageView>(view);
  if (!page) return nullptr;
  return queuingScrollView_pageViewForStickerAtIndex(sv, page->pageIndex() + 1);
}

// Reads the page now in focus from the scroll view and ignores the previous one passed in. If the
// focused view is not an emoji page, the dot stays where it was.
void MVStickerKeyboard::queuingScrollViewChangedFocusView(PPQueuingScrollView& sv, const ViewPtr&) {
  if (auto page = std::dynamic_pointer_cast<MVStickerPageView>(sv.focusView())) {
    pageControl()->setCurrentPage(static_cast<long>(page->pageIndex()));
  }
}

// Without a delegate the tap does nothing, so no click is heard for a key without effect.
void MVStickerKeyboard::stickerPageView_didClickEmoji(MVStickerPageView&, const MVEmojiPtr& emoji) {
  auto d = delegate();
  if (!d) return;
  os::device::Device::currentDevice()->playInputClick();
  d->stickerKeyboard_didClickEmoji(*this, emoji);
}

void MVStickerKeyboard::stickerPageViewDidClickDeleteButton(MVStickerPageView&) {
  auto d = delegate();
  if (!d) return;
  os::device::Device::currentDevice()->playInputClick();
  d->stickerKeyboardDidClickDeleteButton(*this);
}

// Unlike the emoji and delete keys it plays no input click, and it logs the tap even without a
// delegate.
void MVStickerKeyboard::sendAction() {
  os::log("发送点击");
  if (auto d = delegate()) d->stickerKeyboardDidClickSendButton(*this);
}

// The pages and dots are placed from the top, the send row from the bottom above the inset. At 375
// by 245 with an inset of 34, pages span y = 12 to 144, dots 154 to 161, and the send key starts
// at (325, 167). The white strip starts level with it and is 78 high, so it also fills the inset.
void MVStickerKeyboard::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  const double w = b.size.width, h = b.size.height;
  const double s = safeAreaInsets().bottom;
  queuingScrollView()->setFrame(Rect(0, 12, w, 132));
  pageControl()->setFrame(Rect(0, queuingScrollView()->frame().origin.y + 132 + 10, w, 7));
  sendButton()->setFrame(Rect(w - 50, h - 44 - s, 50, 44));
  bottomBGView()->setFrame(Rect(0, sendButton()->frame().origin.y, w, s + 44));
}
