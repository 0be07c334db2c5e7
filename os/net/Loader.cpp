#include "os/net/Loader.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "os/base/Strings.h"
#include "os/foundation/FileManager.h"
#include "os/net/HTTPCookie.h"
#include "os/net/NetworkReachability.h"
#include "os/net/URLError.h"

namespace os::net {

namespace {

constexpr int kMaxRedirects = 16;
constexpr std::size_t kMaxRedirectBody = 1 << 20;

int defaultPort(const os::URL& url) {
  if (auto p = url.port()) return *p;
  return os::lowercaseASCII(url.scheme()) == "https" ? 443 : 80;
}

std::string mimeTypeForExtension(std::string ext) {
  ext = os::lowercaseASCII(std::move(ext));
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"txt", "text/plain"},
      {"css", "text/css"},
      {"js", "application/javascript"},
      {"json", "application/json"},
      {"xml", "application/xml"},
      {"plist", "application/x-plist"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"pdf", "application/pdf"},
      {"zip", "application/zip"},
  };
  for (const auto& [e, t] : kTypes) {
    if (ext == e) return t;
  }
  return "application/octet-stream";
}

bool hasToken(const std::optional<std::string>& header, std::string_view token) {
  return header && os::lowercaseASCII(*header).find(token) != std::string::npos;
}

// Freshness of a stored response under the protocol's rules.
bool isFresh(const CachedURLResponse& cached) {
  auto http = asHTTPResponse(cached.response());
  if (!http) return false;
  auto cc = http->valueForHTTPHeaderField("Cache-Control");
  if (hasToken(cc, "no-cache") || hasToken(cc, "no-store")) return false;
  double age = os::Date::now().timeIntervalSince(cached.storageDate());
  if (cc) {
    std::string c = os::lowercaseASCII(*cc);
    std::size_t pos = c.find("max-age");
    if (pos != std::string::npos) {
      std::size_t eq = c.find('=', pos);
      if (eq != std::string::npos) return age < std::atof(c.c_str() + eq + 1);
    }
  }
  os::Date base = cached.storageDate();
  if (auto date = http->valueForHTTPHeaderField("Date")) {
    if (auto d = parseHTTPDate(*date)) base = *d;
  }
  if (auto expires = http->valueForHTTPHeaderField("Expires")) {
    auto e = parseHTTPDate(*expires);
    return e && age < e->timeIntervalSince(base);
  }
  if (auto modified = http->valueForHTTPHeaderField("Last-Modified")) {
    if (auto m = parseHTTPDate(*modified)) return age < 0.1 * base.timeIntervalSince(*m);
  }
  return false;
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
CURLcode sslContextCallback(CURL*, void* sslContext, void* p) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), verifyCallback, p);
  return CURLE_OK;
}

}  // namespace

// ---- trust decisions ------------------------------------------------------

std::optional<TrustDecisions::Decision> TrustDecisions::find(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = decisions_.find(key);
  if (it == decisions_.end()) return std::nullopt;
  return it->second;
}

void TrustDecisions::record(const std::string& key, Decision decision) {
  std::lock_guard<std::mutex> lock(mutex_);
  decisions_[key] = decision;
}

bool TrustDecisions::hasAcceptance(const std::string& hostPort) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string prefix = hostPort + "\n";
  for (auto it = decisions_.lower_bound(prefix);
       it != decisions_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    if (it->second == Decision::Accept) return true;
  }
  return false;
}

// ---- loader ---------------------------------------------------------------

Loader::Loader(std::shared_ptr<const LoaderContext> context, URLRequest request,
               std::shared_ptr<LoaderClient> client)
    : context_(std::move(context)), request_(std::move(request)), client_(std::move(client)) {}

Loader::~Loader() {
  if (headerList_) curl_slist_free_all(headerList_);
}

void Loader::start() {
  auto self = shared_from_this();
  context_->transport->post([self] { self->begin(); });
}

void Loader::cancel(std::int64_t code) {
  auto self = shared_from_this();
  context_->transport->post(
      [self, code] { self->finish(makeURLError(code, self->request_.URL())); });
}

