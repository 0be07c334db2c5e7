/*
 * Registers sample classes that stand for different outcomes of an entity lookup, then checks how
 * NSManagedObject itself is registered and what a context does with good and bad names.
 */
#include "os/runtime/ManagedObject.h"

#include <gtest/gtest.h>

#include <string>

#include "os/runtime/Class.h"
#include "os/runtime/ClassBuilder.h"

namespace runtime_test {
namespace {

using os::runtime::Class;
using os::runtime::ManagedObject;
using os::runtime::ManagedObjectContext;

class Track : public ManagedObject {
 public:
  std::string title;
};

// Registered below, but not under NSManagedObject, so its name is known and still refused as an
// entity.
class Plain : public os::Object {};

OS_RUNTIME_REGISTER(RTTrack) {
  os::runtime::ClassBuilder<Track>("RTTrack", "NSManagedObject").property("title", &Track::title);
  os::runtime::ClassBuilder<Plain>("RTPlainEntity");
  // An empty factory lets this class pass the subclass check and then fail to produce an instance.
  os::runtime::ClassBuilder<ManagedObject>("RTFactoryless", "NSManagedObject")
      .factory(os::runtime::Factory());
}

TEST(ManagedObject, RegisteredAsAFoundationRoot) {
  const Class* managed = Class::named("NSManagedObject");
  ASSERT_NE(managed, nullptr);
  EXPECT_EQ(managed->superclass(), Class::named("NSObject"));
  EXPECT_FALSE(managed->isValueClass());
  EXPECT_TRUE(Class::named("RTTrack")->isSubclassOf(*managed));
  EXPECT_EQ(Class::of(ManagedObject()), managed);
  auto made = managed->createInstance();
  EXPECT_NE(std::dynamic_pointer_cast<ManagedObject>(made), nullptr);
}

TEST(ManagedObject, ContextInsertsByEntityNameAndKeepsWhatItInserted) {
  auto context = ManagedObjectContext::make();
  auto track = context->insertNewObjectForEntityForName("RTTrack");
  ASSERT_NE(track, nullptr);
  // The call returns the base type, so the cast is what proves that the registered class was
  // built.
  EXPECT_NE(std::dynamic_pointer_cast<Track>(track), nullptr);
  EXPECT_EQ(track->managedObjectContext(), context);
  // The root class is accepted as an entity too, not only the classes derived from it.
  auto second = context->insertNewObjectForEntityForName("NSManagedObject");
  ASSERT_NE(second, nullptr);

  // Names that are no entity insert nothing.
  for (const char* name : {"", "NoSuchEntity", "RTPlainEntity", "NSString", "RTFactoryless"}) {
    EXPECT_EQ(context->insertNewObjectForEntityForName(name), nullptr) << name;
  }
  auto inserted = context->insertedObjects();
  // Only the two successes are listed; the refused names left nothing behind.
  ASSERT_EQ(inserted.size(), 2u);
  EXPECT_EQ(inserted[0], track);
  EXPECT_EQ(inserted[1], second);

  // The objects outlive a context that is gone; they no longer name it.
  context.reset();
  // The test held the only strong reference to the context, so the weak link now gives null, while
  // track itself is kept alive by the test.
  EXPECT_EQ(track->managedObjectContext(), nullptr);
}

}  // namespace
}  // namespace runtime_test
