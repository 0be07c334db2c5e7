/*
 * Reports an escaping C++ exception to one process-wide handler, then lets the process end as it
 * would have without it. Setting a handler installs terminateHook and saves the terminate handler
 * it displaces. The hook gathers the type name, the what() text and the stack, calls the handler
 * and leaves through passOn, which does not return.
 */
#include "os/foundation/UncaughtExceptionHandler.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace os::foundation {
namespace {

std::atomic<UncaughtExceptionHandler> gHandler{nullptr};
std::terminate_handler gPreviousTerminate = nullptr;
std::atomic<bool> gInHook{false};

// Falls back to the raw name when demangling fails. The demangler allocates its text with malloc,
// hence the free.
std::string demangle(const char* name) {
  if (name == nullptr) return "";
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && text != nullptr ? text : name;
  std::free(text);
  return result;
}

std::vector<std::string> callStackSymbols() {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  std::vector<std::string> symbols;
  if (count <= 0) return symbols;
  char** names = ::backtrace_symbols(frames, count);
  if (names == nullptr) return symbols;
  symbols.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) symbols.emplace_back(names[i] != nullptr ? names[i] : "");
  // The strings lie inside the same block as the array, so one free releases them all.
  std::free(names);
  return symbols;
}

[[noreturn]] void passOn() {
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

[[noreturn]] void terminateHook() {
  UncaughtExceptionHandler handler = gHandler.load();
  std::exception_ptr current = std::current_exception();
  // gInHook is tested last, so a terminate without a handler or an exception leaves it clear.
  if (handler == nullptr || !current || gInHook.exchange(true)) passOn();
  UncaughtException exception;
  exception.name = demangle(abi::__cxa_current_exception_type() != nullptr
                                ? abi::__cxa_current_exception_type()->name()
                                : nullptr);
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    exception.reason = e.what();
  } catch (...) {
  }
  exception.callStackSymbols = callStackSymbols();
  handler(exception);
  passOn();
}

}  // namespace

UncaughtExceptionHandler getUncaughtExceptionHandler() { return gHandler.load(); }

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) {
  static std::once_flag once;
  // Done once only: a second set_terminate could return terminateHook itself, and passOn would
  // then call back into it.
  std::call_once(once, [] { gPreviousTerminate = std::set_terminate(terminateHook); });
  gHandler.store(handler);
}

}  // namespace os::foundation