void Loader::suspend() {
  auto self = shared_from_this();
  context_->transport->post([self] {
    self->suspended_ = true;
    if (self->easy_) curl_easy_pause(self->easy_, CURLPAUSE_ALL);
  });
}

void Loader::resume() {
  auto self = shared_from_this();
  context_->transport->post([self] {
    if (!self->suspended_) return;
    self->suspended_ = false;
    self->lastActivity_ = steadyNow();
    if (self->easy_) curl_easy_pause(self->easy_, CURLPAUSE_CONT);
  });
}

void Loader::begin() {
  if (finished_ || started_) return;
  started_ = true;
  startTime_ = steadyNow();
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
    finish(makeURLError(kURLErrorUnsupportedURL, url));
    return;
  }
  if (NetworkReachability::simulatedOffline()) {
    finish(makeURLError(kURLErrorNotConnectedToInternet, url));
    return;
  }
  if (serveFromCache()) return;
  startTransfer();
}

void Loader::loadFile() {
  const os::URLPtr& url = request_.URL();
  std::string path = url->path();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    finish(makeURLError(kURLErrorFileDoesNotExist, url));
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    finish(makeURLError(kURLErrorFileIsDirectory, url));
    return;
  }
  auto data = os::foundation::FileManager::dataWithContentsOfFile(path);
  if (!data) {
    finish(makeURLError(kURLErrorNoPermissionsToReadFile, url));
    return;
  }
  auto response = std::make_shared<URLResponse>(url, mimeTypeForExtension(url->pathExtension()),
                                                static_cast<std::int64_t>(data->size()), "");
  servedFromCache_ = true;  // nothing to store
  transferComplete_ = true;
  pending_ = std::move(*data);
  deliverResponse(response);
}

bool Loader::serveFromCache() {
  if (request_.HTTPMethod() != "GET") return false;
  URLRequestCachePolicy policy = request_.cachePolicy();
  if (policy == URLRequestCachePolicy::UseProtocolCachePolicy)
    policy = context_->defaultCachePolicy;
  if (policy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData ||
      policy == URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData)
    return false;
  URLCachePtr cache = context_->cache ? context_->cache() : nullptr;
  CachedURLResponsePtr cached = cache ? cache->cachedResponseForRequest(request_) : nullptr;
  switch (policy) {
    case URLRequestCachePolicy::ReturnCacheDataElseLoad:
      if (!cached) return false;
      serveCached(cached);
      return true;
    case URLRequestCachePolicy::ReturnCacheDataDontLoad:
      if (cached) {
        serveCached(cached);
      } else {
        finish(makeURLError(kURLErrorResourceUnavailable, request_.URL()));
      }
      return true;
    default:
      break;
  }
  if (!cached) return false;
  if (policy == URLRequestCachePolicy::UseProtocolCachePolicy && isFresh(*cached)) {
    serveCached(cached);
    return true;
  }
  auto http = asHTTPResponse(cached->response());
  bool ownConditional = request_.valueForHTTPHeaderField("If-None-Match") ||
                        request_.valueForHTTPHeaderField("If-Modified-Since");
  if (http && !ownConditional &&
      (http->valueForHTTPHeaderField("ETag") || http->valueForHTTPHeaderField("Last-Modified")))
    revalidating_ = cached;
  return false;
}

void Loader::serveCached(const CachedURLResponsePtr& cached) {
  servedFromCache_ = true;
  transferComplete_ = true;
  pending_ = cached->data();
  deliverResponse(cached->response());
}

