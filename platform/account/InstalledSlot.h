#pragma once

#include <memory>
#include <mutex>

#include "os/base/NoDestructor.h"

// The one object installed behind a seam of the facade (the login window, the
// cashier, the payment bridge, the floating button, the facade's double):
// install() sets it, every caller reads it, on any thread, under the slot's
// lock. A slot lives for the whole process (never destroyed, so it is safe
// to read from objects that go away at exit).
template <typename T>
class InstalledSlot {
 public:
  void set(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    object_ = std::move(object);
  }
  std::shared_ptr<T> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return object_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> object_;
};

// The process-wide slot of the objects of type T.
template <typename T>
InstalledSlot<T>& installedSlot() {
  static os::NoDestructor<InstalledSlot<T>> slot;
  return *slot;
}
