// ZELTLevelStoreController: the level store's table: one section of one row
// per level gift, 5 points apart, and the countdown of each unbought row.
// ZELTVerLevelStoreController is its portrait twin.
//
// Row key: "cell" followed by the text of the row's index path. It is the
// row's reuse identifier (each section keeps a row of its own) and the key
// of its countdown in the shared countdown service. Configuring an unbought
// row ("is_buy" "0") cancels the countdown under its key and starts its
// own of "lost_time" seconds: it writes HH:MM:SS into the row each second
// and at its end shows "00:00:00" and loads the list again. A bought row
// starts none and leaves a running one to its end. In a list loaded because
// a countdown ended, a row starting at 0 or less shows "00:00:00" and loads
// nothing more (an expired gift the server still offers would otherwise
// reload the list at once, for ever).
//
// Countdowns hold their row and this controller until they end. The list
// and its countdowns belong to one open hall and one login: endLoads (the
// tab left the window with its hall) cancels every countdown the table
// started and drops a reload on the way; after a logout
// (the channel core's store epoch moved on) a countdown's end loads nothing.
// Main queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "channel/store/ZELTLevelModel.h"
#include "channel/store/ZELTLevelStoreMetrics.h"
#include "os/base/Value.h"
#include "os/ui/TableViewController.h"

class ZELTLevelCell;

class ZELTLevelStoreController : public os::ui::TableViewController {
 public:
  ZELTLevelStoreController() : ZELTLevelStoreController(ZELTStoreLayout::Landscape) {}

  void setUserInfo(std::string userInfo) { userInfo_ = std::move(userInfo); }
  const std::string& userInfo() const { return userInfo_; }
  // Takes a list of level gift dictionaries: one model per entry, then the
  // table reloads on a later main-queue turn (also for an empty list, which
  // leaves no rows).
  void setGiftArray(const os::Value& list);
  const os::Value& giftArray() const { return giftArray_; }
  const std::vector<std::shared_ptr<ZELTLevelModel>>& giftModelArray() const {
    return giftModelArray_;
  }
  // Loads the list again (the notice stays as it is).
  void refreshData();

  // GETs "levelstore/goodsnew" for the role of a role-context JSON text and
  // hands an accepted reply's "data" (a "200" with entries) to the block on
  // the main queue; anything else is only logged.
  static void loadList(const std::string& userInfo, std::function<void(const os::Value&)> accepted);
  // The same for a screen that may stop waiting: wanted as in
  // ZELTStoreServer::get (a load nobody waits for shows nothing).
  static void loadList(const std::string& userInfo, std::function<void(const os::Value&)> accepted,
                       std::function<bool()> wanted);
  // Cancels the rows' countdowns and drops the reload on the way; the table
  // loads nothing more. Main queue.
  void endLoads();
  // Whether the table's loads are over: endLoads, or a logout since it was
  // made.
  bool loadsEnded() const;

  // The countdown text of a number of seconds given as text: HH:MM:SS, the
  // fraction cut off, hours not wrapped.
  static std::string getMMSSFromSS(const std::string& totalTime);
  // The row key of an index path.
  static std::string rowKey(const os::ui::IndexPath& indexPath);

  void viewDidLoad() override;
  long numberOfSectionsInTableView(os::ui::TableView&) override;
  long tableView_numberOfRowsInSection(os::ui::TableView&, long) override { return 1; }
  os::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(os::ui::TableView& tableView,
                                                           const os::ui::IndexPath& ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(os::ui::TableView&,
                                                          const os::ui::IndexPath&) override;
  std::optional<double> tableView_heightForHeaderInSection(os::ui::TableView&, long) override {
    return 0.1;
  }
  std::optional<double> tableView_heightForFooterInSection(os::ui::TableView&, long) override {
    return 5;
  }
  os::ui::ViewPtr tableView_viewForHeaderInSection(os::ui::TableView&, long) override;
  os::ui::ViewPtr tableView_viewForFooterInSection(os::ui::TableView&, long) override;

  ZELTStoreLayout layout() const { return layout_; }
  std::string className() const override { return "ZELTLevelStoreController"; }

 protected:
  explicit ZELTLevelStoreController(ZELTStoreLayout layout);

 private:
  friend class ZELTLevelstoreView;
  // The list of an accepted reply; countdownEnded when a row's countdown end
  // asked for it.
  void takeGiftArray(const os::Value& list, bool countdownEnded);
  void startCountdown(const std::shared_ptr<ZELTLevelCell>& cell, const std::string& key,
                      double seconds);

  ZELTStoreLayout layout_;
  ZELTLevelStoreMetrics metrics_;
  std::string userInfo_;
  os::Value giftArray_;
  std::vector<std::shared_ptr<ZELTLevelModel>> giftModelArray_;
  bool listFromCountdownEnd_ = false;
  // The login the table was made under, and the keys of the countdowns it
  // started.
  unsigned long login_;
  std::set<std::string> countdownKeys_;
  bool ended_ = false;
};
