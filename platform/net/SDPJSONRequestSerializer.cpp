/*
 * Turns request parameters into a JSON body by giving the base class's requestWithWrittenBody the
 * content type and a writer callback. The one setting of its own, writingOptions_, reaches the
 * JSON writer through that callback. Copying and archiving let the base class do its share first,
 * then add this field.
 */
#include "platform/net/SDPJSONRequestSerializer.h"

#include "os/foundation/JSONSerialization.h"

std::shared_ptr<SDPJSONRequestSerializer> SDPJSONRequestSerializer::serializerWithWritingOptions(
    std::uint32_t writingOptions) {
  auto serializer = std::make_shared<SDPJSONRequestSerializer>();
  serializer->writingOptions_ = writingOptions;
  return serializer;
}

std::optional<os::net::URLRequest> SDPJSONRequestSerializer::requestBySerializingRequest(
    const os::net::URLRequest& request, const os::Value& parameters, os::ErrorPtr* error) {
  return requestWithWrittenBody(
      request, parameters, "application/json",
      [this](const os::Value& object, os::ErrorPtr* writeError) {
        return os::foundation::JSONSerialization::dataWithJSONObject(object, writingOptions_,
                                                                     writeError);
      },
      error);
}

std::shared_ptr<SDPHTTPRequestSerializer> SDPJSONRequestSerializer::copy() const {
  // The downcast needs the base copy() to return an instance of this class, which is the type
  // makeEmpty creates.
  auto copy = std::static_pointer_cast<SDPJSONRequestSerializer>(SDPHTTPRequestSerializer::copy());
  copy->writingOptions_ = writingOptions_;
  return copy;
}

os::Value SDPJSONRequestSerializer::archiveValue() const {
  os::MutableDict archive = os::MutableDict::from(SDPHTTPRequestSerializer::archiveValue());
  archive.set("writingOptions", os::Value(static_cast<std::uint64_t>(writingOptions_)));
  return archive.value();
}

void SDPJSONRequestSerializer::readArchive(const os::Value& archive) {
  SDPHTTPRequestSerializer::readArchive(archive);
  os::Value options = archive["writingOptions"];
  // A missing or non-numeric entry resets the options to 0, the default, instead of keeping the
  // earlier value.
  writingOptions_ = options.isNumber() ? static_cast<std::uint32_t>(options.unsignedValue()) : 0;
}
