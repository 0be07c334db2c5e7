// os::foundation uncaught-exception handler (NSSetUncaughtExceptionHandler /
// NSGetUncaughtExceptionHandler): a process-wide function told about a C++
// exception that escapes every catch, before the process ends.
//
// The first setUncaughtExceptionHandler installs a std::terminate handler
// that, when an exception is in flight, hands the installed handler the
// exception's name (its demangled type), its reason (what() of a
// std::exception, else "") and the call-stack symbols at the point of
// terminate (the throw site is still on the stack then); it then calls the
// terminate handler that was in force before (std::abort without one). A
// terminate without an exception, or a second one from inside the handler,
// goes straight to the previous terminate handler.
//
// Any thread; the handler runs on the thread whose exception escaped.
#pragma once

#include <string>
#include <vector>

namespace os::foundation {

struct UncaughtException {
  std::string name;
  std::string reason;
  std::vector<std::string> callStackSymbols;
};

using UncaughtExceptionHandler = void (*)(const UncaughtException&);

// The installed handler, nullptr when none.
UncaughtExceptionHandler getUncaughtExceptionHandler();
// Installs a handler; nullptr removes it (the terminate hook stays and then
// passes straight on).
void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);

}  // namespace os::foundation
