// APKKeychainBindingsController: the keychain work behind the payment SDK's
// keychain store. Each value is one generic-password item (service = the main
// bundle's identifier, account = the key, data = the text's UTF-8 bytes), and
// the controller keeps an in-memory buffer of every value it has seen or
// written in this process.
//
// Key paths: "values.<key>" selects the keychain item of <key>; the buffer is
// what the key "values" answers. Any other path names nothing here (answers
// nil, assignments are ignored).
//
// Threads: any. The buffer is guarded by one lock; a write holds it across
// its keychain write; a read queries the keychain outside the lock and takes
// it only to refresh the buffer.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "os/base/Value.h"

class APKKeychainBindings;

class APKKeychainBindingsController {
 public:
  static APKKeychainBindingsController& sharedKeychainBindingsController();
  // Use the shared controller; public only for its one-time construction.
  APKKeychainBindingsController();

  // The front object (made on first use).
  APKKeychainBindings& keychainBindings();
  // The value buffer as a dictionary (a snapshot).
  os::Value values() const;
  // The main bundle's identifier; "" when it has none (the queries then carry
  // no service attribute).
  std::string serviceName() const;

  // The item's data as UTF-8 text; nil when there is no item.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // Writes the text with kSecAttrAccessibleWhenUnlocked, or with the given
  // accessibility: an update when the item exists, an add otherwise; nil
  // deletes the item. True when the keychain reports success.
  bool storeString(const std::optional<std::string>& text, const std::string& key);
  bool storeString_accessibleAttribute(const std::optional<std::string>& text,
                                       const std::string& key, const std::string& attribute);

  // "values.<key>": the keychain's text (brought into the buffer when found),
  // answered from the buffer, so a value removed from the keychain outside
  // this process still answers what the buffer holds. "values": the buffer.
  os::Value valueForKeyPath(const std::string& path);
  // "values.<key>": writes the item unless it already holds the same text
  // (kSecAttrAccessibleWhenUnlockedThisDeviceOnly, or the given
  // accessibility; nil deletes), then sets the buffer entry (nil removes it).
  void setValue(const std::optional<std::string>& value, const std::string& path);
  void setValue_accessibleAttribute(const std::optional<std::string>& value,
                                    const std::string& path, const std::string& attribute);

  // Empties the buffer, as in a new process (tests).
  void resetForTesting();
  // The keychain writes (adds, updates, deletes) made so far (tests).
  std::size_t writesForTesting() const { return writes_.load(); }

 private:
  os::Value baseQuery(const std::string& key) const;

  std::unique_ptr<APKKeychainBindings> bindings_;
  std::atomic<std::size_t> writes_{0};
  mutable std::mutex bufferMutex_;
  std::map<std::string, std::string> buffer_;
};
