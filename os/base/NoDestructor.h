// os::NoDestructor<T>: a process-wide object whose destructor never runs.
//
// Singletons and registries that objects with static lifetime touch while the
// process exits (a window leaving the window list, a class leaving the class
// registry, a log sink) must outlive those objects. Function-local statics are
// destroyed in reverse order of construction, so a registry made after its
// first user would be gone before that user's destructor runs. Storing it in
// a NoDestructor makes the leak deliberate and named:
//
//   Registry& registry() {
//     static os::NoDestructor<Registry> instance;  // made once, thread-safe
//     return *instance;
//   }
//
// The object is built in place on first use (thread-safe through the
// function-local static) and its storage is never released; leak checkers see
// it as reachable from the static storage.
#pragma once

#include <new>
#include <utility>

namespace os {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;
  ~NoDestructor() = default;  // deliberately leaves T alive

  T& operator*() { return *get(); }
  const T& operator*() const { return *get(); }
  T* operator->() { return get(); }
  const T* operator->() const { return get(); }
  T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* get() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace os
