// os::net::URLSessionUploadTask (NSURLSessionUploadTask).
#pragma once

#include "os/net/URLSessionDataTask.h"

namespace os::net {

// Is a data task of kind Upload, so code that takes a URLSessionDataTask accepts it, while kind()
// and className() still tell the two apart.
class URLSessionUploadTask : public URLSessionDataTask {
 public:
  URLSessionUploadTask(unsigned long identifier, URLRequest request)
      : URLSessionDataTask(Kind::Upload, identifier, std::move(request)) {}

 protected:
  URLSessionUploadTask(Kind kind, unsigned long identifier, URLRequest request)
      : URLSessionDataTask(kind, identifier, std::move(request)) {}
};

}  // namespace os::net
