/*
 * Writes request parameters as a property list, using the base class's requestWithWrittenBody for
 * the request and supplying the content type and a writer callback. The callback uses the format
 * held at the time it runs, so setFormat affects later requests. Copying and archiving extend the
 * base class's results with the format and the write options.
 */
#include "platform/net/SDPPropertyListRequestSerializer.h"

std::shared_ptr<SDPPropertyListRequestSerializer>
SDPPropertyListRequestSerializer::serializerWithFormat(os::foundation::PropertyListFormat format,
                                                       std::uint64_t writeOptions) {
  auto serializer = std::make_shared<SDPPropertyListRequestSerializer>();
  serializer->format_ = format;
  serializer->writeOptions_ = writeOptions;
  return serializer;
}

std::optional<os::net::URLRequest> SDPPropertyListRequestSerializer::requestBySerializingRequest(
    const os::net::URLRequest& request, const os::Value& parameters, os::ErrorPtr* error) {
  return requestWithWrittenBody(
      request, parameters, "application/x-plist",
      [this](const os::Value& plist, os::ErrorPtr* writeError) {
        return os::foundation::PropertyListSerialization::dataWithPropertyList(plist, format_,
                                                                               writeError);
      },
      error);
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPPropertyListRequestSerializer::copy() const {
  auto copy =
      std::static_pointer_cast<SDPPropertyListRequestSerializer>(SDPHTTPRequestSerializer::copy());
  copy->format_ = format_;
  copy->writeOptions_ = writeOptions_;
  return copy;
}

os::Value SDPPropertyListRequestSerializer::archiveValue() const {
  os::MutableDict archive = os::MutableDict::from(SDPHTTPRequestSerializer::archiveValue());
  archive.set("format", os::Value(static_cast<std::uint64_t>(format_)));
  archive.set("writeOptions", os::Value(writeOptions_));
  return archive.value();
}

void SDPPropertyListRequestSerializer::readArchive(const os::Value& archive) {
  SDPHTTPRequestSerializer::readArchive(archive);
  os::Value format = archive["format"];
  // A missing or non-numeric format becomes 0, which the check below rejects.
  std::uint64_t f = format.isNumber() ? format.unsignedValue() : 0;
  // Only these three numbers are cast to the enum. Anything else, such as 50, leaves format_ as it
  // was, which is XML in a new instance; the write options below fall back to 0 instead.
  if (f == 1 || f == 100 || f == 200) format_ = static_cast<os::foundation::PropertyListFormat>(f);
  os::Value options = archive["writeOptions"];
  writeOptions_ = options.isNumber() ? options.unsignedValue() : 0;
}