void Loader::startTransfer() {
  dropTransfer();
  status_ = 0;
  version_.clear();
  headers_ = HTTPHeaderFields();
  setCookieLines_.clear();
  headDone_ = redirecting_ = notModified_ = challengePending_ = false;
  redirectBody_.clear();
  tlsError_ = 0;
  bytesSent_ = 0;

  const os::URLPtr& url = request_.URL();
  std::string target = url->absoluteString();
  if (auto hash = target.find('#'); hash != std::string::npos) target.resize(hash);

  easy_ = curl_easy_init();
  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, target.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, this);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  double timeout = effectiveTimeout();
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(timeout * 1000)));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, headerCallback);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeCallback);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progressCallback);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);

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
  if (revalidating_) {
    auto http = asHTTPResponse(revalidating_->response());
    if (auto etag = http->valueForHTTPHeaderField("ETag")) h.set("If-None-Match", *etag);
    if (auto modified = http->valueForHTTPHeaderField("Last-Modified"))
      h.set("If-Modified-Since", *modified);
  }
  std::optional<std::string> declaredLength = h.value("Content-Length");
  h.remove("Content-Length");  // the transport writes the one true length
  h.remove("Expect");
  if (headerList_) curl_slist_free_all(headerList_);
  headerList_ = nullptr;
  for (const auto& [k, v] : h.fields()) {
    std::string line = v.empty() ? k + ";" : k + ": " + v;
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  headerList_ = curl_slist_append(headerList_, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);

  // Method and body.
  const std::string& method = request_.HTTPMethod();
  bool bodyAllowed = method != "GET" && method != "HEAD";
  bool hasBody = bodyAllowed && (request_.HTTPBody() || request_.HTTPBodyStream());
  if (method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (hasBody || method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    if (request_.HTTPBody()) {
      body_ = *request_.HTTPBody();
      bodyLength_ = static_cast<std::int64_t>(body_.size());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                       body_.empty() ? "" : reinterpret_cast<const char*>(body_.data()));
    } else if (request_.HTTPBodyStream()) {
      bodyStream_ = request_.HTTPBodyStream();
      if (bodyStream_->streamStatus() == os::foundation::StreamStatus::NotOpen) bodyStream_->open();
      bodyLength_ = -1;
      if (declaredLength) {
        char* end = nullptr;
        long long n = std::strtoll(declaredLength->c_str(), &end, 10);
        if (end && *end == '\0' && n >= 0) bodyLength_ = n;
      }
      curl_easy_setopt(e, CURLOPT_READFUNCTION, readCallback);
      curl_easy_setopt(e, CURLOPT_READDATA, this);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength_));
    } else {
      bodyLength_ = 0;
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // TLS: verified against the system's authorities and the host name; with a
  // delegate, its answer to the trust challenge decides first.
  if (os::lowercaseASCII(url->scheme()) == "https") {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    if (context_->deliversChallenges && context_->trust) {
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
      curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
      curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
      if (context_->isolateAcceptedConnections &&
          context_->trust->hasAcceptance(os::lowercaseASCII(url->host()) + ":" +
                                         std::to_string(defaultPort(*url))))
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    }
  }

  lastActivity_ = steadyNow();
  context_->transport->addTransfer(e, shared_from_this());
  if (suspended_) curl_easy_pause(e, CURLPAUSE_ALL);
}

void Loader::dropTransfer() {
  if (!easy_) return;
  CURL* e = easy_;
  easy_ = nullptr;
  context_->transport->removeTransfer(e);
}

std::size_t Loader::onHeader(const char* data, std::size_t size) {
  lastActivity_ = steadyNow();
  std::string_view line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    std::size_t sp = line.find(' ');
    version_ = std::string(line.substr(0, sp));
    status_ =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1)).c_str());
    headers_ = HTTPHeaderFields();
    setCookieLines_.clear();
    headDone_ = false;
    return size;
  }
  if (line.empty()) {
    if (status_ >= 100 && status_ < 200) return size;  // interim answer
    if (status_ > 0 && !headDone_) {
      headDone_ = true;
      headComplete();
    }
    return size;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return size;
  std::string name = os::trimASCIIWhitespace(line.substr(0, colon));
  std::string value = os::trimASCIIWhitespace(line.substr(colon + 1));
  if (equalsIgnoringCase(name, "Set-Cookie")) setCookieLines_.push_back(value);
  headers_.add(name, value, ", ");
  return size;
}

