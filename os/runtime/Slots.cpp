/*
 * Keeps a keyed store in which a slot holds either a Value or a typed shared pointer. One mutex
 * guards the map, and replaced or removed contents are moved into a local declared outside the
 * lock's scope, so they are destroyed after it is released.
 */
#include "os/runtime/Slots.h"

#include <utility>

namespace os::runtime {

Slots::~Slots() = default;

// Old contents are released after the lock is dropped: releasing a value can
// run destructors that touch slots again.
void Slots::put(std::string key, Slot slot) {
  Slot old;
  {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(key);
    if (it == slots_.end()) {
      slots_.emplace(std::move(key), std::move(slot));
      return;
    }
    old = std::exchange(it->second, std::move(slot));
  }
}

void Slots::setValue(std::string key, Value value) {
  // Storing nil erases the key, so contains then answers false.
  if (value.isNil()) {
    remove(key);
    return;
  }
  put(std::move(key), Slot{std::move(value), nullptr, typeid(Value)});
}

Value Slots::value(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(key);
  // A slot holding a typed pointer reads as nil here; only find returns it.
  if (it == slots_.end() || it->second.pointer) return Value();
  return it->second.value;
}

std::shared_ptr<const void> Slots::find(std::string_view key, const std::type_info& type) const {
  std::lock_guard lock(mutex_);
  auto it = slots_.find(key);
  // The type must match exactly: asking for a base class of the stored type finds nothing.
  if (it == slots_.end() || !it->second.pointer || it->second.type != std::type_index(type)) {
    return nullptr;
  }
  return it->second.pointer;
}

bool Slots::contains(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return slots_.find(key) != slots_.end();
}

void Slots::remove(std::string_view key) {
  Slot old;
  {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(key);
    if (it == slots_.end()) return;
    old = std::move(it->second);
    slots_.erase(it);
  }
}

void Slots::removeAll() {
  std::map<std::string, Slot, std::less<>> old;
  {
    std::lock_guard lock(mutex_);
    old.swap(slots_);
  }
}

std::vector<std::string> Slots::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(slots_.size());
  // The map is ordered, so keys come out sorted.
  for (const auto& [key, slot] : slots_) out.push_back(key);
  return out;
}

}  // namespace os::runtime
