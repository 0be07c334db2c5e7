/*
 * Runs the response through validateResponse first, and wraps the body in a parser object only
 * when shouldStopAfterValidation lets it pass.
 */
#include "platform/net/SDPXMLParserResponseSerializer.h"

#include "os/foundation/XMLParser.h"

SDPXMLParserResponseSerializer::SDPXMLParserResponseSerializer() {
  acceptableContentTypes = std::set<std::string>{"application/xml", "text/xml"};
}

os::Value SDPXMLParserResponseSerializer::responseObjectForResponse(
    const os::net::URLResponsePtr& response, const std::optional<os::Data>& data,
    os::ErrorPtr* error) const {
  bool valid = validateResponse(response, data, error);
  if (shouldStopAfterValidation(valid, error)) return os::Value();
  // A body that is nullopt becomes an empty buffer, so a parser still comes back.
  return os::Value(std::make_shared<os::foundation::XMLParser>(data.value_or(os::Data())));
}
