// SDPHTTPResponseSerializer: checks a response's status code and content
// type and hands back its body; the base of the JSON, XML, property-list,
// image and compound serializers.
//
// Serializers are configured once and then only read: the session manager
// calls them from its concurrent processing queue for several responses at
// once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/net/URLResponse.h"

// Error domain of response validation and its user-info keys.
inline constexpr const char* SDPURLResponseSerializationErrorDomain =
    "com.sdpnet.error.serialization.response";
inline constexpr const char* SDPNetworkingOperationFailingURLResponseErrorKey =
    "com.sdpnet.serialization.response.error.response";
inline constexpr const char* SDPNetworkingOperationFailingURLResponseDataErrorKey =
    "com.sdpnet.serialization.response.error.data";

// The error with the second attached as its underlying error (when it has
// none yet); nil error gives the second.
os::ErrorPtr SDPErrorChainingUnderlying(const os::ErrorPtr& error,
                                        const os::ErrorPtr& underlyingError);
// Whether the error or one of its underlying errors is of the domain and code.
bool SDPErrorChainHasCode(const os::ErrorPtr& error, const std::string& domain, std::int64_t code);

class SDPHTTPResponseSerializer : public os::Object {
 public:
  // Status codes are kept as inclusive ranges: [200, 299] after creation.
  using StatusCodes = std::set<int>;

  static std::shared_ptr<SDPHTTPResponseSerializer> serializer();
  SDPHTTPResponseSerializer();

  std::uint32_t stringEncoding = 4;  // UTF-8
  // nullopt: any status code / any content type.
  std::optional<StatusCodes> acceptableStatusCodes;
  std::optional<std::set<std::string>> acceptableContentTypes;

  // True for a missing or non-HTTP response and for one whose type and
  // status are acceptable. Otherwise false, with *error (when given) the
  // −1016 (content type, only with a body and an address) or −1011 (status,
  // only with an address) error; the −1011 error carries a −1016 one as its
  // underlying error.
  bool validateResponse(const os::net::URLResponsePtr& response,
                        const std::optional<os::Data>& data, os::ErrorPtr* error) const;

  // The response object: for the base class the body, whatever the outcome of
  // validation (its error goes to *error). data is nullopt when there is no body.
  virtual os::Value responseObjectForResponse(const os::net::URLResponsePtr& response,
                                              const std::optional<os::Data>& data,
                                              os::ErrorPtr* error) const;

  // A fresh serializer of the same class: the base carries status codes and
  // content types; a subclass carries only the fields it adds.
  virtual std::shared_ptr<SDPHTTPResponseSerializer> copy() const;
  // The configuration fields under their property names, with "class".
  virtual os::Value archiveValue() const;
  static std::shared_ptr<SDPHTTPResponseSerializer> fromArchiveValue(const os::Value& archive);

  std::string className() const override { return "SDPHTTPResponseSerializer"; }

  // 200 to 299.
  static StatusCodes defaultStatusCodes();

 protected:
  // The status-code failure, or a parse can go on: validation failed and the
  // body is not to be parsed (no out-parameter, or a −1016 in the chain).
  bool shouldStopAfterValidation(bool valid, const os::ErrorPtr* error) const;
  virtual void readArchive(const os::Value& archive);
  // A new serializer of this class with its creation defaults.
  virtual std::shared_ptr<SDPHTTPResponseSerializer> makeEmpty() const;
};

using SDPHTTPResponseSerializerPtr = std::shared_ptr<SDPHTTPResponseSerializer>;
