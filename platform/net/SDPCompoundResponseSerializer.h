// SDPCompoundResponseSerializer: a list of serializers tried in turn; the
// first that answers an object wins. Without one, it validates and answers
// the body like the base class.
#pragma once

#include <vector>

#include "platform/net/SDPHTTPResponseSerializer.h"

class SDPCompoundResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  static std::shared_ptr<SDPCompoundResponseSerializer> compoundSerializerWithResponseSerializers(
      std::vector<SDPHTTPResponseSerializerPtr> responseSerializers);

  std::vector<SDPHTTPResponseSerializerPtr> responseSerializers;

  os::Value responseObjectForResponse(const os::net::URLResponsePtr& response,
                                      const std::optional<os::Data>& data,
                                      os::ErrorPtr* error) const override;
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
  os::Value archiveValue() const override;
  std::string className() const override { return "SDPCompoundResponseSerializer"; }

 protected:
  void readArchive(const os::Value& archive) override;
  std::shared_ptr<SDPHTTPResponseSerializer> makeEmpty() const override {
    return std::make_shared<SDPCompoundResponseSerializer>();
  }
};
