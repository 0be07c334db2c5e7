// MVRefreshFooter: the base of the footers (the auto-loading ones and the
// pull-up ones): 44 pt high, the no-more-data operations and automatic
// hiding of an empty list (applied when the list reloads through
// MV_reloadData). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/refresh/MVRefreshComponent.h"

// The class factories of a footer class.
#define MV_REFRESH_FOOTER_FACTORIES(Class)                               \
  static std::shared_ptr<Class> footerWithRefreshingBlock(Block block) { \
    return makeWithBlock<Class>(std::move(block));                       \
  }                                                                      \
  static std::shared_ptr<Class> footerWithRefreshingTarget(              \
      const std::shared_ptr<os::Object>& target, std::string action) {   \
    return makeWithTarget<Class>(target, std::move(action));             \
  }

class MVRefreshFooter : public MVRefreshComponent {
 public:
  explicit MVRefreshFooter(Passkey key) : MVRefreshComponent(key) {}
  MV_REFRESH_FOOTER_FACTORIES(MVRefreshFooter)

  // No more data at once (the pull-up footers defer it one step).
  virtual void endRefreshingWithNoMoreData();
  void noticeNoMoreData() { endRefreshingWithNoMoreData(); }
  // Idle at once.
  void resetNoMoreData();

  bool isAutomaticallyHidden() const { return automaticallyHidden_; }
  void setAutomaticallyHidden(bool on) { automaticallyHidden_ = on; }
  double ignoredScrollViewContentInsetBottom() const { return ignoredInsetBottom_; }
  void setIgnoredScrollViewContentInsetBottom(double v) { ignoredInsetBottom_ = v; }

  // Moving into a table or collection view installs its reload-data block:
  // with automaticallyHidden on, the footer hides while the list is empty.
  // The block holds the footer weakly and acts only while the footer is the
  // list's MV_footer.
  void willMoveToSuperview(os::ui::View* newSuperview) override;
  std::string className() const override { return "MVRefreshFooter"; }

 protected:
  void prepare() override;

 private:
  bool automaticallyHidden_ = false;
  double ignoredInsetBottom_ = 0;
};
