#include "paysdk/APayAuthInfo.h"

APayAuthInfo::APayAuthInfo(std::optional<std::string> appID, std::optional<std::string> pid,
                           std::optional<std::string> redirectUri)
    : appID_(std::move(appID)), pid_(std::move(pid)), redirectUri_(std::move(redirectUri)) {}

std::string APayAuthInfo::description() const {
  std::string text;
  if (appID_) text += "thirdpartyId=" + *appID_;
  if (redirectUri_) text += "&redirectUri=" + *redirectUri_;
  if (pid_) text += "&pid=" + *pid_;
  return text;
}

std::string APayAuthInfo::wapDescription() const {
  std::string text;
  if (appID_) text += "app_id=" + *appID_;
  if (redirectUri_) text += "&redirect_url=" + *redirectUri_;
  if (pid_) text += "&partner=" + *pid_;
  return text;
}
