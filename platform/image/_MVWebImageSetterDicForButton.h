// _MVWebImageSetterDicForButton: a button's setters, one per single control
// state (0 normal, 1 highlighted, 2 disabled, 4 selected), under one lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "os/base/Value.h"
#include "os/ui/Types.h"
#include "platform/image/_MVWebImageSetter.h"

// Setters are made on first use and never removed. The lock covers the map alone, as each setter
// guards itself.
class _MVWebImageSetterDicForButton : public os::Object {
 public:
  // Looks up without inserting, so asking about an unused state leaves the map as it was.
  std::shared_ptr<_MVWebImageSetter> setterForState(os::ui::ControlState state) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = dic_.find(state);
    return found == dic_.end() ? nullptr : found->second;
  }
  std::shared_ptr<_MVWebImageSetter> lazySetterForState(os::ui::ControlState state) {
    std::lock_guard<std::mutex> guard(lock_);
    // A new state gets an empty entry, filled under the same lock, so two first calls share one
    // setter.
    auto& setter = dic_[state];
    if (!setter) setter = std::make_shared<_MVWebImageSetter>();
    return setter;
  }
  std::string className() const override { return "_MVWebImageSetterDicForButton"; }

 private:
  std::map<os::ui::ControlState, std::shared_ptr<_MVWebImageSetter>> dic_;
  mutable std::mutex lock_;
};
