// PPQueuingScrollView: a horizontally paging scroll view over an unbounded
// sequence of pages that holds only three of them: the page before (left),
// the current page (centre) and the page after (right).
//
// The content is always three page widths wide and rests on the middle
// third. Phases of one page turn, all in layoutSubviews (which runs after
// every change of the content offset):
//   1. The offset reaches the right page (x >= 2w) or the left page (x <= 0).
//   2. The slots shift by one: the page that falls out goes to the reuse
//      pool (reusableViewSets) and leaves the view, the delegate is asked
//      for the new neighbour.
//   3. The insets open a side that has a neighbour (10w) and close one that
//      has none (−w), which sets `location`; the offset jumps back by one
//      width, so nothing moves on screen.
//   4. The focused page (the one most in view) is worked out again.
// Pages are views implementing PPReusablePage; the delegate implements
// PPQueuingScrollViewDelegate and is not kept. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/ScrollView.h"
#include "platform/ui/input/PPQueuingScrollViewDelegate.h"
#include "platform/ui/input/PPReusablePage.h"

class PPQueuingScrollView : public os::ui::ScrollView {
 public:
  // `location` values.
  static constexpr long kLocationUnarranged = -1;
  static constexpr long kLocationAlone = 0;
  static constexpr long kLocationFirst = 1;
  static constexpr long kLocationMiddle = 2;
  static constexpr long kLocationLast = 3;

  // No scroll indicators, paging on, content (3 × width, height), padding 15.
  explicit PPQueuingScrollView(const os::ui::Rect& frame = os::ui::Rect());

  std::shared_ptr<PPQueuingScrollViewDelegate> delegate() const { return delegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(const std::shared_ptr<PPQueuingScrollViewDelegate>& delegate);

  // Makes the page the only page and the current one; the next layout pass
  // asks for its neighbours. The page that was current goes to the pool
  // unless it is the page shown again.
  void displayView(const os::ui::ViewPtr& page);
  // A pooled page of that identifier, after prepareForReuse; nullptr when
  // there is none.
  os::ui::ViewPtr reusableViewWithIdentifer(const std::string& identifier);
  // Pools a page (not one without identifier, nor a nonreusable one).
  void recycleView(const os::ui::ViewPtr& page);

  // Page turns by code: only while the offset rests exactly on 0, w or 2w
  // (not during a drag or a deceleration).
  void scrollToNextPageAnimated(bool animated);
  void scrollToPreviousPageAnimated(bool animated);
  void locateTargetContentOffset();
  bool contentOffsetIsValid() const;
  // (0, 0, width − 2 × pagePadding, height): the size of a page.
  os::ui::Rect contentBounds() const;
  // The present pages among left, centre and right, in this order.
  std::vector<os::ui::ViewPtr> allViews() const;

  const os::ui::ViewPtr& leftView() const { return leftView_; }
  const os::ui::ViewPtr& centerView() const { return centerView_; }
  const os::ui::ViewPtr& rightView() const { return rightView_; }
  const os::ui::ViewPtr& focusView() const { return focusView_; }
  long location() const { return location_; }
  os::ui::Point targetContentOffset() const { return targetContentOffset_; }
  double pagePadding() const { return pagePadding_; }
  void setPagePadding(double padding);
  // The pool: pages by reuse identifier.
  const std::map<std::string, std::vector<os::ui::ViewPtr>>& reusableViewSets() const {
    return reusableViewSets_;
  }

  // Layout steps.
  os::ui::ViewPtr calculateFocusView() const;
  void setFocusView(const os::ui::ViewPtr& view);
  void updateForBounds(const os::ui::Rect& bounds);
  void updateInsets(const os::ui::Rect& bounds, double offsetTranslation, bool initialize);
  os::ui::ViewPtr viewBeforeCenterView();
  os::ui::ViewPtr viewAfterCenterView();
  os::ui::Rect centerViewFrameForBounds(const os::ui::Rect& bounds) const;
  os::ui::Rect leftViewFrameForBounds(const os::ui::Rect& bounds,
                                      const os::ui::Rect& centerFrame) const;
  os::ui::Rect rightViewFrameForBounds(const os::ui::Rect& bounds,
                                       const os::ui::Rect& centerFrame) const;

  void layoutSubviews() override;
  std::string className() const override { return "PPQueuingScrollView"; }

 private:
  std::map<std::string, std::vector<os::ui::ViewPtr>> reusableViewSets_;
  os::ui::ViewPtr leftView_, centerView_, rightView_, focusView_;
  long location_ = kLocationUnarranged;
  os::ui::Point targetContentOffset_;
  double pagePadding_ = 15;
  std::weak_ptr<PPQueuingScrollViewDelegate> delegate_;
};

using PPQueuingScrollViewPtr = std::shared_ptr<PPQueuingScrollView>;
