/*
 * Runs one HTTP request as a queue operation by driving a run-loop connection and collecting its
 * reply. start() and cancel() update the state under lock_ and post the real work to
 * runningThread(), where startConnection or cancelConnection picks it up. Connection events then
 * fill response_, the output stream and error_, and both the success and the failure event end in
 * finish(), which calls the didFinish() hook before the state becomes finished. lock_ is recursive
 * because methods that hold it call one another.
 */
#include "rpc/ZRURLRequestOperation.h"

#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"
#include "os/dispatch/OperationQueue.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"
#include "os/foundation/StringEncoding.h"
#include "os/net/URLError.h"
#include "os/ui/Application.h"
#include "rpc/APHTTPCookieStorage.h"
#include "rpc/ZRGZipUtil.h"
#include "rpc/operation/URLOperationIO.h"

ZRURLRequestOperation::ZRURLRequestOperation()
    : runLoopModes_{os::dispatch::kRunLoopCommonModes},
      createdThread_(os::dispatch::Thread::currentThread()) {
  setState(kReady);
}

ZRURLRequestOperation::ZRURLRequestOperation(os::net::URLRequest request)
    : ZRURLRequestOperation(std::move(request),
                            os::foundation::OutputStream::outputStreamToMemory()) {}

ZRURLRequestOperation::ZRURLRequestOperation(
    os::net::URLRequest request, std::shared_ptr<os::foundation::OutputStream> outputStream)
    : ZRURLRequestOperation() {
  request_ = std::move(request);
  outputStream_ = std::move(outputStream);
}

// An operation that never ran still has its stream, so it is closed here; after a run this repeats
// the close made by closeStream().
ZRURLRequestOperation::~ZRURLRequestOperation() {
  if (outputStream_) outputStream_->close();
}

// Works only while a shared_ptr owns the operation: otherwise shared_from_this() throws
// std::bad_weak_ptr, so create operations with std::make_shared and never call this from a
// constructor.
std::shared_ptr<ZRURLRequestOperation> ZRURLRequestOperation::self() {
  return std::static_pointer_cast<ZRURLRequestOperation>(shared_from_this());
}

// --- state -------------------------------------------------------------------

ZRURLRequestOperation::State ZRURLRequestOperation::state() const {
  // An atomic read without lock_, so polling isFinished() does not wait for a connection event in
  // progress.
  return static_cast<State>(state_.load());
}

void ZRURLRequestOperation::setState(State state) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  State old = this->state();
  if (!stateTransitionIsValid(old, state, isCancelled())) return;
  // Stored before the base flags change, so whoever reacts to those flags already reads the new
  // state. Executing to finished, for example, stores 3, clears the base's executing flag, then
  // sets its finished flag.
  state_ = state;
  // The queue follows the base operation's flags.
  if (old == kExecuting) Operation::setExecuting(false);
  if (state == kExecuting) Operation::setExecuting(true);
  if (state == kFinished) Operation::setFinished(true);
}

bool ZRURLRequestOperation::isReady() const { return state() == kReady && Operation::isReady(); }

// --- start and cancel ----------------------------------------------------------

void ZRURLRequestOperation::start() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A second start() finds the state executing and returns here, so only one startConnection is
  // posted.
  if (!isReady()) return;
  setState(kExecuting);
  // The captured shared_ptr keeps the operation alive until the posted step has run, even if the
  // caller drops its own reference.
  auto me = self();
  runningThread()->perform([me] { me->startConnection(); });
}

void ZRURLRequestOperation::cancel() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Once cancelled or finished, a further cancel() must not replace error_ or post a second
  // cancelConnection.
  if (isFinished() || isCancelled() || isReady()) return;
  Operation::cancel();
  os::MutableDict info;
  if (request_ && request_->URL()) {
    info.set(os::kURLErrorFailingURLErrorKey, os::Value(request_->URL()));
  }
  // Set before the hop to the other thread, because startConnection may see the cancellation first
  // and finish with this error.
  error_ = os::Error::make(os::kURLErrorDomain, os::net::kURLErrorCancelled, info.value());
  auto me = self();
  runningThread()->perform([me] { me->cancelConnection(); });
}

