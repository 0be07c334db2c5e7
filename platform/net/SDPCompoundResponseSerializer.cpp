/*
 * Parses a response by handing it to child serializers in list order and falls back to the base
 * class. The same list drives parsing, copying and archiving, so its order is the precedence and
 * is kept through an archive round trip. Null entries are skipped while parsing and dropped when
 * archiving.
 */
#include "platform/net/SDPCompoundResponseSerializer.h"

std::shared_ptr<SDPCompoundResponseSerializer>
SDPCompoundResponseSerializer::compoundSerializerWithResponseSerializers(
    std::vector<SDPHTTPResponseSerializerPtr> responseSerializers) {
  auto serializer = std::make_shared<SDPCompoundResponseSerializer>();
  serializer->responseSerializers = std::move(responseSerializers);
  return serializer;
}

os::Value SDPCompoundResponseSerializer::responseObjectForResponse(
    const os::net::URLResponsePtr& response, const std::optional<os::Data>& data,
    os::ErrorPtr* error) const {
  for (const auto& serializer : responseSerializers) {
    if (!serializer) continue;
    os::ErrorPtr serializerError;
    os::Value object = serializer->responseObjectForResponse(response, data, &serializerError);
    if (!object.isNil()) {
      // The winner's error is chained with what the caller's variable already holds, so *error
      // must be initialised before the call. Errors of children that answered nil are dropped.
      if (error) *error = SDPErrorChainingUnderlying(serializerError, *error);
      return object;
    }
  }
  return SDPHTTPResponseSerializer::responseObjectForResponse(response, data, error);
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPCompoundResponseSerializer::copy() const {
  auto copy = std::make_shared<SDPCompoundResponseSerializer>();
  // Copies the pointers only, so both lists share the same child objects.
  copy->responseSerializers = responseSerializers;
  return copy;
}

os::Value SDPCompoundResponseSerializer::archiveValue() const {
  os::MutableDict archive = os::MutableDict::from(SDPHTTPResponseSerializer::archiveValue());
  std::vector<os::Value> list;
  for (const auto& serializer : responseSerializers) {
    if (serializer) list.push_back(serializer->archiveValue());
  }
  archive.set("responseSerializers", os::Value::array(std::move(list)));
  return archive.value();
}

void SDPCompoundResponseSerializer::readArchive(const os::Value& archive) {
  SDPHTTPResponseSerializer::readArchive(archive);
  responseSerializers.clear();
  for (const auto& item : archive["responseSerializers"].items()) {
    // Items that cannot be rebuilt are left out, so the list may be shorter than the archived one.
    if (auto serializer = SDPHTTPResponseSerializer::fromArchiveValue(item))
      responseSerializers.push_back(std::move(serializer));
  }
}
