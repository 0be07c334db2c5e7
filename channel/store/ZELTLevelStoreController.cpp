/*
 * Keeps a table with one section per level gift and runs the countdowns of the rows not yet
 * bought. A list enters through takeGiftArray, from the owner by setGiftArray or from the
 * controller's own refreshData. It rebuilds the models and queues a table reload; configuring the
 * cells then starts countdowns, and the end of one calls refreshData again. The flag
 * listFromCountdownEnd_ arrives with each list and breaks this loop for rows that have already
 * expired. ended_ and the login number taken at construction decide whether a load may still
 * start.
 */
#include "channel/store/ZELTLevelStoreController.h"

#include "channel/ZELTCountdown.h"
#include "channel/ZELTDataFormat.h"
#include "channel/store/ZELTLevelCell.h"
#include "channel/store/ZELTStoreServer.h"
#include "channel/store/ZELTStoreTexts.h"
#include "channel/store/ZELTVerLevelCell.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Screen.h"

ZELTLevelStoreController::ZELTLevelStoreController(ZELTStoreLayout layout)
    : os::ui::TableViewController(os::ui::TableViewStyle::Plain),
      layout_(layout),
      metrics_(
          ZELTLevelStoreMetrics::forLayout(layout, os::ui::Screen::mainScreen().bounds().size)),
      giftArray_(os::Value::array({})),
      login_(ZELTStoreServer::currentLogin()) {}

