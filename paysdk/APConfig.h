// APConfig: the SDK configuration the payment service sends, applied to the
// standard user defaults (updateConfig), and the services built on the
// gateway's configuration and tid requests:
//   - the gated fetch (fetchSdkConfigWithBlock): one fetch per stored
//     interval ("zid_stop_fetch_config_time", 10 s by default), the gate
//     cleared on the main queue by the dispatch clock;
//   - the device token queries (queryTidFactor), among them the wait for
//     the tid the gateway assigns: the main thread never waits; another
//     thread waits at most 15 s on the dispatch clock, one waiter at a time.
//
// Defaults written: "zid_tbreturl" (URL-pay success page), "zid_stop_fetch_
// config_time" (decimal text), "zid_launch_scheme" (array of schemes).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "os/base/Value.h"
#include "os/dispatch/Locks.h"
#include "paysdk/APConfigInterface.h"
#include "paysdk/APayProcessorInterface.h"

class APConfig : public APConfigInterface, public std::enable_shared_from_this<APConfig> {
 public:
  static constexpr double kTidWaitSeconds = 15;
  static constexpr double kTidQueryDelaySeconds = 0.005;

  // The processor asks the gateway for configuration and tids (nullptr:
  // fetches answer {"error"} at once, tid waits run out).
  static std::shared_ptr<APConfig> make(std::shared_ptr<APayProcessorInterface> processor);
  explicit APConfig(std::shared_ptr<APayProcessorInterface> processor);

  // +[APConfig updateConfig:]: a dictionary applied to the defaults;
  // anything else ignored. Any thread (several keys written one after the
  // other, without a lock).
  static void applyConfig(const os::Value& config);
  void updateConfig(const os::Value& config) override { applyConfig(config); }
  // Kept for callers; nothing reads it.
  os::Value configContent;

  // fetchSdkConfigWithBlock: dropped (the block not called) while the gate
  // is closed; else closes it for the stored interval, fetches, applies the
  // answer and calls the block with true when it holds no "error". Main
  // thread.
  void fetchSdkConfigWithBlock(std::function<void(bool)> block) override;
  bool stopFetchConfig() const;

  // queryTidFactor: 0 imei, 1 imsi, 2 tid (waiting, see above), 3 client
  // key, 4 virtual imei, 5 virtual imsi, 6 "imei|imsi", else "".
  std::string queryTidFactor(std::int32_t kind) override;
  // Makes sure a tid request runs, then wakes the waiter.
  void queryTid() override;
  // Wakes a waiting queryTidFactor.
  void onAdapterFinished() override;
  // A tid wait is in progress: its query is scheduled and its limit set,
  // both on the dispatch clock.
  bool isWaitingForTid() const;

  // A non-empty tid is stored.
  static bool isLogined();
  static std::string currentVersion();
  // Hands the address to the POST client, which ignores it.
  static void setUrl(const std::string& url);

 private:
  std::string waitForTid();

  const std::shared_ptr<APayProcessorInterface> processor_;
  mutable std::mutex mutex_;  // stopFetchConfig_, tidCondition_
  bool stopFetchConfig_ = false;
  std::shared_ptr<os::dispatch::Condition> tidCondition_;
  // tidCondition_'s query and limit are set (written by its waiter only).
  std::atomic<bool> tidWaitArmed_{false};
  bool tidFinished_ = false;  // guarded by the condition's own lock
  std::mutex waiterMutex_;    // one tid waiter at a time
};
