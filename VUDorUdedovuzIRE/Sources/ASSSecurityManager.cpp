/*
 * Turns an init call into a queued task that picks a device record, reports when it has to and
 * hands the callback a token result. Both init overloads fill an ASSInputArgument, queueTask puts
 * it on a serial queue, and initializeSecuritySDKTask takes the cached record or calls
 * getAsdidToken, which gathers device data, reports it and keeps an accepted reply. Other threads
 * read the same cached members through getters that lock mutex_, which is not held during a
 * report. The constructor loads those members before a task can be queued.
 */
#include "VUDorUdedovuzIRE/Sources/ASSSecurityManager.h"

#include <cstdio>
#include <cstdlib>

#include "VUDorUdedovuzIRE/Sources/ASSApplistModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSCommon.h"
#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/ASSDmidTokenCollector.h"
#include "VUDorUdedovuzIRE/Sources/ASSLogger.h"
#include "VUDorUdedovuzIRE/Sources/ASSNetworkCoordinator.h"
#include "VUDorUdedovuzIRE/Sources/ASSSettingAccesser.h"
#include "VUDorUdedovuzIRE/Sources/ASSSettingModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSStaticInfoCollector.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageAccesser.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Clock.h"
#include "os/runtime/Class.h"
#include "os/runtime/KeyValueCoding.h"

namespace {

constexpr double kReportWindowSeconds = 86400.0;

std::mutex& managerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by managerMutex. NoDestructor keeps the slot from being destroyed at process exit, when
// a task may still be using the manager.
std::shared_ptr<ASSSecurityManager>& managerSlot() {
  static os::NoDestructor<std::shared_ptr<ASSSecurityManager>> slot;
  return *slot;
}

// Fixed notation with six decimals, so 86400 becomes "86400.000000"; checkIfTodayFirst reads the
// text back with strtod.
std::string formatSeconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", seconds);
  return text;
}

}  // namespace

ASSSecurityManager& ASSSecurityManager::sharedInstance() {
  std::shared_ptr<ASSSecurityManager> made;
  {
    std::lock_guard<std::mutex> lock(managerMutex());
    auto& slot = managerSlot();
    if (slot) return *slot;
    // The constructor runs with managerMutex held, so nothing it calls may come back to
    // sharedInstance: the mutex is not recursive.
    slot = std::make_shared<ASSSecurityManager>();
    made = slot;
  }
  // Reached only by the caller that made the manager, and after the lock is released, so the
  // settings code does not run under managerMutex.
  ASSSettingModel::initializeSettings();
  ASSApplistModel::initializeSettings();
  return *made;
}

void ASSSecurityManager::resetForTesting() {
  std::shared_ptr<ASSSecurityManager> old;
  {
    std::lock_guard<std::mutex> lock(managerMutex());
    old = managerSlot();
  }
  // Waits on a copy of the pointer with the lock released, since a running task that calls
  // sharedInstance would otherwise block for good. The copy also keeps the manager alive until
  // this function returns.
  if (old) old->asyncTaskQueue_->waitUntilAllOperationsAreFinished();
  {
    std::lock_guard<std::mutex> lock(managerMutex());
    managerSlot().reset();
  }
  ASSSettingModel::clearSetting();
  ASSApplistModel::clearSetting();
  ASSCommon::setupEnvironmentMode(0);
  ASSLogger::resetForTesting();
}

ASSSecurityManager::ASSSecurityManager()
    : asyncTaskQueue_(os::dispatch::OperationQueue::make("ASSSecurityManager")) {
  // One task at a time: getAsdidToken reads the cache, reports and then replaces the cache, and
  // two tasks doing so together could both report and overwrite each other.
  asyncTaskQueue_->setMaxConcurrentOperationCount(1);
  loadFromStorage();
}

void ASSSecurityManager::loadFromStorage() {
  ASSStorageModelPtr model = ASSStorageAccesser::loadStorageModelFromKeychain();
  std::optional<std::string> previous = ASSStorageAccesser::loadPreviousAsdid();
  std::string random = ASSStorageAccesser::getRandomizedID();
  std::optional<std::string> lastLogin = ASSStorageAccesser::loadLastLoginTime();
  // Storage has already been read into locals, so the lock covers just the four moves and readers
  // are not held up by keychain access.
  std::lock_guard<std::mutex> lock(mutex_);
  modelCache_ = std::move(model);
  prevAsdid_ = std::move(previous);
  randomIC4_ = std::move(random);
  lastLoginTime_ = std::move(lastLogin);
}

ASSStorageModelPtr ASSSecurityManager::modelCache() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return modelCache_;
}

std::optional<std::string> ASSSecurityManager::prevAsdid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return prevAsdid_;
}

std::string ASSSecurityManager::randomIC4() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return randomIC4_;
}

std::optional<std::string> ASSSecurityManager::lastLoginTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastLoginTime_;
}

