/*
 * Reads a response body as a property list once the inherited validation allows it. The parser
 * receives readOptions, and its error is combined with whatever validation reported. Both settings
 * are plain public fields, carried over by copy() and stored in the archive as numbers.
 */
#include "platform/net/SDPPropertyListResponseSerializer.h"

std::shared_ptr<SDPPropertyListResponseSerializer>
SDPPropertyListResponseSerializer::serializerWithFormat(
    os::foundation::PropertyListFormat format, os::foundation::PropertyListMutability readOptions) {
  auto serializer = std::make_shared<SDPPropertyListResponseSerializer>();
  serializer->format = format;
  serializer->readOptions = readOptions;
  return serializer;
}

SDPPropertyListResponseSerializer::SDPPropertyListResponseSerializer() {
  acceptableContentTypes = std::set<std::string>{"application/x-plist"};
}

os::Value SDPPropertyListResponseSerializer::responseObjectForResponse(
    const os::net::URLResponsePtr& response, const std::optional<os::Data>& data,
    os::ErrorPtr* error) const {
  bool valid = validateResponse(response, data, error);
  // Returns before any parsing, so the caller sees the validation error by itself.
  if (shouldStopAfterValidation(valid, error)) return os::Value();
  if (!data) return os::Value();
  // Kept apart from *error, which may already hold a validation error that the chaining below
  // needs.
  os::ErrorPtr parseError;
  os::Value plist = os::foundation::PropertyListSerialization::propertyListWithData(
      *data, readOptions, nullptr, &parseError);
  if (error) *error = SDPErrorChainingUnderlying(parseError, *error);
  return plist;
}

std::shared_ptr<SDPHTTPResponseSerializer> SDPPropertyListResponseSerializer::copy() const {
  auto copy = std::make_shared<SDPPropertyListResponseSerializer>();
  copy->format = format;
  copy->readOptions = readOptions;
  return copy;
}

os::Value SDPPropertyListResponseSerializer::archiveValue() const {
  os::MutableDict archive = os::MutableDict::from(SDPHTTPResponseSerializer::archiveValue());
  archive.set("format", os::Value(static_cast<std::uint64_t>(format)));
  archive.set("readOptions", os::Value(static_cast<std::uint64_t>(readOptions)));
  return archive.value();
}

void SDPPropertyListResponseSerializer::readArchive(const os::Value& archive) {
  SDPHTTPResponseSerializer::readArchive(archive);
  std::uint64_t f = archive["format"].unsignedValue();
  // An unlisted number leaves the present format alone, so the enum never receives a value from
  // outside this list.
  if (f == 1 || f == 100 || f == 200) format = static_cast<os::foundation::PropertyListFormat>(f);
  std::uint64_t r = archive["readOptions"].unsignedValue();
  // The value is unsigned, so one comparison bounds it to 0, 1 or 2; a 3 in the archive leaves
  // readOptions unchanged.
  if (r <= 2) readOptions = static_cast<os::foundation::PropertyListMutability>(r);
}
