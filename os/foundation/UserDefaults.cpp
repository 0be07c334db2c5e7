/*
 * Keeps each settings domain as a dictionary in memory, backed by one property-list file.
 * UserDefaults objects opened on the same path share a Store, whose constructor loads the file.
 * Changes go through setObject or removeObjectForKey, which edit the dictionary and call persist
 * under the store's mutex. Reads go through objectForKey, whose result the typed getters filter or
 * convert. Registered defaults belong to the single instance and have a mutex of their own. A
 * failed write leaves the store dirty, and synchronize tries it again.
 */
#include "os/foundation/UserDefaults.h"

#include <map>
#include <utility>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/NoDestructor.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/Environment.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"

namespace os::foundation {

// The mutex guards values and both flags; path does not change after construction and is read
// without it.
struct UserDefaults::Store {
  std::mutex mutex;
  std::string path;
  MutableDict values;
  // True while values holds a change that the last write failed to put into the file.
  bool dirty = false;
  // Set when a corrupt file could not be moved aside: writing would destroy
  // it, so changes stay in memory only.
  bool writeBlocked = false;

  explicit Store(std::string p) : path(std::move(p)) { load(); }

  void load() {
    FileManager& fm = FileManager::defaultManager();
    // A missing file is an ordinary first start: values stays empty, and nothing is logged or
    // moved.
    if (!fm.fileExistsAtPath(path)) return;
    ErrorPtr error;
    auto data = FileManager::dataWithContentsOfFile(path, &error);
    Value root;
    if (data) {
      root = PropertyListSerialization::propertyListWithData(
          *data, PropertyListMutability::Immutable, nullptr, &error);
      // A list that parses but has, say, an array at the top is treated like a damaged file:
      // clearing root sends it on to setAside.
      if (!root.isNil() && !root.isDict()) {
        error = Error::withDescription(kCocoaErrorDomain, kPropertyListReadCorruptError,
                                       "the property list is not a dictionary");
        root = Value();
      }
    }
    if (root.isDict()) {
      values = MutableDict::from(root.mutableCopy());
      return;
    }
    setAside(error ? error->localizedDescription() : std::string("unreadable"));
  }

  void setAside(const std::string& reason) {
    FileManager& fm = FileManager::defaultManager();
    for (int n = 1; n < 10000; ++n) {
      std::string aside = path + ".corrupt-" + std::to_string(n);
      // Files set aside earlier keep their names: with ".corrupt-1" present, this one becomes
      // ".corrupt-2".
      if (fm.fileExistsAtPath(aside)) continue;
      ErrorPtr moveError;
      if (fm.moveItemAtPath(path, aside, &moveError)) {
        os::log(
            "UserDefaults: the preferences file %@ could not be read (%@); moved aside to %@ and "
            "starting empty",
            path, reason, aside);
        return;
      }
      os::log(
          "UserDefaults: the preferences file %@ could not be read (%@) nor moved aside (%@); "
          "changes to it stay in memory",
          path, reason, moveError ? moveError->localizedDescription() : std::string("unknown"));
      // The unreadable file is still at path, where the next write would replace it.
      writeBlocked = true;
      return;
    }
    writeBlocked = true;
  }

  // Called with the mutex held.
  bool persist() {
    // Leaves dirty alone; synchronize reports this case through writeBlocked instead.
    if (writeBlocked) return false;
    std::string folder = stringByDeletingLastPathComponent(path);
    FileManager::defaultManager().createDirectoryAtPath(folder, true);
    ErrorPtr error;
    auto data = PropertyListSerialization::dataWithPropertyList(values.value(),
                                                                PropertyListFormat::Binary, &error);
    if (data && FileManager::writeData(*data, path, true, &error, 0600)) {
      dirty = false;
      return true;
    }
    dirty = true;
    os::log("UserDefaults: could not write %@: %@", path,
            error ? error->localizedDescription() : std::string("unknown error"));
    return false;
  }
};

namespace {

std::mutex& storesMutex() {
  static os::NoDestructor<std::mutex> m;
  return *m;
}

// The references are weak, so a Store goes away with its last UserDefaults. Opening the path later
// finds the expired entry and reads the file anew.
std::map<std::string, std::weak_ptr<UserDefaults::Store>>& stores() {
  static os::NoDestructor<std::map<std::string, std::weak_ptr<UserDefaults::Store>>> s;
  return *s;
}

// The lock covers loading as well. Otherwise two threads opening one path could each build a Store
// and overwrite the other's changes in the file.
std::shared_ptr<UserDefaults::Store> storeFor(const std::string& path) {
  std::lock_guard lock(storesMutex());
  auto& slot = stores()[path];
  if (auto existing = slot.lock()) return existing;
  auto store = std::make_shared<UserDefaults::Store>(path);
  slot = store;
  return store;
}

// The name becomes part of a path: a slash could lead out of the preferences folder, and a NUL
// would cut the path short in C calls.
bool validDomainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// container and domain record what defaults was opened for, so that standardUserDefaults can
// notice a change of either.
struct Standard {
  std::mutex mutex;
  std::shared_ptr<UserDefaults> defaults;
  std::string container;
  std::string domain;
};

Standard& standard() {
  static os::NoDestructor<Standard> s;
  return *s;
}

std::string standardDomain() {
  auto bundle = Bundle::mainBundle();
  std::string identifier = bundle ? bundle->bundleIdentifier() : std::string();
  return validDomainName(identifier) ? identifier : std::string("standard");
}

}  // namespace

UserDefaults::UserDefaults(std::string domain, std::shared_ptr<Store> store)
    : domain_(std::move(domain)), store_(std::move(store)) {}

UserDefaults::~UserDefaults() = default;

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
  std::string container = Environment::containerPath();
  std::string domain = standardDomain();
  Standard& s = standard();
  std::lock_guard lock(s.mutex);
  if (!s.defaults || s.container != container || s.domain != domain) {
    s.defaults = initWithSuiteName(domain);
    s.container = container;
    s.domain = domain;
  }
  return s.defaults;
}

