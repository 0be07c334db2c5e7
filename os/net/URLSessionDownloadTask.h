// os::net::URLSessionDownloadTask (NSURLSessionDownloadTask).
#pragma once

#include "os/net/URLSessionTask.h"

namespace os::net {

// Fixes the kind to Download, from which className() takes the platform's name for such a task;
// the protected constructor leaves the kind to a subclass.
class URLSessionDownloadTask : public URLSessionTask {
 public:
  URLSessionDownloadTask(unsigned long identifier, URLRequest request)
      : URLSessionTask(Kind::Download, identifier, std::move(request)) {}

 protected:
  URLSessionDownloadTask(Kind kind, unsigned long identifier, URLRequest request)
      : URLSessionTask(kind, identifier, std::move(request)) {}
};

}  // namespace os::net
