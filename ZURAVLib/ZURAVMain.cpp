/*
 * Finds the device identifier in older and current stores, or makes one, and caches its text for
 * the process. A lookup tries the old defaults, then the configuration, then the old pasteboard,
 * and takes the first record that unpacks. A new identifier is packed, unpacked again as a test,
 * and saved to the configuration. The store handles and the packer belong to each object and are
 * opened on demand, while the cached text and its lock are shared by all objects.
 */
#include "ZURAVLib/ZURAVMain.h"

#include "ZURAVLib/ZURAVBaseUtils.h"
#include "ZURAVLib/ZURAVIntUtils.h"
#include "ZURAVLib/ZURAVStringUtils.h"
#include "ZURAVLib/ZURAVTypeConvert.h"
#include "os/base/Date.h"
#include "os/base/NoDestructor.h"
#include "os/crypto/Random.h"
#include "os/foundation/UUID.h"
#include "os/foundation/UserDefaults.h"

namespace {

// Process-wide state shared by every ZURAVMain.
struct MainState {
  // Recursive, so a thread that already holds it can enter value or removeZurav again.
  std::recursive_mutex lock;        // "S_ZURAV_OPT_LOCK"
  std::optional<std::string> text;  // the cached identifier text
};

MainState& mainState() {
  static os::NoDestructor<MainState> state;
  return *state;
}

// A record of another type, such as a string or dictionary, is treated as absent.
std::optional<os::Data> dataOf(const os::Value& v) {
  if (!v.isData()) return std::nullopt;
  return v.data();
}

}  // namespace

void ZURAVMain::preInit() {
  // The pasteboard stands for all three members: wherever it is set, the configuration and the
  // packer are set in the same call. If it could not be opened, each call tries everything again.
  if (mUIPasteBoard_) return;
  mDevicePersistentConfig_ = ZURAVPersistentConf::initWithIdentifier(kConfIdentifier);
  mUIPasteBoard_ = os::device::Pasteboard::pasteboardWithName(kOldPasteboardName, true);
  // Keeps the pasteboard beyond the life of the application that made it.
  if (mUIPasteBoard_) mUIPasteBoard_->setPersistent(true);
  mZuravHelper_ = std::make_unique<ZURAVHelper>();
}

// Unlike preInit, tests each member by itself, so a failed pasteboard does not cause the
// configuration or the packer to be made anew.
void ZURAVMain::testInit() {
  if (!mDevicePersistentConfig_) {
    mDevicePersistentConfig_ = ZURAVPersistentConf::initWithIdentifier(kConfIdentifier);
  }
  if (!mUIPasteBoard_) {
    mUIPasteBoard_ = os::device::Pasteboard::pasteboardWithName(kOldPasteboardName, true);
    if (mUIPasteBoard_) mUIPasteBoard_->setPersistent(true);
  }
  if (!mZuravHelper_) mZuravHelper_ = std::make_unique<ZURAVHelper>();
}

std::optional<os::Data> ZURAVMain::oldDefaultsData() const {
  return dataOf(
      os::foundation::UserDefaults::standardUserDefaults()->objectForKey(kOldDefaultsKey));
}

std::optional<os::Data> ZURAVMain::confData() const {
  if (!mDevicePersistentConfig_) return std::nullopt;
  return dataOf(mDevicePersistentConfig_->objectForKey(kConfKey));
}

std::optional<os::Data> ZURAVMain::oldPasteboardData() const {
  if (!mUIPasteBoard_) return std::nullopt;
  return mUIPasteBoard_->dataForPasteboardType(kOldPasteboardType);
}

std::optional<std::string> ZURAVMain::value() {
  std::lock_guard<std::recursive_mutex> lock(mainState().lock);
  // Once a text is cached, the stores are not read again until removeZurav or the test reset
  // clears it.
  if (mainState().text) return mainState().text;
  preInit();

  std::optional<os::Data> identifier;
  // A record that does not unpack leaves identifier empty, so the search goes on to the next store
  // instead of failing.
  if (auto packed = oldDefaultsData()) identifier = mZuravHelper_->dePack(*packed);
  if (!identifier) {
    if (auto packed = confData()) identifier = mZuravHelper_->dePack(*packed);
  }
  if (!identifier) {
    if (auto packed = oldPasteboardData()) {
      identifier = mZuravHelper_->dePack(*packed);
      // Saves the packed bytes as they were found, so the next process meets them in the
      // configuration before it reaches the pasteboard. A record from the old defaults is not
      // copied this way.
      if (identifier) saveZurav(*packed);  // the one repair
    }
  }
  if (!identifier) identifier = generateZuravAndSave();
  // Nothing is cached on failure, so the next call searches and generates afresh.
  if (!identifier) return std::nullopt;
  mainState().text = ZURAVTypeConvert::NSData2Base64(*identifier);
  return mainState().text;
}

