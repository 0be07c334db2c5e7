/*
 * Forwards calls to the one ASSSecurityManager, which is created on first use and loads its stored
 * data then, on the caller's thread. The initToken overloads move the callback into a queued task
 * and return without waiting for it; the other calls do their work directly, without going through
 * the queue.
 */
#include "VUDorUdedovuzIRE/Sources/ASSSecureSdk.h"

#include "VUDorUdedovuzIRE/Sources/ASSSecurityManager.h"

void ASSSecureSdk::initToken(std::int32_t mode, const os::Value& parameters,
                             ASSInputArgument::Callback callback) {
  ASSSecurityManager::sharedInstance().init(mode, parameters, std::move(callback));
}

void ASSSecureSdk::initToken(std::int32_t mode, const std::string& zurav, const std::string& tid,
                             ASSInputArgument::Callback callback) {
  ASSSecurityManager::sharedInstance().init(mode, zurav, tid, std::move(callback));
}

ASSTokenResult ASSSecureSdk::getTokenResult() {
  return ASSSecurityManager::sharedInstance().getTokenResult();
}

std::string ASSSecureSdk::getZurav() { return ASSSecurityManager::sharedInstance().getZurav(); }

void ASSSecureSdk::saveTrustData(const std::optional<std::string>& trust) {
  ASSSecurityManager::sharedInstance().saveTrustData(trust);
}

std::optional<std::string> ASSSecureSdk::loadTrustData() {
  return ASSSecurityManager::sharedInstance().loadTrustData();
}
