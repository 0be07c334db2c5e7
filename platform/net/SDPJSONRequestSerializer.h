// SDPJSONRequestSerializer: the parameters as a JSON body
// ("application/json") for every method that does not carry them in the
// address.
#pragma once

#include "platform/net/SDPHTTPRequestSerializer.h"

class SDPJSONRequestSerializer : public SDPHTTPRequestSerializer {
 public:
  static std::shared_ptr<SDPJSONRequestSerializer> serializer() {
    return serializerWithWritingOptions(0);
  }
  static std::shared_ptr<SDPJSONRequestSerializer> serializerWithWritingOptions(
      std::uint32_t writingOptions);

  // os::foundation::JSONWritingOptions.
  std::uint32_t writingOptions() const { return writingOptions_; }
  void setWritingOptions(std::uint32_t options) { writingOptions_ = options; }

  // A JSON failure is passed out and leaves the body empty; the request is
  // answered all the same.
  std::optional<os::net::URLRequest> requestBySerializingRequest(const os::net::URLRequest& request,
                                                                 const os::Value& parameters,
                                                                 os::ErrorPtr* error) override;
  std::shared_ptr<SDPHTTPRequestSerializer> copy() const override;
  os::Value archiveValue() const override;
  std::string className() const override { return "SDPJSONRequestSerializer"; }

 protected:
  void readArchive(const os::Value& archive) override;
  std::shared_ptr<SDPHTTPRequestSerializer> makeEmpty() const override {
    return std::make_shared<SDPJSONRequestSerializer>();
  }

 private:
  std::uint32_t writingOptions_ = 0;
};
