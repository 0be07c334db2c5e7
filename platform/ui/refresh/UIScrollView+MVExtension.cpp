/*
 * Reads and writes single components of a scroll view's inset, offset and content size. Each
 * setter copies the whole struct, changes one member and assigns the struct back through the
 * scroll view's own setter. Nothing is stored here, so each getter reports the view's current
 * value.
 */
#include "platform/ui/refresh/UIScrollView+MVExtension.h"

using os::ui::ScrollView;

double MV_insetT(const ScrollView& sv) { return sv.contentInset().top; }
void setMV_insetT(ScrollView& sv, double top) {
  // Starting from the current inset keeps the other sides: top 0 and bottom 10 with a new top of
  // 54 become 54 and 10.
  auto inset = sv.contentInset();
  inset.top = top;
  sv.setContentInset(inset);
}
double MV_insetB(const ScrollView& sv) { return sv.contentInset().bottom; }
void setMV_insetB(ScrollView& sv, double bottom) {
  auto inset = sv.contentInset();
  inset.bottom = bottom;
  sv.setContentInset(inset);
}
double MV_insetL(const ScrollView& sv) { return sv.contentInset().left; }
void setMV_insetL(ScrollView& sv, double left) {
  auto inset = sv.contentInset();
  inset.left = left;
  sv.setContentInset(inset);
}
double MV_insetR(const ScrollView& sv) { return sv.contentInset().right; }
void setMV_insetR(ScrollView& sv, double right) {
  auto inset = sv.contentInset();
  inset.right = right;
  sv.setContentInset(inset);
}

double MV_offsetX(const ScrollView& sv) { return sv.contentOffset().x; }
void setMV_offsetX(ScrollView& sv, double x) {
  auto offset = sv.contentOffset();
  offset.x = x;
  sv.setContentOffset(offset);
}
double MV_offsetY(const ScrollView& sv) { return sv.contentOffset().y; }
void setMV_offsetY(ScrollView& sv, double y) {
  // Reads the offset at the time of the call, so a horizontal position set just before is kept.
  auto offset = sv.contentOffset();
  offset.y = y;
  sv.setContentOffset(offset);
}

double MV_contentW(const ScrollView& sv) { return sv.contentSize().width; }
void setMV_contentW(ScrollView& sv, double width) {
  auto size = sv.contentSize();
  size.width = width;
  sv.setContentSize(size);
}
double MV_contentH(const ScrollView& sv) { return sv.contentSize().height; }
void setMV_contentH(ScrollView& sv, double height) {
  // The width is carried over, so changing the height alone leaves horizontal scrolling as it was.
  auto size = sv.contentSize();
  size.height = height;
  sv.setContentSize(size);
}