void ZRURLRequestOperation::startConnection() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // cancel() can come between start() and this step; no connection exists yet, so finishing is
  // enough. This exit and the two failure exits below reach didFinish() without didStart(), so an
  // override must not rely on the pair.
  if (isCancelled()) {
    finish();
    return;
  }
  if (response_) return;
  if (!request_) {
    error_ = os::Error::make(os::kURLErrorDomain, os::net::kURLErrorBadURL);
    finish();
    return;
  }
  auto url = request_->URL();
  request_->setValue(
      APHTTPCookieStorage::sharedHTTPCookieStorage().httpCookieHeaderStrForUrl(url).value_or(""),
      "Cookie");
  const auto& body = request_->HTTPBody();
  // The threshold is inclusive: a body of 159 bytes goes out plain, one of 160 is compressed.
  if (requestBodyGZip_ && body && body->size() >= kGZipThreshold) {
    // When compression fails the body goes out as it is, with its own headers.
    if (auto compressed = ZRGZipUtil::compressGZip(*body)) {
      // Taken before the move below, after which the size of the compressed data can no longer be
      // relied on.
      std::string length = std::to_string(compressed->size());
      request_->setHTTPBody(std::move(*compressed));
      request_->setValue("gzip", "Content-Encoding");
      request_->setValue(length, "Content-Length");
    }
  }
  // The aliasing constructor yields a pointer to the delegate base that shares the operation's own
  // reference count, so holding the delegate keeps the whole operation alive.
  std::shared_ptr<os::net::URLConnectionDelegate> delegate(
      self(), static_cast<os::net::URLConnectionDelegate*>(this));
  connection_ = os::net::URLConnection::make(*request_, delegate, false);
  if (!connection_) {
    error_ = os::Error::make(os::kURLErrorDomain, os::net::kURLErrorUnsupportedURL);
    closeStream();
    finish();
    return;
  }
  // currentRunLoop() belongs to the calling thread, so this method must run on runningThread(),
  // and that thread must run its loop for events to arrive.
  connection_->scheduleInRunLoop(os::dispatch::RunLoop::currentRunLoop());
  connection_->start();
  didStart();
}

// Copies what it needs under lock_, then cancels the connection with the lock released. It reports
// the failure itself, and passes a null connection if none was made. If the load has already
// ended, finish() ignores the second ending.
void ZRURLRequestOperation::cancelConnection() {
  os::net::URLConnectionPtr connection;
  os::ErrorPtr error;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    connection = connection_;
    error = error_;
  }
  if (connection) connection->cancel();
  connection_didFailWithError(connection, error);
}

// --- connection events -----------------------------------------------------------

void ZRURLRequestOperation::connection_didReceiveResponse(const os::net::URLConnectionPtr&,
                                                          const os::net::URLResponsePtr& response) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  response_ = response;
  if (outputStream_) outputStream_->open();
}

void ZRURLRequestOperation::connection_didReceiveData(const os::net::URLConnectionPtr&,
                                                      const os::Data& data) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Counts bytes received, not bytes stored, so it grows even when there is no output stream.
  totalBytesRead_ += static_cast<std::int64_t>(data.size());
  if (!outputStream_) return;
  // Every byte goes to the stream: a short write is continued, not dropped.
  paysdk::operation::writeCompletely(*outputStream_, data);
}

void ZRURLRequestOperation::connectionDidFinishLoading(const os::net::URLConnectionPtr&) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Must precede finish(), since didFinish() overrides read responseData_.
  if (outputStream_) responseData_ = outputStream_->dataWrittenToMemory();
  closeStream();
  finish();
  connection_.reset();
}

// Leaves responseData_ untouched: a body cut off halfway is not presented as a reply.
void ZRURLRequestOperation::connection_didFailWithError(const os::net::URLConnectionPtr&,
                                                        const os::ErrorPtr& error) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  error_ = error;
  closeStream();
  finish();
  connection_.reset();
}

os::net::CachedURLResponsePtr ZRURLRequestOperation::connection_willCacheResponse(
    const os::net::URLConnectionPtr&, const os::net::CachedURLResponsePtr&) {
  return nullptr;
}

