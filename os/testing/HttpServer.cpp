// The loopback test server over cpp-httplib (os/testing/Httplib.h: the
// library as it was built).
#include "os/testing/HttpServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "os/testing/HeadKeepingServer.h"
#include "os/testing/Httplib.h"

namespace os::testing {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char, which bytes above 0x7F can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding: "a%2Fb+c" gives "a/b c", %2F being 2 * 16 + 15 = 47. A percent sign
// without two hex digits after it, as in "5%" or "%zz", is kept as it stands.
std::string formDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Splits first and decodes afterwards, so an encoded %26 or %3D stays inside its name or value.
// "a=1&b&&a=2" gives a = "2" and b = "": a later duplicate wins, a name alone has an empty value
// and empty pairs are skipped.
std::map<std::string, std::string> parseForm(std::string_view text) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  // After the last pair start becomes size + 1, which ends the loop; start equal to size just
  // yields an empty pair.
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view pair = text.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        out[formDecode(pair)] = "";
      } else {
        out[formDecode(pair.substr(0, eq))] = formDecode(pair.substr(eq + 1));
      }
    }
    start = end + 1;
  }
  return out;
}

// ---- certificates -------------------------------------------------------

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* x) const { X509_free(x); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// Null when OpenSSL can't make the key.
KeyPtr makeKey() { return KeyPtr(EVP_EC_gen("P-256")); }

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context tells OpenSSL which certificates the values "hash" and "keyid:always" take their
  // keys from.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext) {
    // X509_add_ext stores a copy, so the extension is freed here. A value OpenSSL can't turn into
    // an extension adds nothing.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// A certificate for key, issued by (issuer, issuerKey), or self-signed when
// issuer is null.
CertPtr makeCertificate(EVP_PKEY* key, const char* commonName, bool isAuthority, X509* issuer,
                        EVP_PKEY* issuerKey, long serial) {
  CertPtr cert(X509_new());
  X509* x = cert.get();
  // Versions count from zero: 2 means X.509 v3, the version that has extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  // Valid from an hour ago, so a slightly slow clock still accepts it, until 60 * 60 * 24 * 30 =
  // 2592000 seconds (30 days) from now.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 60L * 60 * 24 * 30);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Loopback Test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate is its own signer, so its subject name must be complete before it is
  // copied as the issuer name.
  X509* signer = issuer ? issuer : x;
  X509_set_issuer_name(x, X509_get_subject_name(signer));
  // "hash" is computed from the certificate's public key, so the key has to be set by now.
  addExtension(x, signer, NID_subject_key_identifier, "hash");
  if (isAuthority) {
    addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(x, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(x, signer, NID_ext_key_usage, "serverAuth");
    // Clients check the host they connect to against these names; baseURL() uses 127.0.0.1.
    addExtension(x, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  }
  // Takes the issuer's subject key identifier, which the issuer got when it went through this
  // function itself.
  if (issuer) addExtension(x, signer, NID_authority_key_identifier, "keyid:always");
  // Signing comes last because the signature covers everything set above; a later change would
  // make it invalid.
  X509_sign(x, issuer ? issuerKey : key, EVP_sha256());
  return cert;
}

// Empty for a null certificate. Given a null buffer, i2d_X509 allocates one itself, which has to
// be released with OPENSSL_free.
std::vector<std::uint8_t> derOf(X509* cert) {
  if (!cert) return {};
  unsigned char* buf = nullptr;
  int len = i2d_X509(cert, &buf);
  if (len <= 0) return {};
  std::vector<std::uint8_t> out(buf, buf + len);
  OPENSSL_free(buf);
  return out;
}

std::string pemOf(X509* cert) {
  if (!cert) return {};
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own memory, so it is copied before the BIO is freed.
  std::string out(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

// How long a connection may stay quiet (see start()).
constexpr time_t kIdleSeconds = 60;

// ---- workers ---------------------------------------------------------------

// The server's task queue: `threads` workers from the start, one more for a
// connection that arrives while every worker is busy (up to `most`), so a
// connection never waits for another one's keep-alive time to run out.
// Connections queued at shutdown are still served, as the library's own pool
// does.
class WorkerPool : public httplib::TaskQueue {
 public:
  WorkerPool(std::size_t threads, std::size_t most)
      : most_(std::max<std::size_t>({threads, most, 1})) {
    // startWorker() expects the lock, and workers already started wait for it before they touch
    // the shared state.
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) startWorker();
  }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(fn));
      // Compares queued jobs with idle workers instead of asking whether one is idle, because a
      // worker that was notified still counts as idle until it wakes. With one idle worker, two
      // quick connections make 2 > 1 and start a second worker.
      if (jobs_.size() > idle_ && workers_.size() < most_) startWorker();
    }
    cv_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex, so a worker that has just checked its condition can't fall asleep and
      // miss the notification. The joins run without the mutex, which the workers need in order to
      // finish.
      shutdown_ = true;
    }
    cv_.notify_all();
    // No worker starts after shutdown, so the list is final.
    for (auto& worker : workers_) worker.join();
  }

 private:
  // Called with the mutex held. A thread that cannot be made leaves the
  // connection queued for the workers there are.
  void startWorker() {
    try {
      workers_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
    }
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // A worker counts as idle just while it waits; enqueue() relies on this to decide whether to
      // start another.
      ++idle_;
      cv_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
      --idle_;
      // Reached with an empty queue only on shutdown, so jobs still queued are run before a worker
      // ends.
      if (jobs_.empty()) return;  // shut down with nothing left
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      // A job lasts as long as its connection. Holding the mutex meanwhile would block enqueue()
      // and the other workers.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool shutdown_ = false;
};

// ---- the connection under a request ------------------------------------

// The socket of the connection a request arrived on: the one whose local
// port is the server's and whose peer port is the request's remote port.
int connectionSocket(const httplib::Request& req, int serverPort) {
  if (req.ssl) return SSL_get_fd(req.ssl);
  // A plain request carries port numbers but no descriptor, so the process's open descriptors are
  // searched for the matching pair of ports.
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    // Skips the standard streams, and with them "." and "..", which atoi turns into 0.
    if (fd <= 2) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof(local), peerLen = sizeof(peer);
    // Descriptors that aren't sockets fail here; listening sockets fail the getpeername that
    // follows.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (local.ss_family != AF_INET || peer.ss_family != AF_INET) continue;
    auto* l = reinterpret_cast<sockaddr_in*>(&local);
    auto* p = reinterpret_cast<sockaddr_in*>(&peer);
    // With the client in the same process both ends of the connection are listed. The client's end
    // has the two ports the other way round and so doesn't match.
    if (ntohs(l->sin_port) == serverPort && ntohs(p->sin_port) == req.remote_port) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Shuts down every accepted connection of the server (sockets whose local
// port is the server's and which have a peer), so workers waiting on
// keep-alive connections end at once.
void shutdownConnections(int serverPort) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (fd <= 2) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof(local), peerLen = sizeof(peer);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (local.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != serverPort) continue;
    // The listening socket shares the local port but has no peer, so it is passed over. The others
    // are shut down, not closed: the worker still uses its descriptor and closes it itself.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    ::shutdown(fd, SHUT_RDWR);
  }
  closedir(dir);
}

// Whether the server writes the answer itself rather than through the
// library (which always tells the body's true length).
bool writtenByServer(const HttpFault& fault) {
  // Delay, drip and truncation alone don't need this; they go through the library's content
  // provider in handle().
  return fault.contentLength || fault.framing != HttpFault::Framing::Length || !fault.steps.empty();
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

// ---- records and responses ----------------------------------------------

std::string HttpRequestRecord::header(std::string_view name) const {
  // The first field of that name wins. A missing field and one sent empty both give "", so
  // hasHeader() is the way to tell them apart.
  for (const auto& [k, v] : headers) {
    if (equalsIgnoringCase(k, name)) return v;
  }
  return {};
}

bool HttpRequestRecord::hasHeader(std::string_view name) const { return headerCount(name) > 0; }

std::size_t HttpRequestRecord::headerCount(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& [k, v] : headers) {
    if (equalsIgnoringCase(k, name)) ++n;
  }
  return n;
}

HttpResponse HttpResponse::redirect(std::string location, int status) {
  HttpResponse r(status, "", "");
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

std::string gzip(std::string_view data) {
  z_stream zs{};
  // Adding 16 to the window bits (15) makes zlib write a gzip header and trailer instead of its
  // own.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[16384];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof(buf);
    // Z_OK means the buffer was filled and output remains, so the loop goes round again;
    // Z_STREAM_END ends it. Each round appends the bytes used, sizeof(buf) minus avail_out.
    rc = deflate(&zs, Z_FINISH);
    out.append(buf, sizeof(buf) - zs.avail_out);
  } while (rc == Z_OK);
  deflateEnd(&zs);
  return out;
}

// ---- the server ----------------------------------------------------------

struct HttpServer::Impl {
  // handle() searches routes and faults from the back, so the entry added last wins over earlier
  // ones that match as well.
  struct Route {
    std::string method;
    std::string path;
    bool prefix;
    HttpHandler handler;
  };
  struct FaultEntry {
    std::string prefix;
    HttpFault fault;
  };

  Options options;
  std::unique_ptr<httplib::Server> server;
  std::thread listener;
  int port = 0;
  int restartPort = 0;  // > 0: the port start() listens on again
  std::atomic<bool> running{false};

  // Guards the stopping flag, routes, faults, records and the two step maps. Handlers and socket
  // writes run without it, so a handler may call back into the server.
  mutable std::mutex mutex;
  // Shared by pause() and holdAtStep(), whose waiters wait for different things; hence notify_all
  // at each place that signals it.
  std::condition_variable stopCv;
  bool stopping = false;
  std::vector<Route> routes;
  std::vector<FaultEntry> faults;
  std::vector<HttpRequestRecord> records;

  // Made on the first TLS start and kept across restarts, so a client that accepted the server
  // before still does.
  KeyPtr authorityKey, serverKey;
  CertPtr authorityCert, serverCert;

  // Stepped bodies: releases not yet used and requests waiting, per prefix.
  std::map<std::string, std::size_t, std::less<>> stepReleases;
  std::map<std::string, std::size_t, std::less<>> heldAtStep;

  // Waits up to seconds; false when the server is stopping.
  bool pause(double seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for returns the predicate's value: false after the full time, true as soon as stopping
    // is set. A wake-up from releaseStep() leaves the predicate false and the wait goes on.
    return !stopCv.wait_for(lock, std::chrono::duration<double>(seconds),
                            [this] { return stopping; });
  }

  // Waits for a release of the prefix and uses it up; false when the server
  // is stopping.
  bool holdAtStep(const std::string& prefix) {
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before waiting, so a test can watch requestsHeldAtStep() to learn that the request
    // has arrived here.
    ++heldAtStep[prefix];
    // A release given before the request arrives is kept: after releaseStep(prefix, 2) two holds
    // pass without waiting and the third one blocks.
    stopCv.wait(lock, [&] { return stopping || stepReleases[prefix] > 0; });
    --heldAtStep[prefix];
    if (stopping) return false;
    --stepReleases[prefix];
    return true;
  }

  // Writes the whole answer on the request's connection as the fault says,
  // then closes the connection. The library's own answer afterwards goes
  // nowhere.
  void writeAnswer(const httplib::Request& req, const HttpResponse& response,
                   const HttpFault& fault, const std::string& prefix) {
    SSL* ssl = const_cast<SSL*>(req.ssl);
    // For TLS this is the descriptor under ssl, needed for the shutdown at the end.
    const int fd = connectionSocket(req, port);
    // With no connection found nothing is written, and the 500 set in handle() stands.
    if (!ssl && fd < 0) return;
    // Writes the whole of bytes, going on after partial writes, and answers false at the first
    // failure, which ends the body loop below.
    auto send = [&](std::string_view bytes) {
      while (!bytes.empty()) {
        long n;
        if (ssl) {
          n = SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
        } else {
          n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
          if (n < 0 && errno == EINTR) continue;
        }
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    };

    const std::string& body = response.body;
    // An explicit contentLength takes precedence over chunked framing.
    const bool chunked = !fault.contentLength && fault.framing == HttpFault::Framing::Chunked;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       reasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    // Length, encoding and connection fields from the handler are dropped because the fault
    // decides them; a second, differing copy would blur what is being tested.
    for (const auto& [k, v] : response.headers) {
      if (equalsIgnoringCase(k, "Content-Length") || equalsIgnoringCase(k, "Transfer-Encoding") ||
          equalsIgnoringCase(k, "Connection"))
        continue;
      hasType = hasType || equalsIgnoringCase(k, "Content-Type");
      head += k + ": " + v + "\r\n";
    }
    if (!hasType && !body.empty()) head += "Content-Type: application/octet-stream\r\n";
    // When none of these branches applies, no length is announced and the body ends where the
    // connection does.
    if (fault.contentLength) {
      head += "Content-Length: " + std::to_string(*fault.contentLength) + "\r\n";
    } else if (fault.framing == HttpFault::Framing::Length) {
      head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    } else if (chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    }
    head += "Connection: close\r\n\r\n";

    bool ok = send(head);
    if (ok && req.method != "HEAD") {
      // Truncation doesn't change the announced length: with a body of 100 bytes and truncateAfter
      // 40, the head says 100 and 40 are sent.
      const std::size_t limit =
          fault.truncateAfter ? std::min(body.size(), *fault.truncateAfter) : body.size();
      std::size_t at = 0;
      std::size_t step = 0;
      while (ok) {
        // Steps are body offsets, taken in list order. With steps {0, 5} and a body of 8 the
        // answer holds after the head, sends 5 bytes, holds again and sends the last 3. A step
        // equal to the limit holds after the last byte; one beyond it is never reached.
        while (ok && step < fault.steps.size() && fault.steps[step] <= at) {
          ok = holdAtStep(prefix);
          ++step;
        }
        if (!ok || at >= limit) break;
        std::size_t end = step < fault.steps.size() ? std::min(fault.steps[step], limit) : limit;
        // At least 1, since at is below both the limit and the next step. A chunk of size 0, which
        // would end a chunked body early, therefore can't be sent.
        std::size_t n = end - at;
        // A dripChunk of 0 counts as 1, so the loop still moves on.
        if (fault.dripInterval > 0) n = std::min(n, std::max<std::size_t>(fault.dripChunk, 1));
        std::string_view piece(body.data() + at, n);
        if (chunked) {
          char size[32];
          // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
          std::snprintf(size, sizeof(size), "%zx\r\n", n);
          ok = send(size) && send(piece) && send("\r\n");
        } else {
          ok = send(piece);
        }
        at += n;
        if (ok && fault.dripInterval > 0 && at < limit) ok = pause(fault.dripInterval);
      }
      // A truncated chunked body ends without its last chunk.
      if (ok && chunked && at == body.size()) send("0\r\n\r\n");
    }
    // The TLS closing message goes first, while the socket can still carry it. The descriptor is
    // shut down here but closed by the worker that owns it.
    if (ssl) SSL_shutdown(ssl);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }

  // Has to run on the thread handling the request, because addHeadersDroppedByLibrary() looks up
  // the connection there.
  HttpRequestRecord makeRecord(const httplib::Request& req) const {
    HttpRequestRecord r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    auto q = req.target.find('?');
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
      // cpp-httplib adds these four to the headers itself; the client didn't send them.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
        continue;
      r.headers.emplace_back(k, v);
    }
    // The library drops fields with empty values: put back what was sent.
    addHeadersDroppedByLibrary(r.headers);
    r.body = req.body;
    r.queryItems = parseForm(r.query);
    std::string contentType = req.get_header_value("Content-Type");
    // A lowered copy, as media types ignore case. Testing the start lets parameters follow, as in
    // "application/x-www-form-urlencoded; charset=utf-8".
    std::string lowered = contentType;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered.rfind("application/x-www-form-urlencoded", 0) == 0) {
      r.form = parseForm(req.body);
    } else if (lowered.rfind("multipart/form-data", 0) == 0) {
      // The library has already split the parts; when a name is repeated, the last part wins.
      for (const auto& [name, file] : req.files) r.form[name] = file.content;
    }
    r.remotePort = req.remote_port;
    r.secure = req.ssl != nullptr;
    return r;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    HttpRequestRecord record = makeRecord(req);
    HttpHandler handler;
    std::optional<HttpFault> fault;
    std::string faultPrefix;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Recorded before a delay or fault takes effect, so requests that never get an answer are
      // counted too.
      records.push_back(record);
      // The newest matching route wins, exact or prefix: on("GET", "/a") followed by onPrefix("*",
      // "/") sends /a to the second. HEAD also matches routes for GET.
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        bool methodMatches = it->method == "*" || equalsIgnoringCase(it->method, req.method) ||
                             (req.method == "HEAD" && equalsIgnoringCase(it->method, "GET"));
        bool pathMatches =
            it->prefix ? record.path.rfind(it->path, 0) == 0 : record.path == it->path;
        if (methodMatches && pathMatches) {
          // Copied, so it can run after the lock is released even if the routes are cleared
          // meanwhile.
          handler = it->handler;
          break;
        }
      }
      for (auto it = faults.rbegin(); it != faults.rend(); ++it) {
        // times counts the uses left: 2 serves two requests and at 0 the entry is skipped, letting
        // an older fault with a matching prefix apply. A negative value is never counted down and
        // so never runs out.
        if (record.path.rfind(it->prefix, 0) != 0 || it->fault.times == 0) continue;
        fault = it->fault;
        faultPrefix = it->prefix;
        if (it->fault.times > 0) --it->fault.times;
        break;
      }
    }
    // Set first, so the early returns below leave a failure status rather than an apparent
    // success.
    res.status = 500;
    if (fault && fault->delay > 0 && !pause(fault->delay)) return;
    if (fault && (fault->closeWithoutAnswer || fault->garbageResponse)) {
      int fd = connectionSocket(req, port);
      if (fault->garbageResponse) {
        static const char kGarbage[] = "\x01\x02 this is not HTTP \xff\xfe\r\n\r\n";
        if (req.ssl) {
          // sizeof minus 1 leaves out the string's terminating zero.
          SSL_write(const_cast<SSL*>(req.ssl), kGarbage, sizeof(kGarbage) - 1);
        } else if (fd >= 0) {
          (void)!::send(fd, kGarbage, sizeof(kGarbage) - 1, MSG_NOSIGNAL);
        }
      }
      // Shut down before returning, so the answer the library writes next can't reach the client.
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      return;
    }

    HttpResponse response = handler ? handler(record) : HttpResponse(404, "", "");
    // Here the handler has run and its effects stand, but the client sees a lost connection;
    // closeWithoutAnswer returns before the handler is called.
    if (fault && fault->closeAfterHandler) {
      const int fd = connectionSocket(req, port);
      if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      return;
    }
    if (fault && fault->status) response.status = *fault->status;
    // The length is passed because the text contains a zero byte, where the constructor without a
    // length would stop.
    if (fault && fault->garbageBody) response.body = std::string("\x89\xfe\x00<{[garbage", 14);
    if (fault && writtenByServer(*fault)) {
      writeAnswer(req, response, *fault, faultPrefix);
      return;
    }

    res.status = response.status;
    std::string contentType;
    for (auto& [k, v] : response.headers) {
      // The library announces the length itself, and the type is passed along with the body below.
      if (equalsIgnoringCase(k, "Content-Length")) continue;
      if (equalsIgnoringCase(k, "Content-Type")) {
        contentType = v;
        continue;
      }
      res.headers.emplace(k, v);
    }
    if (response.body.empty()) {
      if (!contentType.empty()) res.set_header("Content-Type", contentType);
      return;
    }
    if (contentType.empty()) contentType = "application/octet-stream";
    // The providers run after this function has returned, so they share ownership of the body.
    auto body = std::make_shared<std::string>(std::move(response.body));
    std::size_t limit = body->size();
    if (fault && fault->truncateAfter) limit = std::min(limit, *fault->truncateAfter);
    double interval = fault ? fault->dripInterval : 0;
    std::size_t chunk = fault ? std::max<std::size_t>(fault->dripChunk, 1) : body->size();
    if (fault && fault->endlessBody) {
      res.set_chunked_content_provider(
          contentType, [this, body, interval, chunk](std::size_t offset, httplib::DataSink& sink) {
            // Offset counts the bytes sent so far, and the body repeats. With 10 bytes, offset 23
            // gives position 3 and up to 7 bytes, and the next write starts at 0. The modulo can't
            // divide by zero, as an empty body returned above.
            std::size_t at = offset % body->size();
            std::size_t n = std::min(body->size() - at, interval > 0 ? chunk : body->size());
            if (!sink.write(body->data() + at, n)) return false;
            return interval <= 0 || pause(interval);
          });
      return;
    }
    // A body of fixed length is written by a provider, so the library never
    // re-encodes it and the announced length is the body's own.
    res.set_content_provider(
        body->size(), contentType,
        [this, body, limit, interval, chunk](std::size_t offset, std::size_t length,
                                             httplib::DataSink& sink) {
          if (offset >= limit) return false;  // truncated: close the connection
          // With a body of 100, truncateAfter 40 and drip pieces of 30, the calls write 30 and
          // then 10, and the next one, at offset 40, gives up while 100 bytes were announced.
          std::size_t n = std::min({length, limit - offset, interval > 0 ? chunk : length});
          if (!sink.write(body->data() + offset, n)) return false;
          if (interval > 0 && offset + n < limit && !pause(interval)) return false;
          return true;
        });
  }
};

