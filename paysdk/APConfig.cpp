#include "paysdk/APConfig.h"

#include <cstdlib>

#include "os/base/Date.h"
#include "os/base/Describe.h"
#include "os/dispatch/Clock.h"
#include "os/dispatch/Queue.h"
#include "os/foundation/UserDefaults.h"
#include "paysdk/APStoredSettings.h"
#include "paysdk/UIDevice+APEX.h"
#include "paysdk/net/APayNetwork.h"

using os::Value;

namespace {

constexpr const char* kTbReturnURLKey = "zid_tbreturl";
constexpr const char* kFetchIntervalKey = "zid_stop_fetch_config_time";
constexpr const char* kDefaultFetchInterval = "10";

std::string storedTid() { return UIDeviceAPEX::tid().value_or(std::string()); }

// The integer at the start of a text (integerValue): leading white space,
// an optional sign, then digits; 0 without any.
long long integerValueOf(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

std::shared_ptr<APConfig> APConfig::make(std::shared_ptr<APayProcessorInterface> processor) {
  return std::make_shared<APConfig>(std::move(processor));
}

APConfig::APConfig(std::shared_ptr<APayProcessorInterface> processor)
    : processor_(std::move(processor)) {}

void APConfig::applyConfig(const Value& config) {
  if (!config.isDict()) return;
  const Value tbReturnURL = config["tbreturl"];
  if (tbReturnURL.isString() && !tbReturnURL.str().empty()) {
    apDefaults()->setObject(tbReturnURL, kTbReturnURLKey);
  }
  const Value interval = config["configQueryInterval"];
  apDefaults()->setObject(
      Value(interval.isNumber() && !interval.isBool() ? os::describe(interval)
                                                      : std::string(kDefaultFetchInterval)),
      kFetchIntervalKey);
  const Value launch = config["launchAppSwitch"];
  if (launch.isArray()) {
    std::vector<Value> schemes;
    for (const Value& element : launch.items()) {
      if (!element.isDict()) continue;
      const Value scheme = element["scheme"];
      if (!scheme.isNilOrNull()) schemes.push_back(scheme);
    }
    apDefaults()->setObject(Value::array(std::move(schemes)), kAPLaunchSchemeKey);
  } else {
    apDefaults()->removeObjectForKey(kAPLaunchSchemeKey);
  }
}

// --- gated fetch -------------------------------------------------------------------------

void APConfig::fetchSdkConfigWithBlock(std::function<void(bool)> block) {
  {
    std::lock_guard lock(mutex_);
    if (stopFetchConfig_) return;
    stopFetchConfig_ = true;
  }
  const Value stored = apDefaults()->stringForKey(kFetchIntervalKey);
  const long long interval =
      integerValueOf(stored.isString() ? stored.str() : std::string(kDefaultFetchInterval));

  auto answer = [block](const Value& config) {
    applyConfig(config);
    if (block) block(!config.contains("error"));
  };
  if (processor_) {
    processor_->processGetConfigInfo(answer);
  } else {
    answer(Value::dict({{"error", Value("")}}));
  }

  std::weak_ptr<APConfig> weak = weak_from_this();
  os::dispatch::mainQueue()->after(static_cast<double>(interval), [weak] {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      self->stopFetchConfig_ = false;
    }
  });
}

bool APConfig::stopFetchConfig() const {
  std::lock_guard lock(mutex_);
  return stopFetchConfig_;
}

// --- device tokens ---------------------------------------------------------------------

std::string APConfig::queryTidFactor(std::int32_t kind) {
  switch (kind) {
    case 0:
      return UIDeviceAPEX::imei();
    case 1:
      return UIDeviceAPEX::imsi();
    case 2:
      return waitForTid();
    case 3:
      return UIDeviceAPEX::clientKey();
    case 4:
      return UIDeviceAPEX::virtualImei();
    case 5:
      return UIDeviceAPEX::virtualImsi();
    case 6:
      return UIDeviceAPEX::imei() + "|" + UIDeviceAPEX::imsi();
    default:
      return std::string();
  }
}

// WAIT FOR THE TID
//   check    a stored tid, or the main thread: answer at once
//   serial   waiterMutex_: one waiter at a time; the tid read again
//   arm      a new condition in tidCondition_, locked before queryTid is
//            scheduled (5 ms, global queue), so onAdapterFinished, which
//            takes the same lock, cannot signal before the wait starts;
//            isWaitingForTid() once the query and the limit are set
//   wait     until onAdapterFinished or 15 s on the dispatch clock
//   answer   tidCondition_ cleared; the tid read once more (maybe "")
std::string APConfig::waitForTid() {
  std::string tid = storedTid();
  if (!tid.empty() || os::dispatch::isMainThread()) return tid;

  std::lock_guard serial(waiterMutex_);
  tid = storedTid();
  if (!tid.empty()) return tid;

  std::shared_ptr<os::dispatch::Condition> condition;
  {
    std::lock_guard lock(mutex_);
    if (tidCondition_) {
      // A wait left over (not expected while waiters are serialised).
      tidCondition_->lock();
      tidCondition_->signal();
      tidCondition_->unlock();
    }
    tidCondition_ = std::make_shared<os::dispatch::Condition>();
    tidWaitArmed_ = false;
    condition = tidCondition_;
  }
  condition->lock();
  tidFinished_ = false;
  std::weak_ptr<APConfig> weak = weak_from_this();
  os::dispatch::globalQueue()->after(kTidQueryDelaySeconds, [weak] {
    if (auto self = weak.lock()) self->queryTid();
  });
  const os::Date limit{os::dispatch::now() + kTidWaitSeconds};
  // Waiting from here on: the query and the limit are set on the dispatch
  // clock, so time that passes after isWaitingForTid() counts for both.
  tidWaitArmed_ = true;
  while (!tidFinished_) {
    if (!condition->waitUntilDate(limit)) break;
  }
  condition->unlock();
  {
    std::lock_guard lock(mutex_);
    if (tidCondition_ == condition) {
      tidCondition_.reset();
      tidWaitArmed_ = false;
    }
  }
  return storedTid();
}

void APConfig::queryTid() {
  if (!storedTid().empty() || !processor_) {
    onAdapterFinished();
    return;
  }
  std::weak_ptr<APConfig> weak = weak_from_this();
  processor_->processGenTid([weak](const Value&) {
    if (auto self = weak.lock()) self->onAdapterFinished();
  });
}

void APConfig::onAdapterFinished() {
  std::shared_ptr<os::dispatch::Condition> condition;
  {
    std::lock_guard lock(mutex_);
    condition = tidCondition_;
  }
  if (!condition) return;
  condition->lock();
  tidFinished_ = true;
  condition->signal();
  condition->unlock();
}

bool APConfig::isWaitingForTid() const {
  std::lock_guard lock(mutex_);
  return tidCondition_ != nullptr && tidWaitArmed_;
}

// --- small services ------------------------------------------------------------------

bool APConfig::isLogined() { return !storedTid().empty(); }

std::string APConfig::currentVersion() { return UIDeviceAPEX::currentVersion(); }

void APConfig::setUrl(const std::string& url) { APayNetwork::defaultClient().setUrl(url); }
