/*
 * Shows the arrow and the spinner in turn at one shared spot beside the title. setState picks
 * which is visible and how the arrow points, and placeSubviews centres them. The arrow is owned
 * here, while the spinner is held weakly and rebuilt through loadingView() when gone.
 */
#include "platform/ui/refresh/MVRefreshBackNormalFooter.h"

#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/MVRefreshIndicators.h"
#include "platform/ui/refresh/UILabel+MVRefresh.h"

std::shared_ptr<os::ui::ImageView> MVRefreshBackNormalFooter::arrowView() {
  if (!arrowView_) arrowView_ = MVRefreshIndicators::makeArrow(*this);
  return arrowView_;
}

std::shared_ptr<os::ui::ActivityIndicatorView> MVRefreshBackNormalFooter::loadingView() {
  auto spinner = loadingView_.lock();
  if (!spinner) {
    spinner = MVRefreshIndicators::makeSpinner(*this, style_);
    loadingView_ = spinner;
  }
  return spinner;
}

void MVRefreshBackNormalFooter::setActivityIndicatorViewStyle(std::int64_t style) {
  style_ = style;
  // Forces a new spinner in the chosen style at the next loadingView() call, which the requested
  // layout brings about.
  loadingView_.reset();
  setNeedsLayout();
}

void MVRefreshBackNormalFooter::prepare() {
  MVRefreshBackStateFooter::prepare();
  style_ = static_cast<std::int64_t>(os::ui::ActivityIndicatorViewStyle::Gray);
}

void MVRefreshBackNormalFooter::placeSubviews() {
  MVRefreshBackStateFooter::placeSubviews();
  double arrowCenterX = width(*this) * 0.5;
  auto label = stateLabel();
  // Moves the centre left of the text: width 320, text 100 and inset 20 give 160 - (20 + 50) = 90.
  // A hidden label leaves it in the middle.
  if (!label->isHidden()) arrowCenterX -= labelLeftInset() + MV_textWith(*label) * 0.5;
  MVRefreshIndicators::place(*arrowView(), *loadingView(),
                             os::ui::Point{arrowCenterX, height(*this) * 0.5}, *label);
}

void MVRefreshBackNormalFooter::setState(MVRefreshState state) {
  // Kept from before the base call, since the idle branch depends on which state is being left.
  const MVRefreshState old = this->state();
  if (state == old) return;
  MVRefreshBackStateFooter::setState(state);
  auto arrow = arrowView();
  auto spinner = loadingView();
  const auto turned = os::graphics::makeRotation(MVRefreshIndicators::kArrowTurn);
  if (state == MVRefreshStateIdle) {
    if (old == MVRefreshStateRefreshing) {
      // The arrow is still hidden after refreshing, so it takes its idle direction without
      // animation and appears once the spinner has faded.
      arrow->setTransform(turned);
      os::ui::View::animateWithDuration(
          MVRefreshSlowAnimationDuration, [&] { spinner->setAlpha(0.0); },
          [spinner, arrow](bool) {
            // The same spinner is used again for the next refresh, so its opacity has to be
            // restored or it would spin unseen.
            spinner->setAlpha(1.0);
            spinner->stopAnimating();
            arrow->setHidden(false);
          });
    } else {
      // A cancelled pull: the arrow is already in view, so it visibly turns back.
      arrow->setHidden(false);
      spinner->stopAnimating();
      os::ui::View::animateWithDuration(MVRefreshFastAnimationDuration,
                                        [&] { arrow->setTransform(turned); });
    }
  } else if (state == MVRefreshStatePulling) {
    arrow->setHidden(false);
    spinner->stopAnimating();
    os::ui::View::animateWithDuration(MVRefreshFastAnimationDuration,
                                      [&] { arrow->setTransform(os::graphics::identity()); });
  } else if (state == MVRefreshStateRefreshing) {
    arrow->setHidden(true);
    spinner->startAnimating();
  } else if (state == MVRefreshStateNoMoreData) {
    arrow->setHidden(true);
    spinner->stopAnimating();
  }
}
