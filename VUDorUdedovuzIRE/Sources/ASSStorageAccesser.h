// ASSStorageAccesser: the security SDK's stored items, each AES-encrypted
// Base64 text in its own keychain account (see the account constants), and
// the two items written by another security component and only read here:
// the shared previous-asdid item and the private store file.
#pragma once

#include <optional>
#include <string>

#include "VUDorUdedovuzIRE/Sources/ASSStorageModel.h"

class ASSStorageAccesser {
 public:
  static constexpr const char* kStorageAccount = "com.vedize.securesdk.storage";
  static constexpr const char* kLoginTimeAccount = "com.vedize.asssecuritySDK.lastlogintime";
  static constexpr const char* kRandomAccount = "com.vedize.securesdk.ranstr";
  static constexpr const char* kAsdidcAccount = "com.vedize.asssecuresdk.asdidc";
  static constexpr const char* kConfigAccount = "com.vedize.asssecuresdk.config";
  static constexpr const char* kListAccount = "com.vedize.asssecuresdk.list";
  static constexpr const char* kGidAccount = "com.vedize.asssecuresdk.gid";
  static constexpr const char* kTrustAccount = "com.vedize.asssecuresdk.trust";
  static constexpr const char* kDfpAccount = "com.vedize.asssecuresdk.dfp";
  static constexpr const char* kSharedService = "sec_sdk_shared";
  static constexpr const char* kSharedAccount = "password";
  static constexpr const char* kPrivateStoreFile = "SecureSdkPrivateStore.store";

  static void saveStorageModel(const ASSStorageModel& model);
  static ASSStorageModelPtr loadStorageModelFromKeychain();
  static void saveCurrentLoginTime(const std::string& time);
  static std::optional<std::string> loadLastLoginTime();
  static std::string getRandomizedID();
  static std::string getNewRadomizedID();
  static void saveAsdidc(const std::string& asdidc);
  static std::optional<std::string> loadAsdidc();
  static std::optional<std::string> getFromFile();
  static std::optional<std::string> getAsdidcFromFile();
  static std::optional<std::string> loadPreviousAsdid();
  static void saveGID(const std::string& gid);
  static std::optional<std::string> loadGID();
  static void saveTrustData(const std::optional<std::string>& trust);
  static std::optional<std::string> loadTrustData();
  static void clearStorage();

  // Encrypted text into / out of an account of the SDK's service.
  static bool saveEncrypted(const std::string& account, const std::string& plain);
  static std::optional<std::string> loadDecrypted(const std::string& account);
  // Web-safe Base64 of AES data of JSON text: the form of the two outside items.
  static os::Value decodeOutsideItem(const std::optional<std::string>& text);
};
