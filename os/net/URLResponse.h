// os::net::URLResponse: the metadata of a response (NSURLResponse).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/base/URL.h"
#include "os/base/Value.h"

namespace os::net {

class URLResponse : public os::Object {
 public:
  // expectedContentLength −1 means unknown; "" for the MIME type or the text
  // encoding name means none.
  URLResponse(os::URLPtr url, std::string MIMEType, std::int64_t expectedContentLength,
              std::string textEncodingName);

  const os::URLPtr& URL() const { return url_; }
  const std::string& MIMEType() const { return mimeType_; }
  std::int64_t expectedContentLength() const { return expectedContentLength_; }
  const std::string& textEncodingName() const { return textEncodingName_; }
  // The last path component of the URL, or "Unknown".
  std::string suggestedFilename() const;

  std::string className() const override { return "NSURLResponse"; }
  std::string description() const override;

 private:
  os::URLPtr url_;
  std::string mimeType_;
  std::int64_t expectedContentLength_;
  std::string textEncodingName_;
};

using URLResponsePtr = std::shared_ptr<URLResponse>;

}  // namespace os::net
