// SDPXMLParserResponseSerializer: validates an XML body ("application/xml",
// "text/xml") and answers an XML parser over it (os::foundation::XMLParser as
// an object value), not yet run.
#pragma once

#include "platform/net/SDPHTTPResponseSerializer.h"

class SDPXMLParserResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  static std::shared_ptr<SDPXMLParserResponseSerializer> serializer() {
    return std::make_shared<SDPXMLParserResponseSerializer>();
  }
  SDPXMLParserResponseSerializer();

  os::Value responseObjectForResponse(const os::net::URLResponsePtr& response,
                                      const std::optional<os::Data>& data,
                                      os::ErrorPtr* error) const override;
  std::string className() const override { return "SDPXMLParserResponseSerializer"; }

 protected:
  std::shared_ptr<SDPHTTPResponseSerializer> makeEmpty() const override {
    return std::make_shared<SDPXMLParserResponseSerializer>();
  }
};
