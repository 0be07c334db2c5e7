/*
 * Loads URL requests through a Loader and reports either event by event to a delegate or as one
 * collected result. A connection from make() owns its Loader, whose client turns loader callbacks
 * into blocks, and deliver() sends each block to the queue, the run loop or, failing both, the
 * main run loop. The lock guards the delegate, the current request and the delivery target, which
 * the caller and the loader's callbacks share; starting and cancelling are atomic flags. The
 * synchronous and asynchronous class calls make no connection: they give the Loader a client that
 * gathers the response and body and hands them over once at the end.
 */
#include "os/net/URLConnection.h"

#include <algorithm>
#include <cctype>

#include "os/dispatch/Semaphore.h"
#include "os/net/Loader.h"
#include "os/net/Transport.h"
#include "os/net/URLError.h"

namespace os::net {

namespace {

// The loading context of connections: one shared I/O thread, the shared
// cookie store and URL cache, challenges for the delegate (if any), and trust
// answers kept per connection.
std::shared_ptr<const LoaderContext> makeContext(bool withDelegate) {
  // Built on the first call and kept for the process, so later contexts reuse this Transport while
  // everything else below is set up anew.
  static std::shared_ptr<Transport> transport =
      std::make_shared<Transport>("com.os.net.connection", 6);
  auto ctx = std::make_shared<LoaderContext>();
  ctx->transport = transport;
  ctx->cache = [] { return URLCache::sharedURLCache(); };
  ctx->cookies = HTTPCookieStorage::sharedHTTPCookieStorage();
  ctx->cookieAcceptPolicy = HTTPCookieAcceptPolicy::Always;
  ctx->deliversChallenges = withDelegate;
  ctx->trust = std::make_shared<TrustDecisions>();
  ctx->isolateAcceptedConnections = true;
  // Cancelling and rejecting a challenge carry the same code, so a delegate can't tell them apart
  // by the error.
  ctx->challengeCancelCode = kURLErrorUserCancelledAuthentication;
  ctx->challengeRejectCode = kURLErrorUserCancelledAuthentication;
  return ctx;
}

// Collects a whole load for the synchronous and asynchronous class calls.
class CollectingClient : public LoaderClient {
 public:
  using Done = std::function<void(URLResponsePtr, std::optional<os::Data>, os::ErrorPtr)>;
  explicit CollectingClient(Done done) : done_(std::move(done)) {}

  void loaderWillRedirect(const HTTPURLResponsePtr&, URLRequest proposed,
                          std::function<void(std::optional<URLRequest>)> answer) override {
    answer(std::move(proposed));
  }
  void loaderChallenge(URLProtectionSpace, AuthChallengeCompletion answer) override {
    answer(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
  }
  // The response is kept for the end, so a load that fails after its headers still hands it over
  // beside the error.
  void loaderResponse(const URLResponsePtr& response,
                      std::function<void(ResponseDisposition)> answer) override {
    response_ = response;
    answer(ResponseDisposition::Allow);
  }
  void loaderData(os::Data data) override { data_.insert(data_.end(), data.begin(), data.end()); }
  void loaderSentBodyData(std::int64_t, std::int64_t, std::int64_t) override {}
  void loaderWillCache(const CachedURLResponsePtr& proposed,
                       std::function<void(CachedURLResponsePtr)> answer) override {
    answer(proposed);
  }
  void loaderFinished(const os::ErrorPtr& error) override {
    if (!done_) return;
    // Taking the handler out of the member means that what it captured is released when this call
    // returns.
    auto done = std::move(done_);
    // A failure drops the bytes gathered so far and gives nullopt; a successful empty body gives a
    // present value of zero bytes.
    done(response_, error ? std::nullopt : std::optional<os::Data>(std::move(data_)), error);
  }

 private:
  Done done_;
  URLResponsePtr response_;
  os::Data data_;
};

}  // namespace

// Carries a connection's loader events to its run loop or queue.
class ConnectionLoaderClient : public LoaderClient {
 public:
  // This strong reference keeps the connection alive while it loads, even if the caller drops its
  // own. The connection in turn owns the loader, and loaderFinished breaks that circle.
  explicit ConnectionLoaderClient(URLConnectionPtr connection)
      : connection_(std::move(connection)) {}

