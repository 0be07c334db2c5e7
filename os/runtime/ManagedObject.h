// os::runtime::ManagedObject and ManagedObjectContext: the in-memory stand-in
// for stored model objects (NSManagedObject, NSManagedObjectContext).
//
// ManagedObject is registered as "NSManagedObject" (superclass "NSObject");
// entity classes derive from it and register under their entity name with
// ClassBuilder<Entity>("Entity", "NSManagedObject"). A context makes new
// objects by entity name (insertNewObjectForEntityForName, the platform's
// +[NSEntityDescription insertNewObjectForEntityForName:inManagedObjectContext:])
// and keeps every object it inserted; nothing is stored anywhere else.
// Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "os/base/Value.h"

namespace os::runtime {

class ManagedObjectContext;

class ManagedObject : public os::Object {
 public:
  std::string className() const override { return "NSManagedObject"; }
  // The context that inserted the object (nullptr when made otherwise or
  // when the context is gone).
  std::shared_ptr<ManagedObjectContext> managedObjectContext() const { return context_.lock(); }

 private:
  friend class ManagedObjectContext;
  std::weak_ptr<ManagedObjectContext> context_;
};

class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
 public:
  static std::shared_ptr<ManagedObjectContext> make() {
    return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext());
  }

  // A new instance of the class registered under the entity name, inserted
  // into this context. nullptr when no class has that name, the class is not
  // NSManagedObject or a subclass of it, or it cannot be made.
  std::shared_ptr<ManagedObject> insertNewObjectForEntityForName(std::string_view entityName);

  // Every object inserted so far, in insertion order.
  std::vector<std::shared_ptr<ManagedObject>> insertedObjects() const;

 private:
  ManagedObjectContext() = default;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<ManagedObject>> inserted_;
};

}  // namespace os::runtime
