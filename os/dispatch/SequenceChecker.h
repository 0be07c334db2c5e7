// Debug-only checks of threading contracts.
//
// A header that says "main queue only" states a contract; these checks turn the
// sentence into an assertion that runs in every Debug and sanitizer build and
// compiles to nothing in Release (NDEBUG):
//
//   void View::addSubview(...) {
//     OS_DCHECK_ON_MAIN();        // aborts with file and line off the main thread
//     ...
//   }
//
// For an object bound to whatever sequence first uses it (a serial queue, or a
// plain thread), keep a SequenceChecker member and check it in each call:
//
//   class Cache {
//     os::dispatch::SequenceChecker sequence_;
//     void put(...) { OS_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_); ... }
//   };
//
// A failed check prints what was expected and where, then aborts the process
// (a death test can watch it).
#pragma once

#include <mutex>

#if defined(NDEBUG)
#define OS_DCHECK_IS_ON() 0
#else
#define OS_DCHECK_IS_ON() 1
#endif

namespace os::dispatch {

// Records the sequence of its first check (the serial queue the calling
// thread runs, or the thread itself when it runs no queue's work) and answers
// whether later checks come from the same one. detach() forgets it, so an
// object made on one sequence can be handed to another before its first use.
// Thread-safe. In Release it holds nothing and every check passes.
class SequenceChecker {
 public:
  SequenceChecker() = default;
  SequenceChecker(const SequenceChecker&) = delete;
  SequenceChecker& operator=(const SequenceChecker&) = delete;

  bool calledOnValidSequence() const;
  void detach();

 private:
#if OS_DCHECK_IS_ON()
  mutable std::mutex mutex_;
  mutable const void* sequence_ = nullptr;  // queue or thread token; nullptr: unbound
#endif
};

// Prints "<file>:<line>: <what>" to standard error and aborts.
[[noreturn]] void failThreadCheck(const char* file, int line, const char* what);

// True on the main thread, where the main queue's work runs.
bool calledOnMainSequence();

}  // namespace os::dispatch

#if OS_DCHECK_IS_ON()
#define OS_DCHECK_ON_MAIN()                                                             \
  do {                                                                                  \
    if (!::os::dispatch::calledOnMainSequence())                                        \
      ::os::dispatch::failThreadCheck(__FILE__, __LINE__, "called off the main queue"); \
  } while (0)
#define OS_DCHECK_CALLED_ON_VALID_SEQUENCE(checker)                                     \
  do {                                                                                  \
    if (!(checker).calledOnValidSequence())                                             \
      ::os::dispatch::failThreadCheck(__FILE__, __LINE__,                               \
                                      "called on another sequence than its first use"); \
  } while (0)
#else
#define OS_DCHECK_ON_MAIN() \
  do {                      \
  } while (0)
#define OS_DCHECK_CALLED_ON_VALID_SEQUENCE(checker) \
  do {                                              \
    (void)sizeof(checker);                          \
  } while (0)
#endif
