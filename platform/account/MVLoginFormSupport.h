// Small helpers shared by the login window's forms (not a class of the
// system): the text of a weak text field, its length in UTF-16 units, and
// the return-key habit of a two-field form. Main queue only.
#pragma once

#include <memory>
#include <string>

#include "os/base/Strings.h"
#include "os/ui/TextField.h"

namespace mvlogin {

// The shared pointer of a view that is known to be held by one.
inline os::ui::ViewPtr selfView(os::ui::View& view) {
  return std::static_pointer_cast<os::ui::View>(view.shared_from_this());
}

inline std::string textOf(const std::weak_ptr<os::ui::TextField>& field) {
  auto f = field.lock();
  return f ? f->text() : std::string();
}

inline std::size_t unitsOf(const std::weak_ptr<os::ui::TextField>& field) {
  return os::length16(textOf(field));
}

// Gives up the keyboard; from the first field the cursor moves to the
// second. Answers YES.
inline bool returnFromField(os::ui::TextField& field, const std::weak_ptr<os::ui::TextField>& first,
                            const std::weak_ptr<os::ui::TextField>& second) {
  field.resignFirstResponder();
  auto f = first.lock();
  if (f.get() == &field) {
    if (auto s = second.lock()) s->becomeFirstResponder();
  }
  return true;
}

}  // namespace mvlogin
