// MVRefreshAutoFooter: a footer that always sits below the content, keeps
// its height in the scroll view's bottom inset (unless hidden) and starts
// loading by itself when the list is scrolled to its end (all of the
// footer's height in view, or triggerAutomaticallyRefreshPercent of it) or
// let go there; the refresh callback runs 0.5 s after it enters refreshing.
// Main thread only.
#pragma once

#include "platform/ui/refresh/MVRefreshFooter.h"

class MVRefreshAutoFooter : public MVRefreshFooter {
 public:
  explicit MVRefreshAutoFooter(Passkey key) : MVRefreshFooter(key) {}
  MV_REFRESH_FOOTER_FACTORIES(MVRefreshAutoFooter)

  bool isAutomaticallyRefresh() const { return automaticallyRefresh_; }
  void setAutomaticallyRefresh(bool on) { automaticallyRefresh_ = on; }
  double triggerAutomaticallyRefreshPercent() const { return triggerPercent_; }
  void setTriggerAutomaticallyRefreshPercent(double p) { triggerPercent_ = p; }
  // Older name of the trigger percent.
  double appearencePercentTriggerAutoRefresh() const { return triggerPercent_; }
  void setAppearencePercentTriggerAutoRefresh(double p) { triggerPercent_ = p; }

  // Shown to hidden: idle, and the height leaves the bottom inset; hidden to
  // shown: the height returns to the inset and the footer goes below the
  // content. The same value again changes nothing else.
  void setHidden(bool hidden) override;
  void willMoveToSuperview(os::ui::View* newSuperview) override;
  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshAutoFooter"; }

 protected:
  void prepare() override;
  void scrollViewContentSizeDidChange(const os::Value& change) override;
  void scrollViewContentOffsetDidChange(const os::Value& change) override;
  void scrollViewPanStateDidChange(const os::Value& change) override;

 private:
  bool automaticallyRefresh_ = true;
  double triggerPercent_ = 1.0;
};
