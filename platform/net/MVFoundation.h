// MVFoundation: which classes the model mapping treats as the platform's own
// (Foundation) classes rather than model classes. Their properties are never
// listed, class walks stop before them, and their values pass through the
// conversions unchanged.
#pragma once

#include <set>
#include <string>

#include "os/runtime/Class.h"

class MVFoundation {
 public:
  // NSURL, NSDate, NSValue, NSData, NSError, NSArray, NSDictionary, NSString,
  // NSAttributedString (by name).
  static const std::set<std::string>& foundationClasses();
  // Yes for NSObject and NSManagedObject themselves and for any member of
  // foundationClasses or a subclass of one (so NSNumber, NSDecimalNumber,
  // NSMutableString, NSMutableArray and NSMutableDictionary are Foundation
  // classes); no for anything else and for nullptr.
  static bool isClassFromFoundation(const os::runtime::Class* cls);
};
