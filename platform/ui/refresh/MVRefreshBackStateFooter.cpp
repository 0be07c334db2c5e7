/*
 * Keeps a map of titles by state and mirrors the current state's title into a label created on
 * first use. Preparation fills the map with localised defaults, each state change rewrites the
 * label, and layout stretches it over the footer unless it has constraints.
 */
#include "platform/ui/refresh/MVRefreshBackStateFooter.h"

#include "platform/ui/refresh/NSBundle+MVRefresh.h"
#include "platform/ui/refresh/UILabel+MVRefresh.h"

std::shared_ptr<os::ui::Label> MVRefreshBackStateFooter::stateLabel() {
  if (!stateLabel_) {
    stateLabel_ = MV_label();
    addSubview(stateLabel_);
  }
  return stateLabel_;
}

void MVRefreshBackStateFooter::prepare() {
  MVRefreshBackFooter::prepare();
  labelLeftInset_ = MVRefreshLabelLeftInset;
  setTitle(MV_localizedStringForKey(MVRefreshBackFooterIdleText), MVRefreshStateIdle);
  setTitle(MV_localizedStringForKey(MVRefreshBackFooterPullingText), MVRefreshStatePulling);
  setTitle(MV_localizedStringForKey(MVRefreshBackFooterRefreshingText), MVRefreshStateRefreshing);
  setTitle(MV_localizedStringForKey(MVRefreshBackFooterNoMoreDataText), MVRefreshStateNoMoreData);
}

std::optional<std::string> MVRefreshBackStateFooter::titleForState(MVRefreshState state) const {
  auto it = stateTitles_.find(state);
  if (it == stateTitles_.end()) return std::nullopt;
  return it->second;
}

void MVRefreshBackStateFooter::setTitle(const std::optional<std::string>& title,
                                        MVRefreshState state) {
  if (!title) return;
  stateTitles_[state] = *title;
  // Shows the current state's title, not the one just stored, so changing the pulling title while
  // idle leaves the idle text up. During prepare the state is still 0, which has no default title,
  // so the text is empty until idle is set.
  stateLabel()->setText(titleForState(this->state()).value_or(""));
}

void MVRefreshBackStateFooter::placeSubviews() {
  MVRefreshBackFooter::placeSubviews();
  auto label = stateLabel();
  if (!hasOwnConstraints(*label)) label->setFrame(bounds());
}

void MVRefreshBackStateFooter::setState(MVRefreshState state) {
  if (state == this->state()) return;
  MVRefreshBackFooter::setState(state);
  stateLabel()->setText(titleForState(state).value_or(""));
}
