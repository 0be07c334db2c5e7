// MVRefreshBackStateFooter: a pull-up footer with a title per state. Main
// thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "os/ui/Label.h"
#include "platform/ui/refresh/MVRefreshBackFooter.h"

class MVRefreshBackStateFooter : public MVRefreshBackFooter {
 public:
  explicit MVRefreshBackStateFooter(Passkey key) : MVRefreshBackFooter(key) {}
  MV_REFRESH_FOOTER_FACTORIES(MVRefreshBackStateFooter)

  // Made on first access and added to the footer.
  std::shared_ptr<os::ui::Label> stateLabel();
  double labelLeftInset() const { return labelLeftInset_; }
  void setLabelLeftInset(double v) { labelLeftInset_ = v; }
  std::map<MVRefreshState, std::string>& stateTitles() { return stateTitles_; }
  void setStateTitles(std::map<MVRefreshState, std::string> titles) {
    stateTitles_ = std::move(titles);
  }
  void setTitle(const std::optional<std::string>& title, MVRefreshState state);
  // The stored title, or none.
  std::optional<std::string> titleForState(MVRefreshState state) const;

  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshBackStateFooter"; }

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<os::ui::Label> stateLabel_;
  double labelLeftInset_ = MVRefreshLabelLeftInset;
  std::map<MVRefreshState, std::string> stateTitles_;
};
