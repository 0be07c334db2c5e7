// os::net::URLSessionDataTask (NSURLSessionDataTask).
#pragma once

#include "os/net/URLSessionTask.h"

namespace os::net {

// Fixes the task's kind to Data in its public constructor; the protected constructor lets a
// subclass, such as the upload task, pass its own kind.
class URLSessionDataTask : public URLSessionTask {
 public:
  URLSessionDataTask(unsigned long identifier, URLRequest request)
      : URLSessionTask(Kind::Data, identifier, std::move(request)) {}

 protected:
  URLSessionDataTask(Kind kind, unsigned long identifier, URLRequest request)
      : URLSessionTask(kind, identifier, std::move(request)) {}
};

}  // namespace os::net