HttpServer::HttpServer() : HttpServer(Options{}) {}

HttpServer::HttpServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start() {
  Impl& d = *impl_;
  if (d.running) return true;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // Cleared for a start after stop(); otherwise pause() and holdAtStep() would give up at once.
    d.stopping = false;
  }
  if (d.options.tls) {
    if (!d.serverCert) {
      d.serverKey = makeKey();
      if (d.options.selfSigned) {
        // Without an authority, the two authorityCertificate methods give empty results.
        d.serverCert = makeCertificate(d.serverKey.get(), "127.0.0.1", false, nullptr, nullptr, 2);
      } else {
        d.authorityKey = makeKey();
        d.authorityCert = makeCertificate(d.authorityKey.get(), "Loopback Test Authority", true,
                                          nullptr, nullptr, 1);
        d.serverCert = makeCertificate(d.serverKey.get(), "127.0.0.1", false, d.authorityCert.get(),
                                       d.authorityKey.get(), 2);
      }
    }
    d.server = std::make_unique<HeadKeepingSSLServer>([&d](SSL_CTX& ctx) {
      if (SSL_CTX_use_certificate(&ctx, d.serverCert.get()) != 1) return false;
      if (SSL_CTX_use_PrivateKey(&ctx, d.serverKey.get()) != 1) return false;
      if (d.authorityCert) {
        // SSL_CTX_add_extra_chain_cert takes over a reference without adding one. The extra
        // reference keeps authorityCert valid after the context is freed.
        X509_up_ref(d.authorityCert.get());
        SSL_CTX_add_extra_chain_cert(&ctx, d.authorityCert.get());
      }
      return true;
    });
  } else {
    d.server = std::make_unique<HeadKeepingServer>();
  }
  if (!d.server->is_valid()) return false;
  const std::size_t threads = d.options.threads, maxThreads = d.options.maxThreads;
  // The library deletes the pool it gets from here.
  d.server->new_task_queue = [threads, maxThreads] { return new WorkerPool(threads, maxThreads); };
  // How long a connection may stay quiet before the server closes it: also
  // the wait for the first request on a new connection (and, for the read
  // bound, for the rest of its TLS handshake). On a loaded machine a client
  // can take seconds between its handshake and its request; a server that
  // closes first fails that request as a lost connection (a send error on a
  // fresh connection, which no client retries). This one waits a minute, as
  // servers in the field do: with every core busy a client's network
  // process can be kept from the processor for longer than ten seconds
  // (an idle connection holds a worker meanwhile, a new one gets its own).
  d.server->set_keep_alive_timeout(kIdleSeconds);
  d.server->set_read_timeout(kIdleSeconds);
  // Segments go out as written: a head and a body written apart would
  // otherwise wait for the client's delayed acknowledgement (tens of
  // milliseconds per answer), which servers in the field turn off.
  d.server->set_tcp_nodelay(true);
  // One handler takes every path, and handle() does the routing from its own list, so routes can
  // change while the server runs. cpp-httplib sends HEAD requests to the Get handlers.
  auto handler = [&d](const httplib::Request& req, httplib::Response& res) { d.handle(req, res); };
  d.server->Get(".*", handler);
  d.server->Post(".*", handler);
  d.server->Put(".*", handler);
  d.server->Patch(".*", handler);
  d.server->Delete(".*", handler);
  d.server->Options(".*", handler);
  if (d.restartPort > 0) {
    // A restart must get the same port back; if it can't be bound, -1 makes start() fail below.
    d.port = d.server->bind_to_port("127.0.0.1", d.restartPort) ? d.restartPort : -1;
  } else {
    d.port = d.server->bind_to_any_port("127.0.0.1");
  }
  if (d.port <= 0) return false;
  // The port is bound before the thread starts, so it is known by the time start() returns.
  d.listener = std::thread([&d] { d.server->listen_after_bind(); });
  // Waits up to 5000 steps of a millisecond, about five seconds, for the listener to come up.
  for (int i = 0; i < 5000 && !d.server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  d.running = d.server->is_running();
  return d.running;
}

