// The loopback test server's connection loop (see HeadKeepingServer.h).
#include "os/testing/HeadKeepingServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace os::testing {

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr int kKeepAlivePollMs = 10;

// Per thread, so workers serving connections at the same time don't see each other's. It points at
// an object on the worker's stack and must not outlive the scope set up in serve().
thread_local const HttpConnection* tCurrent = nullptr;

// Sets the thread's current connection for a scope.
class CurrentConnection {
 public:
  explicit CurrentConnection(const HttpConnection* connection) : previous_(tCurrent) {
    tCurrent = connection;
  }
  ~CurrentConnection() { tCurrent = previous_; }
  CurrentConnection(const CurrentConnection&) = delete;
  CurrentConnection& operator=(const CurrentConnection&) = delete;

 private:
  const HttpConnection* previous_;
};

// Negative seconds become 0, because poll takes a negative time-out as "wait for ever"; 60 gives
// 60000.
int toMilliseconds(time_t seconds) { return static_cast<int>(std::max<time_t>(seconds, 0) * 1000); }

// For a family other than IPv4 and IPv6 the ip becomes empty and the port keeps the caller's
// value.
void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  ip = text;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

bool setBlocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// The TLS handshake on a non-blocking socket, each wait at most timeoutMs;
// the socket is blocking again afterwards.
bool acceptTLS(SSL* ssl, int fd, int timeoutMs) {
  // On a blocking socket SSL_accept could wait for a silent client without limit. Non-blocking, it
  // returns with the direction it needs, and poll puts a bound on that wait.
  if (!setBlocking(fd, false)) return false;
  bool done = false;
  for (;;) {
    const int result = SSL_accept(ssl);
    if (result == 1) {
      done = true;
      break;
    }
    const int error = SSL_get_error(ssl, result);
    short events = 0;
    if (error == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      break;
    }
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) break;
  }
  // The mode is restored first, so it also happens when the handshake failed; with the operands
  // swapped, a failure would skip it.
  return setBlocking(fd, true) && done;
}

}  // namespace

// --- the connection ----------------------------------------------------------------------

HttpConnection::HttpConnection(int fd, SSL* ssl, time_t readTimeoutSeconds,
                               time_t writeTimeoutSeconds)
    : fd_(fd),
      ssl_(ssl),
      readTimeoutMs_(toMilliseconds(readTimeoutSeconds)),
      writeTimeoutMs_(toMilliseconds(writeTimeoutSeconds)) {}

const HttpConnection* HttpConnection::current() { return tCurrent; }

// Returns true on a hang-up or socket error too, since poll reports those as events; the read or
// write that follows then finds out. An interrupted wait starts again with its full time.
bool HttpConnection::waitFor(short events, int milliseconds) const {
  pollfd p{fd_, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, milliseconds);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool HttpConnection::waitReadable(int milliseconds) const {
  // Bytes already taken off the socket, into buffer_ or into the TLS layer, are invisible to poll,
  // so both places are checked before waiting. Otherwise a request that has already arrived could
  // sit until the time-out.
  if (bufferAt_ < buffer_.size()) return true;
  if (ssl_ && SSL_pending(ssl_) > 0) return true;
  return waitFor(POLLIN, milliseconds);
}

bool HttpConnection::is_readable() const { return waitReadable(readTimeoutMs_); }

bool HttpConnection::is_writable() const { return waitFor(POLLOUT, writeTimeoutMs_); }

// Hands out what the buffer holds and refills it only once it is used up, so a call may return
// fewer bytes than asked for. Answers -1 on a time-out or error and 0 when the peer has closed.
ssize_t HttpConnection::read(char* ptr, size_t size) {
  if (bufferAt_ == buffer_.size()) {
    buffer_.clear();
    bufferAt_ = 0;
    if (!is_readable()) return -1;
    char chunk[kReadChunk];
    ssize_t n;
    if (ssl_) {
      n = SSL_read(ssl_, chunk, sizeof chunk);
    } else {
      do {
        n = ::recv(fd_, chunk, sizeof chunk, 0);
      } while (n < 0 && errno == EINTR);
    }
    if (n <= 0) return n < 0 ? -1 : 0;
    buffer_.assign(chunk, static_cast<std::size_t>(n));
  }
  const std::size_t n = std::min(size, buffer_.size() - bufferAt_);
  std::copy_n(buffer_.data() + bufferAt_, n, ptr);
  // The head is recorded as bytes are handed out, not as they arrive. If one chunk holds the end
  // of this request and the start of the next, the latter stays in buffer_ and is recorded after
  // the next startRequest().
  if (!headComplete_) {
    // Kept only up to the blank line, so a body is never copied.
    for (std::size_t i = 0; i < n && !headComplete_; ++i) {
      head_.push_back(buffer_[bufferAt_ + i]);
      // Testing the tail of head_ finds the blank line even when its four bytes were spread over
      // several reads.
      headComplete_ = head_.size() >= 4 && head_.compare(head_.size() - 4, 4, "\r\n\r\n") == 0;
    }
  }
  bufferAt_ += n;
  return static_cast<ssize_t>(n);
}

// May write less than size; the count returned tells the caller where to go on.
ssize_t HttpConnection::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  if (ssl_) {
    // SSL_write takes an int, so one call is capped at 1 << 30 bytes.
    const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
    return n > 0 ? n : -1;
  }
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns writing to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process.
    n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

void HttpConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    addressOf(address, ip, port);
  }
}

void HttpConnection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    addressOf(address, ip, port);
  }
}

void HttpConnection::startRequest() {
  head_.clear();
  headComplete_ = false;
}

