// The answers the loopback server writes itself (lying lengths, bodies
// without length, stepped bodies), read byte for byte by a plain socket
// client, so nothing between the wire and the test tidies them up.
#include "os/testing/HttpServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/testing/ClosedPort.h"

namespace os::testing {
namespace {

constexpr const char* kBody = "0123456789abcdefghij";  // 20 bytes

// Waits (real time, generously) for something another thread does.
bool eventually(const std::function<bool()>& predicate, double seconds = 10) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One connection, one GET (with extra header lines, each ending in CRLF);
// reads what the server writes.
class RawClient {
 public:
  RawClient(int port, const std::string& path, const std::string& headerLines = "") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) return;
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headerLines + "\r\n";
    (void)!::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads until the received bytes hold the head and at least n body bytes,
  // or the connection closes; false on a time-out.
  bool readBody(std::size_t n) {
    return readWhile([&] { return !headComplete() || rawBody().size() < n; });
  }
  // Reads until the server closes the connection.
  bool readToEnd() {
    return readWhile([] { return true; });
  }
  // Bytes that arrive now without waiting.
  std::size_t pending() const {
    char buf[256];
    long n = ::recv(fd_, buf, sizeof(buf), MSG_DONTWAIT | MSG_PEEK);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  bool closed() const { return closed_; }
  bool headComplete() const { return received_.find("\r\n\r\n") != std::string::npos; }
  std::string head() const { return received_.substr(0, received_.find("\r\n\r\n") + 2); }
  std::string rawBody() const {
    std::size_t at = received_.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : received_.substr(at + 4);
  }
  bool hasHeaderLine(const std::string& line) const {
    return head().find("\r\n" + line + "\r\n") != std::string::npos;
  }
  bool mentions(const std::string& name) const {
    return head().find("\r\n" + name + ":") != std::string::npos;
  }

 private:
  bool readWhile(const std::function<bool()>& more) {
    while (!closed_ && more()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return false;
      char buf[4096];
      long n = ::recv(fd_, buf, sizeof(buf), 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  int fd_ = -1;
  std::string received_;
  bool closed_ = false;
};

class HttpServerFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start());
    server.on("GET", "/body",
              [](const HttpRequestRecord&) { return HttpResponse(200, kBody, "image/png"); });
  }
  HttpServer server;
};

TEST_F(HttpServerFaultTest, ALyingLengthIsAnnouncedAndTheWholeBodySent) {
  struct Case {
    std::uint64_t announced;
    const char* line;
  } cases[] = {
      {64, "Content-Length: 64"},  // longer than the body
      {5, "Content-Length: 5"},    // shorter: the rest follows anyway
      {std::uint64_t{1} << 40, "Content-Length: 1099511627776"},  // absurd
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    HttpFault fault;
    fault.contentLength = c.announced;
    server.setFault("/body", fault);
    RawClient client(server.port(), "/body");
    ASSERT_TRUE(client.readToEnd());
    EXPECT_TRUE(client.closed());
    EXPECT_TRUE(client.hasHeaderLine(c.line)) << client.head();
    EXPECT_TRUE(client.hasHeaderLine("Connection: close"));
    EXPECT_TRUE(client.hasHeaderLine("Content-Type: image/png"));
    EXPECT_EQ(client.head().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(client.rawBody(), kBody);
  }
}

TEST_F(HttpServerFaultTest, BodiesWithoutLength) {
  HttpFault close;
  close.framing = HttpFault::Framing::Close;
  server.setFault("/body", close);
  {
    RawClient client(server.port(), "/body");
    ASSERT_TRUE(client.readToEnd());
    EXPECT_FALSE(client.mentions("Content-Length"));
    EXPECT_FALSE(client.mentions("Transfer-Encoding"));
    EXPECT_EQ(client.rawBody(), kBody);
  }
  HttpFault chunked;
  chunked.framing = HttpFault::Framing::Chunked;
  chunked.steps = {8};  // two chunks, released at once below
  server.setFault("/body", chunked);
  server.releaseStep("/body");
  {
    RawClient client(server.port(), "/body");
    ASSERT_TRUE(client.readToEnd());
    EXPECT_FALSE(client.mentions("Content-Length"));
    EXPECT_TRUE(client.hasHeaderLine("Transfer-Encoding: chunked"));
    EXPECT_EQ(client.rawBody(), "8\r\n01234567\r\nc\r\n89abcdefghij\r\n0\r\n\r\n");
  }
  // Cut short: no last chunk, then the connection closes.
  chunked.steps.clear();
  chunked.truncateAfter = 6;
  server.setFault("/body", chunked);
  {
    RawClient client(server.port(), "/body");
    ASSERT_TRUE(client.readToEnd());
    EXPECT_EQ(client.rawBody(), "6\r\n012345\r\n");
  }
}

TEST_F(HttpServerFaultTest, SteppedBodyWaitsForEachRelease) {
  for (auto framing : {HttpFault::Framing::Length, HttpFault::Framing::Close}) {
    HttpFault fault;
    fault.framing = framing;
    fault.steps = {3, 11};
    server.setFault("/body", fault);
    RawClient client(server.port(), "/body");
    const std::size_t stops[] = {3, 11};
    for (std::size_t stop : stops) {
      ASSERT_TRUE(client.readBody(stop));
      ASSERT_TRUE(eventually([&] { return server.requestsHeldAtStep("/body") == 1; }));
      EXPECT_EQ(client.rawBody(), std::string(kBody, stop));
      EXPECT_EQ(client.pending(), 0u);
      EXPECT_FALSE(client.closed());
      server.releaseStep("/body");
    }
    ASSERT_TRUE(client.readToEnd());
    EXPECT_EQ(client.rawBody(), kBody);
    EXPECT_EQ(server.requestsHeldAtStep("/body"), 0u);
  }
}

TEST_F(HttpServerFaultTest, AStepAtTheEndHoldsTheEndOfTheBody) {
  HttpFault fault;
  fault.framing = HttpFault::Framing::Close;
  fault.steps = {0, 20};
  server.setFault("/body", fault);
  RawClient client(server.port(), "/body");
  ASSERT_TRUE(eventually([&] { return server.requestsHeldAtStep("/body") == 1; }));
  ASSERT_TRUE(client.readBody(0));
  EXPECT_EQ(client.rawBody(), "");
  server.releaseStep("/body");
  ASSERT_TRUE(client.readBody(20));
  ASSERT_TRUE(eventually([&] { return server.requestsHeldAtStep("/body") == 1; }));
  EXPECT_FALSE(client.closed());  // the client cannot yet know the body is whole
  server.releaseStep("/body");
  ASSERT_TRUE(client.readToEnd());
  EXPECT_EQ(client.rawBody(), kBody);
}

TEST_F(HttpServerFaultTest, StoppingEndsARequestHeldAtAStep) {
  HttpFault fault;
  fault.steps = {4};
  fault.status = 404;
  server.setFault("/body", fault);
  RawClient client(server.port(), "/body");
  ASSERT_TRUE(client.readBody(4));
  EXPECT_EQ(client.head().rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
  ASSERT_TRUE(eventually([&] { return server.requestsHeldAtStep("/body") == 1; }));
  server.stop();
  ASSERT_TRUE(client.readToEnd());
  EXPECT_EQ(client.rawBody(), "0123");
}

TEST_F(HttpServerFaultTest, OtherPathsAndPlainAnswersAreUntouched) {
  HttpFault fault;
  fault.contentLength = 3;
  server.setFault("/elsewhere", fault);
  RawClient client(server.port(), "/body");
  ASSERT_TRUE(client.readBody(20));
  EXPECT_TRUE(client.hasHeaderLine("Content-Length: 20"));
  EXPECT_EQ(client.rawBody(), kBody);
}

// The record keeps every header line as sent, a field with an empty value
// included (a gateway may read its presence), sorted by name as the library
// keeps the others.
TEST(HttpServerRecordTest, HeadersWithEmptyValuesAreRecorded) {
  HttpServer server;
  ASSERT_TRUE(server.start());
  server.on("GET", "/h", [](const HttpRequestRecord&) { return HttpResponse::text("ok"); });
  RawClient client(server.port(), "/h",
                   "Vzp-Param:\r\nA-Blank:   \r\nVzp-Gzip: true\r\nX-Twice: 1\r\nX-Twice:\r\n");
  ASSERT_TRUE(client.readBody(2));
  auto seen = server.lastRequest();
  ASSERT_TRUE(seen);
  struct Expected {
    const char* name;
    std::vector<std::string> values;
  };
  const Expected expected[] = {
      {"Vzp-Param", {""}},    {"A-Blank", {""}}, {"Vzp-Gzip", {"true"}},
      {"X-Twice", {"1", ""}}, {"X-Absent", {}},
  };
  for (const auto& e : expected) {
    std::vector<std::string> values;
    for (const auto& [k, v] : seen->headers) {
      if (strcasecmp(k.c_str(), e.name) == 0) values.push_back(v);
    }
    EXPECT_EQ(values, e.values) << e.name;
    EXPECT_EQ(seen->hasHeader(e.name), !e.values.empty()) << e.name;
  }
  std::vector<std::string> names;
  for (const auto& [k, v] : seen->headers) names.push_back(k);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
}

// A closed port refuses every connection at once, and nobody else is given
// it while it lives (a stopped server's port may be taken by the next one).
TEST(ClosedPortTest, RefusesConnectionsAndKeepsThePort) {
  ClosedPort closed;
  ASSERT_GT(closed.port(), 0);
  EXPECT_EQ(closed.url("/x"), "http://127.0.0.1:" + std::to_string(closed.port()) + "/x");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(closed.port()));
  for (const char* step : {"connect", "bind"}) {
    SCOPED_TRACE(step);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const bool connecting = std::string(step) == "connect";
    int result = connecting ? ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)
                            : ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, connecting ? ECONNREFUSED : EADDRINUSE);
  }
}

}  // namespace
}  // namespace os::testing