void Loader::headComplete() {
  const os::URLPtr& url = request_.URL();
  if (context_->cookies && request_.HTTPShouldHandleCookies() && context_->shouldSetCookies &&
      context_->cookieAcceptPolicy != HTTPCookieAcceptPolicy::Never && !setCookieLines_.empty()) {
    context_->cookies->setCookies(HTTPCookie::cookiesWithSetCookieLines(setCookieLines_, url), url,
                                  request_.mainDocumentURL());
  }
  auto http = HTTPURLResponse::make(url, status_, headers_, version_);
  bool redirect =
      (status_ == 301 || status_ == 302 || status_ == 303 || status_ == 307 || status_ == 308) &&
      headers_.contains("Location");
  if (redirect) {
    redirecting_ = true;
    redirectResponse_ = http;
    return;
  }
  if (status_ == 304 && revalidating_) {
    notModified_ = true;
    return;
  }
  // Whether the answer may go to the cache.
  URLCachePtr cache = context_->cache ? context_->cache() : nullptr;
  cacheCandidate_ = false;
  cacheBody_.clear();
  if (cache && !servedFromCache_ && request_.HTTPMethod() == "GET" &&
      (status_ == 200 || status_ == 203) &&
      request_.cachePolicy() != URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData &&
      !hasToken(headers_.value("Cache-Control"), "no-store") &&
      !hasToken(request_.valueForHTTPHeaderField("Cache-Control"), "no-store")) {
    cacheLimit_ = std::max(cache->memoryCapacity(), cache->diskCapacity());
    cacheCandidate_ = http->expectedContentLength() < 0 ||
                      static_cast<std::size_t>(http->expectedContentLength()) <= cacheLimit_;
  }
  deliverResponse(http);
}

void Loader::deliverResponse(URLResponsePtr response) {
  response_ = std::move(response);
  awaitingDisposition_ = true;
  allowed_ = false;
  auto self = shared_from_this();
  auto transport = context_->transport;
  client_->loaderResponse(response_, [self, transport](ResponseDisposition d) {
    transport->post([self, d] { self->onDisposition(d); });
  });
}

void Loader::onDisposition(ResponseDisposition disposition) {
  if (finished_ || !awaitingDisposition_) return;
  awaitingDisposition_ = false;
  if (disposition == ResponseDisposition::Cancel) {
    finish(makeURLError(kURLErrorCancelled, request_.URL()));
    return;
  }
  allowed_ = true;
  flushPending();
  if (transferComplete_) completeSuccess();
}

void Loader::flushPending() {
  if (pending_.empty() || !client_) return;
  os::Data data;
  data.swap(pending_);
  client_->loaderData(std::move(data));
}

std::size_t Loader::onBody(const char* data, std::size_t size) {
  lastActivity_ = steadyNow();
  if (finished_) return 0;
  if (redirecting_ || notModified_) {
    if (redirecting_ && redirectBody_.size() < kMaxRedirectBody)
      redirectBody_.insert(redirectBody_.end(), data, data + size);
    return size;
  }
  if (cacheCandidate_) {
    if (cacheBody_.size() + size > cacheLimit_) {
      cacheCandidate_ = false;
      os::Data().swap(cacheBody_);
    } else {
      cacheBody_.insert(cacheBody_.end(), data, data + size);
    }
  }
  if (allowed_) {
    client_->loaderData(os::Data(data, data + size));
  } else {
    pending_.insert(pending_.end(), data, data + size);
  }
  return size;
}

std::size_t Loader::onRead(char* buffer, std::size_t size) {
  lastActivity_ = steadyNow();
  if (!bodyStream_) return 0;
  long n = bodyStream_->read(reinterpret_cast<std::uint8_t*>(buffer), size);
  if (n < 0) return CURL_READFUNC_ABORT;
  return static_cast<std::size_t>(n);
}

void Loader::onProgress(curl_off_t ulnow) {
  if (ulnow <= bytesSent_ || !client_) return;
  std::int64_t delta = ulnow - bytesSent_;
  bytesSent_ = ulnow;
  lastActivity_ = steadyNow();
  client_->loaderSentBodyData(delta, bytesSent_, bodyLength_);
}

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
    challengePending_ = true;  // ask the delegate, then connect again
    return 0;
  }
  if (*decision == TrustDecisions::Decision::Accept) return 1;
  if (X509_verify_cert(ctx) <= 0) {
    tlsError_ = tlsErrorFor(X509_STORE_CTX_get_error(ctx));
    return 0;
  }
  std::string host = request_.URL()->host();
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned char addr[16];
  bool isIP =
      inet_pton(AF_INET, host.c_str(), addr) == 1 || inet_pton(AF_INET6, host.c_str(), addr) == 1;
  bool matches = isIP ? X509_check_ip_asc(leaf, host.c_str(), 0) == 1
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

