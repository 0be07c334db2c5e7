// os::testing::HeadKeepingServer: the loopback test server's connections,
// served by this file instead of the library's own loop so that the record
// of a request shows every header line as sent.
//
// cpp-httplib drops a header line whose value is empty ("Vzp-Param:"), and a
// gateway stand-in that checks whether a header was sent must see it. Each
// accepted connection (plain or TLS) runs through an HttpConnection, a stream
// that keeps the bytes of the current request's head as the library reads
// them; while a handler runs, HttpConnection::current() is that connection
// (the handler runs on the connection's worker thread), and
// addHeadersDroppedByLibrary() puts the dropped fields back into a record.
//
// Everything else stays the library's: request parsing, routing, keep-alive
// limits and time-outs (its protected settings), answers. Internal to
// os::testing::HttpServer.
#pragma once

#include <openssl/ssl.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/testing/Httplib.h"

namespace os::testing {

// One accepted connection as an httplib stream. Reads are buffered (the
// library reads a head byte by byte); bytes handed to the library are kept
// until the head of the current request is complete.
class HttpConnection : public httplib::Stream {
 public:
  HttpConnection(int fd, SSL* ssl, time_t readTimeoutSeconds, time_t writeTimeoutSeconds);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return fd_; }

  // Forgets the head kept so far: the next bytes read start a request.
  void startRequest();
  // The header lines of the current request's head, in the order sent:
  // name and value with the blanks around the value removed.
  std::vector<std::pair<std::string, std::string>> headerLines() const;
  // Whether bytes are waiting to be read (buffered, inside TLS, or on the
  // socket within `milliseconds`).
  bool waitReadable(int milliseconds) const;

  // The connection whose request is being handled on this thread, or nullptr.
  static const HttpConnection* current();

  // The library's loop over one connection: up to maxCount requests while
  // the peer keeps it open (waiting keepAliveSeconds between them) and
  // `serverOpen` holds; each request is handed to `process` with this
  // connection as current(). Answers the last process result.
  using Process = std::function<bool(HttpConnection&, bool closeConnection, bool& closed)>;
  bool serve(std::size_t maxCount, time_t keepAliveSeconds, const std::function<bool()>& serverOpen,
             const Process& process);

 private:
  bool waitFor(short events, int milliseconds) const;

  const int fd_;
  SSL* const ssl_;
  const int readTimeoutMs_;
  const int writeTimeoutMs_;
  std::string buffer_;  // read from the connection, not yet handed out
  std::size_t bufferAt_ = 0;
  std::string head_;  // handed out since startRequest, up to the blank line
  bool headComplete_ = false;
};

// Adds to a record's headers (sorted by name case-insensitively, as the
// library keeps them) the fields of the current connection's head that the
// library dropped (empty values), keeping the order by name. Nothing happens
// off a connection's thread.
void addHeadersDroppedByLibrary(std::vector<std::pair<std::string, std::string>>& headers);

// httplib servers whose connections run through HttpConnection.
class HeadKeepingServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

class HeadKeepingSSLServer : public httplib::SSLServer {
 public:
  explicit HeadKeepingSSLServer(const std::function<bool(SSL_CTX&)>& setup)
      : httplib::SSLServer(setup) {}

 private:
  bool process_and_close_socket(socket_t sock) override;
  std::mutex sslMutex_;  // SSL_new on the shared context
};

}  // namespace os::testing
