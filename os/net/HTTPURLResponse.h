// os::net::HTTPURLResponse: the response to an HTTP request (NSHTTPURLResponse).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/net/HTTPHeaderFields.h"
#include "os/net/URLResponse.h"

namespace os::net {

class HTTPURLResponse : public URLResponse {
 public:
  // MIME type, text encoding and expected length come from the headers:
  // Content-Type lower-cased without its parameters, its charset parameter,
  // and Content-Length (−1 when absent).
  HTTPURLResponse(os::URLPtr url, int statusCode, std::string HTTPVersion,
                  HTTPHeaderFields headerFields);
  static std::shared_ptr<HTTPURLResponse> make(os::URLPtr url, int statusCode,
                                               HTTPHeaderFields headerFields,
                                               std::string HTTPVersion = "HTTP/1.1") {
    return std::make_shared<HTTPURLResponse>(std::move(url), statusCode, std::move(HTTPVersion),
                                             std::move(headerFields));
  }

  int statusCode() const { return statusCode_; }
  const std::string& HTTPVersion() const { return version_; }
  const HTTPHeaderFields& headerFields() const { return headers_; }
  // The headers as a dictionary value (allHeaderFields).
  os::Value allHeaderFields() const { return headers_.toValue(); }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const {
    return headers_.value(name);
  }

  // The platform's reason text for a status ("not found", "no error" ...).
  static std::string localizedStringForStatusCode(int statusCode);

  std::string className() const override { return "NSHTTPURLResponse"; }
  std::string description() const override;

 private:
  int statusCode_;
  std::string version_;
  HTTPHeaderFields headers_;
};

using HTTPURLResponsePtr = std::shared_ptr<HTTPURLResponse>;

// The response as an HTTP response, or null.
inline HTTPURLResponsePtr asHTTPResponse(const URLResponsePtr& response) {
  return std::dynamic_pointer_cast<HTTPURLResponse>(response);
}

}  // namespace os::net
