/*
 * Keeps an object's observations and its open announcements together in one table, held in an
 * associated slot of that object. willChange reads the value and pushes it as open; didChange
 * takes the latest open entry of the key, reads the new value and calls the observers from a
 * copied list. The table's mutex covers changes to the table, but is not held while values are
 * read or observers run.
 */
#include "os/runtime/KeyValueObserving.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "os/base/Error.h"
#include "os/runtime/Associated.h"
#include "os/runtime/KeyValueCoding.h"

namespace os::runtime {

namespace {

constexpr const char* kObservationsSlot = "os.runtime.keyValueObservations";

struct Observation {
  const void* observer;
  std::string key;
  KeyValueObserver block;
  // Shared between the table's entry and the copies that didChangeValueForKey takes. Removal sets
  // it to false, so a copy already waiting to be called is skipped.
  std::shared_ptr<std::atomic<bool>> live;
};

// The observations of one object and its open announcements.
struct Observations {
  std::mutex mutex;
  std::vector<Observation> entries;
  std::vector<std::pair<std::string, Value>> open;  // key, value before
};

std::shared_ptr<Observations> observationsOf(const os::Object& object, bool create) {
  auto found = associatedObject<Observations>(object, kObservationsSlot);
  if (found || !create) return found;
  // Made under the associated slots' own lock would need a lock of ours:
  // two threads adding the first observation at once each make a table, and
  // the one set last would win. The table is made and read back instead.
  static std::mutex makeMutex;
  std::lock_guard lock(makeMutex);
  // Looks again under the lock: another thread may have stored a table since the first look, and
  // replacing it would lose its observations.
  found = associatedObject<Observations>(object, kObservationsSlot);
  if (found) return found;
  auto made = std::make_shared<Observations>();
  if (!setAssociatedObject(object, kObservationsSlot, made)) return nullptr;
  return made;
}

Value currentValue(os::Object& object, std::string_view key) {
  // The error is dropped because nil is the wanted answer for a key the class does not know.
  ErrorPtr ignored;
  return valueForKey(object, key, &ignored);
}

}  // namespace

bool addObserver(const os::Object& object, const void* observer, std::string key,
                 KeyValueObserver block) {
  if (!block) return false;
  auto table = observationsOf(object, true);
  if (!table) return false;
  std::lock_guard lock(table->mutex);
  table->entries.push_back(
      {observer, std::move(key), std::move(block), std::make_shared<std::atomic<bool>>(true)});
  return true;
}

void removeObserver(const os::Object& object, const void* observer, std::string_view key) {
  auto table = observationsOf(object, false);
  if (!table) return;
  std::lock_guard lock(table->mutex);
  auto& entries = table->entries;
  for (auto it = entries.begin(); it != entries.end();) {
    // An empty key matches every observation of this observer, including those made under other
    // keys.
    if (it->observer == observer && (key.empty() || it->key == key)) {
      *it->live = false;
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t observationCount(const os::Object& object, std::string_view key) {
  auto table = observationsOf(object, false);
  if (!table) return 0;
  std::lock_guard lock(table->mutex);
  std::size_t n = 0;
  for (const auto& e : table->entries) n += e.key == key ? 1 : 0;
  return n;
}

void willChangeValueForKey(os::Object& object, std::string_view key) {
  auto table = observationsOf(object, false);
  // Without a table nothing is recorded, so an observer first added between willChange and
  // didChange does not hear that change.
  if (!table) return;
  // Read before locking: the lookup can run a class's own method, and if that came back to this
  // table it would block on the non-recursive mutex.
  Value before = currentValue(object, key);
  std::lock_guard lock(table->mutex);
  table->open.emplace_back(std::string(key), std::move(before));
}

void didChangeValueForKey(os::Object& object, std::string_view key) {
  auto table = observationsOf(object, false);
  if (!table) return;
  KeyValueChange change;
  std::vector<Observation> told;
  {
    std::lock_guard lock(table->mutex);
    auto& open = table->open;
    // Searching from the back closes the innermost pair first. With age opened at 1 and then at 2,
    // the first didChange takes 2 and the next takes 1.
    auto it = open.rbegin();
    while (it != open.rend() && it->first != key) ++it;
    if (it == open.rend()) return;
    change.key = std::string(key);
    change.oldValue = std::move(it->second);
    // A reverse iterator's base lies one past its element. For the entry at index 1, it.base() is
    // index 2 and next(it).base() is index 1, the entry to erase.
    open.erase(std::next(it).base());
    for (const auto& e : table->entries) {
      if (e.key == key) told.push_back(e);
    }
  }
  // The open entry is already gone here, so pairs stay matched even when nobody observes the key.
  if (told.empty()) return;
  change.newValue = currentValue(object, key);
  // Observers run outside the lock: they may add or remove observations.
  for (auto& e : told) {
    // The flag is read just before each call, not when the list was copied. An observation added
    // by one of these blocks is not in the list and hears only later changes.
    if (*e.live) e.block(object, change);
  }
}

}  // namespace os::runtime
