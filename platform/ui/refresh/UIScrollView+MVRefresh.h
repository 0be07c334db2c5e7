// UIScrollView(MVRefresh): the header and footer slots of a scroll view, its
// total data count and its reload-data block; with the table and collection
// views' MV_reloadData.
//
// The slots do not own their controls (the scroll view's subview list does):
// a control that leaves the scroll view reads back as none. Setting a slot
// removes the control it held, inserts the new one as the first subview
// (behind the content) and announces the change of "MV_header" /
// "MV_footer" to the key-value observers of the scroll view
// (os/runtime/KeyValueObserving.h). The slots live in the scroll view's
// associated slots, so the scroll view must be owned by a std::shared_ptr.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "os/ui/CollectionView.h"
#include "os/ui/ScrollView.h"
#include "os/ui/TableView.h"

class MVRefreshHeader;
class MVRefreshFooter;

using MVReloadDataBlock = std::function<void(std::int64_t totalDataCount)>;

std::shared_ptr<MVRefreshHeader> MV_header(const os::ui::ScrollView& scrollView);
// Nothing happens when the header is already the one in the slot; none
// removes the current header.
void setMV_header(os::ui::ScrollView& scrollView, const std::shared_ptr<MVRefreshHeader>& header);
std::shared_ptr<MVRefreshFooter> MV_footer(const os::ui::ScrollView& scrollView);
void setMV_footer(os::ui::ScrollView& scrollView, const std::shared_ptr<MVRefreshFooter>& footer);
// Older names of the slots.
inline std::shared_ptr<MVRefreshHeader> header(const os::ui::ScrollView& scrollView) {
  return MV_header(scrollView);
}
inline void setHeader(os::ui::ScrollView& sv, const std::shared_ptr<MVRefreshHeader>& header) {
  setMV_header(sv, header);
}
inline std::shared_ptr<MVRefreshFooter> footer(const os::ui::ScrollView& scrollView) {
  return MV_footer(scrollView);
}
inline void setFooter(os::ui::ScrollView& sv, const std::shared_ptr<MVRefreshFooter>& footer) {
  setMV_footer(sv, footer);
}

// Rows of every section of a table, items of every section of a collection
// view, 0 for any other scroll view.
std::int64_t MV_totalDataCount(os::ui::ScrollView& scrollView);
MVReloadDataBlock MV_reloadDataBlock(const os::ui::ScrollView& scrollView);
// Stores a copy, announced as a change of "MV_reloadDataBlock".
void setMV_reloadDataBlock(os::ui::ScrollView& scrollView, MVReloadDataBlock block);
// Calls the reload-data block, when set, with the total data count.
void executeReloadDataBlock(os::ui::ScrollView& scrollView);

// reloadData, then executeReloadDataBlock. A plain reloadData does not run
// the block.
void MV_reloadData(os::ui::TableView& tableView);
void MV_reloadData(os::ui::CollectionView& collectionView);
