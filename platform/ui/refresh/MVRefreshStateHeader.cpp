/*
 * Gives the pull-down header two lines of text: a title looked up by state and a line telling when
 * the last refresh was. A state change runs the base transition first and then rewrites both,
 * passing the unchanged key through setLastUpdatedTimeKey so that the stored date is read again.
 * Layout splits the height between the two labels. These are made on first access, so setting
 * titles, laying out and changing state need no fixed order.
 */
#include "platform/ui/refresh/MVRefreshStateHeader.h"

#include "os/base/DateFormatter.h"
#include "os/base/Describe.h"
#include "platform/ui/UIView+Extension.h"
#include "platform/ui/refresh/NSBundle+MVRefresh.h"
#include "platform/ui/refresh/UILabel+MVRefresh.h"

std::shared_ptr<os::ui::Label> MVRefreshStateHeader::stateLabel() {
  if (!stateLabel_) {
    stateLabel_ = MV_label();
    addSubview(stateLabel_);
  }
  return stateLabel_;
}

std::shared_ptr<os::ui::Label> MVRefreshStateHeader::lastUpdatedTimeLabel() {
  if (!lastUpdatedTimeLabel_) {
    lastUpdatedTimeLabel_ = MV_label();
    addSubview(lastUpdatedTimeLabel_);
  }
  return lastUpdatedTimeLabel_;
}

os::Calendar MVRefreshStateHeader::currentCalendar() const { return os::Calendar::gregorian(); }

void MVRefreshStateHeader::prepare() {
  MVRefreshHeader::prepare();
  labelLeftInset_ = MVRefreshLabelLeftInset;
  setTitle(MV_localizedStringForKey(MVRefreshHeaderIdleText), MVRefreshStateIdle);
  setTitle(MV_localizedStringForKey(MVRefreshHeaderPullingText), MVRefreshStatePulling);
  setTitle(MV_localizedStringForKey(MVRefreshHeaderRefreshingText), MVRefreshStateRefreshing);
}

std::string MVRefreshStateHeader::titleForState(MVRefreshState state) const {
  auto it = stateTitles_.find(state);
  // A state without a title gives an empty text, so entering it blanks the label instead of
  // leaving the previous title.
  return it == stateTitles_.end() ? std::string() : it->second;
}

void MVRefreshStateHeader::setTitle(const std::optional<std::string>& title, MVRefreshState state) {
  if (!title) return;
  stateTitles_[state] = *title;
  stateLabel()->setText(titleForState(this->state()));
}

void MVRefreshStateHeader::setLastUpdatedTimeKey(std::string key) {
  MVRefreshHeader::setLastUpdatedTimeKey(std::move(key));
  auto label = lastUpdatedTimeLabel();
  // A hidden label keeps its old text and the custom block is not asked. After it is shown again,
  // the line is rewritten at the next change of state or key.
  if (label->isHidden()) return;
  auto date = lastUpdatedTime();
  // A custom block replaces the whole line, lead-in included, and must cope with an empty date.
  label->setText(lastUpdatedTimeText_ ? lastUpdatedTimeText_(date) : lastUpdatedText(date));
}

std::string MVRefreshStateHeader::lastUpdatedText(std::optional<os::Date> date) const {
  const std::string lead = MV_localizedStringForKey(MVRefreshHeaderLastTimeText);
  if (!date) {
    return os::format("%@%@", os::Value(lead),
                      os::Value(MV_localizedStringForKey(MVRefreshHeaderNoneLastDateText)));
  }
  os::Calendar calendar = currentCalendar();
  os::DateComponents stored = calendar.components(*date);
  os::DateComponents now = calendar.components(os::Date::now());
  os::DateFormatter formatter;
  bool today = false;
  // Only the day of the month is compared for "today".
  if (stored.day == now.day) {
    // The leading space parts the time from the word before it: "Last updated: ", "Today" and "
    // 10:05". The other two formats follow the lead-in directly and need none.
    formatter.setDateFormat(" HH:mm");
    today = true;
  } else if (stored.year == now.year) {
    formatter.setDateFormat("MM-dd HH:mm");
  } else {
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
  }
  return os::format(
      "%@%@%@", os::Value(lead),
      os::Value(today ? MV_localizedStringForKey(MVRefreshHeaderDateTodayText) : std::string()),
      os::Value(formatter.stringFromDate(*date)));
}

void MVRefreshStateHeader::placeSubviews() {
  MVRefreshHeader::placeSubviews();
  auto state = stateLabel();
  // With the state label hidden neither label is placed, so the last-updated label keeps the frame
  // it had.
  if (state->isHidden()) return;
  auto last = lastUpdatedTimeLabel();
  const bool placeState = !hasOwnConstraints(*state);
  const double w = width(*this), h = height(*this);
  if (last->isHidden()) {
    if (placeState) state->setFrame(bounds());
    return;
  }
  const double stateH = h * 0.5;
  if (placeState) state->setFrame(os::ui::Rect(0, 0, w, stateH));
  if (!hasOwnConstraints(*last)) last->setFrame(os::ui::Rect(0, stateH, w, h - stateH));
}

void MVRefreshStateHeader::setState(MVRefreshState state) {
  // Repeating the current state does nothing, so the date is not read again and a custom block is
  // not called.
  if (state == this->state()) return;
  MVRefreshHeader::setState(state);
  stateLabel()->setText(titleForState(state));
  // Rewrites the last-updated line (a finished refresh shows its time).
  setLastUpdatedTimeKey(lastUpdatedTimeKey());
}
