// IndexPath (NSIndexPath with the table and collection view additions): a
// section and a row (or item). A value type; it is also an os::Object so it
// can travel in an os::Value (toValue) and format with "%@".
#pragma once

#include <string>

#include "os/base/Value.h"

namespace os::ui {

class IndexPath : public os::Object {
 public:
  IndexPath() = default;
  IndexPath(long section, long row) : section_(section), row_(row) {}
  IndexPath(const IndexPath& other) : os::Object(), section_(other.section_), row_(other.row_) {}
  IndexPath& operator=(const IndexPath& other) {
    section_ = other.section_;
    row_ = other.row_;
    return *this;
  }
  static IndexPath indexPathForRow(long row, long section) { return {section, row}; }
  static IndexPath indexPathForItem(long item, long section) { return {section, item}; }

  long section() const { return section_; }
  long row() const { return row_; }
  long item() const { return row_; }
  std::size_t length() const { return 2; }
  // Negative, zero or positive, by section then row.
  int compare(const IndexPath& other) const;

  friend bool operator==(const IndexPath& a, const IndexPath& b) {
    return a.section_ == b.section_ && a.row_ == b.row_;
  }
  friend bool operator<(const IndexPath& a, const IndexPath& b) { return a.compare(b) < 0; }

  // A value holding a copy of the index path.
  Value toValue() const;
  // The index path a value holds; (0, 0) when it holds none.
  static IndexPath fromValue(const Value& value);

  std::string className() const override { return "NSIndexPath"; }
  // "<NSIndexPath: 0x...> {length = 2, path = S - R}"; the address part is
  // the same for equal index paths (as the platform's tagged index paths).
  std::string description() const override;

 private:
  long section_ = 0;
  long row_ = 0;
};

}  // namespace os::ui
