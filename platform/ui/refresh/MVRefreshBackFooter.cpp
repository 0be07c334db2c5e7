/*
 * Turns scroll events into a pull-to-load cycle at the end of the content. Content size changes
 * set the footer's resting place, while offset changes move it from idle to pulling and, on
 * release, to refreshing. Entering refreshing widens the bottom inset and records the increase in
 * lastBottomDelta_; leaving it takes the same amount off again. Both measurements of the content's
 * end use the recorded original insets, so the footer's own widening doesn't shift them.
 */
#include "platform/ui/refresh/MVRefreshBackFooter.h"

#include <algorithm>

#include "os/dispatch/Queue.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/UIScrollView+MVExtension.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

double MVRefreshBackFooter::heightForContentBreakView() const {
  auto sv = scrollView();
  if (!sv) return 0;
  const auto inset = scrollViewOriginalInset();
  const double visible = height(*sv) - inset.bottom - inset.top;
  return MV_contentH(*sv) - visible;
}

double MVRefreshBackFooter::happenOffsetY() const {
  const double deltaH = heightForContentBreakView();
  const double top = scrollViewOriginalInset().top;
  // With no insets, 880 points of content in a 400-point view give 480. Short content has no end
  // to scroll to, so any pull past the resting offset -top brings the footer in.
  return deltaH > 0 ? deltaH - top : -top;
}

void MVRefreshBackFooter::willMoveToSuperview(os::ui::View* newSuperview) {
  MVRefreshFooter::willMoveToSuperview(newSuperview);
  // Places the footer at once instead of waiting for the first size change; the empty value stands
  // for no particular change.
  scrollViewContentSizeDidChange(os::Value());
}

void MVRefreshBackFooter::scrollViewContentSizeDidChange(const os::Value& change) {
  MVRefreshFooter::scrollViewContentSizeDidChange(change);
  auto sv = scrollView();
  if (!sv) return;
  const auto inset = scrollViewOriginalInset();
  const double contentHeight = MV_contentH(*sv) + ignoredScrollViewContentInsetBottom();
  const double scrollHeight =
      height(*sv) - inset.top - inset.bottom + ignoredScrollViewContentInsetBottom();
  setY(*this, std::max(contentHeight, scrollHeight));
}

void MVRefreshBackFooter::scrollViewContentOffsetDidChange(const os::Value& change) {
  MVRefreshFooter::scrollViewContentOffsetDidChange(change);
  auto sv = scrollView();
  // While refreshing, the inset includes this footer's own widening, so recording it below as the
  // original would count the footer twice.
  if (!sv || state() == MVRefreshStateRefreshing) return;
  setScrollViewOriginalInset(sv->contentInset());
  const double offsetY = MV_offsetY(*sv);
  const double happen = happenOffsetY();
  if (offsetY <= happen) return;  // not in view
  const double h = height(*this);
  const double percent = (offsetY - happen) / h;
  if (state() == MVRefreshStateNoMoreData) {
    setPullingPercent(percent);
    return;
  }
  if (sv->isDragging()) {
    setPullingPercent(percent);
    // The line is one footer height past the first sight of it: 480 + 44 = 524. Exactly on the
    // line still counts as idle, and dragging back to it cancels the pull.
    const double line = happen + h;
    if (state() == MVRefreshStateIdle && offsetY > line) {
      setState(MVRefreshStatePulling);
    } else if (state() == MVRefreshStatePulling && offsetY <= line) {
      setState(MVRefreshStateIdle);
    }
  } else if (state() == MVRefreshStatePulling) {
    beginRefreshing();  // let go beyond the line
  } else if (percent < 1) {
    setPullingPercent(percent);
  }
}

void MVRefreshBackFooter::setState(MVRefreshState state) {
  const MVRefreshState old = this->state();
  if (state == old) return;
  MVRefreshFooter::setState(state);
  auto sv = scrollView();
  if (!sv) return;
  auto self = std::static_pointer_cast<MVRefreshBackFooter>(shared_from_this());
  if (state == MVRefreshStateNoMoreData || state == MVRefreshStateIdle) {
    // Only refreshing widened the inset, so a cancelled pull has nothing to undo.
    if (old != MVRefreshStateRefreshing) return;
    os::ui::View::animateWithDuration(
        MVRefreshSlowAnimationDuration,
        [&] {
          // Subtracts the recorded increase rather than restoring an old value, so inset changes
          // made by others during the load survive.
          setMV_insetB(*sv, MV_insetB(*sv) - lastBottomDelta_);
          if (isAutomaticallyChangeAlpha()) setAlpha(0.0);
        },
        [self](bool) {
          self->setPullingPercent(0.0);
          if (self->endRefreshingCompletionBlock()) self->endRefreshingCompletionBlock()();
        });
    // New rows below a tall list: settle the offset against the new content.
    if (heightForContentBreakView() > 0 && MV_totalDataCount(*sv) != lastRefreshCount_) {
      setMV_offsetY(*sv, MV_offsetY(*sv));
    }
  } else if (state == MVRefreshStateRefreshing) {
    // Taken before the callback can load rows, so that the end of the refresh can tell whether the
    // count changed.
    lastRefreshCount_ = MV_totalDataCount(*sv);
    os::ui::View::animateWithDuration(
        MVRefreshFastAnimationDuration,
        [&] {
          double bottom = height(*this) + scrollViewOriginalInset().bottom;
          const double deltaH = heightForContentBreakView();
          if (deltaH < 0) bottom -= deltaH;  // the gap below a short content
          // Must be computed before the inset is written, or the difference would be zero. For a
          // 44-point footer and a 268-point gap, bottom is 312, and from an inset of 0 the delta
          // is 312 too.
          lastBottomDelta_ = bottom - MV_insetB(*sv);
          setMV_insetB(*sv, bottom);
          setMV_offsetY(*sv, happenOffsetY() + height(*this));
        },
        [self](bool) { self->executeRefreshingCallback(); });
  }
}

void MVRefreshBackFooter::endRefreshing() {
  auto self = std::static_pointer_cast<MVRefreshBackFooter>(shared_from_this());
  os::dispatch::mainQueue()->async([self] { self->setState(MVRefreshStateIdle); });
}

void MVRefreshBackFooter::endRefreshingWithNoMoreData() {
  auto self = std::static_pointer_cast<MVRefreshBackFooter>(shared_from_this());
  os::dispatch::mainQueue()->async([self] { self->setState(MVRefreshStateNoMoreData); });
}
