/*
 * Creates entities by name through the class registry and keeps a strong reference to each one
 * inserted.
 */
#include "os/runtime/ManagedObject.h"

#include "os/runtime/Class.h"

namespace os::runtime {

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObjectForEntityForName(
    std::string_view entityName) {
  const Class* cls = Class::named(entityName);
  if (!cls || !cls->isSubclassOf("NSManagedObject")) return nullptr;
  // The instance is made before the lock is taken, so construction code may use this context
  // without blocking on its mutex.
  auto object = std::dynamic_pointer_cast<ManagedObject>(cls->createInstance());
  if (!object) return nullptr;
  // A weak link, since the context already owns the object and a strong one back would form a
  // cycle.
  object->context_ = weak_from_this();
  std::lock_guard lock(mutex_);
  inserted_.push_back(object);
  return object;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::insertedObjects() const {
  std::lock_guard lock(mutex_);
  return inserted_;
}

}  // namespace os::runtime