void HttpServer::stop() {
  Impl& d = *impl_;
  // Makes a second stop(), such as the destructor's after an explicit one, do nothing.
  if (!d.server) return;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // First in the sequence: it releases handlers waiting in pause() or holdAtStep(), which the
    // join below would otherwise wait for.
    d.stopping = true;
  }
  d.stopCv.notify_all();
  d.server->stop();
  // Comes before the join because a worker blocked reading a half-sent request could otherwise
  // delay it for up to kIdleSeconds.
  shutdownConnections(d.port);
  if (d.listener.joinable()) d.listener.join();
  d.server.reset();
  d.running = false;
}

bool HttpServer::restart() {
  Impl& d = *impl_;
  // Saved before stop() and cleared after start(), so a later plain start() picks a free port
  // again. Routes, faults, records and certificates live in Impl and survive the restart.
  d.restartPort = d.port;
  stop();
  const bool started = start();
  d.restartPort = 0;
  return started;
}

bool HttpServer::isRunning() const { return impl_->running; }

int HttpServer::port() const { return impl_->port; }

std::string HttpServer::baseURL() const {
  return std::string(impl_->options.tls ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(impl_->port);
}

std::string HttpServer::url(std::string_view path) const {
  std::string out = baseURL();
  // url("a") and url("/a") give the same address; an empty path gives the base alone, without a
  // slash.
  if (!path.empty() && path.front() != '/') out.push_back('/');
  out.append(path);
  return out;
}

void HttpServer::on(std::string method, std::string path, HttpHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes.push_back({std::move(method), std::move(path), false, std::move(handler)});
}

void HttpServer::onPrefix(std::string method, std::string pathPrefix, HttpHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes.push_back({std::move(method), std::move(pathPrefix), true, std::move(handler)});
}

void HttpServer::removeAllHandlers() {
  // May be called while requests run: one that has already been matched goes on with its copy of
  // the handler.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->routes.clear();
}

void HttpServer::setFault(std::string pathPrefix, HttpFault fault) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->faults.push_back({std::move(pathPrefix), fault});
}

