/*
 * Hangs a refresh header, a refresh footer and a reload block on a scroll view as associated
 * objects. Header and footer share one pair of templates, slot and setSlot, and differ only in
 * type and key. The MV_reloadData calls reload the view first, then count its rows or items and
 * hand the total to the stored block.
 */
#include "os/runtime/Associated.h"
#include "os/runtime/KeyValueObserving.h"
#include "platform/ui/refresh/MVRefreshFooter.h"
#include "platform/ui/refresh/MVRefreshHeader.h"
#include "platform/ui/refresh/UIScrollView+MVRefresh.h"

namespace {

constexpr const char* kHeaderKey = "MV_header";
constexpr const char* kFooterKey = "MV_footer";
constexpr const char* kReloadDataBlockKey = "MV_reloadDataBlock";

template <typename T>
std::shared_ptr<T> slot(const os::ui::ScrollView& sv, const char* key) {
  // The associated object is a boxed weak_ptr, so two things can be absent: the box, when nothing
  // was set, and the control, when it has been destroyed. Both read back as null.
  auto weak = os::runtime::associatedObject<std::weak_ptr<T>>(sv, key);
  return weak ? weak->lock() : nullptr;
}

template <typename T>
void setSlot(os::ui::ScrollView& sv, const char* key, const std::shared_ptr<T>& control) {
  // This strong reference keeps the old control alive until the function returns, even if its
  // removal from the view drops the last other owner.
  auto current = slot<T>(sv, key);
  if (current == control) return;
  if (current) current->removeFromSuperview();
  if (control) sv.insertSubview(control, 0);
  os::runtime::willChangeValueForKey(sv, key);
  os::runtime::setAssociatedObject(sv, key,
                                   control ? std::make_shared<std::weak_ptr<T>>(control) : nullptr);
  os::runtime::didChangeValueForKey(sv, key);
}

}  // namespace

std::shared_ptr<MVRefreshHeader> MV_header(const os::ui::ScrollView& sv) {
  return slot<MVRefreshHeader>(sv, kHeaderKey);
}

void setMV_header(os::ui::ScrollView& sv, const std::shared_ptr<MVRefreshHeader>& header) {
  setSlot(sv, kHeaderKey, header);
}

std::shared_ptr<MVRefreshFooter> MV_footer(const os::ui::ScrollView& sv) {
  return slot<MVRefreshFooter>(sv, kFooterKey);
}

void setMV_footer(os::ui::ScrollView& sv, const std::shared_ptr<MVRefreshFooter>& footer) {
  setSlot(sv, kFooterKey, footer);
}

std::int64_t MV_totalDataCount(os::ui::ScrollView& sv) {
  std::int64_t total = 0;
  // Sections are summed, so a table with sections of 3 and 4 rows gives 7.
  if (auto* table = dynamic_cast<os::ui::TableView*>(&sv)) {
    for (long s = 0, n = table->numberOfSections(); s < n; ++s)
      total += table->numberOfRowsInSection(s);
  } else if (auto* collection = dynamic_cast<os::ui::CollectionView*>(&sv)) {
    for (long s = 0, n = collection->numberOfSections(); s < n; ++s)
      total += collection->numberOfItemsInSection(s);
  }
  return total;
}

MVReloadDataBlock MV_reloadDataBlock(const os::ui::ScrollView& sv) {
  auto block = os::runtime::associatedObject<MVReloadDataBlock>(sv, kReloadDataBlockKey);
  return block ? *block : MVReloadDataBlock();
}

void setMV_reloadDataBlock(os::ui::ScrollView& sv, MVReloadDataBlock block) {
  // Announced on each call, even for the same block, because std::function objects cannot be
  // compared.
  os::runtime::willChangeValueForKey(sv, kReloadDataBlockKey);
  os::runtime::setAssociatedObject(
      sv, kReloadDataBlockKey,
      block ? std::make_shared<MVReloadDataBlock>(std::move(block)) : nullptr);
  os::runtime::didChangeValueForKey(sv, kReloadDataBlockKey);
}

void executeReloadDataBlock(os::ui::ScrollView& sv) {
  // A copy: the block may replace itself.
  if (auto block = MV_reloadDataBlock(sv)) block(MV_totalDataCount(sv));
}

void MV_reloadData(os::ui::TableView& tableView) {
  tableView.reloadData();
  executeReloadDataBlock(tableView);
}

void MV_reloadData(os::ui::CollectionView& collectionView) {
  collectionView.reloadData();
  executeReloadDataBlock(collectionView);
}
