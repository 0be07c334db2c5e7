/*
 * Translates between the SDK's own data and the gateway's request and result objects. For the
 * static report, the collector, task arguments and device record become a request, ASSRPCUpdater
 * sends it and blocks until it has an outcome, and the result becomes a plain dictionary. For the
 * app list it builds the two command requests and stores a command's result in ASSApplistModel;
 * sending those is left to the caller. The functions are static and keep no state here, so what
 * lasts between calls is in ASSApplistModel.
 */
#include "VUDorUdedovuzIRE/Sources/ASSNetworkCoordinator.h"

#include "VUDorUdedovuzIRE/Sources/ASSApplistModel.h"
#include "VUDorUdedovuzIRE/Sources/ASSCommonUtils.h"
#include "VUDorUdedovuzIRE/Sources/ASSRPCUpdater.h"
#include "os/runtime/KeyValueCoding.h"

// Blocks for as long as ASSRPCUpdater waits, up to 30 s. Failure shows up as "success" 0 in the
// returned dictionary.
os::Value ASSNetworkCoordinator::updateStaticInfo(const ASSStaticInfoCollector& collector,
                                                  const os::Value& args,
                                                  const ASSStorageModel& model) {
  auto request = generateStaticRequest(collector, args, model);
  return parseRPCResult(ASSRPCUpdater().sendStaticRequest(request));
}

std::shared_ptr<ZERUZURIDeviceDataReportRequest> ASSNetworkCoordinator::generateStaticRequest(
    const ASSStaticInfoCollector& collector, const os::Value& args, const ASSStorageModel& model) {
  auto request = std::make_shared<ZERUZURIDeviceDataReportRequest>();
  const std::string dmid = ASSCommonUtils::getValueFromDictionary(args, "dmidtoken", std::string());
  request->asdid = ASSCommonUtils::getValueFromProperty(model.asdid);
  request->token = ASSCommonUtils::getValueFromProperty(model.localToken);
  request->lastTime = ASSCommonUtils::getValueFromProperty(model.timeStamp);
  request->dmidToken = dmid;
  request->os = "ios";
  request->version = "3";
  request->dataMap = collector.collectAllStaticData();
  return request;
}

os::Value ASSNetworkCoordinator::parseRPCResult(
    const std::shared_ptr<ZERUZURIDeviceDataReportResult>& result) {
  os::MutableDict reply;
  // A missing result and an unsuccessful one give the same reply, with "success" as its sole key.
  if (!result || !result->success) {
    reply.set("success", 0);
    return reply.value();
  }
  reply.set("success", 1);
  // The pointers refer to members of result, which the caller's shared pointer keeps alive through
  // the loop.
  const std::pair<const char*, const os::Value*> fields[] = {
      {"asdid", &result->asdid},          {"token", &result->token},
      {"time", &result->currentTime},     {"vkeyon", &result->vkeySwitch},
      {"logon", &result->bugTrackSwitch}, {"appver", &result->appListVer},
  };
  for (const auto& [key, value] : fields)
    if (!value->isNilOrNull()) reply.set(key, *value);
  return reply.value();
}

std::shared_ptr<ZERUZURIAppListCmdRequest> ASSNetworkCoordinator::generateFirstApplistCmdRequest(
    const os::Value& args, const ASSStorageModel& model) {
  // Shares the second request's builder, so a change to the common fields reaches both.
  return generateSecondApplistCmdRequest(args, model, "");
}

std::shared_ptr<ZERUZURIAppListCmdRequest> ASSNetworkCoordinator::generateSecondApplistCmdRequest(
    const os::Value& args, const ASSStorageModel& model, const std::string& scanResult) {
  auto request = std::make_shared<ZERUZURIAppListCmdRequest>();
  request->os = "ios";
  // An unset id, like an unset token below, leaves the request's field as it was constructed; the
  // optional must not be dereferenced when empty.
  if (model.asdid) request->asdid = *model.asdid;
  request->userId = ASSCommonUtils::getValueFromDictionary(args, "userid", std::string());
  request->applist = scanResult;
  if (model.localToken) request->token = *model.localToken;
  return request;
}

void ASSNetworkCoordinator::saveApplistCmd(const os::Value& result) {
  os::Value list;
  os::Value version;
  if (result.isDict()) {
    list = result["appListData"];
    version = result["appListVer"];
  } else if (auto object = result.object()) {
    // An object that is not a dictionary is read by property name through key-value coding.
    list = os::runtime::valueForKey(*object, "appListData");
    version = os::runtime::valueForKey(*object, "appListVer");
  }
  // Both settings are overwritten whatever came in: a list or version that is missing or not a
  // string is replaced by the fallback literal, not kept from before.
  ASSApplistModel::setAppSchemeList(list.isString() ? list.str() : "");
  ASSApplistModel::setAppSchemeVersion(version.isString() ? version.str() : "");
  ASSApplistModel::saveSetting();
  // Cleared last, after the new settings are saved, and on an unusable result too, so a bad reply
  // does not leave the model marked as in a request.
  ASSApplistModel::setInRequest(false);
}
