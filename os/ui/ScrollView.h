// ScrollView (UIScrollView): a view whose bounds origin is the content
// offset, moved by its pan recogniser or by code.
//
// Dragging: the offset follows the finger one to one along the axes that
// scroll (an axis scrolls when the content is larger than the view or the
// view always bounces on it); past the edges it keeps following the finger
// when the view bounces, else it stops at the edge. On release the delegate
// hears willEndDragging with the velocity (points per millisecond, as the
// content moves) and the target offset it may change, then didEndDragging;
// when the offset has to move (a fling, a bounce back from past an edge, a
// page to settle on) the view decelerates on the clock (about 60 steps a
// second, each one a didScroll) and ends with didEndDecelerating. The edges
// are read again at every step, so an inset changed while decelerating (a
// refresh control taking its place) is honoured.
//
// setContentOffset(offset, true) moves on the clock the same way for 0.3 s
// and ends with didEndScrollingAnimation.
//
// Every change of the content offset (by a drag, a movement step or code)
// marks the view for layout, so layoutSubviews runs after each one.
//
// Observers registered for "contentOffset", "contentSize" or
// "contentInset" hear every set with the old and the new value (os::Value
// forms: points [x, y], sizes [w, h], insets [top, left, bottom, right]).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/ui/GestureRecognizer.h"
#include "os/ui/View.h"

namespace os::ui {

class ScrollView;

// UIScrollViewContentInsetAdjustmentBehavior.
enum class ScrollViewContentInsetAdjustmentBehavior : int {
  Automatic = 0,
  ScrollableAxes = 1,
  Never = 2,
  Always = 3,
};
enum class ScrollViewIndicatorStyle : int { Default = 0, Black = 1, White = 2 };
enum class ScrollViewKeyboardDismissMode : int { None = 0, OnDrag = 1, Interactive = 2 };
inline constexpr double kScrollViewDecelerationRateNormal = 0.998;
inline constexpr double kScrollViewDecelerationRateFast = 0.99;

// UIScrollViewDelegate: every operation optional.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  // velocity in points per millisecond; the target may be changed.
  virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/,
                                         Point* /*targetContentOffset*/) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView&) {}
  virtual void scrollViewDidChangeAdjustedContentInset(ScrollView&) {}
};

// One observed change (key-value observation with old and new values).
struct ScrollViewChange {
  std::string keyPath;  // "contentOffset", "contentSize" or "contentInset"
  Value oldValue;
  Value newValue;
};

class ScrollView : public View {
 public:
  explicit ScrollView(const Rect& frame = Rect());
  ~ScrollView() override;

