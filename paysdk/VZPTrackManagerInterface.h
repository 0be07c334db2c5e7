// VZPTrackManagerInterface: what the facade tells the transaction tracking
// (VZPTrackManager): a transaction starts with an order, the transaction
// finished. +[VZPTrackManager shared] is the installed instance (the real
// manager at launch, a recording double in tests); without one nothing is
// tracked.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class VZPTrackManagerInterface {
 public:
  virtual ~VZPTrackManagerInterface() = default;

  virtual void transactionWillStart(const std::string& orderStr) = 0;
  virtual void transactionDidFinish() = 0;
  // onTrackNetError:error: / onTrackBizError:error: (name, message): a
  // gateway transport failure, a reply that did not decrypt or unzip.
  virtual void onTrackNetError(const std::string& /*name*/, const std::string& /*message*/) {}
  virtual void onTrackBizError(const std::string& /*name*/, const std::string& /*message*/) {}
  // onTrackCraError:error: (a crash: the exception's name and detail; the
  // record is written at once) and onTrackWarn:error: (route warnings such
  // as "calledH5pay").
  virtual void onTrackCraError(const std::string& /*name*/,
                               const std::optional<std::string>& /*detail*/) {}
  virtual void onTrackWarn(const std::string& /*name*/, const std::string& /*message*/) {}

  static void setShared(std::shared_ptr<VZPTrackManagerInterface> manager) {
    std::lock_guard lock(mutex());
    shared_() = std::move(manager);
  }
  static std::shared_ptr<VZPTrackManagerInterface> shared() {
    std::lock_guard lock(mutex());
    return shared_();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::shared_ptr<VZPTrackManagerInterface>& shared_() {
    static std::shared_ptr<VZPTrackManagerInterface> s;
    return s;
  }
};
