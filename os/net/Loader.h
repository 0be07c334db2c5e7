// Internal: one URL load (a session task's or a connection's), run on a
// Transport's I/O thread. Loader.cpp opens with the design: the steps of a
// load, the phases it rests in and the member that holds each. The client
// receives every event on the I/O thread, in order, and answers the asking
// ones from any thread.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/foundation/InputStream.h"
#include "os/net/CachedURLResponse.h"
#include "os/net/EasyHandle.h"
#include "os/net/HTTPCookieStorage.h"
#include "os/net/HTTPRedirect.h"
#include "os/net/HTTPResponseHead.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/Transport.h"
#include "os/net/TrustDecisions.h"
#include "os/net/URLAuthenticationChallenge.h"
#include "os/net/URLCache.h"
#include "os/net/URLCacheLoad.h"
#include "os/net/URLRequest.h"
#include "os/net/URLResponseBody.h"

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
  // A streamed body must be sent again from its start (a 307 or 308 redirect
  // keeps the method and the body): answer a new stream over the same bytes,
  // or nullptr to fail the load with −1021. By default a copy of the used
  // stream, when it can be copied.
  virtual void loaderNeedNewBodyStream(
      const std::shared_ptr<os::foundation::InputStream>& used,
      std::function<void(std::shared_ptr<os::foundation::InputStream>)> answer) {
    answer(used ? used->copyStream() : nullptr);
  }
  virtual void loaderSentBodyData(std::int64_t bytesSent, std::int64_t totalBytesSent,
                                  std::int64_t totalBytesExpectedToSend) = 0;
  // Answer the response to store, or nullptr to store nothing.
  virtual void loaderWillCache(const CachedURLResponsePtr& proposed,
                               std::function<void(CachedURLResponsePtr)> answer) = 0;
  // The end: nullptr on success.
  virtual void loaderFinished(const os::ErrorPtr& error) = 0;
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
  // Seconds from start to the end of the body (0: none); a request's own
  // limit applies where it is smaller.
  double resourceTimeout = 7 * 24 * 3600.0;
  // Bytes of a body after decoding (0: none); a request's own limit applies
  // where it is smaller.
  std::int64_t maximumBodyLength = 0;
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

  // curl callbacks (I/O thread). They never end the load themselves: a
  // callback that must stop the transfer sets stopCode_ and answers so that
  // libcurl ends it; transferDone() then finishes.
  std::size_t onHeader(const char* data, std::size_t size);
  std::size_t onBody(const char* data, std::size_t size);
  std::size_t onRead(char* buffer, std::size_t size);
  void onProgress(curl_off_t ulnow);
  int onVerify(void* storeCtx);

 private:
  // Where a load rests between events, and the member that holds the phase's
  // work (see the design at the top of Loader.cpp).
  enum class Phase {
    Idle,           // made; start() has not run yet
    Transfer,       // an exchange runs, its head not complete: easy_, head_
    RedirectBody,   // the head was a redirect; its body is read: redirect_
    NotModified,    // a 304 to the cache's conditional request; body dropped: cache_
    Redirect,       // the client decides whether to follow: redirect_
    NewBodyStream,  // a followed redirect resends a streamed body; the client gives it
    Challenge,      // the client decides whether the server is trusted: chain_
    Disposition,    // the response is with the client; body bytes wait: response_, body_
    Body,           // the client takes the body as it arrives: body_, cache_
    WillCache,      // the body is complete; the client decides what is stored: cache_
    Finished,       // the client has heard the end
  };

  void begin();
  void loadFile();
  void startTransfer();
  void setUpTransfer(EasyHandle& easy);
  void dropTransfer();
  bool headComplete();
  void deliverWhole(URLResponsePtr response, os::Data body);
  void deliverResponse(URLResponsePtr response);
  void onDisposition(ResponseDisposition disposition);
  void flushHeld();
  void followRedirect();
  void onRedirectAnswer(std::optional<URLRequest> request);
  void onNewBodyStream(std::shared_ptr<os::foundation::InputStream> stream);
  void askChallenge();
  void onChallengeAnswer(URLSessionAuthChallengeDisposition disposition,
                         const URLCredentialPtr& credential);
  void completeSuccess();
  void onCacheAnswer(const CachedURLResponsePtr& cached, const URLCachePtr& cache);
  void fail(std::int64_t code);
  void finish(const os::ErrorPtr& error);
  std::string trustKey() const;
  double idleTimeout() const;
  // Takes the load out of the count of loads in flight, once.
  void uncount();

  std::shared_ptr<const LoaderContext> context_;
  URLRequest original_;  // the request the load began with
  URLRequest request_;   // the request being answered (redirects change it)
  std::shared_ptr<LoaderClient> client_;

  Phase phase_ = Phase::Idle;
  // Counted in loadsInFlight() (os/net/Testing.h): from start() until the
  // client has heard the end (or the load is dropped unfinished).
  std::atomic<bool> counted_{false};
  // Apart from the phase: a suspended load is paused in whichever phase it is.
  bool suspended_ = false;

  // Deadlines, in seconds on the steady clock (steadyNow()).
  double lastActivity_ = 0;      // the idle time-out counts from here
  double resourceDeadline_ = 0;  // the end of the whole load; 0: none
  double suspendedAt_ = 0;

  // The transfer.
  CURL* easy_ = nullptr;  // owned by the transport while it runs
  HeaderList headerList_;
  std::int64_t stopCode_ = 0;  // the URL error a callback stopped the transfer with

  HTTPResponseHead head_;
  URLResponsePtr response_;  // the response the client has
  URLCacheLoad cache_;
  HTTPRedirect redirect_;
  URLResponseBody body_;

  // The upload.
  os::Data uploadBody_;
  std::shared_ptr<os::foundation::InputStream> bodyStream_;
  std::int64_t bodyLength_ = -1;
  std::int64_t bytesSent_ = 0;

  // Server trust.
  int challengeCount_ = 0;
  std::vector<os::Data> chain_;
  std::int64_t tlsError_ = 0;
};

}  // namespace os::net
