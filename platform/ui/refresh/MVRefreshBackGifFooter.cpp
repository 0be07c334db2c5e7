/*
 * Drives the footer's images from two sources: while idle, the pull percentage picks a single
 * frame; on pulling or refreshing, setState plays that state's images. The base version runs first
 * in each override, so the state and title are current when gif_ uses them.
 */
#include "platform/ui/refresh/MVRefreshBackGifFooter.h"

#include "platform/ui/refresh/UILabel+MVRefresh.h"

void MVRefreshBackGifFooter::prepare() {
  MVRefreshBackStateFooter::prepare();
  setLabelLeftInset(MVRefreshGifImages::kLabelLeftInset);
}

void MVRefreshBackGifFooter::setPullingPercent(double pullingPercent) {
  MVRefreshBackStateFooter::setPullingPercent(pullingPercent);
  // Outside idle the percentage is ignored, so it can't replace the images set for pulling or
  // refreshing.
  if (state() == MVRefreshStateIdle) gif_.showIdleFrame(*this, pullingPercent);
}

void MVRefreshBackGifFooter::placeSubviews() {
  MVRefreshBackStateFooter::placeSubviews();
  auto label = stateLabel();
  gif_.place(*this, !label->isHidden(), MV_textWith(*label), labelLeftInset());
}

void MVRefreshBackGifFooter::setState(MVRefreshState state) {
  if (state == this->state()) return;
  MVRefreshBackStateFooter::setState(state);
  auto view = gifView();
  if (state == MVRefreshStatePulling || state == MVRefreshStateRefreshing) {
    // A state without images leaves the last picture and the visibility as they were.
    if (!gif_.hasImages(state)) return;
    view->setHidden(false);
    gif_.play(*this, state);
  } else if (state == MVRefreshStateIdle) {
    view->setHidden(false);  // a running animation goes on until the next pull
  } else if (state == MVRefreshStateNoMoreData) {
    view->setHidden(true);
  }
}
