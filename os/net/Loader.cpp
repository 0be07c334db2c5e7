// OVERALL DESIGN of a load
//
// A load runs on its transport's I/O thread as a sequence of steps. Where a
// step waits (for libcurl or for the client) the load rests in a phase; the
// one member phase_ says which.
//
//   cache        begin() asks cache_ (URLCacheLoad): a stored answer goes
//                straight to disposition; a policy that forbids loading fails
//                with −1008; else the load goes to the network, with a
//                conditional request when a stale answer can be revalidated.
//                No phase: nothing is waited for.
//   transfer     Phase::Transfer, easy_: an EasyHandle set up call by call (a
//                refused call ends the load with its URL error) runs on the
//                transport. A TLS check that needs the client's trust answer
//                stops it: Phase::Challenge (chain_), then a new transfer.
//   head         onHeader() feeds head_ (HTTPResponseHead); headComplete()
//                sorts the head:
//                  a redirect (not for a request sent at most once, which
//                  takes it as its final answer): Phase::RedirectBody while
//                  its body is read,
//                  then Phase::Redirect while the client decides (redirect_,
//                  HTTPRedirect; one that leaves https ends the load with
//                  −1022 before the client hears of it, and so does a
//                  client's answer that does); followed, the load goes back
//                  to transfer
//                  (a streamed body sent again first rests in
//                  Phase::NewBodyStream while the client gives a new stream);
//                  a 304 to the conditional request: Phase::NotModified
//                  (cache_), then the stored answer goes to disposition;
//                  a body announced over the maximum: −1103;
//                  else the final answer: response_.
//   disposition  Phase::Disposition: the client decides about response_;
//                body bytes arriving meanwhile wait in body_ (URLResponseBody).
//   body         Phase::Body: the body goes to the client as it arrives, each
//                byte counted against the maximum (body_; −1103 over it) and
//                collected for the URL cache (cache_).
//   will-cache   Phase::WillCache: the client decides what cache_ stores.
//   finish       Phase::Finished: finish() tells the client, once.
//
// Apart from the phase: suspended_ (a suspended load is paused in whatever
// phase it is) and the two deadlines the transport checks on every turn
// (deadline()): the idle time-out while a transfer runs (no progress for the
// request's interval), and the resource deadline over the whole exchange, from
// start to the end of the body, redirects and trust questions included.
// Both run on the steady clock, like the sockets. The limits (resource time,
// body size) are the smaller of the request's and the session's.
//
// libcurl's callbacks never end the load themselves, since a handle can't be
// removed from inside them: they stop the transfer with stopCode_ and
// transferDone() finishes.

#include "os/net/Loader.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <variant>

#include "os/base/IPAddress.h"
#include "os/base/Strings.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/MIMEType.h"
#include "os/net/CurlError.h"
#include "os/net/HTTPCookie.h"
#include "os/net/NetworkReachability.h"
#include "os/net/URLError.h"
#include "os/security/TrustedRoots.h"

namespace os::net {

namespace {

int defaultPort(const os::URL& url) {
  if (auto p = url.port()) return *p;
  return os::lowercaseASCII(url.scheme()) == "https" ? 443 : 80;
}

// The smaller of two limits where 0 (or less) means none.
template <typename T>
T smallerLimit(T a, T b) {
  if (a <= 0) return b > 0 ? b : 0;
  if (b <= 0) return a;
  return std::min(a, b);
}

os::Data derOf(X509* cert) {
  unsigned char* buf = nullptr;
  int len = i2d_X509(cert, &buf);
  if (len <= 0) return {};
  os::Data out(buf, buf + len);
  OPENSSL_free(buf);
  return out;
}

std::int64_t tlsErrorFor(int verifyError) {
  switch (verifyError) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return kURLErrorServerCertificateHasBadDate;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return kURLErrorServerCertificateNotYetValid;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      return kURLErrorServerCertificateHasUnknownRoot;
    default:
      return kURLErrorServerCertificateUntrusted;
  }
}

// curl callbacks.
std::size_t headerCallback(char* data, std::size_t size, std::size_t n, void* p) {
  return static_cast<Loader*>(p)->onHeader(data, size * n);
}
std::size_t writeCallback(char* data, std::size_t size, std::size_t n, void* p) {
  return static_cast<Loader*>(p)->onBody(data, size * n);
}
std::size_t readCallback(char* buffer, std::size_t size, std::size_t n, void* p) {
  return static_cast<Loader*>(p)->onRead(buffer, size * n);
}
int progressCallback(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  static_cast<Loader*>(p)->onProgress(ulnow);
  return 0;
}
int verifyCallback(X509_STORE_CTX* ctx, void* p) { return static_cast<Loader*>(p)->onVerify(ctx); }
// The extra trusted roots (os/security) join the connection's CA store.
void addTrustedRoots(SSL_CTX* ctx) {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  if (!store) return;
  for (const os::Data& der : os::security::TrustedRoots::all()) {
    const unsigned char* p = der.data();
    if (X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()))) {
      X509_STORE_add_cert(store, x);
      X509_free(x);
    }
  }
}
CURLcode sslContextCallback(CURL*, void* sslContext, void* p) {
  addTrustedRoots(static_cast<SSL_CTX*>(sslContext));
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), verifyCallback, p);
  return CURLE_OK;
}
CURLcode trustedRootsCallback(CURL*, void* sslContext, void*) {
  addTrustedRoots(static_cast<SSL_CTX*>(sslContext));
  return CURLE_OK;
}

}  // namespace

