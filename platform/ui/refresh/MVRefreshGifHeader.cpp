/*
 * Drives the shared image helper from the header's pull, state and layout events. Pull progress
 * picks a still frame at idle, while pulling and refreshing play their own sequences.
 */
#include "platform/ui/refresh/MVRefreshGifHeader.h"

#include <algorithm>

#include "platform/ui/refresh/UILabel+MVRefresh.h"

void MVRefreshGifHeader::prepare() {
  MVRefreshStateHeader::prepare();
  setLabelLeftInset(MVRefreshGifImages::kLabelLeftInset);
}

void MVRefreshGifHeader::setPullingPercent(double pullingPercent) {
  MVRefreshStateHeader::setPullingPercent(pullingPercent);
  // Limited to idle because showIdleFrame stops the animation, which would cut off a playing
  // sequence.
  if (state() == MVRefreshStateIdle) gif_.showIdleFrame(*this, pullingPercent);
}

void MVRefreshGifHeader::placeSubviews() {
  MVRefreshStateHeader::placeSubviews();
  auto state = stateLabel();
  auto last = lastUpdatedTimeLabel();
  const bool showsText = !state->isHidden() || !last->isHidden();
  double textWidth = 0;
  if (showsText) {
    // The wider visible label sets the gap: widths of 80 and 120 give 120, and a hidden label
    // counts as 0.
    textWidth = std::max(state->isHidden() ? 0.0 : MV_textWith(*state),
                         last->isHidden() ? 0.0 : MV_textWith(*last));
  }
  gif_.place(*this, showsText, textWidth, labelLeftInset());
}

void MVRefreshGifHeader::setState(MVRefreshState state) {
  if (state == this->state()) return;
  MVRefreshStateHeader::setState(state);
  if (state == MVRefreshStatePulling || state == MVRefreshStateRefreshing) {
    gif_.play(*this, state);
  } else if (state == MVRefreshStateIdle) {
    gifView()->stopAnimating();
  }
}
