// SDPPropertyListResponseSerializer: validates and parses a property-list
// body ("application/x-plist"), XML or binary.
#pragma once

#include "os/foundation/PropertyListSerialization.h"
#include "platform/net/SDPHTTPResponseSerializer.h"

// Turns a property-list response body into an os::Value through responseObjectForResponse, as one
// kind of SDPHTTPResponseSerializer. Its own state is format and readOptions, public fields that
// can still be changed after creation; serializer() passes the same pair as their defaults to
// serializerWithFormat. The copy and archive methods are overridden beside them, so a field added
// here has to be considered in those as well.
class SDPPropertyListResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  // The XML format (100), no options.
  static std::shared_ptr<SDPPropertyListResponseSerializer> serializer() {
    return serializerWithFormat(os::foundation::PropertyListFormat::XML,
                                os::foundation::PropertyListMutability::Immutable);
  }
  static std::shared_ptr<SDPPropertyListResponseSerializer> serializerWithFormat(
      os::foundation::PropertyListFormat format,
      os::foundation::PropertyListMutability readOptions);
  SDPPropertyListResponseSerializer();

  os::foundation::PropertyListFormat format = os::foundation::PropertyListFormat::XML;
  os::foundation::PropertyListMutability readOptions =
      os::foundation::PropertyListMutability::Immutable;

  os::Value responseObjectForResponse(const os::net::URLResponsePtr& response,
                                      const std::optional<os::Data>& data,
                                      os::ErrorPtr* error) const override;
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
  os::Value archiveValue() const override;
  std::string className() const override { return "SDPPropertyListResponseSerializer"; }

 protected:
  void readArchive(const os::Value& archive) override;
  // A class derived from this one needs its own override, or it gets an object of this class.
  std::shared_ptr<SDPHTTPResponseSerializer> makeEmpty() const override {
    return std::make_shared<SDPPropertyListResponseSerializer>();
  }
};
