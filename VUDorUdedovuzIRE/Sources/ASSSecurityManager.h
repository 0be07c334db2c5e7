// ASSSecurityManager: the security SDK's one manager. Token tasks run one at
// a time on its queue: a cached device record is used on the four
// "MM-dd" days "11-10", "11-11", "12-11", "12-12", and while the static data
// hash is unchanged within 24 h of the last accepted report; otherwise the
// device data is reported to the gateway and an accepted reply becomes the
// stored record. getTokenResult answers at once from memory.
//
// modelCache is swapped whole under a lock; prevAsdid, randomIC4 and
// lastLoginTime are guarded by the same lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VUDorUdedovuzIRE/Sources/ASSInputArgument.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSTokenResult.h"
#include "os/base/Value.h"
#include "os/dispatch/OperationQueue.h"

class ASSSecurityManager {
 public:
  static ASSSecurityManager& sharedInstance();
  // Drops the process's manager (tests: a new launch); waits for its tasks.
  static void resetForTesting();

  ASSSecurityManager();

  void init(std::int32_t mode, const os::Value& parameters, ASSInputArgument::Callback callback);
  void init(std::int32_t mode, const std::string& zurav, const std::string& tid,
            ASSInputArgument::Callback callback);
  void initializeSecuritySDKTask(const ASSInputArgument& argument);
  bool checkDate() const;
  ASSStorageModelPtr getAsdidToken(const os::Value& args);
  // A reply is accepted when "success" is not the number 0 and "asdid" and
  // "token" are both acceptable identifiers (below); anything else counts as
  // a failed report.
  static bool verifyNetworkResult(const os::Value& reply);
  // An asdid or token as it may be stored and sent on (the asdid ends the
  // cashier's user agent): a text of 1 to kMaximumIdentifierLength printable
  // ASCII characters (space to "~"), not all spaces. Control characters
  // (CR LF would split a header), other characters and longer texts are not.
  static bool isAcceptableIdentifier(const os::Value& text);
  static constexpr std::size_t kMaximumIdentifierLength = 128;
  bool checkIfTodayFirst() const;
  ASSTokenResult getTokenResult() const;
  void updateAsdidAndToken(ASSTokenResult& result) const;
  std::string getAsdidResult(const os::Value& parameters);
  static std::optional<std::string> getTid();
  static std::string getZurav();
  void saveTrustData(const std::optional<std::string>& trust);
  std::optional<std::string> loadTrustData();
  void resetCache();

  ASSStorageModelPtr modelCache() const;
  std::optional<std::string> prevAsdid() const;
  std::string randomIC4() const;
  std::optional<std::string> lastLoginTime() const;
  const os::dispatch::OperationQueuePtr& asyncTaskQueue() const { return asyncTaskQueue_; }

 private:
  void loadFromStorage();
  void queueTask(ASSInputArgument argument);

  os::dispatch::OperationQueuePtr asyncTaskQueue_;
  mutable std::mutex mutex_;
  ASSStorageModelPtr modelCache_;
  std::optional<std::string> prevAsdid_;
  std::string randomIC4_;
  std::optional<std::string> lastLoginTime_;
};
