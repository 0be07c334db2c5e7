/*
 * Answers a fresh stored aid straight from AidStorage and passes a stale or empty one to a new
 * AidRequester, which does the storing; nothing is written to storage here.
 */
#include "ZURAVLib/AidManager.h"

#include <memory>

#include "ZURAVLib/AidRequester.h"
#include "ZURAVLib/AidStorage.h"
#include "os/base/Date.h"

namespace {
constexpr double kSecondsPerDay = 86400;
constexpr double kFreshDays = 1;
}  // namespace

AidManager& AidManager::instance() {
  static AidManager manager;
  return manager;
}

bool AidManager::isUpToDate(double storedTime, double days) {
  // Stored 23 h ago gives 82800 / 86400 = 0.96, fresh for days = 1; exactly 86400 s gives 1, which
  // is stale.
  return (os::Date::now().timeIntervalSince1970 - storedTime) / kSecondsPerDay < days;
}

std::string AidManager::value(const std::string& appName, const std::string& token,
                              const std::string& zurav) {
  if (appName.empty() || token.empty() || zurav.empty()) return "";
  const std::string aid = AidStorage::aidValue(appName);
  const double stored = AidStorage::aidGenTime(appName);
  // An aid stored as "" by a 401 or 404 reply has a recent time too, so without the second test it
  // would be answered for a day.
  if (isUpToDate(stored, kFreshDays) && !aid.empty()) return aid;
  auto requester = std::make_shared<AidRequester>();
  return requester->postRest(appName, token, zurav, aid).value_or("");
}

void AidManager::requestAid(const std::string& appName, const std::string& token,
                            const std::string& zurav, const AidProtocolDelegatePtr& delegate) {
  if (appName.empty() || token.empty() || zurav.empty() || !delegate) return;
  const std::string aid = AidStorage::aidValue(appName);
  const double stored = AidStorage::aidGenTime(appName);
  if (isUpToDate(stored, kFreshDays) && !aid.empty()) {
    delegate->onAidEventChanged(kAidEventAidAvailable, aid);
    return;
  }
  // Must be a shared_ptr: postRestAsync calls shared_from_this.
  auto requester = std::make_shared<AidRequester>();
  requester->postRestAsync(appName, token, zurav, aid, delegate);
}
