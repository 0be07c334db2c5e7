// MVRefreshNormalHeader: a state header with an arrow that turns when the
// pull passes the trigger line and a spinner while refreshing. Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/ImageView.h"
#include "platform/ui/refresh/MVRefreshStateHeader.h"

class MVRefreshNormalHeader : public MVRefreshStateHeader {
 public:
  explicit MVRefreshNormalHeader(Passkey key) : MVRefreshStateHeader(key) {}
  MV_REFRESH_HEADER_FACTORIES(MVRefreshNormalHeader)

  // The arrow (MV_arrowImage), made on first access and added.
  std::shared_ptr<os::ui::ImageView> arrowView();
  // The spinner, held weakly: made on first access with the current style,
  // hidden whenever stopped, added to the header.
  std::shared_ptr<os::ui::ActivityIndicatorView> loadingView();
  void setLoadingView(const std::shared_ptr<os::ui::ActivityIndicatorView>& view) {
    loadingView_ = view;
  }
  std::int64_t activityIndicatorViewStyle() const { return style_; }
  // The current spinner stays in the header, stopped; the next access makes
  // one of the new style.
  void setActivityIndicatorViewStyle(std::int64_t style);

  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshNormalHeader"; }

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<os::ui::ImageView> arrowView_;
  std::weak_ptr<os::ui::ActivityIndicatorView> loadingView_;
  std::int64_t style_ = 0;
};