void HttpServer::clearFaults() {
  // Requests under way keep their own copy of the fault, so one held at a step still needs its
  // release.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->faults.clear();
}

void HttpServer::releaseStep(std::string_view pathPrefix, std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The key is the prefix given to setFault(), compared as a whole: releasing "/a/b" does
    // nothing for a fault set on "/a".
    auto it = impl_->stepReleases.find(pathPrefix);
    if (it == impl_->stepReleases.end()) {
      it = impl_->stepReleases.emplace(std::string(pathPrefix), 0).first;
    }
    it->second += count;
  }
  impl_->stopCv.notify_all();
}

std::size_t HttpServer::requestsHeldAtStep(std::string_view pathPrefix) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Uses find rather than [], which would add an entry and isn't available in a const method.
  auto it = impl_->heldAtStep.find(pathPrefix);
  return it == impl_->heldAtStep.end() ? 0 : it->second;
}

std::vector<HttpRequestRecord> HttpServer::requests() const {
  // Returns a copy, so the caller can go through it while new requests are being recorded.
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->records;
}

std::size_t HttpServer::requestCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->records.size();
}

std::optional<HttpRequestRecord> HttpServer::lastRequest() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->records.empty()) return std::nullopt;
  return impl_->records.back();
}

std::vector<HttpRequestRecord> HttpServer::requestsTo(std::string_view path) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<HttpRequestRecord> out;
  for (const auto& r : impl_->records) {
    // Compares the path, so the same path with different queries matches.
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void HttpServer::clearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->records.clear();
}

std::vector<std::uint8_t> HttpServer::serverCertificateDER() const {
  // Empty before the first start and on a server without TLS.
  return derOf(impl_->serverCert.get());
}

std::vector<std::uint8_t> HttpServer::authorityCertificateDER() const {
  return derOf(impl_->authorityCert.get());
}

std::string HttpServer::authorityCertificatePEM() const {
  return pemOf(impl_->authorityCert.get());
}

}  // namespace os::testing
