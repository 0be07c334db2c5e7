#include "os/runtime/Associated.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "os/base/NoDestructor.h"

namespace os::runtime {

namespace {

struct Entry {
  std::weak_ptr<const os::Object> owner;
  std::shared_ptr<Slots> slots;
};

struct Table {
  std::mutex mutex;
  std::unordered_map<const os::Object*, Entry> entries;
  std::size_t sweepAt = 16;

  static Table& shared() {
    static os::NoDestructor<Table> table;  // lives until the process ends
    return *table;
  }
};

bool sameOwner(const std::weak_ptr<const os::Object>& a, const std::weak_ptr<const os::Object>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

namespace detail {

std::shared_ptr<Slots> associatedSlots(const os::Object& object, bool create) {
  std::weak_ptr<const os::Object> self = object.weak_from_this();
  if (self.expired()) return nullptr;
  // Slots of dead objects are released after the lock is dropped: their
  // contents' destructors may come back here.
  std::vector<std::shared_ptr<Slots>> garbage;
  std::shared_ptr<Slots> result;
  {
    Table& t = Table::shared();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(&object);
    if (it != t.entries.end()) {
      if (sameOwner(it->second.owner, self)) return it->second.slots;
      garbage.push_back(std::move(it->second.slots));  // an earlier object at this address
      t.entries.erase(it);
    }
    if (!create) return nullptr;
    if (t.entries.size() >= t.sweepAt) {
      for (auto e = t.entries.begin(); e != t.entries.end();) {
        if (e->second.owner.expired()) {
          garbage.push_back(std::move(e->second.slots));
          e = t.entries.erase(e);
        } else {
          ++e;
        }
      }
      t.sweepAt = std::max<std::size_t>(16, 2 * t.entries.size());
    }
    result = std::make_shared<Slots>();
    t.entries.emplace(&object, Entry{self, result});
  }
  return result;
}

}  // namespace detail

bool setAssociatedValue(const os::Object& object, std::string key, Value value) {
  auto slots = detail::associatedSlots(object, !value.isNil());
  if (!slots) return value.isNil() && !object.weak_from_this().expired();
  slots->setValue(std::move(key), std::move(value));
  return true;
}

Value associatedValue(const os::Object& object, std::string_view key) {
  auto slots = detail::associatedSlots(object, false);
  return slots ? slots->value(key) : Value();
}

// An entry at the object's address is its own or a dead object's: either way
// it goes.
void removeAssociatedObjects(const os::Object& object) {
  std::shared_ptr<Slots> garbage;
  {
    Table& t = Table::shared();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(&object);
    if (it == t.entries.end()) return;
    garbage = std::move(it->second.slots);
    t.entries.erase(it);
  }
}

}  // namespace os::runtime