void ASSSecurityManager::init(std::int32_t mode, const os::Value& parameters,
                              ASSInputArgument::Callback callback) {
  ASSInputArgument argument;
  argument.envMode = mode;
  argument.userid = ASSCommonUtils::getValueFromDictionary(parameters, "userid", std::string());
  argument.tid = ASSCommonUtils::getValueFromDictionary(parameters, "tid", std::string());
  // A blank tid from the caller is replaced by the one getTid finds, or by an empty text when
  // there is none.
  if (ASSCommonUtils::isBlankString(argument.tid)) argument.tid = getTid().value_or("");
  argument.callback = std::move(callback);
  queueTask(std::move(argument));
}

void ASSSecurityManager::init(std::int32_t mode, const std::string& zurav, const std::string& tid,
                              ASSInputArgument::Callback callback) {
  ASSInputArgument argument;
  argument.envMode = mode;
  argument.zurav = zurav;
  argument.tid = ASSCommonUtils::isBlankString(tid) ? getTid().value_or("") : tid;
  argument.callback = std::move(callback);
  queueTask(std::move(argument));
}

void ASSSecurityManager::queueTask(ASSInputArgument argument) {
  // The block holds a plain this, so the manager must outlive its queued tasks; resetForTesting
  // waits for them before dropping it. The argument is moved in and belongs to the block.
  asyncTaskQueue_->addOperationWithBlock(
      [this, argument = std::move(argument)] { initializeSecuritySDKTask(argument); });
}

void ASSSecurityManager::initializeSecuritySDKTask(const ASSInputArgument& argument) {
  const std::optional<std::string> dmid =
      ASSDmidTokenCollector::initAsyncDmidToken(argument.envMode);
  ASSStorageModelPtr record = modelCache();
  // With a record on one of checkDate's days, the environment setup and the whole report are
  // skipped, even if the static data has changed. Without a record the date makes no difference.
  if (!record || !checkDate()) {
    ASSCommon::setupEnvironmentMode(argument.envMode);
    const os::Value args = os::Value::dict({{"zurav", getZurav()},
                                            {"tid", argument.tid},
                                            {"dmidtoken", dmid.value_or("")},
                                            {"userid", argument.userid.value_or("")}});
    record = getAsdidToken(args);
  }
  ASSTokenResult result;
  if (record) {
    result.vkeyid = record->asdid;
    result.vkeyidToken = record->localToken;
  }
  result.dmidToken = ASSDmidTokenCollector::getSyncDmid();
  result.clientKey = randomIC4();
  // Runs inside the queued task, so the next task cannot start until the callback returns.
  if (argument.callback) argument.callback(result);
}

bool ASSSecurityManager::checkDate() const {
  const ASSLocalTime t = ASSLocalTime::at(os::dispatch::now());
  char text[16];
  // Zero padding makes the text comparable: 11 November gives "11-11" and 2 January gives "01-02".
  std::snprintf(text, sizeof text, "%02d-%02d", t.month, t.day);
  const std::string day = text;
  return day == "11-10" || day == "11-11" || day == "12-11" || day == "12-12";
}

ASSStorageModelPtr ASSSecurityManager::getAsdidToken(const os::Value& args) {
  ASSLogger::sharedInstance().initializeWithArgs(args);
  ASSStaticInfoCollector collector;
  collector.generateStaticInfo(args);
  collector.updateIC4(randomIC4());
  // Taken after IC4 is set but before the dynamic info and user id are added, so those two updates
  // cannot alter the hash and force a report.
  const std::string hash = collector.getCurrentStaticInfoHash();
  collector.updateDynamicInfo();
  collector.updateUserID(ASSCommonUtils::getValueFromDictionary(args, "userid", std::string()));

  ASSStorageModelPtr cache = modelCache();
  ASSStorageModelPtr result;
  ASSStorageModel reportWith;
  bool report = true;
  if (cache) {
    reportWith = *cache;
    // The cached record is enough only if its hash matches and the report window is still open; a
    // record without a hash matches nothing.
    if (cache->staticInfoHash == hash && !checkIfTodayFirst()) {
      result = cache;
      report = false;
    }
  } else {
    // Without a record the report still carries the asdid from earlier storage, if there is one,
    // with an empty token.
    reportWith.asdid = prevAsdid().value_or("");
    reportWith.localToken = "";
  }
  if (report) {
    const os::Value reply = ASSNetworkCoordinator::updateStaticInfo(collector, args, reportWith);
    if (verifyNetworkResult(reply)) {
      result = ASSStorageModel::storageModelWithResponse(reply, hash);
      // Storage is written first, then both members change under one lock. The time moves only on
      // an accepted reply, so after a failed report the next call here tries again.
      ASSStorageAccesser::saveStorageModel(*result);
      const std::string now = formatSeconds(os::dispatch::now());
      ASSStorageAccesser::saveCurrentLoginTime(now);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        modelCache_ = result;
        lastLoginTime_ = now;
      }
      ASSSettingAccesser::updateSettingModel(reply);
    } else if (cache) {
      result = cache;
    } else {
      auto fallback = std::make_shared<ASSStorageModel>();
      fallback->asdid = prevAsdid().value_or(randomIC4());
      fallback->localToken = "";
      result = fallback;
    }
  }
  // Read after an accepted reply has been passed to updateSettingModel, and reached whether or not
  // a report was made.
  if (ASSSettingModel::getLogUploadSwitch()) ASSLogger::sharedInstance().uploadLog();
  return result;
}