void ZRURLRequestOperation::closeStream() {
  if (outputStream_) outputStream_->close();
}

// --- hooks ---------------------------------------------------------------------

void ZRURLRequestOperation::finish() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (finishing_ || isFinished()) return;
  // Set before the hook because lock_ is recursive: a didFinish() override that calls finish()
  // would otherwise enter again. The state is still executing during the hook, so anyone who sees
  // finished also sees what the hook stored.
  finishing_ = true;
  didFinish();
  setState(kFinished);
}

// Posts only the bool, so the pending block does not keep the operation alive. The flag is read at
// both start and finish; change it before start() to keep show and hide paired.
void ZRURLRequestOperation::setIndicator(bool visible) {
  if (!networkActivityIndicatorVisible_) return;
  os::dispatch::mainQueue()->async([visible] {
    os::ui::Application::sharedInstance().setNetworkActivityIndicatorVisible(visible);
  });
}

void ZRURLRequestOperation::didStart() { setIndicator(true); }
void ZRURLRequestOperation::didFinish() { setIndicator(false); }

// --- fields --------------------------------------------------------------------

std::optional<os::net::URLRequest> ZRURLRequestOperation::request() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A copy; once startConnection has run it includes the Cookie header and any compressed body.
  return request_;
}
void ZRURLRequestOperation::setRequest(os::net::URLRequest request) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  request_ = std::move(request);
}
os::net::URLResponsePtr ZRURLRequestOperation::response() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return response_;
}
void ZRURLRequestOperation::setResponse(os::net::URLResponsePtr response) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  response_ = std::move(response);
}
std::optional<os::Data> ZRURLRequestOperation::responseData() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return responseData_;
}
void ZRURLRequestOperation::setResponseData(std::optional<os::Data> data) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Text already decoded stays in responseString_; call setResponseString(std::nullopt) as well to
  // have the new data decoded.
  responseData_ = std::move(data);
}
void ZRURLRequestOperation::setResponseString(std::optional<std::string> text) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  responseString_ = std::move(text);
}
os::ErrorPtr ZRURLRequestOperation::error() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return error_;
}
void ZRURLRequestOperation::setError(os::ErrorPtr error) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  error_ = std::move(error);
}
std::shared_ptr<os::foundation::OutputStream> ZRURLRequestOperation::outputStream() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return outputStream_;
}
std::set<std::string> ZRURLRequestOperation::runLoopModes() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return runLoopModes_;
}
void ZRURLRequestOperation::setRunLoopModes(std::set<std::string> modes) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  runLoopModes_ = std::move(modes);
}
// Both start() and cancel() ask for this thread, so set it before start() and leave it: a change
// in between would send cancelConnection to a different thread from the connection's.
os::dispatch::ThreadPtr ZRURLRequestOperation::runningThread() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return runningThread_ ? runningThread_ : URLRequestThread();
}
void ZRURLRequestOperation::setRunningThread(os::dispatch::ThreadPtr thread) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  runningThread_ = std::move(thread);
}
void ZRURLRequestOperation::setResponseObject(os::Value object) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  responseObject_ = std::move(object);
}

std::optional<std::string> ZRURLRequestOperation::responseString() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A failed decode leaves responseString_ empty, so the next call tries again; only a successful
  // result is kept.
  if (!responseString_ && response_ && responseData_) {
    responseString_ = os::foundation::decodeString(
        *responseData_, paysdk::operation::responseStringEncoding(*response_));
  }
  return responseString_;
}

// --- the shared thread and queue -------------------------------------------------

os::dispatch::ThreadPtr ZRURLRequestOperation::URLRequestThread() {
  // A run-loop thread blocks while it has nothing to do.
  static os::NoDestructor<os::dispatch::ThreadPtr> thread(
      os::dispatch::Thread::makeRunLoopThread(""));
  // Created on first use by a function-local static, whose initialisation C++ makes thread-safe,
  // and never destroyed at exit.
  return *thread;
}

os::dispatch::OperationQueuePtr ZRURLRequestOperation::defaultOperationQueue() {
  static os::NoDestructor<os::dispatch::OperationQueuePtr> queue(
      os::dispatch::OperationQueue::make());
  return *queue;
}
