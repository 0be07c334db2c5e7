/*
 * Serves configuration, session values and two secrets through one shared object. Configuration
 * getters fill a member field on first use, whereas the session accessors hold no copy and go to
 * the user defaults or the keychain on each call. Dropping the instance therefore loses
 * configuration and the memory-only fields, but no session state. The helpers in the anonymous
 * namespace do the storage work, and the session accessors only pair them with a key.
 */
#include "platform/net/ShareVale.h"

#include <mutex>
#include <utility>
#include <vector>

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/device/Device.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/foundation/UserDefaults.h"
#include "os/security/SecItem.h"

namespace {

// Keeps the lock beside the pointer it guards; the lock outlives each instance, so creating and
// dropping can alternate.
struct ShareValeSlot {
  std::mutex lock;
  std::unique_ptr<ShareVale> instance;
};

ShareValeSlot& shareValeSlot() {
  // Not destroyed at exit, so code that still runs during shutdown finds a usable lock.
  static os::NoDestructor<ShareValeSlot> state;
  return *state;
}

std::shared_ptr<os::foundation::UserDefaults> defaults() {
  return os::foundation::UserDefaults::standardUserDefaults();
}

os::Value textValue(const char* key) { return defaults()->objectForKey(key); }

void setTextValue(const os::Value& value, const char* key) {
  auto store = defaults();
  // An empty string is not nil and is stored, so "set to empty" and "absent" stay distinct after a
  // relaunch.
  if (value.isNil()) {
    store->removeObjectForKey(key);
  } else {
    store->setObject(value, key);
  }
  store->synchronize();
}

// Needs no removal branch, because its callers pass a bool or an integer, never nil.
void setNumberValue(const os::Value& value, const char* key) {
  auto store = defaults();
  store->setObject(value, key);
  store->synchronize();
}

// Builds the class, service and account triple that identifies one keychain item. Delete, add and
// lookup all start from it and so address the same item; extra carries what a single operation
// needs, such as the data or the match limit.
os::Value secretQuery(const char* account,
                      std::vector<std::pair<std::string, os::Value>> extra = {}) {
  std::vector<std::pair<std::string, os::Value>> entries = {
      {os::security::kSecClass, os::Value(os::security::kSecClassGenericPassword)},
      {os::security::kSecAttrService, os::Value(ShareVale::kKeychainService)},
      {os::security::kSecAttrAccount, os::Value(account)}};
  for (auto& entry : extra) entries.push_back(std::move(entry));
  return os::Value::dict(std::move(entries));
}

void storeSecret(const os::Value& value, const char* account) {
  // The old item goes first because SecItemAdd refuses a second item with the same class, service
  // and account. For nil the delete is the whole job.
  os::security::SecItemDelete(secretQuery(account));
  if (value.isNil()) return;
  os::security::SecItemAdd(secretQuery(
      account, {{os::security::kSecValueData, os::Value(os::dataFromString(value.str()))}}));
}

// The secret under the account; a value an older build kept in the user
// defaults under the same key moves to the keychain first.
os::Value readSecret(const char* account) {
  auto store = defaults();
  const os::Value legacy = store->objectForKey(account);
  if (legacy.isString()) {
    // Storing comes before removing, so an interruption between the two leaves the defaults copy
    // to be moved at the next read.
    storeSecret(legacy, account);
    store->removeObjectForKey(account);
    store->synchronize();
  }
  const os::Value query = secretQuery(
      account, {{os::security::kSecReturnData, os::Value(true)},
                {os::security::kSecMatchLimit, os::Value(os::security::kSecMatchLimitOne)}});
  os::Value result;
  // A lookup that fails, also for want of an item, and a result that is not data both read as nil.
  if (os::security::SecItemCopyMatching(query, &result) != os::security::errSecSuccess ||
      !result.isData()) {
    return os::Value();
  }
  return os::Value(os::stringFromData(result.data()));
}

}  // namespace

ShareVale& ShareVale::sharedInstance() {
  auto& state = shareValeSlot();
  std::lock_guard<std::mutex> lock(state.lock);
  // The constructor is private, which rules out std::make_unique here.
  if (!state.instance) state.instance.reset(new ShareVale());
  return *state.instance;
}

// Ends the life of the object behind references that sharedInstance gave out earlier, so callers
// must fetch a new one afterwards.
void ShareVale::distroyInstance() {
  auto& state = shareValeSlot();
  std::lock_guard<std::mutex> lock(state.lock);
  state.instance.reset();
}

// No bundle, no file, no contents or a root that is not a dictionary all give nil. The getters
// subscript the answer unchecked, and a missing plist then reads as a nil value.
os::Value ShareVale::getMVPlist() {
  auto bundle = os::foundation::Bundle::mainBundle();
  if (!bundle) return os::Value();
  const std::string path = bundle->pathForResource("MV.plist", "");
  if (path.empty()) return os::Value();
  auto data = os::foundation::FileManager::defaultManager().contentsAtPath(path);
  if (!data) return os::Value();
  os::Value plist = os::foundation::PropertyListSerialization::propertyListWithData(*data);
  return plist.isDict() ? plist : os::Value();
}

