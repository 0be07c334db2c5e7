// MVRefreshStateHeader: a header with a title per state and a last-updated
// line ("<lead-in><today word> HH:mm", "MM-dd HH:mm" in the same year,
// "yyyy-MM-dd HH:mm" otherwise, or the no-date text). Only the day of the
// month decides "today". Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "os/base/Calendar.h"
#include "os/ui/Label.h"
#include "platform/ui/refresh/MVRefreshHeader.h"

class MVRefreshStateHeader : public MVRefreshHeader {
 public:
  using LastUpdatedTimeText = std::function<std::string(std::optional<os::Date> lastUpdatedTime)>;

  explicit MVRefreshStateHeader(Passkey key) : MVRefreshHeader(key) {}
  MV_REFRESH_HEADER_FACTORIES(MVRefreshStateHeader)

  // Made on first access and added to the header.
  std::shared_ptr<os::ui::Label> stateLabel();
  std::shared_ptr<os::ui::Label> lastUpdatedTimeLabel();
  const LastUpdatedTimeText& lastUpdatedTimeText() const { return lastUpdatedTimeText_; }
  void setLastUpdatedTimeText(LastUpdatedTimeText block) {
    lastUpdatedTimeText_ = std::move(block);
  }
  double labelLeftInset() const { return labelLeftInset_; }
  void setLabelLeftInset(double v) { labelLeftInset_ = v; }
  std::map<MVRefreshState, std::string>& stateTitles() { return stateTitles_; }
  void setStateTitles(std::map<MVRefreshState, std::string> titles) {
    stateTitles_ = std::move(titles);
  }
  // No title is ignored; otherwise stored, and the label shows the title of
  // the current state.
  void setTitle(const std::optional<std::string>& title, MVRefreshState state);
  // The Gregorian calendar (in the device's time zone).
  os::Calendar currentCalendar() const;

  // Stores the key and rewrites the last-updated line.
  void setLastUpdatedTimeKey(std::string key) override;
  void setState(MVRefreshState state) override;
  std::string className() const override { return "MVRefreshStateHeader"; }

 protected:
  void prepare() override;
  void placeSubviews() override;
  std::string titleForState(MVRefreshState state) const;

 private:
  std::string lastUpdatedText(std::optional<os::Date> date) const;

  std::shared_ptr<os::ui::Label> stateLabel_;
  std::shared_ptr<os::ui::Label> lastUpdatedTimeLabel_;
  LastUpdatedTimeText lastUpdatedTimeText_;
  double labelLeftInset_ = MVRefreshLabelLeftInset;
  std::map<MVRefreshState, std::string> stateTitles_;
};
