/*
 * Compares the switch characters of a gateway reply with the switches in memory, sets those that
 * differ and saves once at the end if something changed. A second, separate check tells whether
 * the reply names another app-list version while no list request runs.
 */
#include "VUDorUdedovuzIRE/Sources/ASSSettingAccesser.h"

#include "VUDorUdedovuzIRE/Sources/ASSApplistModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSSettingModel.h"

void ASSSettingAccesser::updateSettingModel(const os::Value& reply) {
  if (!reply.isDict()) return;
  bool changed = false;
  const os::Value vkeyon = reply["vkeyon"];
  // At least three characters are needed because the loop reads flags[0] to flags[2]; of a longer
  // text such as "1011" the first three count.
  if (vkeyon.isString() && vkeyon.str().size() > 2) {
    const std::string& flags = vkeyon.str();
    struct Switch {
      bool (*get)();
      void (*set)(bool);
    } switches[] = {
        {ASSSettingModel::getVkeySwitchInTokenMode, ASSSettingModel::setVkeySwitchInTokenMode},
        {ASSSettingModel::getVkeySwitchInDataMode, ASSSettingModel::setVkeySwitchInDataMode},
        {ASSSettingModel::getGidSwitch, ASSSettingModel::setGidSwitch},
    };
    for (std::size_t i = 0; i < 3; ++i) {
      // '1' means on; another character means off rather than being refused.
      const bool on = flags[i] == '1';
      if (switches[i].get() != on) {
        switches[i].set(on);
        changed = true;
      }
    }
  }
  const os::Value logon = reply["logon"];
  // Exactly one character is accepted, so "00" leaves the switch alone.
  if (logon.isString() && logon.str().size() == 1) {
    const bool on = logon.str() == "1";
    if (on != ASSSettingModel::getLogUploadSwitch()) {
      ASSSettingModel::setLogUploadSwitch(on);
      changed = true;
    }
  }
  if (changed) ASSSettingModel::saveSetting();
}

bool ASSSettingAccesser::verifyVersionUpdated(const os::Value& reply) {
  const os::Value appver = reply["appver"];
  if (!appver.isString()) return false;
  return appver.str() != ASSApplistModel::getAppSchemeVersion() && !ASSApplistModel::isInRequest();
}
