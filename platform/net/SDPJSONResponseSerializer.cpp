/*
 * Parses a response body as JSON after the inherited validation has judged the response. Data
 * passes through validation, the empty-body check, the parser and, if asked for, the removal of
 * nulls. Errors from validation and parsing are joined at the end. The reading options steer both
 * the parser and the null removal, so the two agree on whether containers are mutable.
 */
#include "platform/net/SDPJSONResponseSerializer.h"

#include "os/foundation/JSONSerialization.h"

// Rebuilds the tree recursively and leaves the input untouched. Only dictionary entries are
// dropped; a null inside an array stays, so the positions of its items do not shift. For example
// {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}.
os::Value SDPJSONObjectWithoutNulls(const os::Value& object, std::uint32_t readingOptions) {
  bool mutableContainers = readingOptions & os::foundation::kJSONReadingMutableContainers;
  if (object.isArray()) {
    os::MutableArray stripped;
    for (const auto& item : object.items())
      stripped.add(SDPJSONObjectWithoutNulls(item, readingOptions));
    return mutableContainers ? stripped.value() : stripped.value().copy();
  }
  if (object.isDict()) {
    os::MutableDict stripped;
    for (const auto& [key, value] : object.entries()) {
      if (value.isNull()) continue;
      if (value.isArray() || value.isDict()) {
        stripped.set(key, SDPJSONObjectWithoutNulls(value, readingOptions));
      } else {
        stripped.set(key, value);
      }
    }
    return mutableContainers ? stripped.value() : stripped.value().copy();
  }
  // Strings, numbers, booleans and nulls end the recursion here unchanged, which is how a null
  // array item survives.
  return object;
}

std::shared_ptr<SDPJSONResponseSerializer> SDPJSONResponseSerializer::serializerWithReadingOptions(
    std::uint32_t readingOptions) {
  auto serializer = std::make_shared<SDPJSONResponseSerializer>();
  serializer->readingOptions = readingOptions;
  return serializer;
}

SDPJSONResponseSerializer::SDPJSONResponseSerializer() {
  acceptableContentTypes =
      std::set<std::string>{"application/json", "text/json", "text/javascript"};
}

os::Value SDPJSONResponseSerializer::responseObjectForResponse(
    const os::net::URLResponsePtr& response, const std::optional<os::Data>& data,
    os::ErrorPtr* error) const {
  bool valid = validateResponse(response, data, error);
  // Validation must come first, since its result and the error it wrote decide whether the body is
  // parsed at all.
  if (shouldStopAfterValidation(valid, error)) return os::Value();
  // These bodies count as having no object, not as malformed JSON: the parser is not run and an
  // error left by validation stays in place. Two spaces, or a single newline, do go to the parser.
  if (!data || data->empty() || (data->size() == 1 && (*data)[0] == ' ')) return os::Value();
  // The parser gets its own error variable so that it cannot overwrite a validation error already
  // held in *error.
  os::ErrorPtr parseError;
  os::Value object =
      os::foundation::JSONSerialization::JSONObjectWithData(*data, readingOptions, &parseError);
  if (!object.isNil() && removesKeysWithNullValues)
    object = SDPJSONObjectWithoutNulls(object, readingOptions);
  if (error) *error = SDPErrorChainingUnderlying(parseError, *error);
  return object;
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPJSONResponseSerializer::copy() const {
  auto copy = std::make_shared<SDPJSONResponseSerializer>();
  copy->readingOptions = readingOptions;
  copy->removesKeysWithNullValues = removesKeysWithNullValues;
  return copy;
}

os::Value SDPJSONResponseSerializer::archiveValue() const {
  os::MutableDict archive = os::MutableDict::from(SDPHTTPResponseSerializer::archiveValue());
  archive.set("readingOptions", os::Value(static_cast<std::uint64_t>(readingOptions)));
  archive.set("removesKeysWithNullValues", os::Value(removesKeysWithNullValues));
  return archive.value();
}

void SDPJSONResponseSerializer::readArchive(const os::Value& archive) {
  SDPHTTPResponseSerializer::readArchive(archive);
  readingOptions = static_cast<std::uint32_t>(archive["readingOptions"].unsignedValue());
  removesKeysWithNullValues = archive["removesKeysWithNullValues"].boolValue();
}
