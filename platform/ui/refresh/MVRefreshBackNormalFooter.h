// MVRefreshBackNormalFooter: a pull-up state footer with an arrow (turned
// while idle, straight while pulling: the other way from the header's) and
// a spinner while refreshing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/ImageView.h"
#include "platform/ui/refresh/MVRefreshBackStateFooter.h"

class MVRefreshBackNormalFooter : public MVRefreshBackStateFooter {
 public:
  explicit MVRefreshBackNormalFooter(Passkey key) : MVRefreshBackStateFooter(key) {}
  MV_REFRESH_FOOTER_FACTORIES(MVRefreshBackNormalFooter)

  std::shared_ptr<os::ui::ImageView> arrowView();
  std::shared_ptr<os::ui::ActivityIndicatorView> loadingView();
  void setLoadingView(const std::shared_ptr<os::ui::ActivityIndicatorView>& view) {
    loadingView_ = view;
  }
  std::int64_t activityIndicatorViewStyle() const { return style_; }
  void setActivityIndicatorViewStyle(std::int64_t style);

  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshBackNormalFooter"; }

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<os::ui::ImageView> arrowView_;
  std::weak_ptr<os::ui::ActivityIndicatorView> loadingView_;
  std::int64_t style_ = 0;
};