  // --- content -------------------------------------------------------------------
  Size contentSize() const { return contentSize_; }
  virtual void setContentSize(Size size);
  Point contentOffset() const { return bounds().origin; }
  // Stops a running scroll animation or deceleration and moves at once.
  // During a drag the finger goes on moving the content from the new offset.
  void setContentOffset(Point offset);
  // Animated: moves on the clock (0.3 s), then didEndScrollingAnimation.
  void setContentOffset(Point offset, bool animated);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets inset);
  // The content inset plus the safe-area insets the adjustment behaviour
  // takes in.
  EdgeInsets adjustedContentInset() const;
  ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const {
    return adjustmentBehavior_;
  }
  void setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior b);
  // Scrolls the least so that the rectangle (content coordinates) shows.
  void scrollRectToVisible(const Rect& rect, bool animated);
  // The smallest and largest offsets the content rests at.
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;

  // --- behaviour -----------------------------------------------------------------
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool b) { pagingEnabled_ = b; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool b) { directionalLock_ = b; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double r) { decelerationRate_ = r; }
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool b) { delaysContentTouches_ = b; }
  bool canCancelContentTouches() const { return canCancelContentTouches_; }
  void setCanCancelContentTouches(bool b) { canCancelContentTouches_ = b; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool b) { scrollsToTop_ = b; }
  // OnDrag and Interactive: a drag that begins closes the keyboard (the
  // first responder resigns).
  ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
  void setKeyboardDismissMode(ScrollViewKeyboardDismissMode m) { keyboardDismissMode_ = m; }
  // A tap on the status bar: when scrollsToTop and the delegate agree,
  // scrolls to the top (animated) and tells the delegate once there. True
  // when it scrolls.
  bool scrollToTopFromStatusBar();

  // --- indicators (kept) -----------------------------------------------------------
  bool showsVerticalScrollIndicator() const { return showsVertical_; }
  void setShowsVerticalScrollIndicator(bool b) { showsVertical_ = b; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
  void setShowsHorizontalScrollIndicator(bool b) { showsHorizontal_ = b; }
  ScrollViewIndicatorStyle indicatorStyle() const { return indicatorStyle_; }
  void setIndicatorStyle(ScrollViewIndicatorStyle s) { indicatorStyle_ = s; }
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets i) { indicatorInsets_ = i; }
  void flashScrollIndicators() {}

  // --- zooming (kept) --------------------------------------------------------------
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double s) { zoomScale_ = s; }
  double minimumZoomScale() const { return minimumZoomScale_; }
  void setMinimumZoomScale(double s) { minimumZoomScale_ = s; }
  double maximumZoomScale() const { return maximumZoomScale_; }
  void setMaximumZoomScale(double s) { maximumZoomScale_ = s; }

  // --- state -----------------------------------------------------------------------
  // A finger is on the content (touched, maybe not moved yet).
  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return false; }
  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const;

  // --- delegate and observers --------------------------------------------------------
  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<ScrollViewDelegate>& d) { delegate_ = d; }

  using Observer = std::function<void(ScrollView&, const ScrollViewChange&)>;
  // The observer key is an identity for removal.
  void addObserver(const void* observer, const std::string& keyPath, Observer block);
  // Removes the observer's observations of the key path ("" every one).
  void removeObserver(const void* observer, const std::string& keyPath = "");

  static Value toValue(EdgeInsets insets);
  static EdgeInsets insetsFromValue(const Value& v);

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;
  void didMoveToSuperview() override;
  void didMoveToWindow() override;
  std::string className() const override { return "UIScrollView"; }

 protected:
  // After every change of the offset (subclasses tile their content here).
  virtual void contentOffsetDidChange() {}
  // The offset changes without stopping animations (used by the movements).
  void applyContentOffset(Point offset);
  void notifyObservers(const std::string& keyPath, const Value& oldValue, const Value& newValue);

 private:
  void attachPan() const;
  void handlePan(PanGestureRecognizer& pan);
  void endDragging(Point velocityPerSecond);
  void startMovement(Point rawTarget, double duration, bool deceleration);
  void stepMovement(unsigned long generation);
  void stopMovement();
  void updateAdjustedInset();
  bool scrollsVertically() const;
  bool scrollsHorizontally() const;
  Point clampOffset(Point p) const;

  Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets lastAdjusted_;
  bool adjustedKnown_ = false;
  ScrollViewContentInsetAdjustmentBehavior adjustmentBehavior_ =
      ScrollViewContentInsetAdjustmentBehavior::Automatic;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool directionalLock_ = false;
  double decelerationRate_ = kScrollViewDecelerationRateNormal;
  bool delaysContentTouches_ = true;
  bool canCancelContentTouches_ = true;
  bool scrollsToTop_ = true;
  ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::None;
  bool showsVertical_ = true;
  bool showsHorizontal_ = true;
  ScrollViewIndicatorStyle indicatorStyle_ = ScrollViewIndicatorStyle::Default;
  EdgeInsets indicatorInsets_;
  double zoomScale_ = 1, minimumZoomScale_ = 1, maximumZoomScale_ = 1;

  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  std::shared_ptr<PanGestureRecognizer> pan_;
  Point dragStartOffset_;
  Point dragStartTranslation_;
  std::weak_ptr<ScrollViewDelegate> delegate_;

  struct Entry {
    const void* observer;
    std::string keyPath;
    Observer block;
    std::shared_ptr<bool> live;
  };
  std::vector<Entry> observers_;

  // The running movement (animated offset or deceleration).
  struct Movement {
    bool active = false;
    bool deceleration = false;
    bool toTop = false;
    Point start;
    Point rawTarget;
    double startTime = 0;
    double duration = 0;
  } movement_;
  unsigned long movementGeneration_ = 0;
};

using ScrollViewPtr = std::shared_ptr<ScrollView>;

}  // namespace os::ui
