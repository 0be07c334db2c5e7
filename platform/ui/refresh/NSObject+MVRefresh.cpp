/*
 * Passes two named-method exchanges on to the runtime class object, one for instance methods and
 * one for class methods, returning its result.
 */
#include "platform/ui/refresh/NSObject+MVRefresh.h"

bool exchangeInstanceMethod1(const os::runtime::Class& cls, std::string_view method1,
                             std::string_view method2) {
  return cls.exchangeMethods(method1, method2);
}

bool exchangeClassMethod1(const os::runtime::Class& cls, std::string_view method1,
                          std::string_view method2) {
  return cls.exchangeClassHooks(method1, method2);
}
