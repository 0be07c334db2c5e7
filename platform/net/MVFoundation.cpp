/*
 * Decides whether a class counts as Foundation by comparing names up its superclass chain, and
 * remembers each answer by class pointer under the mapping lock.
 */
#include "platform/net/MVFoundation.h"

#include <unordered_map>

#include "os/base/NoDestructor.h"
#include "platform/net/MVMappingLock.h"

const std::set<std::string>& MVFoundation::foundationClasses() {
  static const os::NoDestructor<std::set<std::string>> classes(
      std::set<std::string>{"NSURL", "NSDate", "NSValue", "NSData", "NSError", "NSArray",
                            "NSDictionary", "NSString", "NSAttributedString"});
  return *classes;
}

bool MVFoundation::isClassFromFoundation(const os::runtime::Class* cls) {
  if (!cls) return false;
  // Classes never change once registered, so each answer is kept.
  static os::NoDestructor<std::unordered_map<const os::runtime::Class*, bool>> answers;
  std::lock_guard lock(mv_mapping::lock());
  if (auto it = answers->find(cls); it != answers->end()) return it->second;
  // These two match by exact name only. If they were in the set walked below, a model such as
  // MTTrack, which derives from NSManagedObject, would count as Foundation too.
  bool foundation = cls->name() == "NSObject" || cls->name() == "NSManagedObject";
  for (const os::runtime::Class* c = cls; c && !foundation; c = c->superclass()) {
    foundation = foundationClasses().count(c->name()) != 0;
  }
  answers->emplace(cls, foundation);
  return foundation;
}