Loader::Loader(std::shared_ptr<const LoaderContext> context, URLRequest request,
               std::shared_ptr<LoaderClient> client)
    : context_(std::move(context)),
      original_(request),
      request_(std::move(request)),
      client_(std::move(client)),
      cache_(context_->cache, context_->defaultCachePolicy, context_->memoryOnlyCache),
      body_(smallerLimit(context_->maximumBodyLength, original_.maximumResponseBodyLength())) {}

namespace {
std::atomic<int> inFlight{0};
}  // namespace

int loadsInFlight() { return inFlight.load(); }

Loader::~Loader() { uncount(); }

void Loader::uncount() {
  if (counted_.exchange(false)) inFlight.fetch_sub(1);
}

// ---- from any thread --------------------------------------------------------

void Loader::start() {
  if (!counted_.exchange(true)) inFlight.fetch_add(1);
  auto self = shared_from_this();
  context_->transport->post([self] { self->begin(); });
}

void Loader::cancel(std::int64_t code) {
  auto self = shared_from_this();
  context_->transport->post([self, code] { self->fail(code); });
}

void Loader::suspend() {
  auto self = shared_from_this();
  context_->transport->post([self] {
    if (self->suspended_ || self->phase_ == Phase::Finished) return;
    self->suspended_ = true;
    self->suspendedAt_ = steadyNow();
    if (self->easy_) curl_easy_pause(self->easy_, CURLPAUSE_ALL);
  });
}

void Loader::resume() {
  auto self = shared_from_this();
  context_->transport->post([self] {
    if (!self->suspended_) return;
    self->suspended_ = false;
    double now = steadyNow();
    // The time spent suspended does not count against the whole load.
    if (self->resourceDeadline_ > 0) self->resourceDeadline_ += now - self->suspendedAt_;
    self->lastActivity_ = now;
    if (self->easy_) curl_easy_pause(self->easy_, CURLPAUSE_CONT);
  });
}

// ---- cache ------------------------------------------------------------------

void Loader::begin() {
  if (phase_ != Phase::Idle) {
    if (phase_ == Phase::Finished) uncount();  // cancelled before it began
    return;
  }
  double resource = smallerLimit(context_->resourceTimeout, original_.timeoutIntervalForResource());
  if (resource > 0) resourceDeadline_ = steadyNow() + resource;
  context_->transport->watch(shared_from_this());

  const os::URLPtr& url = request_.URL();
  if (!url) {
    finish(makeURLError(kURLErrorUnsupportedURL, nullptr));
    return;
  }
  std::string scheme = os::lowercaseASCII(url->scheme());
  if (scheme == "file") {
    loadFile();
    return;
  }
  if ((scheme != "http" && scheme != "https") || url->host().empty()) {
    fail(kURLErrorUnsupportedURL);
    return;
  }
  if (NetworkReachability::simulatedOffline()) {
    fail(kURLErrorNotConnectedToInternet);
    return;
  }
  URLCacheLoad::Lookup lookup = cache_.lookup(request_);
  switch (lookup.action) {
    case URLCacheLoad::Action::Serve:
      deliverWhole(lookup.cached->response(), lookup.cached->data());
      return;
    case URLCacheLoad::Action::Unavailable:
      fail(kURLErrorResourceUnavailable);
      return;
    case URLCacheLoad::Action::Load:
      break;
  }
  startTransfer();
}

