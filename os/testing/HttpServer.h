// os::testing::HttpServer: a loopback HTTP(S) server for tests.
//
// Listens on 127.0.0.1 on a free port. Handlers are chosen by method and path
// (exact or prefix); every request is recorded (method, path, query, headers,
// raw body, parsed form fields) in a thread-safe list; faults can be scripted
// per path (delay, closing the connection without an answer, a status, a
// garbage or truncated body, a slow drip, a Content-Length that lies, a body
// without length, a body released step by step when the test says). With
// TLS on, the server presents a
// certificate issued at start by a test certificate authority made on the
// spot (or a self-signed one), for 127.0.0.1 and "localhost".
//
// Handlers run on the server's own worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os::testing {

// One request as the server saw it.
struct HttpRequestRecord {
  std::string method;
  std::string path;    // percent-decoded path, without the query
  std::string query;   // raw query text after "?", "" when none
  std::string target;  // the raw request target ("/a/b?x=1")
  // Sorted by name (case-insensitively), as the server library keeps them;
  // a field sent with an empty value is there with "".
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // raw bytes
  // Query items and, for "application/x-www-form-urlencoded" or
  // "multipart/form-data" bodies, the form fields (decoded). A repeated name
  // keeps its last value.
  std::map<std::string, std::string> queryItems;
  std::map<std::string, std::string> form;
  int remotePort = 0;
  bool secure = false;

  // The first value of a header (case-insensitive name), "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  // How many times a header occurs.
  std::size_t headerCount(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  HttpResponse() = default;
  HttpResponse(int status, std::string body, std::string contentType = "text/plain")
      : status(status), body(std::move(body)) {
    if (!contentType.empty()) headers.emplace_back("Content-Type", std::move(contentType));
  }
  static HttpResponse text(std::string body, int status = 200) {
    return HttpResponse(status, std::move(body), "text/plain; charset=utf-8");
  }
  static HttpResponse json(std::string body, int status = 200) {
    return HttpResponse(status, std::move(body), "application/json");
  }
  // A redirect to a location (absolute or relative).
  static HttpResponse redirect(std::string location, int status = 302);
  HttpResponse& header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

using HttpHandler = std::function<HttpResponse(const HttpRequestRecord&)>;

// What goes wrong with an answer. Several fields may combine (a delay and then
// a status, say); closeWithoutAnswer and garbageResponse end the exchange.
struct HttpFault {
  double delay = 0;                 // seconds to wait before answering
  bool closeWithoutAnswer = false;  // close the connection, no bytes sent
  // Run the handler (the work is done: money taken, a record made), then
  // close the connection without sending its answer.
  bool closeAfterHandler = false;
  bool garbageResponse = false;  // bytes that are not HTTP, then close
  std::optional<int> status;     // replaces the handler's status
  bool garbageBody = false;      // replaces the body by bytes that parse as nothing
  std::optional<std::size_t>
      truncateAfter;          // announce the full length, send only this many bytes, close
  double dripInterval = 0;    // > 0: send the body in chunks with this pause between
  std::size_t dripChunk = 1;  // bytes per drip
  // The body sent over and over without end (chunked, no length; dripped
  // when dripInterval > 0) until the client goes away or the server stops.
  bool endlessBody = false;
  int times = -1;  // how many requests it applies to; -1 until cleared

  // The answers below are written by the server itself, byte for byte, with
  // "Connection: close", and the connection is closed after the last byte
  // (so bytes beyond an announced length never reach another request).
  // They combine with delay, status, garbageBody, truncateAfter and the drip.

  // The Content-Length announced instead of the body's own length: a larger
  // one (up to 2^40 and beyond) is followed by the body and the closing of
  // the connection; a smaller one by the whole body all the same.
  std::optional<std::uint64_t> contentLength;
  // How the end of the body is told when no lying length is given.
  enum class Framing {
    Length,   // Content-Length: the body's length
    Close,    // no length: the body ends when the connection closes
    Chunked,  // Transfer-Encoding: chunked, one chunk per piece sent
  };
  Framing framing = Framing::Length;
  // A stepped body: offsets into the body (ascending) at which the server
  // holds the rest until the test calls releaseStep for this fault's path
  // prefix; the bytes before the first offset go out at once.
  std::vector<std::size_t> steps;
};

// gzip encoding of a text (for handlers that answer with Content-Encoding: gzip).
std::string gzip(std::string_view data);

class HttpServer {
 public:
  struct Options {
    bool tls = false;
    // With TLS: a self-signed server certificate instead of one issued by the
    // test certificate authority.
    bool selfSigned = false;
    // Worker threads started with the server. Each connection holds a
    // worker while it is served and while it stays open for reuse
    // (keep-alive), so when every worker is busy a new connection gets a
    // worker of its own, up to maxThreads; those stay until the server stops.
    std::size_t threads = 4;
    std::size_t maxThreads = 64;
  };

  HttpServer();
  explicit HttpServer(Options options);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Starts listening on 127.0.0.1 and a free port; false when it cannot.
  bool start();
  void stop();
  // A restart, as a server process restarted: stops (every open connection
  // is cut, kept-alive ones included) and listens again on the same port;
  // handlers, faults and records stay. False when the port can't be had.
  bool restart();
  bool isRunning() const;
  int port() const;
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", without a trailing "/".
  std::string baseURL() const;
  // baseURL() followed by the path ("/x" gives ".../x").
  std::string url(std::string_view path) const;

  // Handlers; the method "*" matches every method. Later registrations win
  // over earlier ones for the same request. Without a handler the answer is
  // 404 with an empty body.
  void on(std::string method, std::string path, HttpHandler handler);
  void onPrefix(std::string method, std::string pathPrefix, HttpHandler handler);
  void removeAllHandlers();

  // Faults for every path starting with pathPrefix ("/" for all); the most
  // recently set matching fault applies.
  void setFault(std::string pathPrefix, HttpFault fault);
  void clearFaults();

  // Lets requests held at a step of a stepped body go on: each release lets
  // one request send the bytes up to its next step (or the rest). Releases
  // are counted per path prefix (as given to setFault), so a release made
  // before the server reaches the step is not lost. Any thread.
  void releaseStep(std::string_view pathPrefix, std::size_t count = 1);
  // How many requests under the prefix wait at a step now (all bytes before
  // the step written to the connection).
  std::size_t requestsHeldAtStep(std::string_view pathPrefix) const;

  // The record of every request, in arrival order.
  std::vector<HttpRequestRecord> requests() const;
  std::size_t requestCount() const;
  std::optional<HttpRequestRecord> lastRequest() const;
  // Requests whose path equals the given one.
  std::vector<HttpRequestRecord> requestsTo(std::string_view path) const;
  void clearRequests();

  // With TLS: the certificates in DER and PEM form. The presented chain is
  // the server certificate followed by the authority's (or the server
  // certificate alone when self-signed).
  std::vector<std::uint8_t> serverCertificateDER() const;
  std::vector<std::uint8_t> authorityCertificateDER() const;
  std::string authorityCertificatePEM() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace os::testing