// Walks from line end to line end and stops at the blank line. "GET / HTTP/1.1", "A: 1", "B:"
// gives {"A", "1"} and {"B", ""}; a line with no colon, or with nothing before it, is skipped.
std::vector<std::pair<std::string, std::string>> HttpConnection::headerLines() const {
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t at = head_.find("\r\n");  // after the request line
  while (at != std::string::npos) {
    at += 2;
    const std::size_t end = head_.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    const std::string line = head_.substr(at, end - at);
    at = end;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    std::size_t from = colon + 1, to = line.size();
    while (from < to && (line[from] == ' ' || line[from] == '\t')) ++from;
    while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t')) --to;
    lines.emplace_back(line.substr(0, colon), line.substr(from, to - from));
  }
  return lines;
}

// LOOP (the library's, with this connection as the stream)
//   wait     for the next request while the server is open, at most
//            keepAliveSeconds (polled in short steps so a stopping server
//            ends the wait)
//   request  the head kept from its first byte; process (parse, route,
//            answer) with this connection current on the thread
//   end      after maxCount requests, a failed one or a closing one
bool HttpConnection::serve(std::size_t maxCount, time_t keepAliveSeconds,
                           const std::function<bool()>& serverOpen, const Process& process) {
  bool result = false;
  for (std::size_t count = maxCount; count > 0 && serverOpen(); --count) {
    // Set anew for each request, so the time spent answering one doesn't shorten the wait for the
    // next.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keepAliveSeconds);
    bool readable = false;
    while (serverOpen()) {
      // Also true when the peer has closed; process then meets the end of the stream when it
      // reads.
      if (waitReadable(kKeepAlivePollMs)) {
        readable = true;
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) break;
    }
    if (!readable) break;
    // Must come before process: with headComplete_ still true from the last request, no byte of
    // the new head would be kept.
    startRequest();
    bool closed = false;
    {
      CurrentConnection scope(this);
      // On the last request allowed (count is 1) the library is told to close the connection.
      result = process(*this, count == 1, closed);
    }
    if (!result || closed) break;
  }
  return result;
}

// Compares counts rather than presence, so repeated fields come out right: if "A:" and "a:" were
// sent and the record holds one empty A, one more is added.
void addHeadersDroppedByLibrary(std::vector<std::pair<std::string, std::string>>& headers) {
  const HttpConnection* connection = HttpConnection::current();
  if (!connection) return;
  // How many empty fields of each name were sent (names in the order met).
  std::vector<std::pair<std::string, std::size_t>> sent;
  for (const auto& [name, value] : connection->headerLines()) {
    if (!value.empty()) continue;
    // The init-capture is needed because C++17 lambdas can't capture a structured binding
    // directly.
    auto same = std::find_if(sent.begin(), sent.end(), [&name = name](const auto& entry) {
      return strcasecmp(entry.first.c_str(), name.c_str()) == 0;
    });
    if (same == sent.end()) {
      sent.emplace_back(name, 1);
    } else {
      ++same->second;
    }
  }
  bool added = false;
  for (const auto& [name, count] : sent) {
    const auto kept = static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&name = name](const auto& field) {
          return field.second.empty() && strcasecmp(field.first.c_str(), name.c_str()) == 0;
        }));
    for (std::size_t n = kept; n < count; ++n) headers.emplace_back(name, "");
    added = added || kept < count;
  }
  if (added) {
    // A stable sort keeps the existing order among fields of one name; the restored empty ones,
    // appended last, follow the others of that name.
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) {
      return lessIgnoringCase(a.first, b.first);
    });
  }
}

// --- the servers -------------------------------------------------------------------------

bool HeadKeepingServer::process_and_close_socket(socket_t sock) {
  // The connection object doesn't own the socket; it is closed below, once, whatever serve()
  // answers.
  HttpConnection connection(sock, nullptr, read_timeout_sec_, write_timeout_sec_);
  const bool result = connection.serve(
      keep_alive_max_count_, keep_alive_timeout_sec_,
      [this] { return svr_sock_ != INVALID_SOCKET; },
      [this](HttpConnection& stream, bool closeConnection, bool& closed) {
        return process_request(stream, closeConnection, closed, nullptr);
      });
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return result;
}

bool HeadKeepingSSLServer::process_and_close_socket(socket_t sock) {
  SSL* ssl = nullptr;
  {
    // The lock covers just SSL_new. The handshake runs outside it, so a slow client doesn't hold
    // up other connections.
    std::lock_guard<std::mutex> lock(sslMutex_);
    ssl = SSL_new(ssl_context());
  }
  bool result = false;
  if (ssl && SSL_set_fd(ssl, sock) == 1 &&
      acceptTLS(ssl, sock, toMilliseconds(read_timeout_sec_))) {
    HttpConnection connection(sock, ssl, read_timeout_sec_, write_timeout_sec_);
    result = connection.serve(
        keep_alive_max_count_, keep_alive_timeout_sec_,
        [this] { return svr_sock_ != INVALID_SOCKET; },
        [this, ssl](HttpConnection& stream, bool closeConnection, bool& closed) {
          // Setting request.ssl before routing lets the handler tell a TLS request from a plain
          // one and reach its connection.
          return process_request(stream, closeConnection, closed,
                                 [ssl](httplib::Request& request) { request.ssl = ssl; });
        });
    // A clean end says goodbye; a broken connection is just closed.
    if (result) SSL_shutdown(ssl);
  }
  // SSL_set_fd leaves the descriptor with the caller, so freeing the SSL object doesn't close it
  // and the close below is still needed.
  if (ssl) SSL_free(ssl);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return result;
}

}  // namespace os::testing
