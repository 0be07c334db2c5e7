#include "VUDorUdedovuzIRE/Sources/ASSApplistModel.h"

#include <atomic>
#include <mutex>

#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/ASSJsonWrapper.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageAccesser.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"
#include "os/base/NoDestructor.h"

namespace {

struct State {
  std::mutex mutex;
  std::string version;
  std::string list;
};

State& state() {
  static os::NoDestructor<State> s;
  return *s;
}

std::atomic<bool> gInRequest{false};

}  // namespace

std::string ASSApplistModel::getAppSchemeVersion() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().version;
}

void ASSApplistModel::setAppSchemeVersion(const std::string& version) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().version = version;
}

std::string ASSApplistModel::getAppSchemeList() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().list;
}

void ASSApplistModel::setAppSchemeList(const std::string& list) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().list = list;
}

bool ASSApplistModel::isInRequest() { return gInRequest; }
void ASSApplistModel::setInRequest(bool inRequest) { gInRequest = inRequest; }

void ASSApplistModel::initializeSettings() {
  os::ErrorPtr error;
  auto stored =
      VadUzuRLocalStorage::loadStringFromKeychain(ASSStorageAccesser::kListAccount, &error);
  if (error || !stored) return;
  const os::Value settings = ASSJsonWrapper::convertoDictionaryWithJsonString(
      ASSCommonUtils::decryptStringWithBASE64andAES(stored));
  if (!settings.isDict()) return;
  if (settings["appschemeversion"].isString())
    setAppSchemeVersion(settings["appschemeversion"].str());
  if (settings["appschemelist"].isString()) setAppSchemeList(settings["appschemelist"].str());
}

void ASSApplistModel::saveSetting() {
  const os::Value settings = os::Value::dict(
      {{"appschemeversion", getAppSchemeVersion()}, {"appschemelist", getAppSchemeList()}});
  if (auto json = ASSJsonWrapper::convertToJsonStringWithDictionary(settings))
    ASSStorageAccesser::saveEncrypted(ASSStorageAccesser::kListAccount, *json);
}

void ASSApplistModel::clearSetting() {
  setAppSchemeVersion("");
  setAppSchemeList("");
  gInRequest = false;
}