  void loaderWillRedirect(const HTTPURLResponsePtr& response, URLRequest proposed,
                          std::function<void(std::optional<URLRequest>)> answer) override {
    auto c = connection_;
    c->deliver([c, response, proposed = std::move(proposed), answer] {
      auto delegate = c->delegate();
      std::optional<URLRequest> next =
          delegate ? delegate->connection_willSendRequest_redirectResponse(c, proposed, response)
                   : std::optional<URLRequest>(proposed);
      // A nullopt answer leaves currentRequest() at the last request followed. The lock is taken
      // after the delegate returns, so the delegate may itself call currentRequest(), and before
      // the answer, so the new request shows by the time loading goes on.
      if (next) {
        std::lock_guard<std::mutex> lock(c->mutex_);
        c->current_ = *next;
      }
      answer(std::move(next));
    });
  }

  void loaderChallenge(URLProtectionSpace space, AuthChallengeCompletion answer) override {
    auto c = connection_;
    // The sender wraps the loader's answer and travels with the challenge, so a delegate that
    // keeps the challenge can answer after its callback has returned.
    auto sender = std::make_shared<URLAuthenticationChallengeBlockSender>(std::move(answer));
    auto challenge = std::make_shared<URLAuthenticationChallenge>(std::move(space), nullptr, 0,
                                                                  nullptr, nullptr, sender);
    c->deliver([c, challenge, sender] {
      if (auto delegate = c->delegate()) {
        delegate->connection_willSendRequestForAuthenticationChallenge(c, challenge);
      } else {
        // With no delegate, or after cancel(), nobody else would answer the loader.
        sender->answer(URLSessionAuthChallengeDisposition::PerformDefaultHandling, nullptr);
      }
    });
  }

  void loaderResponse(const URLResponsePtr& response,
                      std::function<void(ResponseDisposition)> answer) override {
    // The delegate has no say here, so the load goes on without waiting for its run loop or queue.
    answer(ResponseDisposition::Allow);
    auto c = connection_;
    c->deliver([c, response] {
      if (auto delegate = c->delegate()) delegate->connection_didReceiveResponse(c, response);
    });
  }

  void loaderData(os::Data data) override {
    auto c = connection_;
    // Behind a shared pointer the chunk isn't copied with the block, and the block can move the
    // bytes out although its captures are const. It must therefore run only once.
    auto shared = std::make_shared<os::Data>(std::move(data));
    c->deliver([c, shared] {
      if (auto delegate = c->delegate())
        delegate->connection_didReceiveOwnedData(c, std::move(*shared));
    });
  }

  void loaderSentBodyData(std::int64_t sent, std::int64_t total, std::int64_t expected) override {
    auto c = connection_;
    c->deliver([c, sent, total, expected] {
      if (auto delegate = c->delegate())
        delegate->connection_didSendBodyData(c, sent, total, expected);
    });
  }

  void loaderWillCache(const CachedURLResponsePtr& proposed,
                       std::function<void(CachedURLResponsePtr)> answer) override {
    auto c = connection_;
    c->deliver([c, proposed, answer] {
      auto delegate = c->delegate();
      answer(delegate ? delegate->connection_willCacheResponse(c, proposed) : proposed);
    });
  }

  void loaderFinished(const os::ErrorPtr& error) override {
    // The client gives up the connection here, so this has to be the last loader event.
    auto c = std::move(connection_);
    c->deliver([c, error] {
      std::shared_ptr<URLConnectionDelegate> delegate;
      {
        // The delegate is taken out even after a cancel, which is how cancel() gets it released.
        // The lock ends before the callbacks, so the delegate may call back into the connection.
        std::lock_guard<std::mutex> lock(c->mutex_);
        delegate = std::move(c->delegate_);
        c->delegate_.reset();
      }
      // delegate_ was read directly above, past the cancelled check in delegate(), so that check
      // is made here.
      if (!delegate || c->cancelled_) return;
      if (error) {
        delegate->connection_didFailWithError(c, error);
      } else {
        delegate->connectionDidFinishLoading(c);
      }
    });
  }

