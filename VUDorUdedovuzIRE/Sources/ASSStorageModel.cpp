/*
 * Moves a record between a gateway reply, JSON text and a string dictionary. Both readers pass
 * each value through text(), so a value that is not a string becomes an absent field instead of an
 * error. The writers put "" for an absent field, and text() accepts "", so a field that was absent
 * when written reads back as present but empty.
 */
#include "VUDorUdedovuzIRE/Sources/ASSStorageModel.h"

#include "VUDorUdedovuzIRE/Sources/ASSJsonWrapper.h"

namespace {

std::optional<std::string> text(const os::Value& value) {
  if (value.isString()) return value.str();
  return std::nullopt;
}

}  // namespace

ASSStorageModelPtr ASSStorageModel::storageModelWithResponse(const os::Value& response,
                                                             const std::string& hash) {
  auto model = std::make_shared<ASSStorageModel>();
  model->asdid = text(response["asdid"]);
  model->timeStamp = text(response["time"]);
  model->localToken = text(response["token"]);
  // Comes from the caller, not the reply, so it is set even when the reply gives no texts.
  model->staticInfoHash = hash;
  return model;
}

ASSStorageModel ASSStorageModel::fromJsonText(const std::string& json) {
  ASSStorageModel model;
  const os::Value object = ASSJsonWrapper::convertoDictionaryWithJsonString(json);
  if (!object.isDict()) return model;
  model.asdid = text(object["asdid"]);
  model.staticInfoHash = text(object["statichash"]);
  model.localToken = text(object["token"]);
  model.timeStamp = text(object["time"]);
  return model;
}

os::Value ASSStorageModel::dictionaryDescription() const {
  return os::Value::dict({{"asdid", asdid.value_or("")},
                          {"statichash", staticInfoHash.value_or("")},
                          {"token", localToken.value_or("")},
                          {"time", timeStamp.value_or("")}});
}

std::optional<std::string> ASSStorageModel::jsonDescription() const {
  return ASSJsonWrapper::convertToJsonStringWithDictionary(dictionaryDescription());
}
