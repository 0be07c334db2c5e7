// Internal: one URL load (a session task's or a connection's), run on a
// Transport's I/O thread: cache lookup, cookies, the HTTP exchange through
// libcurl, redirects, server-trust challenges, response disposition,
// will-cache and the final result. The client receives every event on the
// I/O thread, in order, and answers the asking ones from any thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/net/CachedURLResponse.h"
#include "os/net/HTTPCookieStorage.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/Transport.h"
#include "os/net/URLAuthenticationChallenge.h"
#include "os/net/URLCache.h"
#include "os/net/URLRequest.h"

namespace os::net {

enum class ResponseDisposition { Cancel = 0, Allow = 1, BecomeDownload = 2 };

class LoaderClient {
 public:
  virtual ~LoaderClient() = default;
  // A redirect: answer the request to follow, or nullopt to take the
  // redirect response as the final one.
  virtual void loaderWillRedirect(const HTTPURLResponsePtr& response, URLRequest proposed,
                                  std::function<void(std::optional<URLRequest>)> answer) = 0;
  virtual void loaderChallenge(URLProtectionSpace space, AuthChallengeCompletion answer) = 0;
  virtual void loaderResponse(const URLResponsePtr& response,
                              std::function<void(ResponseDisposition)> answer) = 0;
  virtual void loaderData(os::Data data) = 0;
  virtual void loaderSentBodyData(std::int64_t bytesSent, std::int64_t totalBytesSent,
                                  std::int64_t totalBytesExpectedToSend) = 0;
  // Answer the response to store, or nullptr to store nothing.
  virtual void loaderWillCache(const CachedURLResponsePtr& proposed,
                               std::function<void(CachedURLResponsePtr)> answer) = 0;
  // The end: nullptr on success.
  virtual void loaderFinished(const os::ErrorPtr& error) = 0;
};

// The answers a delegate gave to server-trust challenges, per host, port and
// presented server certificate (one store per session).
class TrustDecisions {
 public:
  enum class Decision { Accept, Default };
  std::optional<Decision> find(const std::string& key) const;
  void record(const std::string& key, Decision decision);
  // Whether a chain was accepted against the default rules for "host:port".
  bool hasAcceptance(const std::string& hostPort) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Decision> decisions_;
};

struct LoaderContext {
  std::shared_ptr<Transport> transport;
  HTTPHeaderFields additionalHeaders;
  std::function<URLCachePtr()> cache;  // may answer nullptr
  bool memoryOnlyCache = false;
  HTTPCookieStoragePtr cookies;  // nullptr: no cookies
  HTTPCookieAcceptPolicy cookieAcceptPolicy = HTTPCookieAcceptPolicy::Always;
  bool shouldSetCookies = true;
  double requestTimeout = kDefaultTimeoutInterval;  // when the request has none
  double resourceTimeout = 7 * 24 * 3600.0;
  URLRequestCachePolicy defaultCachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
  // Whether server-trust challenges go to the client (else default handling).
  bool deliversChallenges = false;
  std::shared_ptr<TrustDecisions> trust;
  // Close connections whose trust the delegate accepted after their load, so
  // loads that share the transport but not the answer don't reuse them.
  bool isolateAcceptedConnections = false;
  // Error codes for a cancelled and a rejected challenge.
  std::int64_t challengeCancelCode = -999;
  std::int64_t challengeRejectCode = -999;
};

class Loader : public TransferOwner, public std::enable_shared_from_this<Loader> {
 public:
  Loader(std::shared_ptr<const LoaderContext> context, URLRequest request,
         std::shared_ptr<LoaderClient> client);
  ~Loader() override;

  // From any thread.
  void start();
  void cancel(std::int64_t code = -999);
  void suspend();
  void resume();

  // TransferOwner (I/O thread).
  void transferDone(CURL* easy, CURLcode code) override;
  double deadline() const override;
  void deadlinePassed() override;

  // curl callbacks (I/O thread).
  std::size_t onHeader(const char* data, std::size_t size);
  std::size_t onBody(const char* data, std::size_t size);
  std::size_t onRead(char* buffer, std::size_t size);
  void onProgress(curl_off_t ulnow);
  int onVerify(void* storeCtx);

 private:
  void begin();
  void startTransfer();
  void loadFile();
  bool serveFromCache();
  void serveCached(const CachedURLResponsePtr& cached);
  void headComplete();
  void deliverResponse(URLResponsePtr response);
  void onDisposition(ResponseDisposition disposition);
  void flushPending();
  void completeSuccess();
  void followRedirect();
  void onRedirectAnswer(std::optional<URLRequest> request);
  void onCacheAnswer(const CachedURLResponsePtr& cached, const URLCachePtr& cache);
  void askChallenge();
  void onChallengeAnswer(URLSessionAuthChallengeDisposition disposition,
                         const URLCredentialPtr& credential);
  void finish(const os::ErrorPtr& error);
  void dropTransfer();
  os::ErrorPtr errorFor(CURLcode code);
  std::string trustKey() const;
  double effectiveTimeout() const;

  std::shared_ptr<const LoaderContext> context_;
  URLRequest request_;
  std::shared_ptr<LoaderClient> client_;

  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  bool started_ = false;
  bool finished_ = false;
  bool suspended_ = false;
  double lastActivity_ = 0;
  double startTime_ = 0;

  // The head of the current exchange.
  int status_ = 0;
  std::string version_;
  HTTPHeaderFields headers_;
  std::vector<std::string> setCookieLines_;
  bool headDone_ = false;
  bool redirecting_ = false;
  bool notModified_ = false;
  int redirectCount_ = 0;

  URLResponsePtr response_;
  HTTPURLResponsePtr redirectResponse_;
  bool awaitingRedirect_ = false;
  bool awaitingChallenge_ = false;
  bool awaitingCache_ = false;
  bool awaitingDisposition_ = false;
  bool allowed_ = false;
  bool transferComplete_ = false;
  os::Data pending_;
  os::Data redirectBody_;

  // Caching.
  CachedURLResponsePtr revalidating_;
  bool servedFromCache_ = false;
  bool cacheCandidate_ = false;
  std::size_t cacheLimit_ = 0;
  os::Data cacheBody_;

  // Upload.
  os::Data body_;
  std::shared_ptr<os::foundation::InputStream> bodyStream_;
  std::int64_t bodyLength_ = -1;
  std::int64_t bytesSent_ = 0;

  // Server trust.
  bool challengePending_ = false;
  int challengeCount_ = 0;
  std::vector<os::Data> chain_;
  std::int64_t tlsError_ = 0;
};

}  // namespace os::net
