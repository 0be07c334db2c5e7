// Internal: the head of one HTTP answer as libcurl hands it over, a line at a
// time: the status line, the fields (a repeated field joined with ", ") and
// the Set-Cookie lines apart. Interim (1xx) heads are read and dropped; lines
// after the final head (trailers) are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/base/URL.h"
#include "os/net/HTTPHeaderFields.h"
#include "os/net/HTTPURLResponse.h"

namespace os::net {

class HTTPResponseHead {
 public:
  // One header line (with or without its CR LF); true when it completed the
  // final head.
  bool addLine(std::string_view line);
  bool isComplete() const { return complete_; }

  int status() const { return status_; }
  const std::string& version() const { return version_; }
  const HTTPHeaderFields& fields() const { return fields_; }
  const std::vector<std::string>& setCookieLines() const { return setCookieLines_; }
  HTTPURLResponsePtr makeResponse(const os::URLPtr& url) const;

 private:
  int status_ = 0;
  std::string version_;
  HTTPHeaderFields fields_;
  std::vector<std::string> setCookieLines_;
  bool complete_ = false;
};

}  // namespace os::net