void UserDefaults::resetStandardUserDefaults() {
  Standard& s = standard();
  // Declared outside the locked block so that, if this is the last reference, the instance is
  // destroyed after the mutex is released.
  std::shared_ptr<UserDefaults> old;
  {
    std::lock_guard lock(s.mutex);
    old = std::move(s.defaults);
    s.defaults.reset();
  }
}

std::shared_ptr<UserDefaults> UserDefaults::initWithSuiteName(const std::string& suiteName) {
  if (!validDomainName(suiteName)) return nullptr;
  std::string path =
      stringByAppendingPathComponent(FileManager::preferencesDirectory(), suiteName + ".plist");
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<UserDefaults>(new UserDefaults(suiteName, storeFor(path)));
}

std::string UserDefaults::filePath() const { return store_->path; }

// The store's lock is dropped before the fallbacks are tried, so it is not held together with
// registrationMutex_.
Value UserDefaults::objectForKey(std::string_view key) const {
  {
    std::lock_guard lock(store_->mutex);
    Value v = store_->values.get(key);
    if (!v.isNil()) return v;
  }
  if (key == "AppleLanguages") {
    std::vector<Value> languages;
    for (auto& l : Environment::preferredLanguages()) languages.emplace_back(l);
    return Value::array(std::move(languages));
  }
  std::lock_guard lock(registrationMutex_);
  return registration_[key];
}

// The result tells only whether the value was accepted. A change that does not reach the file
// shows up in the answer of synchronize.
bool UserDefaults::setObject(const Value& value, std::string_view key) {
  if (value.isNil()) {
    removeObjectForKey(key);
    return true;
  }
  if (!PropertyListSerialization::propertyList_isValidForFormat(value,
                                                                PropertyListFormat::Binary)) {
    os::log("UserDefaults: refusing to store a non-property-list value for key %@: %@",
            std::string(key), value);
    return false;
  }
  std::lock_guard lock(store_->mutex);
  store_->values.set(std::string(key), value.copy());
  store_->persist();
  return true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
  std::lock_guard lock(store_->mutex);
  // Removing an absent key costs no write.
  if (store_->values.get(key).isNil()) return;
  store_->values.remove(key);
  store_->persist();
}

Value UserDefaults::stringForKey(std::string_view key) const {
  Value v = objectForKey(key);
  if (v.isString()) return v;
  if (v.isNumber()) return Value(os::describe(v));
  return Value();
}

Value UserDefaults::arrayForKey(std::string_view key) const {
  Value v = objectForKey(key);
  return v.isArray() ? v : Value();
}

Value UserDefaults::dictionaryForKey(std::string_view key) const {
  Value v = objectForKey(key);
  return v.isDict() ? v : Value();
}

Value UserDefaults::dataForKey(std::string_view key) const {
  Value v = objectForKey(key);
  return v.isData() ? v : Value();
}

Value UserDefaults::dateForKey(std::string_view key) const {
  Value v = objectForKey(key);
  return v.isDate() ? v : Value();
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
  return objectForKey(key).integerValue();
}

double UserDefaults::doubleForKey(std::string_view key) const {
  return objectForKey(key).doubleValue();
}

bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).boolValue(); }

// Merges into a copy and then replaces registration_ as a whole. With UserAgent and n = 5
// registered, adding a new UserAgent leaves n at 5. Anything but a dictionary is ignored.
void UserDefaults::registerDefaults(const Value& dictionary) {
  if (!dictionary.isDict()) return;
  std::lock_guard lock(registrationMutex_);
  MutableDict merged =
      MutableDict::from(registration_.isDict() ? registration_.mutableCopy() : Value::dict());
  dictionary.forEach([&](const std::string& key, const Value& value) {
    merged.set(key, value.copy());
    return true;
  });
  registration_ = merged.value().copy();
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(store_->mutex);
  // With nothing pending the file is up to date, unless writing is blocked: changes then live in
  // memory only, so the answer is false.
  if (!store_->dirty) return !store_->writeBlocked;
  return store_->persist();
}

}  // namespace os::foundation