os::Value ShareVale::configurationValue(os::Value& field, const char* key) {
  // field refers to the member itself, so the value found stays there. A non-nil value from a
  // setter such as setAppID wins, since the plist is then not consulted; setting nil brings the
  // plist back.
  if (field.isNil()) field = getMVPlist()[key];
  return field;
}

os::Value ShareVale::appID() { return configurationValue(appID_, "MERIVO_APPID"); }
os::Value ShareVale::gameID() { return configurationValue(gameID_, "MERIVO_GAMEID"); }
os::Value ShareVale::appKey() { return configurationValue(appKey_, "MERIVO_APPKEY"); }

// Prefers the name of an entry in the channel folder to the plist's MERIVO_AGENT: with an entry
// "10 2\n" and agent "100" the answer is "102".
os::Value ShareVale::chanelid() {
  if (!chanelid_.isNil()) return chanelid_;
  auto bundle = os::foundation::Bundle::mainBundle();
  os::Value candidate("");
  if (bundle) {
    const std::string folder =
        os::stringByAppendingPathComponent(bundle->bundlePath(), "MVAppInfo/Channel");
    const auto& files = os::foundation::FileManager::defaultManager();
    if (files.fileExistsAtPath(folder)) {
      // The first entry in byte order.
      const auto entries = files.subpathsOfDirectoryAtPath(folder);
      // An empty folder gives nil and a missing one leaves the empty string; both fail the check
      // below, so the agent stands.
      candidate = entries.empty() ? os::Value() : os::Value(entries.front());
    }
  }
  const os::Value agent = getMVPlist()["MERIVO_AGENT"];
  os::Value result = agent;
  if (candidate.isString() && !candidate.str().empty()) {
    std::string name;
    for (char c : candidate.str()) {
      if (c != ' ' && c != '\n') name.push_back(c);
    }
    result = os::Value(name);
  }
  chanelid_ = result;
  return chanelid_;
}

os::Value ShareVale::phoneType() {
  if (phoneType_.isNil()) phoneType_ = os::Value("3");
  return phoneType_;
}

os::Value ShareVale::version() {
  if (version_.isNil()) version_ = os::Value(os::device::Device::currentDevice()->systemVersion());
  return version_;
}

std::uint64_t ShareVale::loginStyle() const {
  // Read as a 32-bit signed integer and widened.
  return static_cast<std::uint64_t>(
      static_cast<std::int64_t>(defaults()->objectForKey(kLoginStyleKey).intValue()));
}
void ShareVale::setLoginStyle(std::uint64_t style) {
  setNumberValue(os::Value(style), kLoginStyleKey);
}

os::Value ShareVale::userName() const { return textValue(kUserNameKey); }
void ShareVale::setUserName(const os::Value& value) { setTextValue(value, kUserNameKey); }
// Although const, this read can write: a leftover in the defaults is moved to the keychain on the
// way. loginToken does the same.
os::Value ShareVale::passWord() const { return readSecret(kPassWordKey); }
void ShareVale::setPassWord(const os::Value& value) { storeSecret(value, kPassWordKey); }
os::Value ShareVale::sid() const { return textValue(kSidKey); }
void ShareVale::setSid(const os::Value& value) { setTextValue(value, kSidKey); }
os::Value ShareVale::isRz() const { return textValue(kIsRzKey); }
void ShareVale::setIsRz(const os::Value& value) { setTextValue(value, kIsRzKey); }
os::Value ShareVale::subUserName() const { return textValue(kSubUserNameKey); }
void ShareVale::setSubUserName(const os::Value& value) { setTextValue(value, kSubUserNameKey); }
os::Value ShareVale::loginToken() const { return readSecret(kLoginTokenKey); }
void ShareVale::setLoginToken(const os::Value& value) { storeSecret(value, kLoginTokenKey); }
os::Value ShareVale::noticeId() const { return textValue(kNoticeIdKey); }
void ShareVale::setNoticeId(const os::Value& value) { setTextValue(value, kNoticeIdKey); }
// An absent key reads as false here, and as 0 in the integer getters below.
bool ShareVale::isNotAutoLogin() const { return defaults()->boolForKey(kIsNotAutoLoginKey); }
void ShareVale::setIsNotAutoLogin(bool value) {
  setNumberValue(os::Value(value), kIsNotAutoLoginKey);
}
os::Value ShareVale::ptbValue() const { return textValue(kPtbValueKey); }
void ShareVale::setPtbValue(const os::Value& value) { setTextValue(value, kPtbValueKey); }
std::int64_t ShareVale::suHomeCount() const { return defaults()->integerForKey(kSuHomeCountKey); }
void ShareVale::setSuHomeCount(std::int64_t value) {
  setNumberValue(os::Value(value), kSuHomeCountKey);
}
std::int64_t ShareVale::suGiftCount() const { return defaults()->integerForKey(kSuGiftCountKey); }
void ShareVale::setSuGiftCount(std::int64_t value) {
  setNumberValue(os::Value(value), kSuGiftCountKey);
}
std::int64_t ShareVale::suCouponCount() const {
  return defaults()->integerForKey(kSuCouponCountKey);
}
void ShareVale::setSuCouponCount(std::int64_t value) {
  setNumberValue(os::Value(value), kSuCouponCountKey);
}
