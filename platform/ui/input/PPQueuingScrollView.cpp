/*
 * Keeps three page slots filled and moves pages between them as the offset changes. displayView
 * fills the centre and marks the view unarranged; the next layoutSubviews asks the delegate for
 * neighbours, and later passes shift the slots in updateForBounds when the offset reaches an edge.
 * updateInsets then sets location, insets and offset from the slots, and the focus is worked out
 * last. Pages that leave go through recycleView into the pool, from which the delegate can take
 * them by identifier.
 */
#include "platform/ui/input/PPQueuingScrollView.h"

#include <algorithm>

using os::ui::Point;
using os::ui::Rect;
using os::ui::ViewPtr;

namespace {
// Null for a null view and for one that does not implement PPReusablePage; callers must test it.
PPReusablePage* asPage(const ViewPtr& view) { return dynamic_cast<PPReusablePage*>(view.get()); }
}  // namespace

PPQueuingScrollView::PPQueuingScrollView(const Rect& frame) : ScrollView(frame) {
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setPagingEnabled(true);
  setContentSize({3 * frame.size.width, frame.size.height});
}

void PPQueuingScrollView::setDelegate(const std::shared_ptr<PPQueuingScrollViewDelegate>& d) {
  delegate_ = d;
  // The base class gets the same object for its scroll events; the weak reference above serves the
  // page questions.
  ScrollView::setDelegate(d);
}

void PPQueuingScrollView::setPagePadding(double padding) {
  pagePadding_ = padding;
  setNeedsLayout();
}

// --- layout --------------------------------------------------------------------------------

void PPQueuingScrollView::layoutSubviews() {
  ScrollView::layoutSubviews();
  Rect b = bounds();
  setContentSize({3 * b.size.width, b.size.height});
  updateForBounds(bounds());
  // Comes after the slots and the offset have settled. A right page focused at 1.6w is the centre
  // page at offset w after the shift, so it is not announced twice.
  setFocusView(calculateFocusView());
}

Rect PPQueuingScrollView::centerViewFrameForBounds(const Rect& b) const {
  return Rect(b.size.width + pagePadding_, 0, b.size.width - 2 * pagePadding_, b.size.height);
}

Rect PPQueuingScrollView::leftViewFrameForBounds(const Rect& b, const Rect& centre) const {
  Rect r = centre;
  r.origin.x -= b.size.width;
  return r;
}

Rect PPQueuingScrollView::rightViewFrameForBounds(const Rect& b, const Rect& centre) const {
  Rect r = centre;
  r.origin.x += b.size.width;
  return r;
}

void PPQueuingScrollView::updateForBounds(const Rect& b) {
  if (!centerView_) return;
  // Copies, because the slots are overwritten below while the old pages are still needed.
  const ViewPtr left = leftView_, centre = centerView_, right = rightView_;
  const double x = b.origin.x, w = b.size.width;
  const Rect centreFrame = centerViewFrameForBounds(b);
  const Rect leftFrame = leftViewFrameForBounds(b, centreFrame);
  const Rect rightFrame = rightViewFrameForBounds(b, centreFrame);

  bool arranged = false, initialize = false;
  double translation = 0;
  if (location_ == kLocationUnarranged) {
    leftView_ = viewBeforeCenterView();
    rightView_ = viewAfterCenterView();
    if (leftView_) addSubview(leftView_);
    if (rightView_) addSubview(rightView_);
    arranged = initialize = true;
  } else if (w > 0 && x >= 2 * w && right) {
    // A page that stays in the view (the same page on both sides) is
    // neither pooled nor removed.
    if (left && left != right) {
      // Pooled and removed before the delegate is asked, so the same view can come back at once as
      // the new neighbour and be added again.
      recycleView(left);
      left->removeFromSuperview();
    }
    leftView_ = centre;
    // Must be set before viewAfterCenterView, which asks for the neighbour of centerView_.
    centerView_ = right;
    rightView_ = viewAfterCenterView();
    if (rightView_) addSubview(rightView_);
    // An offset of 2w + 20 becomes w + 20, so an overshoot is kept.
    translation = -w;
    arranged = true;
  } else if (w > 0 && x <= 0 && left) {
    if (right && right != left) {
      recycleView(right);
      right->removeFromSuperview();
    }
    rightView_ = centre;
    centerView_ = left;
    leftView_ = viewBeforeCenterView();
    if (leftView_) addSubview(leftView_);
    translation = w;
    arranged = true;
  }

  // Frames are set on passes without a turn too, so a changed size or padding reaches the pages.
  if (leftView_) leftView_->setFrame(leftFrame);
  if (centerView_) centerView_->setFrame(centreFrame);
  if (rightView_) rightView_->setFrame(rightFrame);

  if (arranged) updateInsets(b, translation, initialize);
}

