/*
 * Turns the scroll offset into pull progress and state changes, and moves the scroll view's top
 * inset to hold the header open during a refresh. Dragging past the header's height arms it and
 * letting go begins the refresh. Entering refreshing opens the inset and then calls the owner;
 * returning to idle saves the time, closes the inset and runs the end-completion block.
 * insetTDelta_ links the two halves: offset changes during the refresh record it and the closing
 * animation applies it.
 */
#include "platform/ui/refresh/MVRefreshHeader.h"

#include <algorithm>

#include "os/dispatch/Queue.h"
#include "os/foundation/UserDefaults.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/UIScrollView+MVExtension.h"

using os::foundation::UserDefaults;

void MVRefreshHeader::prepare() {
  MVRefreshComponent::prepare();
  setLastUpdatedTimeKey(MVRefreshHeaderLastUpdatedTimeKey);
  setHeight(*this, MVRefreshHeaderHeight);
}

void MVRefreshHeader::placeSubviews() {
  MVRefreshComponent::placeSubviews();
  // Places the header just above the content: a height of 54 with nothing ignored gives y = -54.
  // It is redone at each layout because the height can change.
  setY(*this, -height(*this) - ignoredInsetTop_);
}

void MVRefreshHeader::setLastUpdatedTimeKey(std::string key) {
  lastUpdatedTimeKey_ = std::move(key);
}

std::optional<os::Date> MVRefreshHeader::lastUpdatedTime() const {
  os::Value stored = UserDefaults::standardUserDefaults()->objectForKey(lastUpdatedTimeKey_);
  // A missing entry or one of another type counts as never updated.
  if (!stored.isDate()) return std::nullopt;
  return stored.date();
}

void MVRefreshHeader::scrollViewContentOffsetDidChange(const os::Value& change) {
  MVRefreshComponent::scrollViewContentOffsetDidChange(change);
  auto sv = scrollView();
  if (!sv) return;
  const double h = height(*this);
  if (state() == MVRefreshStateRefreshing) {
    if (!window()) return;
    // Keep the band in view while the list is dragged, never more than it.
    double insetT = std::max(-MV_offsetY(*sv), scrollViewOriginalInset().top);
    // With an original top of 64 and a height of 54, the inset stays between 64 and 118. An offset
    // of -100 gives 100.
    insetT = std::min(insetT, h + scrollViewOriginalInset().top);
    setMV_insetT(*sv, insetT);
    // Zero or negative, here 64 - 100 = -36; adding it to the inset on closing brings back 64.
    insetTDelta_ = scrollViewOriginalInset().top - insetT;
    return;
  }
  // Read again outside refreshing, so inset changes made by the owner are picked up before the
  // next pull.
  setScrollViewOriginalInset(sv->contentInset());
  const double offsetY = MV_offsetY(*sv);
  const double happenOffsetY = -scrollViewOriginalInset().top;
  if (offsetY > happenOffsetY) return;  // out of view
  const double line = happenOffsetY - h;
  // With a top inset of 64 and a height of 54, the pull starts at -64 and the line is at -118. An
  // offset of -91 gives 27 / 54 = 0.5.
  const double percent = (happenOffsetY - offsetY) / h;
  if (sv->isDragging()) {
    setPullingPercent(percent);
    // The offset must pass the line to arm; resting exactly on it counts as not far enough and
    // returns to idle below.
    if (state() == MVRefreshStateIdle && offsetY < line) {
      setState(MVRefreshStatePulling);
    } else if (state() == MVRefreshStatePulling && offsetY >= line) {
      setState(MVRefreshStateIdle);
    }
  } else if (state() == MVRefreshStatePulling) {
    beginRefreshing();  // let go beyond the line
  } else if (percent < 1) {
    setPullingPercent(percent);
  }
}

void MVRefreshHeader::setState(MVRefreshState state) {
  // Read before the base overwrites it, since the idle branch needs to know what is being left.
  const MVRefreshState old = this->state();
  if (state == old) return;
  MVRefreshComponent::setState(state);
  auto self = std::static_pointer_cast<MVRefreshHeader>(shared_from_this());
  if (state == MVRefreshStateRefreshing) {
    // Deferred so that the subclasses' setState overrides finish before the inset moves.
    os::dispatch::mainQueue()->async([self] {
      auto sv = self->scrollView();
      if (!sv) return;
      os::ui::View::animateWithDuration(
          MVRefreshFastAnimationDuration,
          [&] {
            const double top = self->scrollViewOriginalInset().top + height(*self);
            setMV_insetT(*sv, top);
            sv->setContentOffset(os::ui::Point{0, -top});
          },
          [self](bool) { self->executeRefreshingCallback(); });
    });
  } else if (state == MVRefreshStateIdle && old == MVRefreshStateRefreshing) {
    // Reached only from refreshing, so a pull that is given up neither saves a time nor runs the
    // closing animation.
    auto defaults = UserDefaults::standardUserDefaults();
    defaults->setObject(os::Value(os::Date::now()), lastUpdatedTimeKey_);
    defaults->synchronize();
    os::ui::View::animateWithDuration(
        MVRefreshSlowAnimationDuration,
        [&] {
          if (auto sv = scrollView()) setMV_insetT(*sv, MV_insetT(*sv) + insetTDelta_);
          if (isAutomaticallyChangeAlpha()) setAlpha(0.0);
        },
        [self](bool) {
          // The state is idle by now, so this also sets the alpha to 0 when it follows the pull.
          self->setPullingPercent(0.0);
          if (self->endRefreshingCompletionBlock()) self->endRefreshingCompletionBlock()();
        });
  }
}

void MVRefreshHeader::endRefreshing() {
  auto self = std::static_pointer_cast<MVRefreshHeader>(shared_from_this());
  // Queued behind the opening step of a refresh begun just before, so the opening is started
  // before idle is set.
  os::dispatch::mainQueue()->async([self] { self->setState(MVRefreshStateIdle); });
}
