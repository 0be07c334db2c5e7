/*
 * Keeps the SDK's texts encrypted in the keychain, one account for each, and reads two outside
 * items that hold JSON in another encoding. The plain save and load pairs run through
 * saveEncrypted and loadDecrypted, while the outside items run through decodeOutsideItem. The two
 * sides meet in getRandomizedID, which copies an identifier found in the private file into the
 * SDK's own account.
 */
#include "VUDorUdedovuzIRE/Sources/ASSStorageAccesser.h"

#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/ASSJsonWrapper.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecurityBase64Codec.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRAES.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRFileOp.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRLocalStorage.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/UUID.h"

// The keychain call returns the size of the stored text, 0 when nothing was stored, so a positive
// result means success. If encryption fails, the earlier item is not touched.
bool ASSStorageAccesser::saveEncrypted(const std::string& account, const std::string& plain) {
  auto encrypted = ASSCommonUtils::encryptWithAESandBASE64(plain);
  if (!encrypted) return false;
  return VadUzuRLocalStorage::saveStringToKeychain(account, *encrypted) > 0;
}

std::optional<std::string> ASSStorageAccesser::loadDecrypted(const std::string& account) {
  auto stored = VadUzuRLocalStorage::loadStringFromKeychain(account);
  if (!stored) return std::nullopt;
  return ASSCommonUtils::decryptStringWithBASE64andAES(stored);
}

void ASSStorageAccesser::saveStorageModel(const ASSStorageModel& model) {
  if (auto json = model.jsonDescription()) saveEncrypted(kStorageAccount, *json);
}

// Null means that no text could be loaded. Text that decrypts but is not JSON still gives a model,
// with its fields absent.
ASSStorageModelPtr ASSStorageAccesser::loadStorageModelFromKeychain() {
  auto plain = loadDecrypted(kStorageAccount);
  if (!plain) return nullptr;
  return std::make_shared<const ASSStorageModel>(ASSStorageModel::fromJsonText(*plain));
}

void ASSStorageAccesser::saveCurrentLoginTime(const std::string& time) {
  saveEncrypted(kLoginTimeAccount, time);
}

std::optional<std::string> ASSStorageAccesser::loadLastLoginTime() {
  return loadDecrypted(kLoginTimeAccount);
}

// The first source with an identifier wins: the asdidc account, then the private file, then the
// ranstr account. An identifier from the file is copied into the asdidc account, so later changes
// to the file have no effect.
std::string ASSStorageAccesser::getRandomizedID() {
  if (auto asdidc = loadAsdidc()) return *asdidc;
  if (auto fromFile = getAsdidcFromFile()) {
    // An empty identifier is returned but not stored, so the next call reads the file again.
    if (!fromFile->empty()) saveAsdidc(*fromFile);
    return *fromFile;
  }
  return getNewRadomizedID();
}

// A UUID is made only when none can be loaded; once stored, it is returned by later calls until
// clearStorage deletes the account.
std::string ASSStorageAccesser::getNewRadomizedID() {
  if (auto stored = loadDecrypted(kRandomAccount)) return *stored;
  const std::string id = os::foundation::UUID().UUIDString();
  saveEncrypted(kRandomAccount, id);
  return id;
}

void ASSStorageAccesser::saveAsdidc(const std::string& asdidc) {
  saveEncrypted(kAsdidcAccount, asdidc);
}

std::optional<std::string> ASSStorageAccesser::loadAsdidc() {
  return loadDecrypted(kAsdidcAccount);
}

std::optional<std::string> ASSStorageAccesser::getFromFile() {
  // Opened by its absolute path: the process's current directory is left alone.
  const std::string documents = VadUzuRFileOp::getDocumentsPath();
  if (documents.empty()) return std::nullopt;
  const std::string path =
      VadUzuRFileOp::getFullPathWithFolderPath(documents, std::nullopt, kPrivateStoreFile);
  if (!VadUzuRFileOp::isFileExistAtPath(path)) return std::nullopt;
  auto data = VadUzuRFileOp::readFileAtPath(path);
  if (!data) return std::nullopt;
  return os::stringFromData(*data);
}

// Base64 text becomes bytes, bytes become plain JSON text, and that becomes a value. A failure at
// one of these stages ends in nil.
os::Value ASSStorageAccesser::decodeOutsideItem(const std::optional<std::string>& text) {
  if (!text) return os::Value();
  auto decoded = ASSSecurityBase64Codec::webSafeDecodeString(*text);
  if (!decoded) return os::Value();
  auto plain = aesDecryptWithKeyString(decoded, kVadUzuRStorageKey);
  if (!plain || plain->empty()) return os::Value();
  return ASSJsonWrapper::convertoDictionaryWithJsonData(plain);
}

std::optional<std::string> ASSStorageAccesser::getAsdidcFromFile() {
  const os::Value object = decodeOutsideItem(getFromFile());
  // JSON text may also hold an array, so the type is checked before the key is looked up.
  const os::Value value = object.isDict() ? object["asdidc"] : os::Value();
  if (!value.isString()) return std::nullopt;
  return value.str();
}

// An item of the form {"asdid":{"value":"PREV"}} gives "PREV"; each level is checked before it is
// indexed.
std::optional<std::string> ASSStorageAccesser::loadPreviousAsdid() {
  const os::Value object = decodeOutsideItem(
      VadUzuRLocalStorage::loadStringFromKeychain(kSharedAccount, kSharedService));
  const os::Value asdid = object.isDict() ? object["asdid"] : os::Value();
  const os::Value value = asdid.isDict() ? asdid["value"] : os::Value();
  if (!value.isString()) return std::nullopt;
  return value.str();
}

void ASSStorageAccesser::saveGID(const std::string& gid) { saveEncrypted(kGidAccount, gid); }

std::optional<std::string> ASSStorageAccesser::loadGID() { return loadDecrypted(kGidAccount); }

// No value means no change: the stored item stays, so this cannot be used to erase it.
void ASSStorageAccesser::saveTrustData(const std::optional<std::string>& trust) {
  if (trust) saveEncrypted(kTrustAccount, *trust);
}

std::optional<std::string> ASSStorageAccesser::loadTrustData() {
  return loadDecrypted(kTrustAccount);
}

// The trust account is not in the list, so trust data outlives clearing. The private store file
// stays too, and getRandomizedID can take its identifier from there again.
void ASSStorageAccesser::clearStorage() {
  for (const char* account : {kStorageAccount, kLoginTimeAccount, kRandomAccount, kConfigAccount,
                              kListAccount, kDfpAccount, kGidAccount, kAsdidcAccount})
    VadUzuRLocalStorage::deleteItemFromKeychain(account);
  // The shared item belongs to another service, so it needs a call that names it.
  VadUzuRLocalStorage::deleteItemFromKeychain(kSharedAccount, kSharedService);
}
