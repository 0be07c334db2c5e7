// os::foundation::UserDefaults: persistent settings by domain
// (NSUserDefaults).
//
// A domain is one property-list file, <container>/Library/Preferences/
// <domain>.plist (binary form; the XML form is read too). The standard
// defaults use the main bundle's identifier as their domain ("standard" when
// the bundle has none); initWithSuiteName opens a named domain.
//
// Lookup order: the domain's own values, then the global values
// ("AppleLanguages", the preferred languages of the Environment), then the
// registration domain (registerDefaults; kept in memory only, per instance).
//
// Every change is written to the file at once, atomically (temporary file and
// rename), with mode 0600, so a change survives a crash or a restart;
// synchronize() writes again whatever could not be written and answers
// whether the file is up to date. Instances on the same file in one process
// share their values. A file that cannot be read as a dictionary property
// list is reported through os::log and renamed to "<file>.corrupt-<n>" (never
// overwritten); the domain then starts empty. All operations are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "os/base/Value.h"

namespace os::foundation {

class UserDefaults {
 public:
  // The standard defaults of the current container (made again when the
  // Environment's container or the main bundle's identifier changed).
  static std::shared_ptr<UserDefaults> standardUserDefaults();
  // Drops the shared standard defaults; the next call reads the file again.
  static void resetStandardUserDefaults();
  // A named domain; nullptr for an empty name, a name with '/', "." or "..".
  static std::shared_ptr<UserDefaults> initWithSuiteName(const std::string& suiteName);

  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  const std::string& domainName() const { return domain_; }
  // The domain's file.
  std::string filePath() const;

  Value objectForKey(std::string_view key) const;
  // Stores a deep copy of a property-list value (string, number, Boolean,
  // date, data, array, dictionary); nil removes the key. Any other kind is
  // refused (logged, nothing stored) and answers false.
  bool setObject(const Value& value, std::string_view key);
  void removeObjectForKey(std::string_view key);

  void setInteger(std::int64_t value, std::string_view key) { setObject(Value(value), key); }
  void setDouble(double value, std::string_view key) { setObject(Value(value), key); }
  void setBool(bool value, std::string_view key) { setObject(Value(value), key); }

  // A string (a number gives its "%@" text), else nil.
  Value stringForKey(std::string_view key) const;
  Value arrayForKey(std::string_view key) const;       // an array, else nil
  Value dictionaryForKey(std::string_view key) const;  // a dictionary, else nil
  Value dataForKey(std::string_view key) const;        // data, else nil
  Value dateForKey(std::string_view key) const;        // a date, else nil
  // Numbers and numeric strings convert; anything else is 0 / NO.
  std::int64_t integerForKey(std::string_view key) const;
  double doubleForKey(std::string_view key) const;
  bool boolForKey(std::string_view key) const;

  // Adds the entries of a dictionary to the registration domain (later
  // registrations replace earlier ones key by key). Never written to a file.
  void registerDefaults(const Value& dictionary);

  // Writes pending changes; true when the file holds every change.
  bool synchronize();

  // Shared state of one domain file (one per path in the process).
  struct Store;

 private:
  UserDefaults(std::string domain, std::shared_ptr<Store> store);

  std::string domain_;
  std::shared_ptr<Store> store_;
  mutable std::mutex registrationMutex_;
  Value registration_;
};

}  // namespace os::foundation
