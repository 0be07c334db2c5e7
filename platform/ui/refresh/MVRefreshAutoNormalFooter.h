// MVRefreshAutoNormalFooter: an auto-loading state footer with a spinner
// beside the title while loading. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "os/ui/ActivityIndicatorView.h"
#include "platform/ui/refresh/MVRefreshAutoStateFooter.h"

class MVRefreshAutoNormalFooter : public MVRefreshAutoStateFooter {
 public:
  explicit MVRefreshAutoNormalFooter(Passkey key) : MVRefreshAutoStateFooter(key) {}
  MV_REFRESH_FOOTER_FACTORIES(MVRefreshAutoNormalFooter)

  // The spinner, held weakly: made on first access with the current style,
  // hidden whenever stopped, added to the footer.
  std::shared_ptr<os::ui::ActivityIndicatorView> loadingView();
  void setLoadingView(const std::shared_ptr<os::ui::ActivityIndicatorView>& view) {
    loadingView_ = view;
  }
  std::int64_t activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(std::int64_t style);

  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshAutoNormalFooter"; }

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::weak_ptr<os::ui::ActivityIndicatorView> loadingView_;
  std::int64_t style_ = 0;
};