bool ASSSecurityManager::verifyNetworkResult(const os::Value& reply) {
  const os::Value success = reply["success"];
  // A zero fails the reply even with good identifiers: success 0, asdid "A", token "T" is refused.
  if (success.isNumber() && success.doubleValue() == 0) return false;
  return isAcceptableIdentifier(reply["token"]) && isAcceptableIdentifier(reply["asdid"]);
}

bool ASSSecurityManager::isAcceptableIdentifier(const os::Value& text) {
  if (ASSCommonUtils::isBlankString(text)) return false;  // also: not a text
  const std::string& value = text.str();
  if (value.size() > kMaximumIdentifierLength) return false;
  for (char c : value) {
    // Bytes from 0x80 up are refused whether char is signed or not: 0xC3 is -61 when signed, below
    // 0x20, and 195 when unsigned, above 0x7e.
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

// Measures elapsed seconds, not a change of calendar day. With a last time of 1000, a clock at
// 87400 gives 86400 and false, while 87401 gives true. A missing time or a clock set back also
// gives true.
bool ASSSecurityManager::checkIfTodayFirst() const {
  const std::optional<std::string> last = lastLoginTime();
  if (ASSCommonUtils::isBlankString(last)) return true;
  const double elapsed = os::dispatch::now() - std::strtod(last->c_str(), nullptr);
  return elapsed < 0 || elapsed > kReportWindowSeconds;
}

ASSTokenResult ASSSecurityManager::getTokenResult() const {
  ASSTokenResult result;
  result.dmidToken = ASSDmidTokenCollector::getSyncDmid();
  updateAsdidAndToken(result);
  result.clientKey = randomIC4();
  return result;
}

void ASSSecurityManager::updateAsdidAndToken(ASSTokenResult& result) const {
  // A record's fields are copied as they are, even when unset; the fallback below applies only
  // when there is no record at all.
  if (ASSStorageModelPtr cache = modelCache()) {
    result.vkeyid = cache->asdid;
    result.vkeyidToken = cache->localToken;
    return;
  }
  result.vkeyid = prevAsdid().value_or(randomIC4());
  result.vkeyidToken = "";
}

std::string ASSSecurityManager::getAsdidResult(const os::Value& parameters) {
  if (ASSStorageModelPtr cache = modelCache()) return cache->asdid.value_or("");
  std::string tid = ASSCommonUtils::getValueFromDictionary(parameters, "tid", std::string());
  if (ASSCommonUtils::isBlankString(tid)) tid = getTid().value_or("");
  // Starts a task that can fill the cache for later calls, while this call answers at once with a
  // provisional id.
  init(0, os::Value::dict({{"tid", tid}}), nullptr);
  return prevAsdid().value_or(randomIC4());
}

// Finds the class by name at run time, so this code needs no header for it. A missing class, hook,
// property or object, or a tid that is not a string, gives nullopt.
std::optional<std::string> ASSSecurityManager::getTid() {
  const os::runtime::Class* source = os::runtime::Class::named("ZIRIvivAdod");
  if (!source) return std::nullopt;
  auto shared = source->callClassHook("share");
  if (!shared || !source->property("tid")) return std::nullopt;
  auto object = shared->object();
  if (!object) return std::nullopt;
  const os::Value tid = os::runtime::valueForKey(*object, "tid");
  if (!tid.isString()) return std::nullopt;
  return tid.str();
}

std::string ASSSecurityManager::getZurav() {
  const os::runtime::Class* device = os::runtime::Class::named("ZURAVDevice");
  if (!device) return "";
  auto zurav = device->callClassHook("zurav");
  if (!zurav || !zurav->isString()) return "";
  return zurav->str();
}

void ASSSecurityManager::saveTrustData(const std::optional<std::string>& trust) {
  ASSStorageAccesser::saveTrustData(trust);
}

std::optional<std::string> ASSSecurityManager::loadTrustData() {
  return ASSStorageAccesser::loadTrustData();
}

// Stored data is read again, not erased, so a saved record comes back into the cache.
void ASSSecurityManager::resetCache() {
  loadFromStorage();
  ASSSettingModel::clearSetting();
  ASSApplistModel::clearSetting();
}
