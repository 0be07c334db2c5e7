// ZURAVDevice: the public face of the device-identifier library.
//
// zurav() answers a 24-character identifier (the Base64 text of 18 bytes)
// that stays the same when the application is deleted and installed again,
// and that every application of the device folder using the library shares
// (ZURAVShareUDID over ZURAVMain). It never fails: no identifier gives
// "ffffffffffffffffffffffff", one that could not be made
// "eeeeeeeeeeeeeeeeeeeeeeee". It may be called on any thread.
//
// The class is registered with os/runtime as "ZURAVDevice" with the class
// hook "zurav", by which the security SDK reaches it without linking this
// library.
//
// On the first call of a process the answer is checked: one that is not 24
// characters of strict Base64 (a left-over 40-digit record, an opted-out
// answer) is thrown away with ZURAVShareUDID::reset and looked up again.
#pragma once

#include <optional>
#include <string>

#include "ZURAVLib/AidProtocolDelegate.h"
#include "os/base/Value.h"
#include "os/runtime/ClassBuilder.h"

class ZURAVDevice : public os::Object {
 public:
  static constexpr const char* kNoValue = "ffffffffffffffffffffffff";
  static constexpr const char* kFailed = "eeeeeeeeeeeeeeeeeeeeeeee";

  static std::string zurav();
  // The application's keychain access-group prefix; nullopt when the
  // keychain fails.
  static std::optional<std::string> bundleSeedID();

  // The application-scoped id (AidManager): blocking, "" on failure.
  static std::string aid(const std::string& appName, const std::string& token);
  // The same through the delegate, on the calling thread's run loop.
  static void aidAsync(const std::string& appName, const std::string& token,
                       const AidProtocolDelegatePtr& delegate);

  // Forgets every process-wide answer and the first-call check, as a new
  // process would start (tests).
  static void resetProcessStateForTesting();

  std::string className() const override { return "ZURAVDevice"; }
};

OS_RUNTIME_REGISTER(ZURAVDevice) {
  os::runtime::ClassBuilder<ZURAVDevice>("ZURAVDevice").classHook("zurav", [] {
    return os::Value(ZURAVDevice::zurav());
  });
}
