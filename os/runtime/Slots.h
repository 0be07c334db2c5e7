// os::runtime::Slots: a small thread-safe table of named slots, each holding
// either an os::Value or a shared pointer of any C++ type. Used for the
// associated slots of objects and the settings attached to classes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "os/base/Value.h"

namespace os::runtime {

class Slots {
 public:
  Slots() = default;
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  ~Slots();

  // Stores a value under the key; nil removes the slot.
  void setValue(std::string key, Value value);
  // The value stored under the key; nil when absent or holding a pointer.
  Value value(std::string_view key) const;

  // Stores a shared pointer under the key; a null pointer removes the slot.
  // An os::Object is stored as an object Value (so value() sees it too).
  template <typename T>
  void setObject(std::string key, std::shared_ptr<T> object) {
    if (!object) {
      remove(key);
    } else if constexpr (std::is_base_of_v<os::Object, T>) {
      setValue(std::move(key), Value(std::const_pointer_cast<std::remove_const_t<T>>(object)));
    } else {
      put(std::move(key), Slot{Value(), std::shared_ptr<const void>(std::move(object)), typeid(T)});
    }
  }
  // The pointer stored under the key; null when absent or of another type:
  // os::Objects convert like dynamic_pointer_cast, other types must be
  // exactly T.
  template <typename T>
  std::shared_ptr<T> object(std::string_view key) const {
    if constexpr (std::is_base_of_v<os::Object, T>) {
      return std::dynamic_pointer_cast<T>(value(key).object());
    } else {
      auto p = find(key, typeid(T));
      return std::const_pointer_cast<T>(std::static_pointer_cast<const T>(p));
    }
  }

  bool contains(std::string_view key) const;
  void remove(std::string_view key);
  void removeAll();
  std::vector<std::string> keys() const;

 private:
  struct Slot {
    Value value;
    std::shared_ptr<const void> pointer;
    std::type_index type = typeid(void);
  };
  void put(std::string key, Slot slot);
  std::shared_ptr<const void> find(std::string_view key, const std::type_info& type) const;

  mutable std::mutex mutex_;
  std::map<std::string, Slot, std::less<>> slots_;
};

}  // namespace os::runtime
