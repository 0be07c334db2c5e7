// NSObject(MVRefresh): exchange of two named operations of a registered
// class (os/runtime), so that calling one runs the other's body. False, with
// nothing changed, when the class lacks either.
#pragma once

#include <string_view>

#include "os/runtime/Class.h"

bool exchangeInstanceMethod1(const os::runtime::Class& cls, std::string_view method1,
                             std::string_view method2);
bool exchangeClassMethod1(const os::runtime::Class& cls, std::string_view method1,
                          std::string_view method2);