void Loader::loadFile() {
  const os::URLPtr& url = request_.URL();
  std::string path = url->path();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    fail(kURLErrorFileDoesNotExist);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    fail(kURLErrorFileIsDirectory);
    return;
  }
  auto data = os::foundation::FileManager::dataWithContentsOfFile(path);
  if (!data) {
    fail(kURLErrorNoPermissionsToReadFile);
    return;
  }
  auto response = std::make_shared<URLResponse>(
      url,
      os::foundation::preferredMIMETypeForExtension(url->pathExtension())
          .value_or("application/octet-stream"),
      static_cast<std::int64_t>(data->size()), "");
  deliverWhole(response, std::move(*data));
}

// ---- transfer ---------------------------------------------------------------

void Loader::startTransfer() {
  dropTransfer();
  head_ = HTTPResponseHead();
  stopCode_ = 0;
  tlsError_ = 0;
  bytesSent_ = 0;
  phase_ = Phase::Transfer;

  EasyHandle easy;
  setUpTransfer(easy);
  if (!easy.ok()) {
    fail(urlErrorCodeForCurlCode(easy.failure(), 0, 0));
    return;
  }
  lastActivity_ = steadyNow();
  if (!context_->transport->addTransfer(easy.get(), shared_from_this())) {
    fail(kURLErrorUnknown);  // the handle is cleaned up with `easy`
    return;
  }
  easy_ = easy.release();
  if (suspended_) curl_easy_pause(easy_, CURLPAUSE_ALL);
}

