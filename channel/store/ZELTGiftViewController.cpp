/*
 * Turns a list of packs into table sections. setGiftArray builds a model per entry, and the table
 * then asks back for a section per model, so a section number is an index into giftModelArray_.
 * The layout given at construction decides both the metrics and the cell class. Models change at
 * once but the table reloads on a later turn, so the cell callback has to allow for a section the
 * new list no longer has.
 */
#include "channel/store/ZELTGiftViewController.h"

#include "channel/store/ZELTGiftCell.h"
#include "channel/store/ZELTVerticalGiftCell.h"
#include "os/base/Describe.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/ui/Screen.h"

ZELTGiftViewController::ZELTGiftViewController(ZELTStoreLayout layout)
    : os::ui::TableViewController(os::ui::TableViewStyle::Plain),
      layout_(layout),
      metrics_(ZELTTimeStoreMetrics::forLayout(layout, os::ui::Screen::mainScreen().bounds().size)),
      giftArray_(os::Value::array({})) {}

void ZELTGiftViewController::viewDidLoad() {
  auto table = tableView();
  table->setBackgroundColor(os::ui::Color::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1));
  table->setOpaque(true);
  table->setSeparatorStyle(os::ui::TableViewCellSeparatorStyle::None);
  table->setShowsVerticalScrollIndicator(false);
  table->setBounces(false);
  table->setContentInsetAdjustmentBehavior(os::ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  table->setEstimatedRowHeight(45);
}

void ZELTGiftViewController::setGiftArray(const os::Value& list) {
  OS_DCHECK_ON_MAIN();
  giftArray_ = list.isArray() ? list : os::Value::array({});
  giftModelArray_.clear();
  for (std::size_t i = 0; i < giftArray_.count(); ++i) {
    auto model = std::make_shared<ZELTTimeStoreModel>();
    model->setValuesForKeysWithDictionary(giftArray_[i]);
    giftModelArray_.push_back(std::move(model));
  }
  // Held weakly, so a queued reload does not keep the table alive; if the table is gone by then,
  // the turn does nothing.
  std::weak_ptr<os::ui::TableView> table = tableView();
  os::dispatch::mainQueue()->async([table] {
    if (auto t = table.lock()) t->reloadData();
  });
}

long ZELTGiftViewController::numberOfSectionsInTableView(os::ui::TableView&) {
  return static_cast<long>(giftModelArray_.size());
}

os::ui::TableViewCellPtr ZELTGiftViewController::tableView_cellForRowAtIndexPath(
    os::ui::TableView& tableView, const os::ui::IndexPath& ip) {
  // With the position in the identifier, a dequeued cell is one made for this same section and
  // row.
  const std::string identifier = os::format("cell%@", ip.description());
  auto cell = std::dynamic_pointer_cast<ZELTGiftCell>(
      tableView.dequeueReusableCellWithIdentifier(identifier));
  if (!cell) {
    if (layout_ == ZELTStoreLayout::Portrait) {
      cell =
          std::make_shared<ZELTVerticalGiftCell>(os::ui::TableViewCellStyle::Default, identifier);
    } else {
      cell = std::make_shared<ZELTGiftCell>(os::ui::TableViewCellStyle::Default, identifier);
    }
  }
  // A section outside the current models gets its cell back unfilled, as indexing the vector there
  // would be undefined.
  if (ip.section() < 0 || ip.section() >= static_cast<long>(giftModelArray_.size())) return cell;
  cell->setUserInfo(userInfo_);
  cell->setModel(giftModelArray_[static_cast<std::size_t>(ip.section())]);
  return cell;
}
