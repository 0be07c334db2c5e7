// SDPHTTPRequestSerializer: turns a method, an address and a parameters
// object into a ready request: the default headers (Accept-Language,
// User-Agent), the request properties the caller has set, and the
// parameters in the address ("GET", "HEAD", "DELETE") or as a form body.
// Subclasses write JSON or property-list bodies. The multipart builder is in
// SDPStreamingMultipartFormData.
//
// Not locked: a serializer is configured and used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/base/Error.h"
#include "os/base/URL.h"
#include "os/base/Value.h"
#include "os/net/HTTPHeaderFields.h"
#include "os/net/URLRequest.h"

class SDPMultipartFormData;

// Error domain of request serialization errors.
inline constexpr const char* SDPURLRequestSerializationErrorDomain =
    "com.sdpnet.error.serialization.request";

enum SDPHTTPRequestQueryStringSerializationStyle : unsigned long {
  SDPQueryStringDefaultStyle = 0,
};

// The six request properties, in this order, that a serializer copies onto
// new requests once they have been set on it.
const std::vector<std::string>& SDPObservedRequestKeyPaths();

class SDPHTTPRequestSerializer : public os::Object {
 public:
  using QueryStringSerialization = std::function<std::string(
      const os::net::URLRequest& request, const os::Value& parameters, os::ErrorPtr* error)>;

  static std::shared_ptr<SDPHTTPRequestSerializer> serializer();
  SDPHTTPRequestSerializer();
  ~SDPHTTPRequestSerializer() override;

  // --- request properties (taken by new requests only once set) ---
  bool allowsCellularAccess() const { return request_.allowsCellularAccess(); }
  void setAllowsCellularAccess(bool value);
  os::net::URLRequestCachePolicy cachePolicy() const { return request_.cachePolicy(); }
  void setCachePolicy(os::net::URLRequestCachePolicy value);
  bool HTTPShouldHandleCookies() const { return request_.HTTPShouldHandleCookies(); }
  void setHTTPShouldHandleCookies(bool value);
  bool HTTPShouldUsePipelining() const { return request_.HTTPShouldUsePipelining(); }
  void setHTTPShouldUsePipelining(bool value);
  unsigned networkServiceType() const { return request_.networkServiceType(); }
  void setNetworkServiceType(unsigned value);
  double timeoutInterval() const { return request_.timeoutInterval(); }
  void setTimeoutInterval(double value);
  // The names of the properties set so far.
  const std::set<std::string>& mutableObservedChangedKeyPaths() const { return changed_; }

  // A platform string-encoding number (os::foundation::StringEncoding); UTF-8.
  std::uint32_t stringEncoding() const { return stringEncoding_; }
  void setStringEncoding(std::uint32_t encoding) { stringEncoding_ = encoding; }
  const std::set<std::string>& HTTPMethodsEncodingParametersInURI() const { return uriMethods_; }
  void setHTTPMethodsEncodingParametersInURI(std::set<std::string> methods) {
    uriMethods_ = std::move(methods);
  }

  // --- default headers ---
  os::net::HTTPHeaderFields HTTPRequestHeaders() const { return headers_; }
  // nullopt removes the header.
  void setValue(std::optional<std::string> value, const std::string& field);
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
  // Authorization: "Basic " and the Base64 of "user:password".
  void setAuthorizationHeaderFieldWithUsername(const std::string& username,
                                               const std::string& password);
  void clearAuthorizationHeader();

  // --- query text ---
  unsigned long queryStringSerializationStyle() const { return style_; }
  void setQueryStringSerializationWithStyle(unsigned long style);
  void setQueryStringSerializationWithBlock(QueryStringSerialization block);

  // --- requests ---
  // A request for the address text (unchanged: no base, no check; a text
  // that is no URL gives a request without address), the set properties and
  // the parameters; nullopt with *error when the query block fails.
  std::optional<os::net::URLRequest> requestWithMethod(const std::string& method,
                                                       const std::string& URLString,
                                                       const os::Value& parameters,
                                                       os::ErrorPtr* error);
  // The request with the missing default headers and the parameters
  // encoded; nullopt with *error when the query block fails.
  virtual std::optional<os::net::URLRequest> requestBySerializingRequest(
      const os::net::URLRequest& request, const os::Value& parameters, os::ErrorPtr* error);

  // A "multipart/form-data" request whose body stream reads the parameters
  // and the parts the block appends; without parts, the plain request.
  std::optional<os::net::URLRequest> multipartFormRequestWithMethod(
      const std::string& method, const std::string& URLString, const os::Value& parameters,
      const std::function<void(SDPMultipartFormData& formData)>& block, os::ErrorPtr* error);
  // Writes the request's body stream to the file on a global queue and calls
  // the handler on the main queue with the first error (nullptr on
  // success); answers at once a copy of the request without body stream.
  os::net::URLRequest requestWithMultipartFormRequest(
      const os::net::URLRequest& request, const os::URLPtr& fileURL,
      std::function<void(os::ErrorPtr error)> completionHandler);

  // --- copying and archiving ---
  // A fresh serializer of the same class with this one's header map, style
  // and block (the request properties are a fresh serializer's).
  virtual std::shared_ptr<SDPHTTPRequestSerializer> copy() const;
  // The archived fields: "mutableHTTPRequestHeaders" and
  // "queryStringSerializationStyle" (and a subclass's own), with "class".
  virtual os::Value archiveValue() const;
  // A serializer of the archived class; nullptr for an unknown archive.
  static std::shared_ptr<SDPHTTPRequestSerializer> fromArchiveValue(const os::Value& archive);

  std::string className() const override { return "SDPHTTPRequestSerializer"; }

 protected:
  // Copies the missing default headers onto a copy of the request.
  os::net::URLRequest requestWithDefaultHeaders(const os::net::URLRequest& request) const;
  bool encodesParametersInURI(const std::string& method) const;
  // Writes the parameters as a body; nullopt with *error when it cannot.
  using BodyWriter =
      std::function<std::optional<os::Data>(const os::Value& parameters, os::ErrorPtr* error)>;
  // For the subclasses that write their own body: the plain serialization
  // for the methods that carry the parameters in the address; otherwise the
  // request with the default headers and, for non-nil parameters, the
  // content type (unless the request has one) and the written body. A body
  // that cannot be written leaves the request without one and sets *error.
  std::optional<os::net::URLRequest> requestWithWrittenBody(const os::net::URLRequest& request,
                                                            const os::Value& parameters,
                                                            const std::string& contentType,
                                                            const BodyWriter& writeBody,
                                                            os::ErrorPtr* error);
  // Reads this class's archived fields back (the subclasses add theirs).
  virtual void readArchive(const os::Value& archive);
  virtual std::shared_ptr<SDPHTTPRequestSerializer> makeEmpty() const;

 private:
  void markChanged(const std::string& keyPath) { changed_.insert(keyPath); }

  std::uint32_t stringEncoding_;
  std::set<std::string> uriMethods_;
  std::set<std::string> changed_;
  os::net::URLRequest request_;  // holds the six request properties
  os::net::HTTPHeaderFields headers_;
  unsigned long style_ = SDPQueryStringDefaultStyle;
  QueryStringSerialization block_;
};

using SDPHTTPRequestSerializerPtr = std::shared_ptr<SDPHTTPRequestSerializer>;

// The default header values (made by each serializer at creation).
std::string SDPDefaultAcceptLanguage();
std::string SDPDefaultUserAgent();
