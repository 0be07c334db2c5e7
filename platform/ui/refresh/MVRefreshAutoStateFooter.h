// MVRefreshAutoStateFooter: an auto-loading footer with a title per state;
// a tap on the title loads when the footer is idle. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "os/ui/Label.h"
#include "platform/ui/refresh/MVRefreshAutoFooter.h"

class MVRefreshAutoStateFooter : public MVRefreshAutoFooter {
 public:
  explicit MVRefreshAutoStateFooter(Passkey key) : MVRefreshAutoFooter(key) {}
  MV_REFRESH_FOOTER_FACTORIES(MVRefreshAutoStateFooter)

  // Made on first access and added to the footer.
  std::shared_ptr<os::ui::Label> stateLabel();
  bool isRefreshingTitleHidden() const { return refreshingTitleHidden_; }
  void setRefreshingTitleHidden(bool on) { refreshingTitleHidden_ = on; }
  double labelLeftInset() const { return labelLeftInset_; }
  void setLabelLeftInset(double v) { labelLeftInset_ = v; }
  std::map<MVRefreshState, std::string>& stateTitles() { return stateTitles_; }
  void setStateTitles(std::map<MVRefreshState, std::string> titles) {
    stateTitles_ = std::move(titles);
  }
  // No title is ignored; otherwise stored, and the label shows the title of
  // the current state.
  void setTitle(const std::optional<std::string>& title, MVRefreshState state);
  std::string titleForState(MVRefreshState state) const;
  // The label's tap: beginRefreshing when idle.
  void stateLabelClick();

  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshAutoStateFooter"; }

 protected:
  void prepare() override;
  void placeSubviews() override;

 private:
  std::shared_ptr<os::ui::Label> stateLabel_;
  bool refreshingTitleHidden_ = false;
  double labelLeftInset_ = MVRefreshLabelLeftInset;
  std::map<MVRefreshState, std::string> stateTitles_;
};