void PPQueuingScrollView::updateInsets(const Rect& b, double translation, bool initialize) {
  const double w = b.size.width;
  // An inset of −w takes one page width off the scroll range: with w = 300 and no neighbours the
  // offset runs from 300 to 900 − 300 − 300 = 300, so the page cannot move.
  const double left = leftView_ ? 10 * w : -w;
  const double right = rightView_ ? 10 * w : -w;
  if (!leftView_ && rightView_) {
    location_ = kLocationFirst;
  } else if (leftView_ && !rightView_) {
    location_ = kLocationLast;
  } else if (!leftView_ && !rightView_) {
    location_ = kLocationAlone;
  } else {
    location_ = kLocationMiddle;
  }
  setContentInset({0, left, 0, right});
  setContentOffset(initialize ? Point{w, 0} : Point{b.origin.x + translation, 0});
}

ViewPtr PPQueuingScrollView::viewBeforeCenterView() {
  auto d = delegate();
  return d ? d->queuingScrollView_viewBeforeView(*this, centerView_) : nullptr;
}

ViewPtr PPQueuingScrollView::viewAfterCenterView() {
  auto d = delegate();
  return d ? d->queuingScrollView_viewAfterView(*this, centerView_) : nullptr;
}

// --- focus ---------------------------------------------------------------------------------

ViewPtr PPQueuingScrollView::calculateFocusView() const {
  const double x = contentOffset().x, w = bounds().size.width;
  ViewPtr v;
  if (x < 0.5 * w) {
    v = leftView_;
  } else if (x > 1.5 * w) {
    v = rightView_;
  } else {
    v = centerView_;
  }
  // Pulling past a side without a page leaves the focus on the centre.
  return v ? v : centerView_;
}

void PPQueuingScrollView::setFocusView(const ViewPtr& view) {
  if (view == focusView_) return;
  ViewPtr previous = focusView_;
  if (auto p = asPage(previous)) {
    p->setFocused(false);
    p->didResignFocusPage();
  }
  if (auto p = asPage(view)) {
    p->setFocused(true);
    p->didBecomeFocusPage();
  }
  // Assigned before the delegate is told, since it reads the new page from focusView.
  focusView_ = view;
  if (auto d = delegate()) d->queuingScrollViewChangedFocusView(*this, previous);
}

// --- pool ----------------------------------------------------------------------------------

void PPQueuingScrollView::recycleView(const ViewPtr& view) {
  PPReusablePage* page = asPage(view);
  if (!page || page->reuseIdentifier().empty() || page->nonreusable()) return;
  auto& set = reusableViewSets_[page->reuseIdentifier()];
  // A view pooled twice would be handed out twice.
  if (std::find(set.begin(), set.end(), view) == set.end()) set.push_back(view);
}

ViewPtr PPQueuingScrollView::reusableViewWithIdentifer(const std::string& identifier) {
  auto it = reusableViewSets_.find(identifier);
  if (it == reusableViewSets_.end() || it->second.empty()) return nullptr;
  ViewPtr view = it->second.back();
  it->second.pop_back();
  if (auto page = asPage(view)) page->prepareForReuse();
  return view;
}

// --- showing and turning -----------------------------------------------------------------

void PPQueuingScrollView::displayView(const ViewPtr& page) {
  // The page shown now is never pooled, wherever it was before.
  auto dropSlot = [&](ViewPtr& slot) {
    if (slot && slot != page) {
      recycleView(slot);
      slot->removeFromSuperview();
    }
    slot = nullptr;
  };
  dropSlot(leftView_);
  dropSlot(rightView_);
  // Sends the next layout into the first branch of updateForBounds, which comes before the edge
  // tests, so the offset 0 set below is not taken for a turn to the left.
  location_ = kLocationUnarranged;
  dropSlot(centerView_);
  if (page) addSubview(page);
  centerView_ = page;
  setFocusView(page);
  setContentOffset({0, 0});
  setNeedsLayout();
}

bool PPQueuingScrollView::contentOffsetIsValid() const {
  const double x = contentOffset().x, w = bounds().size.width;
  return x == 0 || x == w || x == 2 * w;
}

void PPQueuingScrollView::scrollToNextPageAnimated(bool animated) {
  if (!contentOffsetIsValid()) return;
  Point o = contentOffset();
  // Only the offset is moved here; from w = 300 the target is 600, and the slots shift once layout
  // sees it.
  targetContentOffset_ = {o.x + bounds().size.width, o.y};
  setContentOffset(targetContentOffset_, animated);
}

void PPQueuingScrollView::scrollToPreviousPageAnimated(bool animated) {
  if (!contentOffsetIsValid()) return;
  Point o = contentOffset();
  targetContentOffset_ = {o.x - bounds().size.width, o.y};
  setContentOffset(targetContentOffset_, animated);
}

void PPQueuingScrollView::locateTargetContentOffset() { setContentOffset(targetContentOffset_); }

Rect PPQueuingScrollView::contentBounds() const {
  Rect b = bounds();
  return Rect(0, 0, b.size.width - 2 * pagePadding_, b.size.height);
}

std::vector<ViewPtr> PPQueuingScrollView::allViews() const {
  std::vector<ViewPtr> out;
  for (const ViewPtr& v : {leftView_, centerView_, rightView_}) {
    if (v) out.push_back(v);
  }
  return out;
}