std::optional<os::Data> ZURAVMain::generateZuravAndSave() {
  // Needed for a direct call, where value has not opened the stores.
  testInit();
  const os::Data identifier = generateZurav();
  auto packed = mZuravHelper_->pack(identifier);
  // Tested before saving, so a record that could not be read back never replaces what the
  // configuration holds.
  if (!isZuravValid(packed)) return std::nullopt;
  saveZurav(*packed);
  return identifier;
}

bool ZURAVMain::isZuravValid(const std::optional<os::Data>& packed) const {
  return packed && mZuravHelper_ && mZuravHelper_->dePack(*packed).has_value();
}

void ZURAVMain::saveZurav(const os::Data& packed) {
  if (!mDevicePersistentConfig_) return;
  mDevicePersistentConfig_->setObject(os::Value(packed), kConfKey);
  mDevicePersistentConfig_->commit();
}

// Clears the configuration record and the cached text. Records in the old defaults and the old
// pasteboard stay, and a later value can pick them up again.
void ZURAVMain::removeZurav() {
  if (mDevicePersistentConfig_) {
    mDevicePersistentConfig_->removeObjectForKey(kConfKey);
    mDevicePersistentConfig_->commit();
  }
  std::lock_guard<std::recursive_mutex> lock(mainState().lock);
  mainState().text.reset();
}

// Keeps two outcomes apart: nullopt when there is no record, kUnpackFailed when there is one that
// does not unpack.
std::optional<std::string> ZURAVMain::textFrom(const std::optional<os::Data>& packed) {
  if (!packed) return std::nullopt;
  testInit();
  auto identifier = mZuravHelper_->dePack(*packed);
  if (!identifier) return std::string(kUnpackFailed);
  return ZURAVTypeConvert::NSData2Base64(*identifier);
}

std::optional<std::string> ZURAVMain::getZURAVFromOldNSUserDefaults() {
  return textFrom(oldDefaultsData());
}

std::optional<std::string> ZURAVMain::getZURAVFromOldUIPasteboard() {
  // Has to come before the read: the argument is evaluated before textFrom makes its own testInit
  // call, and without the pasteboard it would be nullopt.
  testInit();
  return textFrom(oldPasteboardData());
}

std::optional<std::string> ZURAVMain::getZURAVFromOldKeyChain() {
  // Opens the configuration, which is what confData reads, before the argument is evaluated.
  testInit();
  return textFrom(confData());
}

std::string ZURAVMain::NSData2Str(const os::Data& packed) const {
  // A const method cannot run testInit, so a local packer stands in when the member is not set.
  ZURAVHelper helper;
  auto identifier = (mZuravHelper_ ? *mZuravHelper_ : helper).dePack(packed);
  if (!identifier) return kNotUnpackable;
  return ZURAVTypeConvert::NSData2Base64(*identifier).value_or(kNotUnpackable);
}

std::string ZURAVMain::uniqueGlobalDeviceIdentifier() {
  std::string text = os::foundation::UUID().UUIDString();
  return text.empty() ? ZURAVBaseUtils::uniqueID() : text;
}

// Builds 18 bytes: time (4), random number (4), two fixed bytes, UUID hash (4) and check value
// (4). Multi-byte parts are big-endian, so the time 1700000000 begins the identifier with 65 53 F1
// 00.
os::Data ZURAVMain::generateZurav() {
  const double now = os::Date::now().timeIntervalSince1970;
  // A clock before 1970 gives 0. Going through 64 bits keeps the low 32 bits of a larger time,
  // where a direct conversion from double would be undefined: 4294967301 becomes 5.
  const auto t = static_cast<std::uint32_t>(now > 0 ? static_cast<std::uint64_t>(now) : 0);
  const std::uint32_t r = os::crypto::random32() % 0xFFFFFFFFu;
  const std::string u = uniqueGlobalDeviceIdentifier();

  os::Data bytes = ZURAVIntUtils::bytes(t);
  const os::Data random = ZURAVIntUtils::bytes(r);
  bytes.insert(bytes.end(), random.begin(), random.end());
  bytes.push_back(0x03);
  bytes.push_back(0x00);
  const os::Data uuidHash =
      ZURAVIntUtils::bytes(static_cast<std::uint32_t>(ZURAVStringUtils::hashCode(u)));
  bytes.insert(bytes.end(), uuidHash.begin(), uuidHash.end());
  // Covers the 14 bytes present so far, so it must run before the check value is appended. The
  // Base64 text is then hashed down to 4 bytes.
  const std::string m = ZURAVBaseUtils::hmacBase64Value(bytes, kIdentifierKey);
  const os::Data check =
      ZURAVIntUtils::bytes(static_cast<std::uint32_t>(ZURAVStringUtils::hashCode(m)));
  bytes.insert(bytes.end(), check.begin(), check.end());
  return bytes;
}

// Empties the memory cache alone; the stores keep their records, as they would across a process
// restart.
void ZURAVMain::resetCacheForTesting() {
  std::lock_guard<std::recursive_mutex> lock(mainState().lock);
  mainState().text.reset();
}
