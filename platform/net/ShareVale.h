// ShareVale: the platform layer's store of settings and session state.
//
// Configuration comes from the bundle's MV.plist (MERIVO_APPID, ..._GAMEID,
// ..._APPKEY, ..._AGENT) and the channel folder MVAppInfo/Channel, read on
// first use and kept (read again while it is nil); phoneType is "3" and
// version the device's system version. The session lives in the standard
// user defaults under "MV_" keys, written and synchronised at every set
// (nil removes the key), except the two secrets: the password and the login
// token are generic-password items in the keychain, behind the same
// accessors (a value an older build left under "MV_pwd" or "MV_loginToken"
// in the defaults moves to the keychain on first read). isHideSuspend and
// iosWapBoxUrl live in memory only.
//
// Text values are os::Value strings, nil when absent. Only creation and
// dropping of the shared store are locked; callers use the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/Value.h"

class ShareVale {
 public:
  // Defaults keys.
  static constexpr const char* kLoginStyleKey = "MV_LoginStyle";
  static constexpr const char* kUserNameKey = "MV_username";
  static constexpr const char* kPassWordKey = "MV_pwd";
  static constexpr const char* kSidKey = "MV_sid";
  static constexpr const char* kIsRzKey = "MV_isRz";
  static constexpr const char* kSubUserNameKey = "MV_subUserName";
  static constexpr const char* kLoginTokenKey = "MV_loginToken";
  static constexpr const char* kNoticeIdKey = "MV_noticeId";
  static constexpr const char* kIsNotAutoLoginKey = "MV_isNotAutoLogin";
  static constexpr const char* kPtbValueKey = "MV_ptbValue";
  static constexpr const char* kSuHomeCountKey = "MV_suHomeCount";
  static constexpr const char* kSuGiftCountKey = "MV_suGiftCount";
  static constexpr const char* kSuCouponCountKey = "MV_suCouponCount";
  // Keychain service of the two secrets (accounts: their defaults keys).
  static constexpr const char* kKeychainService = "ShareVale";

  static ShareVale& sharedInstance();
  // Drops the shared store; the next sharedInstance makes a fresh one.
  static void distroyInstance();

  // --- configuration ---
  os::Value appID();
  os::Value gameID();
  os::Value appKey();
  os::Value chanelid();
  os::Value phoneType();
  os::Value version();
  void setAppID(const os::Value& value) { appID_ = value; }
  void setGameID(const os::Value& value) { gameID_ = value; }
  void setAppKey(const os::Value& value) { appKey_ = value; }
  void setChanelid(const os::Value& value) { chanelid_ = value; }
  void setPhoneType(const os::Value& value) { phoneType_ = value; }
  void setVersion(const os::Value& value) { version_ = value; }
  // MV.plist's top-level dictionary, read at every call; nil when missing.
  static os::Value getMVPlist();

  // --- session (user defaults; the two secrets in the keychain) ---
  std::uint64_t loginStyle() const;
  void setLoginStyle(std::uint64_t style);
  os::Value userName() const;
  void setUserName(const os::Value& value);
  os::Value passWord() const;
  void setPassWord(const os::Value& value);
  os::Value sid() const;
  void setSid(const os::Value& value);
  os::Value isRz() const;
  void setIsRz(const os::Value& value);
  os::Value subUserName() const;
  void setSubUserName(const os::Value& value);
  os::Value loginToken() const;
  void setLoginToken(const os::Value& value);
  os::Value noticeId() const;
  void setNoticeId(const os::Value& value);
  bool isNotAutoLogin() const;
  void setIsNotAutoLogin(bool value);
  os::Value ptbValue() const;
  void setPtbValue(const os::Value& value);
  std::int64_t suHomeCount() const;
  void setSuHomeCount(std::int64_t value);
  std::int64_t suGiftCount() const;
  void setSuGiftCount(std::int64_t value);
  std::int64_t suCouponCount() const;
  void setSuCouponCount(std::int64_t value);

  // --- memory only ---
  bool isHideSuspend = false;
  os::Value iosWapBoxUrl;
  os::Value userID;
  os::Value productName;
  os::Value productDesc;

 private:
  ShareVale() = default;
  os::Value configurationValue(os::Value& field, const char* key);

  os::Value appID_, gameID_, chanelid_, phoneType_, version_, appKey_;
};
