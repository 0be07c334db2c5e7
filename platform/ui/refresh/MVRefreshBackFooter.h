// MVRefreshBackFooter: the pull-up footer. It rests just below the content
// (or at the bottom of the visible area when the content is shorter) and,
// dragged beyond the end by its height and let go, stays in view (the bottom
// inset grows by its height plus the gap below short content) while the next
// page loads. endRefreshing and endRefreshingWithNoMoreData act one
// main-queue step later; resetNoMoreData at once. Main thread only.
#pragma once

#include <cstdint>

#include "platform/ui/refresh/MVRefreshFooter.h"

class MVRefreshBackFooter : public MVRefreshFooter {
 public:
  explicit MVRefreshBackFooter(Passkey key) : MVRefreshFooter(key) {}
  MV_REFRESH_FOOTER_FACTORIES(MVRefreshBackFooter)

  // How far the content reaches beyond the visible area (negative when it is
  // shorter), from the recorded insets.
  double heightForContentBreakView() const;
  // The content offset y at which the footer starts to come into view.
  double happenOffsetY() const;
  std::int64_t lastRefreshCount() const { return lastRefreshCount_; }
  void setLastRefreshCount(std::int64_t n) { lastRefreshCount_ = n; }
  double lastBottomDelta() const { return lastBottomDelta_; }
  void setLastBottomDelta(double d) { lastBottomDelta_ = d; }

  void endRefreshing() override;
  void endRefreshingWithNoMoreData() override;
  void willMoveToSuperview(os::ui::View* newSuperview) override;
  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshBackFooter"; }

 protected:
  void scrollViewContentOffsetDidChange(const os::Value& change) override;
  void scrollViewContentSizeDidChange(const os::Value& change) override;

 private:
  std::int64_t lastRefreshCount_ = 0;
  double lastBottomDelta_ = 0;
};