void Loader::setUpTransfer(EasyHandle& easy) {
  const os::URLPtr& url = request_.URL();
  std::string target = url->absoluteString();
  if (auto hash = target.find('#'); hash != std::string::npos) target.resize(hash);
  void* self = this;

  easy.set(CURLOPT_URL, target.c_str());
  easy.set(CURLOPT_PRIVATE, self);
  easy.set(CURLOPT_NOSIGNAL, 1L);
  easy.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  easy.set(CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  easy.set(CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  easy.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  easy.set(CURLOPT_FOLLOWLOCATION, 0L);
  easy.set(CURLOPT_TCP_KEEPALIVE, 1L);
  // A request sent at most once never rides a reused connection: libcurl
  // sends a request again by itself when a reused connection turns out dead
  // before any answer, though the server may have read and carried it out.
  if (request_.HTTPShouldSendAtMostOnce()) {
    easy.set(CURLOPT_FRESH_CONNECT, 1L);
    easy.set(CURLOPT_FORBID_REUSE, 1L);
  }
  easy.set(CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(idleTimeout() * 1000)));
  easy.set(CURLOPT_HEADERFUNCTION, headerCallback);
  easy.set(CURLOPT_HEADERDATA, self);
  easy.set(CURLOPT_WRITEFUNCTION, writeCallback);
  easy.set(CURLOPT_WRITEDATA, self);
  easy.set(CURLOPT_NOPROGRESS, 0L);
  easy.set(CURLOPT_XFERINFOFUNCTION, progressCallback);
  easy.set(CURLOPT_XFERINFODATA, self);

  // Headers: the session's, then the request's, then the transport's own.
  HTTPHeaderFields h = context_->additionalHeaders;
  for (const auto& [k, v] : request_.allHTTPHeaderFields().fields()) h.set(k, v);
  if (!h.contains("Accept")) h.set("Accept", "*/*");
  if (!h.contains("Connection")) h.set("Connection", "keep-alive");
  if (context_->cookies && request_.HTTPShouldHandleCookies() && context_->shouldSetCookies &&
      !h.contains("Cookie")) {
    auto cookie = HTTPCookie::requestHeaderFieldsWithCookies(context_->cookies->cookiesForURL(url));
    if (auto text = cookie.value("Cookie")) h.set("Cookie", *text);
  }
  cache_.addConditionalHeaders(h);
  std::optional<std::string> declaredLength = h.value("Content-Length");
  h.remove("Content-Length");  // the transport writes the one true length
  h.remove("Expect");
  std::vector<std::string> lines;
  for (const auto& [k, v] : h.fields()) lines.push_back(v.empty() ? k + ";" : k + ": " + v);
  lines.emplace_back("Expect:");
  easy.setHeaders(lines, &headerList_);

  // Method and body.
  const std::string& method = request_.HTTPMethod();
  bool bodyAllowed = method != "GET" && method != "HEAD";
  bool hasBody = bodyAllowed && (request_.HTTPBody() || request_.HTTPBodyStream());
  if (method == "GET") {
    easy.set(CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    easy.set(CURLOPT_NOBODY, 1L);
  } else if (hasBody || method == "POST") {
    easy.set(CURLOPT_POST, 1L);
    if (request_.HTTPBody()) {
      uploadBody_ = *request_.HTTPBody();
      bodyLength_ = static_cast<std::int64_t>(uploadBody_.size());
      easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(uploadBody_.size()));
      easy.set(CURLOPT_POSTFIELDS,
               uploadBody_.empty() ? "" : reinterpret_cast<const char*>(uploadBody_.data()));
    } else if (request_.HTTPBodyStream()) {
      bodyStream_ = request_.HTTPBodyStream();
      if (bodyStream_->streamStatus() == os::foundation::StreamStatus::NotOpen) bodyStream_->open();
      bodyLength_ = -1;
      if (declaredLength) {
        char* end = nullptr;
        long long n = std::strtoll(declaredLength->c_str(), &end, 10);
        if (end && *end == '\0' && n >= 0) bodyLength_ = n;
      }
      easy.set(CURLOPT_READFUNCTION, readCallback);
      easy.set(CURLOPT_READDATA, self);
      easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength_));
    } else {
      bodyLength_ = 0;
      easy.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      easy.set(CURLOPT_POSTFIELDS, "");
    }
    if (method != "POST") easy.set(CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    easy.set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // TLS: verified against the system's authorities and the host name; with a
  // delegate, its answer to the trust challenge decides first.
  if (os::lowercaseASCII(url->scheme()) == "https") {
    easy.set(CURLOPT_SSL_VERIFYPEER, 1L);
    // With extra roots the CA store is built for this connection alone (no
    // cached store shared with other loads that the roots would join).
    if (!os::security::TrustedRoots::all().empty()) easy.set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    if (context_->deliversChallenges && context_->trust) {
      easy.set(CURLOPT_SSL_VERIFYHOST, 0L);
      easy.set(CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
      easy.set(CURLOPT_SSL_CTX_DATA, self);
      if (context_->isolateAcceptedConnections &&
          context_->trust->hasAcceptance(os::lowercaseASCII(url->host()) + ":" +
                                         std::to_string(defaultPort(*url))))
        easy.set(CURLOPT_FORBID_REUSE, 1L);
    } else {
      easy.set(CURLOPT_SSL_VERIFYHOST, 2L);
      easy.set(CURLOPT_SSL_CTX_FUNCTION, trustedRootsCallback);
    }
  }
}

void Loader::dropTransfer() {
  if (!easy_) return;
  CURL* e = easy_;
  easy_ = nullptr;
  context_->transport->removeTransfer(e);
}

void Loader::transferDone(CURL* easy, CURLcode code) {
  if (easy != easy_) return;
  auto self = shared_from_this();
  long osErrno = 0;
  if (code == CURLE_COULDNT_CONNECT) curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
  dropTransfer();
  switch (phase_) {
    case Phase::Finished:
      return;
    case Phase::Challenge:
      askChallenge();  // the TLS check stopped the transfer to ask
      return;
    default:
      break;
  }
  if (stopCode_ != 0) {
    fail(stopCode_);
    return;
  }
  if (code != CURLE_OK) {
    fail(urlErrorCodeForCurlCode(code, osErrno, tlsError_));
    return;
  }
  switch (phase_) {
    case Phase::Transfer:  // the answer ended without a complete head
      fail(kURLErrorBadServerResponse);
      return;
    case Phase::RedirectBody:
      followRedirect();
      return;
    case Phase::NotModified: {
      CachedURLResponsePtr cached = cache_.takeRevalidated();
      deliverWhole(cached->response(), cached->data());
      return;
    }
    case Phase::Body:
      completeSuccess();
      return;
    default:  // Disposition: the body is complete; the client's answer goes on
      return;
  }
}

double Loader::idleTimeout() const {
  // A request left at the default interval takes the session's.
  double t = request_.timeoutInterval();
  return t <= 0 || t == kDefaultTimeoutInterval ? context_->requestTimeout : t;
}

double Loader::deadline() const {
  if (phase_ == Phase::Idle || phase_ == Phase::Finished || suspended_) return 0;
  double nearest = 0;
  auto consider = [&nearest](double d) {
    if (d > 0 && (nearest == 0 || d < nearest)) nearest = d;
  };
  if (easy_) consider(lastActivity_ + idleTimeout());
  // The exchange is not over while a transfer runs or the client decides
  // about a redirect or the server's trust.
  if (easy_ || phase_ == Phase::Redirect || phase_ == Phase::NewBodyStream ||
      phase_ == Phase::Challenge)
    consider(resourceDeadline_);
  return nearest;
}

void Loader::deadlinePassed() { fail(kURLErrorTimedOut); }

// ---- head -------------------------------------------------------------------

std::size_t Loader::onHeader(const char* data, std::size_t size) {
  lastActivity_ = steadyNow();
  if (phase_ != Phase::Transfer) return size;  // trailers
  if (head_.addLine(std::string_view(data, size)) && !headComplete()) return 0;
  return size;
}

bool Loader::headComplete() {
  const os::URLPtr& url = request_.URL();
  if (context_->cookies && request_.HTTPShouldHandleCookies() && context_->shouldSetCookies &&
      context_->cookieAcceptPolicy != HTTPCookieAcceptPolicy::Never &&
      !head_.setCookieLines().empty()) {
    context_->cookies->setCookies(
        HTTPCookie::cookiesWithSetCookieLines(head_.setCookieLines(), url), url,
        request_.mainDocumentURL());
  }
  auto http = head_.makeResponse(url);
  int status = head_.status();
  // A request sent at most once takes a redirect as its answer: following
  // it would send the request again, to an address its caller never chose.
  if (HTTPRedirect::isRedirect(status, head_.fields()) && !request_.HTTPShouldSendAtMostOnce()) {
    redirect_.begin(http);
    phase_ = Phase::RedirectBody;
    return true;
  }
  if (status == 304 && cache_.isRevalidating()) {
    phase_ = Phase::NotModified;
    return true;
  }
  bool hasBody = request_.HTTPMethod() != "HEAD" && status != 204 && status != 304;
  if (hasBody && body_.announcedLengthExceedsMaximum(*http)) {
    stopCode_ = kURLErrorDataLengthExceedsMaximum;
    return false;
  }
  cache_.considerStoring(original_, request_, *http);
  if (hasBody) body_.expect(http->expectedContentLength());
  deliverResponse(http);
  return true;
}

// ---- redirect ---------------------------------------------------------------

void Loader::followRedirect() {
  auto next = redirect_.propose(request_);
  if (const auto* code = std::get_if<std::int64_t>(&next)) {
    fail(*code);
    return;
  }
  phase_ = Phase::Redirect;
  auto self = shared_from_this();
  auto transport = context_->transport;
  client_->loaderWillRedirect(
      redirect_.response(), std::get<URLRequest>(std::move(next)),
      [self, transport](std::optional<URLRequest> request) {
        transport->post([self, request = std::move(request)] { self->onRedirectAnswer(request); });
      });
}

void Loader::onRedirectAnswer(std::optional<URLRequest> request) {
  if (phase_ != Phase::Redirect) return;
  if (request && request->URL()) {
    // The client's answer may name another address than the one proposed:
    // it does not leave https either.
    if (HTTPRedirect::leavesSecureTransport(request_.URL(), request->URL())) {
      fail(kURLErrorAppTransportSecurityRequiresSecureConnection);
      return;
    }
    std::string scheme = os::lowercaseASCII(request->URL()->scheme());
    request_ = std::move(*request);
    redirect_.takeBody();  // not needed once the redirect is followed
    cache_.forgetRevalidation();
    challengeCount_ = 0;  // a new host may need its own answer
    if (scheme != "http" && scheme != "https") {
      fail(kURLErrorUnsupportedURL);
      return;
    }
    const std::string& method = request_.HTTPMethod();
    if (bodyStream_ && request_.HTTPBodyStream() && method != "GET" && method != "HEAD") {
      // The stream was read by the first exchange: the body needs a new one.
      phase_ = Phase::NewBodyStream;
      auto used = bodyStream_;
      used->close();
      bodyStream_.reset();
      auto self = shared_from_this();
      auto transport = context_->transport;
      client_->loaderNeedNewBodyStream(
          used, [self, transport](std::shared_ptr<os::foundation::InputStream> stream) {
            transport->post([self, stream] { self->onNewBodyStream(stream); });
          });
      return;
    }
    startTransfer();
    return;
  }
  // Not followed: the redirect answer is the final one.
  deliverWhole(redirect_.response(), redirect_.takeBody());
}

void Loader::onNewBodyStream(std::shared_ptr<os::foundation::InputStream> stream) {
  if (phase_ != Phase::NewBodyStream) return;
  if (!stream) {
    fail(kURLErrorRequestBodyStreamExhausted);
    return;
  }
  request_.setHTTPBodyStream(std::move(stream));
  startTransfer();
}

// ---- server trust -----------------------------------------------------------

int Loader::onVerify(void* storeCtx) {
  auto* ctx = static_cast<X509_STORE_CTX*>(storeCtx);
  X509* leaf = X509_STORE_CTX_get0_cert(ctx);
  chain_.clear();
  if (leaf) chain_.push_back(derOf(leaf));
  if (STACK_OF(X509)* presented = X509_STORE_CTX_get0_untrusted(ctx)) {
    for (int i = 0; i < sk_X509_num(presented); ++i) {
      X509* c = sk_X509_value(presented, i);
      if (leaf && X509_cmp(c, leaf) == 0) continue;
      chain_.push_back(derOf(c));
    }
  }
  auto decision = context_->trust->find(trustKey());
  if (!decision) {
    phase_ = Phase::Challenge;  // ask the client, then connect again
    return 0;
  }
  if (*decision == TrustDecisions::Decision::Accept) return 1;
  if (X509_verify_cert(ctx) <= 0) {
    tlsError_ = tlsErrorFor(X509_STORE_CTX_get_error(ctx));
    return 0;
  }
  const std::string host = request_.URL()->host();
  const auto address = os::literalIPAddress(host);
  bool matches = address ? X509_check_ip_asc(leaf, address->c_str(), 0) == 1
                         : X509_check_host(leaf, host.c_str(), host.size(), 0, nullptr) == 1;
  if (!matches) {
    tlsError_ = kURLErrorServerCertificateUntrusted;
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
  }
  return 1;
}

std::string Loader::trustKey() const {
  const os::URLPtr& url = request_.URL();
  std::string key =
      os::lowercaseASCII(url->host()) + ":" + std::to_string(defaultPort(*url)) + "\n";
  if (!chain_.empty()) key.append(chain_[0].begin(), chain_[0].end());
  return key;
}

void Loader::askChallenge() {
  if (++challengeCount_ > 3) {
    fail(kURLErrorSecureConnectionFailed);
    return;
  }
  const os::URLPtr& url = request_.URL();
  auto trust = std::make_shared<ServerTrust>(url->host(), chain_);
  URLProtectionSpace space(url->host(), defaultPort(*url), "https", "",
                           kURLAuthenticationMethodServerTrust, trust);
  auto self = shared_from_this();
  auto transport = context_->transport;
  client_->loaderChallenge(std::move(space), [self, transport](URLSessionAuthChallengeDisposition d,
                                                               URLCredentialPtr credential) {
    transport->post([self, d, credential] { self->onChallengeAnswer(d, credential); });
  });
}

void Loader::onChallengeAnswer(URLSessionAuthChallengeDisposition disposition,
                               const URLCredentialPtr& credential) {
  if (phase_ != Phase::Challenge) return;
  std::string key = trustKey();
  switch (disposition) {
    case URLSessionAuthChallengeDisposition::UseCredential:
      context_->trust->record(key, credential && credential->serverTrust()
                                       ? TrustDecisions::Decision::Accept
                                       : TrustDecisions::Decision::Default);
      break;
    case URLSessionAuthChallengeDisposition::PerformDefaultHandling:
      context_->trust->record(key, TrustDecisions::Decision::Default);
      break;
    case URLSessionAuthChallengeDisposition::CancelAuthenticationChallenge:
      fail(context_->challengeCancelCode);
      return;
    case URLSessionAuthChallengeDisposition::RejectProtectionSpace:
      fail(context_->challengeRejectCode);
      return;
  }
  startTransfer();
}

// ---- disposition and body ---------------------------------------------------

void Loader::deliverWhole(URLResponsePtr response, os::Data body) {
  // The whole body is at hand (a stored answer, a file, a redirect taken as
  // the answer): nothing of it goes to the cache, and the maximum holds too.
  cache_.dropCandidate();
  if (!body_.count(body.size())) {
    fail(kURLErrorDataLengthExceedsMaximum);
    return;
  }
  body_.hold(std::move(body));
  deliverResponse(std::move(response));
}

void Loader::deliverResponse(URLResponsePtr response) {
  response_ = std::move(response);
  phase_ = Phase::Disposition;
  auto self = shared_from_this();
  auto transport = context_->transport;
  client_->loaderResponse(response_, [self, transport](ResponseDisposition d) {
    transport->post([self, d] { self->onDisposition(d); });
  });
}

void Loader::onDisposition(ResponseDisposition disposition) {
  if (phase_ != Phase::Disposition) return;
  if (disposition == ResponseDisposition::Cancel) {
    fail(kURLErrorCancelled);
    return;
  }
  phase_ = Phase::Body;
  flushHeld();
  if (!easy_) completeSuccess();  // the body was already complete
}

void Loader::flushHeld() {
  if (!body_.hasHeld() || !client_) return;
  client_->loaderData(body_.takeHeld());
}

std::size_t Loader::onBody(const char* data, std::size_t size) {
  lastActivity_ = steadyNow();
  switch (phase_) {
    case Phase::RedirectBody:
      redirect_.appendBody(data, size);
      return size;
    case Phase::Transfer:     // no complete head: transferDone() reports it
    case Phase::NotModified:  // the stored body stands
      return size;
    case Phase::Disposition:
    case Phase::Body:
      break;
    default:
      return 0;
  }
  if (!body_.count(size)) {
    stopCode_ = kURLErrorDataLengthExceedsMaximum;
    return 0;
  }
  cache_.collect(data, size);
  if (phase_ == Phase::Body) {
    client_->loaderData(os::Data(data, data + size));
  } else {
    body_.hold(data, size);
  }
  return size;
}

std::size_t Loader::onRead(char* buffer, std::size_t size) {
  lastActivity_ = steadyNow();
  if (!bodyStream_) return 0;
  long n = bodyStream_->read(reinterpret_cast<std::uint8_t*>(buffer), size);
  if (n < 0) {
    // A failed body read fails the upload (never a body sent as complete).
    stopCode_ = kURLErrorRequestBodyStreamExhausted;
    return CURL_READFUNC_ABORT;
  }
  return static_cast<std::size_t>(n);
}

void Loader::onProgress(curl_off_t ulnow) {
  if (ulnow <= bytesSent_ || !client_) return;
  std::int64_t delta = ulnow - bytesSent_;
  bytesSent_ = ulnow;
  lastActivity_ = steadyNow();
  client_->loaderSentBodyData(delta, bytesSent_, bodyLength_);
}

// ---- will-cache and finish --------------------------------------------------

void Loader::completeSuccess() {
  if (phase_ == Phase::Finished) return;
  URLCacheLoad::Proposal proposal = cache_.propose(response_);
  if (!proposal.proposed) {
    finish(nullptr);
    return;
  }
  phase_ = Phase::WillCache;
  auto self = shared_from_this();
  auto transport = context_->transport;
  auto cache = proposal.cache;
  client_->loaderWillCache(
      proposal.proposed, [self, transport, cache](CachedURLResponsePtr cached) {
        transport->post([self, cache, cached] { self->onCacheAnswer(cached, cache); });
      });
}

void Loader::onCacheAnswer(const CachedURLResponsePtr& cached, const URLCachePtr& cache) {
  if (phase_ != Phase::WillCache) return;
  if (cached) cache->storeCachedResponse(cached, request_);
  finish(nullptr);
}

void Loader::fail(std::int64_t code) { finish(makeURLError(code, request_.URL())); }

void Loader::finish(const os::ErrorPtr& error) {
  if (phase_ == Phase::Finished) return;
  auto self = shared_from_this();
  phase_ = Phase::Finished;
  dropTransfer();
  context_->transport->unwatch(this);
  if (bodyStream_) bodyStream_->close();
  auto client = std::move(client_);
  client_.reset();
  if (client) client->loaderFinished(error);
  uncount();
}

}  // namespace os::net
