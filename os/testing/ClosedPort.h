// os::testing::ClosedPort: a port of 127.0.0.1 that refuses every
// connection for as long as the object lives.
//
// A test that needs an address nobody answers can't take a server's port and
// stop the server: between the stop and the connection another test process
// may be given the same port and answer. This holds a socket bound to the
// port without listening on it, so the kernel refuses each connection at
// once and gives the port to nobody else.
#pragma once

#include <string>
#include <string_view>

namespace os::testing {

class ClosedPort {
 public:
  ClosedPort();  // fails the test (and port() is 0) when no port can be had
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string url(std::string_view path = "") const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

}  // namespace os::testing
