// APayAuthInfo: the quick-login authorisation request of a host: its
// application id at the payment service, its partner id and the address the
// service redirects to after authorising. Two textual forms, each of the
// present fields only, in this order:
//   portal form (description)     "thirdpartyId=<appID>" "&redirectUri=<uri>" "&pid=<pid>"
//   page form (wapDescription)    "app_id=<appID>" "&redirect_url=<uri>" "&partner=<pid>"
// (without appID the text starts with "&").
#pragma once

#include <optional>
#include <string>

class APayAuthInfo {
 public:
  APayAuthInfo() = default;
  // initWithAppID:pid:redirectUri:
  APayAuthInfo(std::optional<std::string> appID, std::optional<std::string> pid,
               std::optional<std::string> redirectUri);

  const std::optional<std::string>& appID() const { return appID_; }
  const std::optional<std::string>& pid() const { return pid_; }
  const std::optional<std::string>& redirectUri() const { return redirectUri_; }
  void setAppID(std::optional<std::string> value) { appID_ = std::move(value); }
  void setPid(std::optional<std::string> value) { pid_ = std::move(value); }
  void setRedirectUri(std::optional<std::string> value) { redirectUri_ = std::move(value); }

  std::string description() const;
  std::string wapDescription() const;

 private:
  std::optional<std::string> appID_;
  std::optional<std::string> pid_;
  std::optional<std::string> redirectUri_;
};
