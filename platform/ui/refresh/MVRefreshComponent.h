// MVRefreshComponent: the abstract refresh control, a view that sits inside
// a scroll view (above the content for headers, below it for footers),
// watches the scroll view and calls its owner back when a refresh is due.
//
// Phases and who holds them:
//   attach    willMoveToSuperview: a scroll view becomes `scrollView`, its
//             inset is recorded, "contentOffset", "contentSize" and the pan's
//             "state" are observed (old and new values); leaving it, or a
//             move to another scroll view, ends the observations.
//   observe   the changes go to the scrollView...DidChange hooks (none while
//             the control takes no user interaction; only content-size ones
//             while it is hidden); the subclasses' pull logic lives there.
//   refresh   `state` moves idle -> (pulling) -> refreshing -> idle; the
//             subclasses react to refreshing by moving the control into view
//             and then executeRefreshingCallback, which calls the block, the
//             target's action and the begin-completion one main-queue step
//             later. beginRefreshing in no window leaves it pending until the
//             control is drawn in a shown window.
//   layout    setState marks the control for layout one main-queue step
//             later, so every setState override has run first; the layout
//             pass calls placeSubviews before the view's own layout.
//
// Controls are made through make<T>() or the class factories of the headers
// and footers (never with std::make_shared directly): construction runs
// prepare (the whole chain, base first), then setState(idle). A subclass
// declares `explicit T(Passkey key) : Base(key) {}`.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "os/base/Value.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/ScrollView.h"
#include "os/ui/View.h"
#include "platform/ui/refresh/MVRefreshConst.h"

class MVRefreshComponent : public os::ui::View {
 protected:
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using Block = std::function<void()>;

  explicit MVRefreshComponent(Passkey);
  ~MVRefreshComponent() override;

  // A new control of the class: the view set-up, prepare, then idle.
  template <typename T>
  static std::shared_ptr<T> make() {
    auto control = std::make_shared<T>(Passkey());
    MVRefreshComponent& base = *control;  // prepare is protected in T
    base.prepare();
    base.setState(MVRefreshStateIdle);
    return control;
  }
  template <typename T>
  static std::shared_ptr<T> makeWithBlock(Block block) {
    auto control = make<T>();
    control->setRefreshingBlock(std::move(block));
    return control;
  }
  template <typename T>
  static std::shared_ptr<T> makeWithTarget(const std::shared_ptr<os::Object>& target,
                                           std::string action) {
    auto control = make<T>();
    control->setRefreshingTarget(target, std::move(action));
    return control;
  }

  // --- refreshing -----------------------------------------------------------
  const Block& refreshingBlock() const { return refreshingBlock_; }
  void setRefreshingBlock(Block block) { refreshingBlock_ = std::move(block); }
  // The target is held weakly; the action is the name of an operation
  // registered with os/runtime that takes the control as its argument.
  std::shared_ptr<os::Object> refreshingTarget() const { return refreshingTarget_.lock(); }
  const std::string& refreshingAction() const { return refreshingAction_; }
  void setRefreshingTarget(const std::shared_ptr<os::Object>& target, std::string action);
  const Block& beginRefreshingCompletionBlock() const { return beginCompletion_; }
  void setBeginRefreshingCompletionBlock(Block block) { beginCompletion_ = std::move(block); }
  const Block& endRefreshingCompletionBlock() const { return endCompletion_; }
  void setEndRefreshingCompletionBlock(Block block) { endCompletion_ = std::move(block); }

  // Fades in over 0.25 s, pullingPercent 1, then refreshing when in a
  // window; else pending (unless already refreshing) and a redraw asked for.
  virtual void beginRefreshing();
  void beginRefreshingWithCompletionBlock(Block block);
  // Base: idle at once (headers and pull-up footers defer it one step).
  virtual void endRefreshing();
  void endRefreshingWithCompletionBlock(Block block);
  // Refreshing or pending.
  bool isRefreshing() const;

  // --- state ----------------------------------------------------------------
  MVRefreshState state() const { return state_; }
  // Base: stores the state and marks the control for layout one main-queue
  // step later. Overrides ignore the current state, run the base, then act.
  virtual void setState(MVRefreshState state);

  double pullingPercent() const { return pullingPercent_; }
  virtual void setPullingPercent(double pullingPercent);
  bool isAutomaticallyChangeAlpha() const { return automaticallyChangeAlpha_; }
  void setAutomaticallyChangeAlpha(bool on);
  bool isAutoChangeAlpha() const { return automaticallyChangeAlpha_; }
  void setAutoChangeAlpha(bool on) { setAutomaticallyChangeAlpha(on); }

  // --- the scroll view ------------------------------------------------------
  std::shared_ptr<os::ui::ScrollView> scrollView() const { return scrollView_.lock(); }
  os::ui::EdgeInsets scrollViewOriginalInset() const { return scrollViewOriginalInset_; }
  const std::shared_ptr<os::ui::PanGestureRecognizer>& pan() const { return pan_; }

  // Calls the block, the target's action and the begin-completion block as
  // one later main-queue step (the control is kept alive until then).
  void executeRefreshingCallback();

  // --- view hooks -------------------------------------------------------------
  void layoutSubviews() override;
  void willMoveToSuperview(os::ui::View* newSuperview) override;
  void drawRect(const os::ui::Rect& rect) override;
  std::string className() const override { return "MVRefreshComponent"; }

 protected:
  // Set-up; overrides run the base first.
  virtual void prepare();
  // Lays out the subviews by frame (subviews with constraints of their own
  // are left alone by the subclasses).
  virtual void placeSubviews() {}
  virtual void addObservers();
  virtual void removeObservers();
  // The change record holds the old and the new value under "old" and "new"
  // (points [x, y], sizes [w, h], pan states as integers).
  virtual void scrollViewContentOffsetDidChange(const os::Value& change) { (void)change; }
  virtual void scrollViewContentSizeDidChange(const os::Value& change) { (void)change; }
  virtual void scrollViewPanStateDidChange(const os::Value& change) { (void)change; }

  void setScrollViewOriginalInset(os::ui::EdgeInsets inset) { scrollViewOriginalInset_ = inset; }
  // Whether the view carries layout constraints of its own.
  static bool hasOwnConstraints(const os::ui::View& view);

 private:
  void observed(const std::string& keyPath, const os::Value& change);

  os::ui::EdgeInsets scrollViewOriginalInset_;
  std::weak_ptr<os::ui::ScrollView> scrollView_;
  // The scroll view observed (kept to unregister after it changed).
  std::weak_ptr<os::ui::ScrollView> observedScrollView_;
  bool automaticallyChangeAlpha_ = false;
  Block refreshingBlock_;
  std::weak_ptr<os::Object> refreshingTarget_;
  std::string refreshingAction_;
  Block beginCompletion_;
  Block endCompletion_;
  MVRefreshState state_ = 0;
  double pullingPercent_ = 0;
  std::shared_ptr<os::ui::PanGestureRecognizer> pan_;
};
