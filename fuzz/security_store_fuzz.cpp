// The security SDK's loaders and reply readers on any text: the device
// record, the stored switches and app list (through the keychain), the shared
// asdid item and the private store file, and a gateway reply through
// parseRPCResult, verifyNetworkResult and updateSettingModel. Nothing
// crashes; a reply the reader accepts always has a non-blank asdid and token.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "VUDorUdedovuzIRE/Sources/ASSApplistModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/ASSJsonWrapper.h"
#include "VUDorUdedovuzIRE/Sources/ASSNetworkCoordinator.h"
#include "VUDorUdedovuzIRE/Sources/ASSSecurityManager.h"
#include "VUDorUdedovuzIRE/Sources/ASSSettingAccesser.h"
#include "VUDorUdedovuzIRE/Sources/ASSSettingModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageAccesser.h"
#include "VUDorUdedovuzIRE/Sources/ASSStorageModel.h"
#include "VUDorUdedovuzIRE/Sources/VadUzuRFileOp.h"
#include "os/foundation/FileManager.h"

namespace {

os::Value text(const os::Value& v) { return v.isString() ? v : os::Value(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  useTemporaryHome("security-store-fuzz");
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Stored record: plain and as stored (Base64 of AES).
  (void)ASSStorageModel::fromJsonText(input);
  if (auto plain = ASSCommonUtils::decryptStringWithBASE64andAES(input))
    (void)ASSStorageModel::fromJsonText(*plain);
  auto sealed = ASSCommonUtils::encryptWithAESandBASE64(input);
  FUZZ_CHECK(sealed.has_value() != input.empty());  // nothing is stored for an empty text
  if (sealed) FUZZ_CHECK(ASSCommonUtils::decryptStringWithBASE64andAES(sealed) == input);

  // The stored items through their loaders: the text as plain content.
  if (!input.empty() && input.size() < 4096) {
    ASSStorageAccesser::saveEncrypted(ASSStorageAccesser::kStorageAccount, input);
    (void)ASSStorageAccesser::loadStorageModelFromKeychain();
    ASSStorageAccesser::saveEncrypted(ASSStorageAccesser::kConfigAccount, input);
    ASSSettingModel::initializeSettings();
    ASSStorageAccesser::saveEncrypted(ASSStorageAccesser::kListAccount, input);
    ASSApplistModel::initializeSettings();
    os::foundation::FileManager::writeString(
        input, VadUzuRFileOp::getDocumentsPath() + "/" + ASSStorageAccesser::kPrivateStoreFile);
    (void)ASSStorageAccesser::getAsdidcFromFile();
  }
  // The two outside items.
  (void)ASSStorageAccesser::decodeOutsideItem(input);

  // A gateway reply.
  const os::Value object = ASSJsonWrapper::convertoDictionaryWithJsonString(input);
  if (object.isDict()) {
    auto result = std::make_shared<ZERUZURIDeviceDataReportResult>();
    result->success = object["success"].isBool() && object["success"].boolValue();
    result->asdid = text(object["asdid"]);
    result->token = text(object["token"]);
    result->currentTime = text(object["currentTime"]);
    result->vkeySwitch = text(object["vkeySwitch"]);
    result->bugTrackSwitch = text(object["bugTrackSwitch"]);
    result->appListVer = text(object["appListVer"]);
    const os::Value reply = ASSNetworkCoordinator::parseRPCResult(result);
    if (ASSSecurityManager::verifyNetworkResult(reply)) {
      FUZZ_CHECK(!ASSCommonUtils::isBlankString(reply["asdid"]));
      FUZZ_CHECK(!ASSCommonUtils::isBlankString(reply["token"]));
    }
    ASSSettingAccesser::updateSettingModel(object);
    ASSSettingAccesser::updateSettingModel(reply);
  }
  return 0;
}
