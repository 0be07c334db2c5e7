/*
 * Orders, boxes and formats section and row pairs; boxing copies the index path into a shared
 * object, and unboxing copies it out again.
 */
#include "os/ui/IndexPath.h"

#include <cstdio>
#include <memory>

namespace os::ui {

int IndexPath::compare(const IndexPath& other) const {
  if (section_ != other.section_) return section_ < other.section_ ? -1 : 1;
  if (row_ != other.row_) return row_ < other.row_ ? -1 : 1;
  return 0;
}

Value IndexPath::toValue() const { return Value(std::make_shared<IndexPath>(*this)); }

IndexPath IndexPath::fromValue(const Value& value) {
  if (auto p = value.objectAs<IndexPath>()) return *p;
  return {};
}

std::string IndexPath::description() const {
  // Section fills bits 32 to 55 and row bits 8 to 31, so the two can't overlap: section 1, row 2
  // gives 0xc000000100000216.
  unsigned long long tag =
      0xc000000000000016ULL + ((static_cast<unsigned long long>(section_ & 0xffffff) << 32) |
                               (static_cast<unsigned long long>(row_ & 0xffffff) << 8));
  char buf[128];
  std::snprintf(buf, sizeof buf, "<NSIndexPath: 0x%016llx> {length = 2, path = %ld - %ld}", tag,
                section_, row_);
  return buf;
}

}  // namespace os::ui
