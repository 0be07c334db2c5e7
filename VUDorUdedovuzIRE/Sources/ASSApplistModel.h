// ASSApplistModel: the process-wide app-list settings (app-scheme version
// and list, in-request flag), stored as JSON {"appschemeversion",
// "appschemelist"} encrypted in the "list" account.
#pragma once

#include <string>

class ASSApplistModel {
 public:
  static std::string getAppSchemeVersion();
  static void setAppSchemeVersion(const std::string& version);
  static std::string getAppSchemeList();
  static void setAppSchemeList(const std::string& list);
  static bool isInRequest();
  static void setInRequest(bool inRequest);
  static void initializeSettings();
  static void saveSetting();
  static void clearSetting();
};