void ZELTLevelStoreController::viewDidLoad() {
  auto table = tableView();
  table->setBackgroundColor(os::ui::Color::clearColor());
  table->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
  table->setShowsVerticalScrollIndicator(false);
  table->setBounces(false);
  table->setContentInsetAdjustmentBehavior(os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  table->setEstimatedRowHeight(45);
}

void ZELTLevelStoreController::loadList(const std::string& userInfo,
                                        std::function<void(const os::Value&)> accepted) {
  loadList(userInfo, std::move(accepted), nullptr);
}

void ZELTLevelStoreController::loadList(const std::string& userInfo,
                                        std::function<void(const os::Value&)> accepted,
                                        std::function<bool()> wanted) {
  // The context text is parsed again on each call. os::describe turns a field into text whether
  // the JSON held a number or a string, so a level of 30 is sent as "30" either way.
  const os::Value info = ZELTDataFormat::dictionaryWithJsonString(os::Value(userInfo));
  ZELTStoreServer::get(
      ZELTStoreServer::pathWithQuery("levelstore/goodsnew",
                                     {{"server_id", os::describe(info["service_id"])},
                                      {"role_id", os::describe(info["super_role_id"])},
                                      {"platform_id", os::describe(info["channel_id"])},
                                      {"game_id", os::describe(info["game_id"])},
                                      {"level", os::describe(info["role_level"])}}),
      [accepted = std::move(accepted)](const os::Value& reply) {
        os::log("levelstore/goodsnew: %@", reply);
        const os::Value data = reply["data"];
        // Returning before the callback leaves the caller's old rows and notice in place. Data
        // that has a notice but an empty "list" is not blank and still goes through.
        if (!ZELTStoreServer::isAccepted(reply) || ZELTDataFormat::isBlankDictionary(data)) return;
        if (accepted) accepted(data);
      },
      nullptr, std::move(wanted));
}

void ZELTLevelStoreController::refreshData() {
  OS_DCHECK_ON_MAIN();
  // A closed hall's table, or one of an earlier login, loads nothing.
  if (loadsEnded()) {
    os::log("level store reload dropped: its hall or login is over");
    return;
  }
  // Held weakly so that a slow request does not keep the controller alive; once it is gone the
  // reply is ignored and the load counts as unwanted.
  std::weak_ptr<ZELTLevelStoreController> weak =
      std::static_pointer_cast<ZELTLevelStoreController>(shared_from_this());
  loadList(
      userInfo_,
      [weak](const os::Value& data) {
        if (auto self = weak.lock()) self->takeGiftArray(data["list"], true);
      },
      [weak] {
        // Asked while the load is pending, not when it is sent, so a hall closed or a login ended
        // in between is noticed.
        auto self = weak.lock();
        return self && !self->loadsEnded();
      });
}

bool ZELTLevelStoreController::loadsEnded() const {
  return ended_ || login_ != ZELTStoreServer::currentLogin();
}

void ZELTLevelStoreController::endLoads() {
  OS_DCHECK_ON_MAIN();
  // Set before the cancelling and never reset: a table reload already queued can still configure
  // rows, and startCountdown then refuses them.
  ended_ = true;
  // The set gains a key at each start and is emptied only here, so it may also name countdowns
  // that have run out.
  for (const auto& key : countdownKeys_) ZELTCountdown::shareInstance().cancelTimer(key);
  countdownKeys_.clear();
}

void ZELTLevelStoreController::setGiftArray(const os::Value& list) { takeGiftArray(list, false); }

void ZELTLevelStoreController::takeGiftArray(const os::Value& list, bool countdownEnded) {
  OS_DCHECK_ON_MAIN();
  // A missing or non-array "list" counts as an empty one, so the old rows go away.
  giftArray_ = list.isArray() ? list : os::Value::array({});
  // Holds for the whole list: a row configured again later, by scrolling for instance, reads the
  // same flag until the next list replaces it.
  listFromCountdownEnd_ = countdownEnded;
  giftModelArray_.clear();
  for (std::size_t i = 0; i < giftArray_.count(); ++i) {
    auto model = std::make_shared<ZELTLevelModel>();
    model->setValuesForKeysWithDictionary(giftArray_[i]);
    giftModelArray_.push_back(std::move(model));
  }
  std::weak_ptr<os::ui::TableView> table = tableView();
  os::dispatch::mainQueue()->async([table] {
    if (auto t = table.lock()) t->reloadData();
  });
}

long ZELTLevelStoreController::numberOfSectionsInTableView(os::ui::TableView&) {
  return static_cast<long>(giftModelArray_.size());
}

std::string ZELTLevelStoreController::rowKey(const os::ui::IndexPath& indexPath) {
  return os::format("cell%@", indexPath.description());
}

std::string ZELTLevelStoreController::getMMSSFromSS(const std::string& totalTime) {
  return ZELTStoreTexts::hoursMinutesSeconds(totalTime);
}

os::ui::TableViewCellPtr ZELTLevelStoreController::tableView_cellForRowAtIndexPath(
    os::ui::TableView& tableView, const os::ui::IndexPath& ip) {
  const std::string key = rowKey(ip);
  // The identifier is the row's own key, so a reused cell served this same section before, and a
  // countdown still holding it writes into the right row.
  auto cell =
      std::dynamic_pointer_cast<ZELTLevelCell>(tableView.dequeueReusableCellWithIdentifier(key));
  if (!cell) {
    if (layout_ == ZELTStoreLayout::Portrait) {
      cell = std::make_shared<ZELTVerLevelCell>(os::ui::TableViewCellStyle::Default, key);
    } else {
      cell = std::make_shared<ZELTLevelCell>(os::ui::TableViewCellStyle::Default, key);
    }
  }
  // The models change a turn before reloadData runs, so a shorter list can meet an index path of
  // the longer one. With 1 model left, section 2 returns here unconfigured.
  if (ip.section() < 0 || ip.section() >= static_cast<long>(giftModelArray_.size())) return cell;
  auto model = giftModelArray_[static_cast<std::size_t>(ip.section())];
  cell->setUserInfo(userInfo_);
  cell->setModel(model);
  // Comparing the described text lets the number 0 and the text "0" both count as unbought; a
  // missing value does not match.
  if (os::describe(model->is_buy) == "0") {
    const double seconds = model->lost_time.doubleValue();
    // Cancelled ahead of both branches, so an older countdown cannot write over the "00:00:00" set
    // below either.
    ZELTCountdown::shareInstance().cancelTimer(key);
    if (!(seconds > 0) && listFromCountdownEnd_) {
      if (auto label = cell->timeLabel()) label->setText("00:00:00");
    } else {
      // A "lost_time" of 0 in a list from setGiftArray still comes here: the countdown ends,
      // refreshData runs, and the flagged list it brings takes the branch above.
      startCountdown(cell, key, seconds);
    }
  }
  return cell;
}

void ZELTLevelStoreController::startCountdown(const std::shared_ptr<ZELTLevelCell>& cell,
                                              const std::string& key, double seconds) {
  if (ended_) return;
  auto self = std::static_pointer_cast<ZELTLevelStoreController>(shared_from_this());
  countdownKeys_.insert(key);
  ZELTCountdown::shareInstance().countdown(
      seconds,
      [cell](double remaining) {
        // "%f" writes six decimals, so 3725 becomes "3725.000000", which the text function cuts to
        // "01:02:05".
        cell->timeLabel()->setText(getMMSSFromSS(os::format("%f", remaining)));
      },
      [cell, self] {
        cell->timeLabel()->setText("00:00:00");
        self->refreshData();
      },
      key);
}

std::optional<double> ZELTLevelStoreController::tableView_heightForRowAtIndexPath(
    os::ui::TableView&, const os::ui::IndexPath&) {
  return metrics_.rowHeight;
}

os::ui::ViewPtr ZELTLevelStoreController::tableView_viewForHeaderInSection(os::ui::TableView&,
                                                                           long) {
  return std::make_shared<os::ui::View>();
}

os::ui::ViewPtr ZELTLevelStoreController::tableView_viewForFooterInSection(os::ui::TableView&,
                                                                           long) {
  return std::make_shared<os::ui::View>();
}
