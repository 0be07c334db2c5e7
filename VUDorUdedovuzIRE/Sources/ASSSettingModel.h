// ASSSettingModel: the four process-wide switches the gateway sends (vkey in
// token mode, vkey in data mode, gid, log upload), stored as JSON
// {"vkeytokenon","vkeydataon","gidon","loguploadon"} of 1 or 0, encrypted in
// the "config" account.
#pragma once

class ASSSettingModel {
 public:
  static bool getVkeySwitchInTokenMode();
  static void setVkeySwitchInTokenMode(bool on);
  static bool getVkeySwitchInDataMode();
  static void setVkeySwitchInDataMode(bool on);
  static bool getGidSwitch();
  static void setGidSwitch(bool on);
  static bool getLogUploadSwitch();
  static void setLogUploadSwitch(bool on);

  // Stored switches replace those in memory (missing keys keep theirs).
  static void initializeSettings();
  static void saveSetting();
  // Token mode on, data mode off, log upload on, gid off (memory only).
  static void clearSetting();
};
