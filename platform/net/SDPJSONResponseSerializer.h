// SDPJSONResponseSerializer: validates and parses a JSON body ("application/
// json", "text/json", "text/javascript"), optionally without null values.
#pragma once

#include "platform/net/SDPHTTPResponseSerializer.h"

// The object with every null value of its dictionaries removed, at every
// depth; containers come back mutable when the reading options ask for
// mutable containers.
os::Value SDPJSONObjectWithoutNulls(const os::Value& object, std::uint32_t readingOptions);

class SDPJSONResponseSerializer : public SDPHTTPResponseSerializer {
 public:
  static std::shared_ptr<SDPJSONResponseSerializer> serializer() {
    return serializerWithReadingOptions(0);
  }
  static std::shared_ptr<SDPJSONResponseSerializer> serializerWithReadingOptions(
      std::uint32_t readingOptions);
  SDPJSONResponseSerializer();

  std::uint32_t readingOptions = 0;  // os::foundation::JSONReadingOptions
  bool removesKeysWithNullValues = false;

  // nil for an empty body or a single space; after a failed status code alone
  // the body is still parsed (the error says what failed).
  os::Value responseObjectForResponse(const os::net::URLResponsePtr& response,
                                      const std::optional<os::Data>& data,
                                      os::ErrorPtr* error) const override;
  std::shared_ptr<SDPHTTPResponseSerializer> copy() const override;
  os::Value archiveValue() const override;
  std::string className() const override { return "SDPJSONResponseSerializer"; }

 protected:
  void readArchive(const os::Value& archive) override;
  std::shared_ptr<SDPHTTPResponseSerializer> makeEmpty() const override {
    return std::make_shared<SDPJSONResponseSerializer>();
  }
};
