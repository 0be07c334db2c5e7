/*
 * Stores what a navigation bar shows for one controller and tells the listener about changes. The
 * setters here store the value before calling the change handler, so a handler that reads the item
 * back sees the new state. The single-item calls work on the front of the left and right lists.
 */
#include "os/ui/NavigationItem.h"

namespace os::ui {

void NavigationItem::setTitle(std::string t) {
  title_ = std::move(t);
  changed();
}

void NavigationItem::setTitleView(ViewPtr v) {
  titleView_ = std::move(v);
  changed();
}

void NavigationItem::setBackBarButtonItem(BarButtonItemPtr item) {
  backItem_ = std::move(item);
  changed();
}

void NavigationItem::setHidesBackButton(bool h, bool) {
  hidesBackButton_ = h;
  changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool b) {
  leftItemsSupplementBackButton_ = b;
  changed();
}

BarButtonItemPtr NavigationItem::leftBarButtonItem() const {
  return left_.empty() ? nullptr : left_.front();
}

BarButtonItemPtr NavigationItem::rightBarButtonItem() const {
  return right_.empty() ? nullptr : right_.front();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item, bool animated) {
  std::vector<BarButtonItemPtr> items;
  // A null item leaves the list empty instead of storing a null entry, so passing nullptr clears
  // that side; the list setter then notifies once.
  if (item) items.push_back(std::move(item));
  setLeftBarButtonItems(std::move(items), animated);
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item, bool animated) {
  std::vector<BarButtonItemPtr> items;
  if (item) items.push_back(std::move(item));
  setRightBarButtonItems(std::move(items), animated);
}

void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
  left_ = std::move(items);
  changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemPtr> items, bool) {
  right_ = std::move(items);
  changed();
}

}  // namespace os::ui
