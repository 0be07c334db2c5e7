/*
 * Adds animated images to the state footer. Each override runs the base version first, then hands
 * gif_ what it needs: the title's measured width and inset for placing, or the new state for
 * playing.
 */
#include "platform/ui/refresh/MVRefreshAutoGifFooter.h"

#include "platform/ui/refresh/UILabel+MVRefresh.h"

void MVRefreshAutoGifFooter::prepare() {
  MVRefreshAutoStateFooter::prepare();
  setLabelLeftInset(MVRefreshGifImages::kLabelLeftInset);
}

void MVRefreshAutoGifFooter::placeSubviews() {
  MVRefreshAutoStateFooter::placeSubviews();
  const bool showsText = !isRefreshingTitleHidden();
  gif_.place(*this, showsText, MV_textWith(*stateLabel()), labelLeftInset());
}

void MVRefreshAutoGifFooter::setState(MVRefreshState state) {
  if (state == this->state()) return;
  MVRefreshAutoStateFooter::setState(state);
  auto view = gifView();
  if (state == MVRefreshStateRefreshing) {
    // With no refreshing images the view keeps its present visibility, and play is not called.
    if (!gif_.hasImages(state)) return;
    view->setHidden(false);
    gif_.play(*this, state);
  } else if (state == MVRefreshStateIdle || state == MVRefreshStateNoMoreData) {
    view->stopAnimating();
    view->setHidden(true);
  }
}
