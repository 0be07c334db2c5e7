/*
 * Pairs the state footer's title with a spinner that setState starts on refreshing and stops on
 * idle or no more data. The spinner is fetched through loadingView() wherever it is needed, so a
 * missing one is rebuilt on the spot in the current style.
 */
#include "platform/ui/refresh/MVRefreshAutoNormalFooter.h"

#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/MVRefreshIndicators.h"
#include "platform/ui/refresh/UILabel+MVRefresh.h"

std::shared_ptr<os::ui::ActivityIndicatorView> MVRefreshAutoNormalFooter::loadingView() {
  auto spinner = loadingView_.lock();
  if (!spinner) {
    spinner = MVRefreshIndicators::makeSpinner(*this, style_);
    loadingView_ = spinner;
  }
  return spinner;
}

void MVRefreshAutoNormalFooter::setActivityIndicatorViewStyle(std::int64_t style) {
  style_ = style;
  // Emptying the weak reference makes the next loadingView() call build a spinner in the new
  // style; the requested layout makes that call.
  loadingView_.reset();
  setNeedsLayout();
}

void MVRefreshAutoNormalFooter::prepare() {
  MVRefreshAutoStateFooter::prepare();
  style_ = static_cast<std::int64_t>(os::ui::ActivityIndicatorViewStyle::Gray);
}

void MVRefreshAutoNormalFooter::placeSubviews() {
  MVRefreshAutoStateFooter::placeSubviews();
  auto spinner = loadingView();
  if (hasOwnConstraints(*spinner)) return;
  double centerX = width(*this) * 0.5;
  // Puts the centre left of the text: width 320, text 100 and inset 20 give 160 - (50 + 20) = 90.
  if (!isRefreshingTitleHidden()) centerX -= MV_textWith(*stateLabel()) * 0.5 + labelLeftInset();
  spinner->setCenter(os::ui::Point{centerX, height(*this) * 0.5});
}

void MVRefreshAutoNormalFooter::setState(MVRefreshState state) {
  if (state == this->state()) return;
  MVRefreshAutoStateFooter::setState(state);
  if (state == MVRefreshStateIdle || state == MVRefreshStateNoMoreData) {
    loadingView()->stopAnimating();
  } else if (state == MVRefreshStateRefreshing) {
    loadingView()->startAnimating();
  }
}
