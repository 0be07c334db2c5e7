/*
 * Keeps the footer below the content and starts refreshing from two scroll events: an offset
 * change that crosses the trigger line, and the end of a pan. Both act only in the idle state and
 * go through beginRefreshing; setState then schedules the callback. Each path that adds the
 * footer's height to the bottom inset has a counterpart that takes it out.
 */
#include "platform/ui/refresh/MVRefreshAutoFooter.h"

#include "os/dispatch/Queue.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/UIScrollView+MVExtension.h"

namespace {
// The footer's refresh callback runs this long after it enters refreshing.
constexpr double kCallbackDelay = 0.5;
}  // namespace

void MVRefreshAutoFooter::prepare() {
  MVRefreshFooter::prepare();
  triggerPercent_ = 1.0;
  automaticallyRefresh_ = true;
}

void MVRefreshAutoFooter::willMoveToSuperview(os::ui::View* newSuperview) {
  MVRefreshFooter::willMoveToSuperview(newSuperview);
  auto sv = scrollView();
  if (!sv) return;
  if (newSuperview) {
    if (newSuperview != sv.get()) return;
    // A hidden footer takes no room; setHidden adds the height when it is shown.
    if (!isHidden()) setMV_insetB(*sv, MV_insetB(*sv) + height(*this));
    setY(*this, MV_contentH(*sv));
  } else if (!isHidden() && superview().get() == sv.get()) {
    // superview() is still the old one here, because the move has not happened yet. A hidden
    // footer has already given its height back.
    setMV_insetB(*sv, MV_insetB(*sv) - height(*this));
  }
}

void MVRefreshAutoFooter::scrollViewContentSizeDidChange(const os::Value& change) {
  MVRefreshFooter::scrollViewContentSizeDidChange(change);
  if (auto sv = scrollView()) setY(*this, MV_contentH(*sv));
}

void MVRefreshAutoFooter::scrollViewContentOffsetDidChange(const os::Value& change) {
  MVRefreshFooter::scrollViewContentOffsetDidChange(change);
  auto sv = scrollView();
  if (!sv) return;
  // A y of 0 means that the footer has not been placed below any content yet.
  if (state() != MVRefreshStateIdle || !automaticallyRefresh_ || y(*this) == 0) return;
  const double viewH = height(*sv), contentH = MV_contentH(*sv);
  const double insetT = MV_insetT(*sv), insetB = MV_insetB(*sv);
  const double footerH = height(*this);
  if (insetT + contentH <= viewH) return;  // the content is not taller than the view
  // insetB already contains the footer's height. With content 880, view 400, inset 44 and footer
  // 44 the line is at 524 for a percent of 1 and at 502 for 0.5.
  if (MV_offsetY(*sv) < contentH - viewH + footerH * triggerPercent_ + insetB - footerH) return;
  // Only while the list moves towards its end.
  double newY = change["new"][1].doubleValue();
  double oldY = change["old"][1].doubleValue();
  if (newY <= oldY) return;
  beginRefreshing();
}

void MVRefreshAutoFooter::scrollViewPanStateDidChange(const os::Value& change) {
  MVRefreshFooter::scrollViewPanStateDidChange(change);
  auto sv = scrollView();
  // automaticallyRefresh_ is not read here, so letting go at the end loads even when it is off.
  if (!sv || state() != MVRefreshStateIdle) return;
  if (change["new"].intValue() != static_cast<int>(os::ui::GestureRecognizerState::Ended)) return;
  const double viewH = height(*sv), contentH = MV_contentH(*sv);
  const double insetT = MV_insetT(*sv), insetB = MV_insetB(*sv);
  const double offsetY = MV_offsetY(*sv);
  if (insetT + contentH <= viewH) {
    if (offsetY >= -insetT) beginRefreshing();  // a short list let go at or above its rest
  } else if (offsetY >= contentH + insetB - viewH) {
    beginRefreshing();
  }
}

void MVRefreshAutoFooter::setState(MVRefreshState state) {
  // Read before the base class takes the new state, as the branches below need the state being
  // left.
  const MVRefreshState old = this->state();
  if (state == old) return;
  MVRefreshFooter::setState(state);
  if (state == MVRefreshStateRefreshing) {
    // The block holds a strong reference, so the footer lives until the delayed callback has run.
    auto self = std::static_pointer_cast<MVRefreshAutoFooter>(shared_from_this());
    os::dispatch::mainQueue()->after(kCallbackDelay, [self] { self->executeRefreshingCallback(); });
  } else if ((state == MVRefreshStateIdle || state == MVRefreshStateNoMoreData) &&
             old == MVRefreshStateRefreshing) {
    if (endRefreshingCompletionBlock()) endRefreshingCompletionBlock()();
  }
}

void MVRefreshAutoFooter::setHidden(bool hidden) {
  const bool wasHidden = isHidden();
  MVRefreshFooter::setHidden(hidden);
  // Only the list the footer sits in has its inset changed.
  auto sv = scrollView();
  // A footer outside this list has no height in its inset to add or take away.
  if (sv && superview() != sv) sv.reset();
  if (!wasHidden && hidden) {
    // If a refresh was running, this also runs the completion block.
    setState(MVRefreshStateIdle);
    if (sv) setMV_insetB(*sv, MV_insetB(*sv) - height(*this));
  } else if (wasHidden && !hidden) {
    if (sv) {
      setMV_insetB(*sv, MV_insetB(*sv) + height(*this));
      setY(*this, MV_contentH(*sv));
    }
  }
}
