// SDPPropertyListRequestSerializer: the parameters as a property-list body
// ("application/x-plist") for every method that does not carry them in the
// address.
#pragma once

#include "os/foundation/PropertyListSerialization.h"
#include "platform/net/SDPHTTPRequestSerializer.h"

class SDPPropertyListRequestSerializer : public SDPHTTPRequestSerializer {
 public:
  // The XML format (100), no options.
  static std::shared_ptr<SDPPropertyListRequestSerializer> serializer() {
    return serializerWithFormat(os::foundation::PropertyListFormat::XML, 0);
  }
  static std::shared_ptr<SDPPropertyListRequestSerializer> serializerWithFormat(
      os::foundation::PropertyListFormat format, std::uint64_t writeOptions);

  os::foundation::PropertyListFormat format() const { return format_; }
  void setFormat(os::foundation::PropertyListFormat format) { format_ = format; }
  std::uint64_t writeOptions() const { return writeOptions_; }
  void setWriteOptions(std::uint64_t options) { writeOptions_ = options; }

  // A property-list failure is passed out and leaves the body empty; the
  // request is answered all the same.
  std::optional<os::net::URLRequest> requestBySerializingRequest(const os::net::URLRequest& request,
                                                                 const os::Value& parameters,
                                                                 os::ErrorPtr* error) override;
  std::shared_ptr<SDPHTTPRequestSerializer> copy() const override;
  os::Value archiveValue() const override;
  std::string className() const override { return "SDPPropertyListRequestSerializer"; }

 protected:
  void readArchive(const os::Value& archive) override;
  std::shared_ptr<SDPHTTPRequestSerializer> makeEmpty() const override {
    return std::make_shared<SDPPropertyListRequestSerializer>();
  }

 private:
  os::foundation::PropertyListFormat format_ = os::foundation::PropertyListFormat::XML;
  std::uint64_t writeOptions_ = 0;
};
