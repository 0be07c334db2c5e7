/*
 * Keeps an aid and its storing time per application name in the standard user defaults. The
 * instance itself holds no data: the methods are static and build their keys from a prefix and the
 * name. Storing and cleaning write both keys before one synchronize, so aid and time stay a pair.
 */
#include "ZURAVLib/AidStorage.h"

#include "os/base/Date.h"
#include "os/foundation/UserDefaults.h"

using os::foundation::UserDefaults;

AidStorage& AidStorage::instance() {
  static AidStorage storage;
  return storage;
}

void AidStorage::setAid(const std::string& aid, const std::string& appName) {
  auto defaults = UserDefaults::standardUserDefaults();
  defaults->setObject(os::Value(aid), kAidKeyPrefix + appName);
  defaults->setDouble(os::Date::now().timeIntervalSince1970, kTimeKeyPrefix + appName);
  defaults->synchronize();
}

std::string AidStorage::aidValue(const std::string& appName) {
  const os::Value v = UserDefaults::standardUserDefaults()->stringForKey(kAidKeyPrefix + appName);
  // A value that is no string reads like a missing one.
  return v.isString() ? v.str() : std::string();
}

double AidStorage::aidGenTime(const std::string& appName) {
  return UserDefaults::standardUserDefaults()->doubleForKey(kTimeKeyPrefix + appName);
}

void AidStorage::cleanAid(const std::string& appName) {
  auto defaults = UserDefaults::standardUserDefaults();
  defaults->setObject(os::Value(""), kAidKeyPrefix + appName);
  defaults->setDouble(0, kTimeKeyPrefix + appName);
  defaults->synchronize();
}