os::ErrorPtr Loader::errorFor(CURLcode code) {
  std::int64_t urlCode = kURLErrorUnknown;
  switch (code) {
    case CURLE_URL_MALFORMAT:
      urlCode = kURLErrorBadURL;
      break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      urlCode = kURLErrorCannotFindHost;
      break;
    case CURLE_COULDNT_CONNECT: {
      long osError = 0;
      if (easy_) curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osError);
      urlCode =
          osError == ENETUNREACH ? kURLErrorNotConnectedToInternet : kURLErrorCannotConnectToHost;
      break;
    }
    case CURLE_OPERATION_TIMEDOUT:
      urlCode = kURLErrorTimedOut;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:  // the scheme was checked: an answer that isn't HTTP
    case CURLE_WEIRD_SERVER_REPLY:
      urlCode = kURLErrorBadServerResponse;
      break;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      urlCode = kURLErrorNetworkConnectionLost;
      break;
    case CURLE_BAD_CONTENT_ENCODING:
      urlCode = kURLErrorCannotDecodeContentData;
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      urlCode = tlsError_ ? tlsError_ : kURLErrorServerCertificateUntrusted;
      break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      urlCode = tlsError_ ? tlsError_ : kURLErrorSecureConnectionFailed;
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      urlCode = kURLErrorHTTPTooManyRedirects;
      break;
    case CURLE_FILESIZE_EXCEEDED:
      urlCode = kURLErrorDataLengthExceedsMaximum;
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      urlCode = kURLErrorCancelled;
      break;
    default:
      break;
  }
  return makeURLError(urlCode, request_.URL());
}

void Loader::transferDone(CURL* easy, CURLcode code) {
  if (easy != easy_) return;
  auto self = shared_from_this();
  os::ErrorPtr error = code == CURLE_OK ? nullptr : errorFor(code);
  dropTransfer();
  if (finished_) return;
  if (challengePending_) {
    askChallenge();
    return;
  }
  if (error) {
    finish(error);
    return;
  }
  if (!headDone_) {
    finish(makeURLError(kURLErrorBadServerResponse, request_.URL()));
    return;
  }
  if (redirecting_) {
    followRedirect();
    return;
  }
  if (notModified_) {
    CachedURLResponsePtr cached = std::move(revalidating_);
    cached->setStorageDate(os::Date::now());
    serveCached(cached);
    return;
  }
  transferComplete_ = true;
  if (allowed_ && !awaitingDisposition_) completeSuccess();
}

double Loader::effectiveTimeout() const {
  // A request left at the default interval takes the session's.
  double t = request_.timeoutInterval();
  return t <= 0 || t == kDefaultTimeoutInterval ? context_->requestTimeout : t;
}

double Loader::deadline() const {
  if (!easy_ || suspended_) return 0;
  double timeout = effectiveTimeout();
  return std::min(lastActivity_ + timeout, startTime_ + context_->resourceTimeout);
}

void Loader::deadlinePassed() {
  auto self = shared_from_this();
  finish(makeURLError(kURLErrorTimedOut, request_.URL()));
}

void Loader::followRedirect() {
  redirecting_ = false;
  if (++redirectCount_ > kMaxRedirects) {
    finish(makeURLError(kURLErrorHTTPTooManyRedirects, request_.URL()));
    return;
  }
  std::string location = *redirectResponse_->valueForHTTPHeaderField("Location");
  os::URLPtr target = os::URL::parse(location, request_.URL());
  if (!target) {
    finish(makeURLError(kURLErrorRedirectToNonExistentLocation, request_.URL()));
    return;
  }
  URLRequest proposed = request_;
  proposed.setURL(target);
  const std::string& method = request_.HTTPMethod();
  bool toGet = (status_ == 303 && method != "HEAD") ||
               ((status_ == 301 || status_ == 302) && method == "POST");
  if (toGet) {
    proposed.setHTTPMethod("GET");
    proposed.setHTTPBody(std::nullopt);
    proposed.setHTTPBodyStream(nullptr);
    proposed.setValue(std::nullopt, "Content-Type");
    proposed.setValue(std::nullopt, "Content-Length");
  }
  awaitingRedirect_ = true;
  auto self = shared_from_this();
  auto transport = context_->transport;
  client_->loaderWillRedirect(
      redirectResponse_, std::move(proposed), [self, transport](std::optional<URLRequest> request) {
        transport->post([self, request = std::move(request)] { self->onRedirectAnswer(request); });
      });
}

