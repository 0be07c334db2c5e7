/*
 * Adds an arrow and a spinner to the state header and swaps them as the refresh state changes.
 * setState first lets the base class change the state and the texts, then turns the arrow or runs
 * the spinner. placeSubviews gives both one centre, to the left of the texts when the state label
 * is shown. The accessors make the views on demand, so layout and state changes may come in either
 * order.
 */
#include "platform/ui/refresh/MVRefreshNormalHeader.h"

#include <algorithm>

#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/MVRefreshIndicators.h"
#include "platform/ui/refresh/UILabel+MVRefresh.h"

std::shared_ptr<os::ui::ImageView> MVRefreshNormalHeader::arrowView() {
  if (!arrowView_) arrowView_ = MVRefreshIndicators::makeArrow(*this);
  return arrowView_;
}

std::shared_ptr<os::ui::ActivityIndicatorView> MVRefreshNormalHeader::loadingView() {
  auto spinner = loadingView_.lock();
  if (!spinner) {
    spinner = MVRefreshIndicators::makeSpinner(*this, style_);
    // Only the header's list of subviews keeps the spinner alive. Once it is removed from there
    // and released, the next access makes a new one.
    loadingView_ = spinner;
  }
  return spinner;
}

void MVRefreshNormalHeader::setActivityIndicatorViewStyle(std::int64_t style) {
  style_ = style;
  loadingView_.reset();
  // The layout pass calls loadingView(), which makes the spinner of the new style and places it.
  setNeedsLayout();
}

void MVRefreshNormalHeader::prepare() {
  MVRefreshStateHeader::prepare();
  style_ = static_cast<std::int64_t>(os::ui::ActivityIndicatorViewStyle::Gray);
}

void MVRefreshNormalHeader::placeSubviews() {
  MVRefreshStateHeader::placeSubviews();
  double arrowCenterX = width(*this) * 0.5;
  auto state = stateLabel();
  if (!state->isHidden()) {
    auto last = lastUpdatedTimeLabel();
    double stateWidth = MV_textWith(*state);
    double timeWidth = last->isHidden() ? 0.0 : MV_textWith(*last);
    // Moves the centre left by half the wider text plus the inset. In a header 320 wide with a
    // widest text of 100 and an inset of 20 it is 160 - (50 + 20) = 90.
    arrowCenterX -= std::max(stateWidth, timeWidth) * 0.5 + labelLeftInset();
  }
  MVRefreshIndicators::place(*arrowView(), *loadingView(),
                             os::ui::Point{arrowCenterX, height(*this) * 0.5}, *state);
}

void MVRefreshNormalHeader::setState(MVRefreshState state) {
  // Read before the base call replaces it: going idle after a refresh fades the spinner out, going
  // idle after a pull turns the arrow back.
  const MVRefreshState old = this->state();
  if (state == old) return;
  MVRefreshStateHeader::setState(state);
  auto arrow = arrowView();
  auto spinner = loadingView();
  if (state == MVRefreshStateIdle) {
    if (old == MVRefreshStateRefreshing) {
      arrow->setTransform(os::graphics::identity());
      // The completion holds the header and both views, so they live until the fade has ended even
      // if the header is taken off its list.
      auto self = std::static_pointer_cast<MVRefreshNormalHeader>(shared_from_this());
      os::ui::View::animateWithDuration(
          MVRefreshSlowAnimationDuration, [&] { spinner->setAlpha(0.0); },
          [self, spinner, arrow](bool) {
            // A refresh begun meanwhile keeps its spinner.
            if (self->state() != MVRefreshStateIdle) return;
            spinner->setAlpha(1.0);
            spinner->stopAnimating();
            arrow->setHidden(false);
          });
    } else {
      spinner->stopAnimating();
      arrow->setHidden(false);
      os::ui::View::animateWithDuration(MVRefreshFastAnimationDuration,
                                        [&] { arrow->setTransform(os::graphics::identity()); });
    }
  } else if (state == MVRefreshStatePulling) {
    spinner->stopAnimating();
    arrow->setHidden(false);
    os::ui::View::animateWithDuration(MVRefreshFastAnimationDuration, [&] {
      arrow->setTransform(os::graphics::makeRotation(MVRefreshIndicators::kArrowTurn));
    });
  } else if (state == MVRefreshStateRefreshing) {
    // A fade from the previous refresh may have set the alpha to 0, and its completion leaves
    // early once a new refresh is on, so the spinner has to be made visible here.
    spinner->setAlpha(1.0);
    spinner->startAnimating();
    arrow->setHidden(true);
  }
}