 private:
  URLConnectionPtr connection_;
};

URLConnection::URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate)
    : original_(request), current_(std::move(request)), delegate_(std::move(delegate)) {}

URLConnection::~URLConnection() = default;

bool URLConnection::canHandleRequest(const URLRequest& request) {
  if (!request.URL()) return false;
  std::string scheme = request.URL()->scheme();
  // "HTTPS" becomes "https" before the comparison. Taking each character as unsigned char matters
  // because tolower is undefined for negative values.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return scheme == "http" || scheme == "https" || scheme == "file";
}

URLConnectionPtr URLConnection::connectionWithRequest(
    const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate) {
  return make(request, std::move(delegate), true);
}

URLConnectionPtr URLConnection::make(const URLRequest& request,
                                     std::shared_ptr<URLConnectionDelegate> delegate,
                                     bool startImmediately) {
  if (!canHandleRequest(request)) return nullptr;
  auto c = std::make_shared<URLConnection>(request, std::move(delegate));
  // The client needs a shared pointer to the connection, which doesn't exist yet inside the
  // constructor, so the loader is set afterwards. start() and cancel() use it unchecked.
  c->loader_ = std::make_shared<Loader>(makeContext(true), request,
                                        std::make_shared<ConnectionLoaderClient>(c));
  if (startImmediately) c->start();
  return c;
}

void URLConnection::scheduleInRunLoop(const os::dispatch::RunLoopPtr& runLoop,
                                      const std::string& /*mode*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  runLoop_ = runLoop;
  queue_.reset();
}

void URLConnection::unscheduleFromRunLoop(const os::dispatch::RunLoopPtr& runLoop,
                                          const std::string& /*mode*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A run loop other than the current one is ignored. Clearing it before start() makes start()
  // choose again; clearing it later sends events to the main run loop.
  if (runLoop_ == runLoop) runLoop_.reset();
}

void URLConnection::setDelegateQueue(os::dispatch::OperationQueuePtr queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_ = std::move(queue);
  // A null queue leaves the run loop in place; otherwise the target set last wins, as in
  // scheduleInRunLoop.
  if (queue_) runLoop_.reset();
}

void URLConnection::start() {
  // The exchange lets one of several concurrent calls through. A connection cancelled before its
  // start never loads.
  if (started_.exchange(true) || cancelled_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!runLoop_ && !queue_) runLoop_ = os::dispatch::RunLoop::currentRunLoop();
  }
  loader_->start();
}

void URLConnection::cancel() {
  // The flag is set before the loader is told, so blocks already queued find no delegate when they
  // run.
  if (cancelled_.exchange(true)) return;
  loader_->cancel(kURLErrorCancelled);
}

URLRequest URLConnection::currentRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

std::shared_ptr<URLConnectionDelegate> URLConnection::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_ ? nullptr : delegate_;
}

void URLConnection::deliver(std::function<void()> work) {
  os::dispatch::RunLoopPtr runLoop;
  os::dispatch::OperationQueuePtr queue;
  {
    // The target is copied under the lock and used outside it, since the work takes the same lock.
    // It is read afresh for each event.
    std::lock_guard<std::mutex> lock(mutex_);
    runLoop = runLoop_;
    queue = queue_;
  }
  if (queue) {
    queue->addOperationWithBlock(std::move(work));
  } else if (runLoop) {
    runLoop->performBlock(std::move(work));
  } else {
    os::dispatch::RunLoop::mainRunLoop()->performBlock(std::move(work));
  }
}

std::optional<os::Data> URLConnection::sendSynchronousRequest(const URLRequest& request,
                                                              URLResponsePtr* response,
                                                              os::ErrorPtr* error) {
  struct Result {
    URLResponsePtr response;
    std::optional<os::Data> data;
    os::ErrorPtr error;
  };
  // Shared because the signal can wake the caller, which then returns, while the callback is still
  // finishing.
  auto result = std::make_shared<Result>();
  os::dispatch::Semaphore done(0);
  auto client = std::make_shared<CollectingClient>(
      [result, done](URLResponsePtr r, std::optional<os::Data> d, os::ErrorPtr e) {
        result->response = std::move(r);
        result->data = std::move(d);
        result->error = std::move(e);
        // Signalled last, so the waiting thread sees all three fields filled in.
        done.signal();
      });
  auto loader = std::make_shared<Loader>(makeContext(false), request, client);
  loader->start();
  done.wait();
  // Either pointer may be null. On success *error is overwritten with null, so a caller can reuse
  // one variable across calls.
  if (response) *response = result->response;
  if (error) *error = result->error;
  return std::move(result->data);
}

void URLConnection::sendAsynchronousRequest(
    const URLRequest& request, os::dispatch::OperationQueuePtr queue,
    std::function<void(URLResponsePtr, std::optional<os::Data>, os::ErrorPtr)> handler) {
  if (!queue) queue = os::dispatch::OperationQueue::mainQueue();
  auto client = std::make_shared<CollectingClient>(
      [queue, handler](URLResponsePtr r, std::optional<os::Data> d, os::ErrorPtr e) {
        // Without a handler the load still runs and its result is dropped.
        if (!handler) return;
        queue->addOperationWithBlock(
            [handler, r, d = std::move(d), e]() mutable { handler(r, std::move(d), e); });
      });
  std::make_shared<Loader>(makeContext(false), request, client)->start();
}

}  // namespace os::net