void Loader::onRedirectAnswer(std::optional<URLRequest> request) {
  if (finished_ || !awaitingRedirect_) return;
  awaitingRedirect_ = false;
  if (request && request->URL()) {
    std::string scheme = os::lowercaseASCII(request->URL()->scheme());
    request_ = std::move(*request);
    revalidating_.reset();
    challengeCount_ = 0;  // a new host may need its own answer
    if (scheme != "http" && scheme != "https") {
      finish(makeURLError(kURLErrorUnsupportedURL, request_.URL()));
      return;
    }
    startTransfer();
    return;
  }
  // Not followed: the redirect answer is the final one.
  transferComplete_ = true;
  servedFromCache_ = true;  // a redirect answer is not stored
  pending_ = std::move(redirectBody_);
  redirectBody_.clear();
  deliverResponse(redirectResponse_);
}

void Loader::askChallenge() {
  challengePending_ = false;
  if (++challengeCount_ > 3) {
    finish(makeURLError(kURLErrorSecureConnectionFailed, request_.URL()));
    return;
  }
  const os::URLPtr& url = request_.URL();
  auto trust = std::make_shared<ServerTrust>(url->host(), chain_);
  URLProtectionSpace space(url->host(), defaultPort(*url), "https", "",
                           kURLAuthenticationMethodServerTrust, trust);
  awaitingChallenge_ = true;
  auto self = shared_from_this();
  auto transport = context_->transport;
  client_->loaderChallenge(std::move(space), [self, transport](URLSessionAuthChallengeDisposition d,
                                                               URLCredentialPtr credential) {
    transport->post([self, d, credential] { self->onChallengeAnswer(d, credential); });
  });
}

void Loader::onChallengeAnswer(URLSessionAuthChallengeDisposition disposition,
                               const URLCredentialPtr& credential) {
  if (finished_ || !awaitingChallenge_) return;
  awaitingChallenge_ = false;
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
      finish(makeURLError(context_->challengeCancelCode, request_.URL()));
      return;
    case URLSessionAuthChallengeDisposition::RejectProtectionSpace:
      finish(makeURLError(context_->challengeRejectCode, request_.URL()));
      return;
  }
  startTransfer();
}

void Loader::completeSuccess() {
  if (finished_) return;
  URLCachePtr cache = context_->cache ? context_->cache() : nullptr;
  if (cacheCandidate_ && !servedFromCache_ && response_ && cache) {
    auto proposed = std::make_shared<CachedURLResponse>(
        response_, std::move(cacheBody_), os::Value(),
        context_->memoryOnlyCache ? URLCacheStoragePolicy::AllowedInMemoryOnly
                                  : URLCacheStoragePolicy::Allowed);
    cacheBody_.clear();
    cacheCandidate_ = false;
    awaitingCache_ = true;
    auto self = shared_from_this();
    auto transport = context_->transport;
    client_->loaderWillCache(proposed, [self, transport, cache](CachedURLResponsePtr cached) {
      transport->post([self, cache, cached] { self->onCacheAnswer(cached, cache); });
    });
    return;
  }
  finish(nullptr);
}

void Loader::onCacheAnswer(const CachedURLResponsePtr& cached, const URLCachePtr& cache) {
  if (finished_ || !awaitingCache_) return;
  awaitingCache_ = false;
  if (cached) cache->storeCachedResponse(cached, request_);
  finish(nullptr);
}

void Loader::finish(const os::ErrorPtr& error) {
  if (finished_) return;
  auto self = shared_from_this();
  finished_ = true;
  dropTransfer();
  if (bodyStream_) bodyStream_->close();
  auto client = std::move(client_);
  client_.reset();
  if (client) client->loaderFinished(error);
}

}  // namespace os::net
