/*
 * Holds four process-wide switches in atomics and mirrors them in an encrypted JSON item of the
 * keychain. The setters change memory only; saveSetting writes all four together, and
 * initializeSettings reads them back over the current values. Each switch is atomic by itself, not
 * the group, so a reader may see one new value beside an old one while several are being set.
 */
#include "VUDorUdedovuzIRE/Sources/ASSSettingModel.h"

#include <atomic>

#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/ASSJsonWrapper.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageAccesser.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"

namespace {

// Keep these starting values equal to those clearSetting restores.
std::atomic<bool> gTokenMode{true};
std::atomic<bool> gDataMode{false};
std::atomic<bool> gGid{false};
std::atomic<bool> gLogUpload{true};

// A nil value leaves the target as it is. Otherwise the switch is on for the number 1 alone: a
// boolean true, the text "1" and the number 2 all turn it off.
void load(const os::Value& settings, const char* key, std::atomic<bool>& target) {
  const os::Value value = settings[key];
  if (value.isNil()) return;
  target = value.isNumber() && !value.isBool() && value.doubleValue() == 1.0;
}

}  // namespace

bool ASSSettingModel::getVkeySwitchInTokenMode() { return gTokenMode; }
void ASSSettingModel::setVkeySwitchInTokenMode(bool on) { gTokenMode = on; }
bool ASSSettingModel::getVkeySwitchInDataMode() { return gDataMode; }
void ASSSettingModel::setVkeySwitchInDataMode(bool on) { gDataMode = on; }
bool ASSSettingModel::getGidSwitch() { return gGid; }
void ASSSettingModel::setGidSwitch(bool on) { gGid = on; }
bool ASSSettingModel::getLogUploadSwitch() { return gLogUpload; }
void ASSSettingModel::setLogUploadSwitch(bool on) { gLogUpload = on; }

void ASSSettingModel::initializeSettings() {
  os::ErrorPtr error;
  auto stored =
      VadUzuRLocalStorage::loadStringFromKeychain(ASSStorageAccesser::kConfigAccount, &error);
  // With no readable item the switches keep their current values; they are not reset to defaults.
  if (error || !stored) return;
  const os::Value settings = ASSJsonWrapper::convertoDictionaryWithJsonString(
      ASSCommonUtils::decryptStringWithBASE64andAES(stored));
  if (!settings.isDict()) return;
  load(settings, "vkeytokenon", gTokenMode);
  load(settings, "vkeydataon", gDataMode);
  load(settings, "gidon", gGid);
  load(settings, "loguploadon", gLogUpload);
}

void ASSSettingModel::saveSetting() {
  // Numbers, not booleans, have to be written here, because load reads a boolean as off.
  const os::Value settings = os::Value::dict({{"vkeytokenon", gTokenMode ? 1 : 0},
                                              {"vkeydataon", gDataMode ? 1 : 0},
                                              {"gidon", gGid ? 1 : 0},
                                              {"loguploadon", gLogUpload ? 1 : 0}});
  if (auto json = ASSJsonWrapper::convertToJsonStringWithDictionary(settings))
    ASSStorageAccesser::saveEncrypted(ASSStorageAccesser::kConfigAccount, *json);
}

// The stored item stays, so a later initializeSettings brings the saved switches back.
void ASSSettingModel::clearSetting() {
  gTokenMode = true;
  gDataMode = false;
  gLogUpload = true;
  gGid = false;
}
