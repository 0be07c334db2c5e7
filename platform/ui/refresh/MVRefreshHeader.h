// MVRefreshHeader: the band above a list that the player pulls down to
// reload it. Dragged past its height (54 pt) and let go it stays in view
// (the scroll view's top inset grows by its height for the refresh) and calls
// its owner; endRefreshing slides it away one main-queue step later and
// stores the time of the refresh in the standard user defaults under
// lastUpdatedTimeKey. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "os/base/Date.h"
#include "platform/ui/refresh/MVRefreshComponent.h"

// The class factories of a header class: a new control of the class with its
// block, or with its target and action.
#define MV_REFRESH_HEADER_FACTORIES(Class)                               \
  static std::shared_ptr<Class> headerWithRefreshingBlock(Block block) { \
    return makeWithBlock<Class>(std::move(block));                       \
  }                                                                      \
  static std::shared_ptr<Class> headerWithRefreshingTarget(              \
      const std::shared_ptr<os::Object>& target, std::string action) {   \
    return makeWithTarget<Class>(target, std::move(action));             \
  }

class MVRefreshHeader : public MVRefreshComponent {
 public:
  explicit MVRefreshHeader(Passkey key) : MVRefreshComponent(key) {}
  MV_REFRESH_HEADER_FACTORIES(MVRefreshHeader)

  const std::string& lastUpdatedTimeKey() const { return lastUpdatedTimeKey_; }
  virtual void setLastUpdatedTimeKey(std::string key);
  // The date stored under lastUpdatedTimeKey; none when nothing is stored or
  // the value is not a date (a defaults file changed outside).
  std::optional<os::Date> lastUpdatedTime() const;

  double ignoredScrollViewContentInsetTop() const { return ignoredInsetTop_; }
  void setIgnoredScrollViewContentInsetTop(double v) { ignoredInsetTop_ = v; }
  double insetTDelta() const { return insetTDelta_; }
  void setInsetTDelta(double v) { insetTDelta_ = v; }

  // Idle one main-queue step later (the time is stored, the inset restored).
  void endRefreshing() override;
  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshHeader"; }

 protected:
  void prepare() override;
  void placeSubviews() override;
  void scrollViewContentOffsetDidChange(const os::Value& change) override;

 private:
  std::string lastUpdatedTimeKey_;
  double ignoredInsetTop_ = 0;
  double insetTDelta_ = 0;
};
