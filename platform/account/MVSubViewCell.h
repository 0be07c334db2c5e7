// MVSubViewCell: a row of the sub-account chooser (nib "MVSubViewCell"):
// the sub-account's nickname and a "last used" label. Registered with
// os/runtime as "MVSubViewCell" here in the header: only its nib names it,
// so the registration travels with every file that includes it.
#pragma once

#include <memory>

#include "os/runtime/ClassBuilder.h"
#include "os/ui/Label.h"
#include "os/ui/TableViewCell.h"

class MVSubViewCell : public os::ui::TableViewCell {
 public:
  using TableViewCell::TableViewCell;

  std::weak_ptr<os::ui::Label> lastL;
  std::weak_ptr<os::ui::Label> nameL;

  std::string className() const override { return "MVSubViewCell"; }
};

OS_RUNTIME_REGISTER(MVSubViewCell) {
  os::runtime::ClassBuilder<MVSubViewCell>("MVSubViewCell", "UITableViewCell")
      .property("lastL", &MVSubViewCell::lastL)
      .property("nameL", &MVSubViewCell::nameL);
}
