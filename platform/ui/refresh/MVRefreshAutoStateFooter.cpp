/*
 * Keeps one label in step with the refresh state. prepare loads the default titles and wires the
 * tap, setTitle and setState rewrite the label from the title map, and placeSubviews stretches it
 * over the footer. The label is created lazily, so whichever of these runs first makes it.
 */
#include "platform/ui/refresh/MVRefreshAutoStateFooter.h"

#include "os/ui/GestureRecognizer.h"
#include "platform/ui/refresh/NSBundle+MVRefresh.h"
#include "platform/ui/refresh/UILabel+MVRefresh.h"

std::shared_ptr<os::ui::Label> MVRefreshAutoStateFooter::stateLabel() {
  if (!stateLabel_) {
    stateLabel_ = MV_label();
    addSubview(stateLabel_);
  }
  return stateLabel_;
}

void MVRefreshAutoStateFooter::prepare() {
  MVRefreshAutoFooter::prepare();
  labelLeftInset_ = MVRefreshLabelLeftInset;
  setTitle(MV_localizedStringForKey(MVRefreshAutoFooterIdleText), MVRefreshStateIdle);
  setTitle(MV_localizedStringForKey(MVRefreshAutoFooterRefreshingText), MVRefreshStateRefreshing);
  setTitle(MV_localizedStringForKey(MVRefreshAutoFooterNoMoreDataText), MVRefreshStateNoMoreData);
  auto label = stateLabel();
  label->setUserInteractionEnabled(true);
  // The footer owns the label and the label keeps the recognizer, so a strong capture would form a
  // cycle. shared_from_this() also needs a footer already owned by a shared_ptr, so prepare can't
  // run from the constructor.
  std::weak_ptr<MVRefreshAutoStateFooter> weak =
      std::static_pointer_cast<MVRefreshAutoStateFooter>(shared_from_this());
  label->addGestureRecognizer(
      std::make_shared<os::ui::TapGestureRecognizer>([weak](os::ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->stateLabelClick();
      }));
}

std::string MVRefreshAutoStateFooter::titleForState(MVRefreshState state) const {
  auto it = stateTitles_.find(state);
  // A state without a title gives an empty string, and the lookup adds no entry to the map.
  return it == stateTitles_.end() ? std::string() : it->second;
}

void MVRefreshAutoStateFooter::setTitle(const std::optional<std::string>& title,
                                        MVRefreshState state) {
  if (!title) return;
  stateTitles_[state] = *title;
  // Reads the current state's title, not the one just stored: a new refreshing title set while
  // idle leaves the idle text showing.
  stateLabel()->setText(titleForState(this->state()));
}

void MVRefreshAutoStateFooter::stateLabelClick() {
  if (state() == MVRefreshStateIdle) beginRefreshing();
}

void MVRefreshAutoStateFooter::placeSubviews() {
  MVRefreshAutoFooter::placeSubviews();
  auto label = stateLabel();
  if (!hasOwnConstraints(*label)) label->setFrame(bounds());
}

void MVRefreshAutoStateFooter::setState(MVRefreshState state) {
  if (state == this->state()) return;
  MVRefreshAutoFooter::setState(state);
  if (refreshingTitleHidden_ && state == MVRefreshStateRefreshing) {
    stateLabel()->setText("");
  } else {
    stateLabel()->setText(titleForState(state));
  }
}
