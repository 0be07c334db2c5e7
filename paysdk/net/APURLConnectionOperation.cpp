/*
 * Runs one URL load as a queueable operation. start() moves the state from ready to executing and
 * hands over to a shared network thread, where the connection is made and reports back: the
 * response, then data into the output stream, then the end or a failure. Both endings set the
 * result fields before finish(), so whoever learns of the finish can read them. The recursive
 * lock_ guards the fields and is held across nested calls. Pausing drops the connection but keeps
 * the stream. Archives and copies are made from the same fields.
 */
#include "paysdk/net/APURLConnectionOperation.h"

#include <algorithm>
#include <cstdio>

#include "os/base/Describe.h"
#include "os/base/NoDestructor.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/RunLoop.h"
#include "os/foundation/Bundle.h"
#include "os/foundation/NotificationCenter.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/security/Certificate.h"
#include "os/security/Policy.h"
#include "os/security/Trust.h"
#include "rpc/operation/URLOperationIO.h"

using os::net::URLConnectionPtr;

namespace {

// --- the pinned material, read once (again after a reset for tests) -------

struct PinnedMaterial {
  std::mutex mutex;
  bool loaded = false;
  std::vector<os::Data> certificates;
  std::vector<os::Data> publicKeys;
};

PinnedMaterial& pinned() {
  static os::NoDestructor<PinnedMaterial> material;
  return *material;
}

// The public key of a certificate evaluated alone under the basic X.509
// policy; nullopt when the evaluation cannot run.
std::optional<os::Data> publicKeyOf(const os::Data& der) {
  auto certificate = os::security::Certificate::createWithData(der);
  if (!certificate) return std::nullopt;
  os::security::TrustPtr trust;
  if (os::security::Trust::createWithCertificates({certificate},
                                                  {os::security::Policy::createBasicX509()},
                                                  &trust) != os::security::errSecSuccess)
    return std::nullopt;
  os::security::TrustResultType result = os::security::kSecTrustResultInvalid;
  // Only the running of the evaluation is checked, not its verdict: a lone certificate without its
  // issuer may well be untrusted, and its key is still wanted.
  if (trust->evaluate(&result) != os::security::errSecSuccess) return std::nullopt;
  return trust->copyKey();
}

PinnedMaterial& loadedPinnedMaterial() {
  PinnedMaterial& material = pinned();
  std::lock_guard<std::mutex> guard(material.mutex);
  if (material.loaded) return material;
  // Set before reading, so a bundle without certificates is not searched again on each call.
  material.loaded = true;
  for (const std::string& path :
       os::foundation::Bundle::mainBundle()->pathsForResourcesOfType("cer")) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) continue;
    os::Data bytes;
    std::uint8_t buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    // The key is taken before the bytes are moved away on the next line. If no key can be had, the
    // certificate is still pinned as a whole.
    if (auto key = publicKeyOf(bytes)) material.publicKeys.push_back(std::move(*key));
    material.certificates.push_back(std::move(bytes));
  }
  return material;
}

bool contains(const std::vector<os::Data>& set, const os::Data& item) {
  return std::find(set.begin(), set.end(), item) != set.end();
}

}  // namespace

// --- making ----------------------------------------------------------------

APURLConnectionOperation::APURLConnectionOperation(os::net::URLRequest request)
    : request_(std::move(request)), runLoopModes_{os::dispatch::kRunLoopCommonModes} {}

// Runs when the last shared pointer goes. A background task still held is ended here, so it does
// not outlive the operation.
APURLConnectionOperation::~APURLConnectionOperation() {
  if (outputStream_) outputStream_->close();
  if (backgroundTask_ != os::ui::kBackgroundTaskInvalid) {
    os::ui::Application::sharedInstance().endBackgroundTask(backgroundTask_);
  }
}

// Works only on an operation owned by a shared_ptr; otherwise shared_from_this() throws. Blocks
// that capture the result keep the operation alive until they have run.
std::shared_ptr<APURLConnectionOperation> APURLConnectionOperation::self() {
  return std::static_pointer_cast<APURLConnectionOperation>(shared_from_this());
}

std::shared_ptr<APURLConnectionOperation> APURLConnectionOperation::makeSibling(
    os::net::URLRequest request) const {
  return std::make_shared<APURLConnectionOperation>(std::move(request));
}

// One thread serves all operations, so a connection callback that blocks holds up the other loads
// too.
os::dispatch::ThreadPtr APURLConnectionOperation::networkRequestThread() {
  // The thread's run loop blocks while idle and lives as long as the process.
  static os::NoDestructor<os::dispatch::ThreadPtr> thread(
      os::dispatch::Thread::makeRunLoopThread(kThreadName));
  return *thread;
}

std::vector<os::Data> APURLConnectionOperation::pinnedCertificates() {
  PinnedMaterial& material = loadedPinnedMaterial();
  std::lock_guard<std::mutex> guard(material.mutex);
  return material.certificates;
}

std::vector<os::Data> APURLConnectionOperation::pinnedPublicKeys() {
  PinnedMaterial& material = loadedPinnedMaterial();
  std::lock_guard<std::mutex> guard(material.mutex);
  return material.publicKeys;
}

void APURLConnectionOperation::resetPinnedMaterialForTesting() {
  PinnedMaterial& material = pinned();
  std::lock_guard<std::mutex> guard(material.mutex);
  material.loaded = false;
  material.certificates.clear();
  material.publicKeys.clear();
}

// --- state -----------------------------------------------------------------

void APURLConnectionOperation::setState(State state) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // "this->" is needed because the parameter hides the method of the same name. A move that is not
  // valid from the old state is dropped silently, so a caller that depends on it must look at the
  // state afterwards, as finish() does.
  State old = this->state();
  if (!stateTransitionIsValid(old, state, isCancelled())) return;
  std::string newKey = keyPathFromState(state);
  std::string oldKey = keyPathFromState(old);
  // The notifications nest around the assignment: on WillChange an observer still reads the old
  // state, on DidChange the new one. They are sent with lock_ held, so an observer that waits for
  // another thread using this operation would block both.
  notifyChange(newKey, KeyValueChange::WillChange);
  notifyChange(oldKey, KeyValueChange::WillChange);
  state_ = state;
  notifyChange(oldKey, KeyValueChange::DidChange);
  notifyChange(newKey, KeyValueChange::DidChange);
  // The queue follows the base operation's flags.
  if (old == kExecuting) Operation::setExecuting(false);
  if (state == kExecuting) Operation::setExecuting(true);
  // Comes after state_ is set and the executing flag is cleared, so code that reacts to the base
  // operation's finish finds both up to date.
  if (state == kFinished) Operation::setFinished(true);
}

bool APURLConnectionOperation::isReady() const { return state() == kReady && Operation::isReady(); }

int APURLConnectionOperation::addKeyValueObserver(KeyValueObserver observer) {
  std::lock_guard<std::mutex> guard(observersMutex_);
  int token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void APURLConnectionOperation::removeKeyValueObserver(int token) {
  // Declared before the guard, so it is destroyed after the mutex is released. Destructors of
  // whatever the observer captured may then call back into this class without locking
  // observersMutex_ twice.
  KeyValueObserver removed;
  std::lock_guard<std::mutex> guard(observersMutex_);
  auto it = observers_.find(token);
  if (it == observers_.end()) return;
  removed = std::move(it->second);
  observers_.erase(it);
}

void APURLConnectionOperation::notifyChange(const std::string& keyPath, KeyValueChange change) {
  // Works on a copy, so an observer may add or remove observers while being told. One removed in
  // the meantime can still get this call.
  std::vector<KeyValueObserver> observers;
  {
    std::lock_guard<std::mutex> guard(observersMutex_);
    for (auto& [token, observer] : observers_) observers.push_back(observer);
  }
  for (auto& observer : observers) observer(*this, keyPath, change);
}

void APURLConnectionOperation::postOnMain(const char* name) {
  auto me = self();
  std::string notification = name;
  // The notice holds the operation until the main queue has posted it. It arrives later than the
  // change it reports, so the state may have moved on by then.
  os::dispatch::mainQueue()->async([me, notification] {
    auto notice = std::make_shared<Notice>();
    notice->operation = me;
    os::foundation::NotificationCenter::defaultCenter().post(notification, os::Value(notice));
  });
}

void APURLConnectionOperation::setCompletionBlock(std::function<void()> block) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The base operation runs the block once and then forgets it.
  Operation::setCompletionBlock(std::move(block));
}

// --- start, cancel, pause, resume ---------------------------------------

void APURLConnectionOperation::start() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The cancelled flag is not tested here; operationDidStart() does that and finishes such an
  // operation with the cancellation error. In a state other than ready, for instance on a second
  // start, the call does nothing.
  if (!isReady()) return;
  setState(kExecuting);
  auto me = self();
  networkRequestThread()->perform([me] { me->operationDidStart(); });
}

// Needs lock_ held by the caller, as it reads request_ without locking. A request without a URL
// gives an error without user info.
os::ErrorPtr APURLConnectionOperation::cancellationError() const {
  os::MutableDict info;
  if (request_.URL()) info.set(os::kURLErrorFailingURLErrorKey, os::Value(request_.URL()));
  return os::Error::make(os::kURLErrorDomain, os::net::kURLErrorCancelled,
                         request_.URL() ? info.value() : os::Value());
}

void APURLConnectionOperation::operationDidStart() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // This runs later than start(), so a pause or a cancel may have come in between; then no
    // connection is made.
    if (!isCancelled() && state() == kExecuting) {
      // The aliasing constructor shares ownership of the operation but points at its delegate
      // base, so whoever holds the delegate holds the operation.
      std::shared_ptr<os::net::URLConnectionDelegate> delegate(
          self(), static_cast<os::net::URLConnectionDelegate*>(this));
      connection_ = os::net::URLConnection::make(request_, delegate, false);
      if (!connection_) {
        error_ = os::Error::make(os::kURLErrorDomain, os::net::kURLErrorUnsupportedURL);
        closeStream();
        finish();
        return;
      }
      auto runLoop = os::dispatch::RunLoop::currentRunLoop();
      for (const std::string& mode : runLoopModes_) connection_->scheduleInRunLoop(runLoop, mode);
      outputStream();  // made now, so the body has somewhere to go
      connection_->start();
    }
  }
  postOnMain(kDidStartNotification);
  // Ends an operation that was cancelled before it had a connection: cancelConnection() then
  // merely records the error, and no connection event will come to finish it. A task from cancel()
  // that runs after this finds kFinished and changes nothing.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isCancelled() && state() == kExecuting) {
    error_ = cancellationError();
    connection_.reset();
    closeStream();
    finish();
  }
}

// The flag is set at once on the calling thread, while the connection is stopped later on the
// network thread. isFinished() can thus still be false when cancel() returns, and an operation not
// yet started does not finish until it is started.
void APURLConnectionOperation::cancel() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isFinished() || isCancelled()) return;
  notifyChange("isCancelled", KeyValueChange::WillChange);
  Operation::cancel();
  notifyChange("isCancelled", KeyValueChange::DidChange);
  auto me = self();
  networkRequestThread()->perform([me] { me->cancelConnection(); });
}

void APURLConnectionOperation::cancelConnection() {
  os::net::URLConnectionPtr connection;
  os::ErrorPtr error;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    error = cancellationError();
    if (state() == kFinished) return;
    error_ = error;
    connection = connection_;
  }
  // Done after lock_ is released, so the connection is not called with it held. The failure is
  // then delivered by hand, which ends the load the same way as a network failure. Without a
  // connection, just the error is kept.
  if (connection) {
    connection->cancel();
    connection_didFailWithError(connection, error);
  }
}

void APURLConnectionOperation::pause() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isPaused() || isFinished() || isCancelled()) return;
  if (isExecuting()) {
    auto me = self();
    // The task needs lock_, which pause() holds until the state is set. Data that arrives before
    // the connection is gone is turned away by the state test in connection_didReceiveData(), and
    // outputStream_ keeps what was loaded so far.
    networkRequestThread()->perform([me] {
      os::net::URLConnectionPtr connection;
      {
        std::lock_guard<std::recursive_mutex> inner(me->lock_);
        connection = std::move(me->connection_);
        me->connection_.reset();
      }
      if (connection) connection->cancel();
    });
    // The finish notification is posted for a pause too, though the operation is not finished;
    // after resume() another start notification follows.
    postOnMain(kDidFinishNotification);
  }
  setState(kPaused);
}

void APURLConnectionOperation::resume() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!isPaused()) return;
  // Goes through kReady because start() refuses other states. lock_ is held over both calls, so no
  // other thread can change the state in between.
  setState(kReady);
  start();
}

void APURLConnectionOperation::finish() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (isFinished()) return;
  setState(kFinished);
  // setState() may refuse the move, so the state is read again and the notification goes out only
  // for a real finish. The early return above keeps it to one.
  if (isFinished()) postOnMain(kDidFinishNotification);
}

// --- connection events ---------------------------------------------------

void APURLConnectionOperation::connection_willSendRequestForAuthenticationChallenge(
    const URLConnectionPtr& connection, const os::net::URLAuthenticationChallengePtr& challenge) {
  AuthenticationChallengeBlock block;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    block = authenticationChallenge_;
  }
  // The block is called without lock_ and takes over the whole answer to the challenge, so none of
  // the checks below run.
  if (block) {
    block(connection, challenge);
    return;
  }
  const auto& space = challenge->protectionSpace();
  if (space.authenticationMethod() == os::net::kURLAuthenticationMethodServerTrust) {
    const auto& trust = space.serverTrust();
    if (trust && serverTrustIsAcceptable(trust)) {
      challenge->sender()->useCredential(os::net::URLCredential::credentialForTrust(trust),
                                         *challenge);
    } else {
      challenge->sender()->cancelAuthenticationChallenge(*challenge);
    }
    return;
  }
  os::net::URLCredentialPtr credential = this->credential();
  // The credential is tried once. After a failure the same one would be refused again, so the load
  // goes on without it.
  if (challenge->previousFailureCount() == 0 && credential) {
    challenge->sender()->useCredential(credential, *challenge);
  } else {
    challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(*challenge);
  }
}

bool APURLConnectionOperation::serverTrustIsAcceptable(
    const os::net::ServerTrustPtr& serverTrust) const {
  const std::vector<os::Data>& chain = serverTrust->certificateChain();
  SSLPinningMode mode = pinningMode_;
  if (mode == SSLPinningMode::None) {
    // The flag for invalid certificates counts only in this mode; the pinned modes do not look at
    // it.
    if (allowsInvalidSSLCertificate_) return true;
    auto trust = os::security::Trust::createForServer(chain, serverTrust->host());
    os::security::TrustResultType result = os::security::kSecTrustResultInvalid;
    // Success here means that the evaluation ran, not that the chain is trusted; the verdict is in
    // result. Unspecified is the usual verdict for a valid chain for which the user has made no
    // trust setting.
    if (!trust || trust->evaluate(&result) != os::security::errSecSuccess) return false;
    return result == os::security::kSecTrustResultUnspecified ||
           result == os::security::kSecTrustResultProceed;
  }
  // Pinning: one presented certificate (or its key) is pinned ...
  bool matched = false;
  if (mode == SSLPinningMode::Certificate) {
    std::vector<os::Data> certificates = pinnedCertificates();
    // Whole certificates are compared byte for byte, at any position in the chain, so a renewed
    // one no longer matches. In the key mode below, a renewed certificate that keeps its key still
    // does.
    matched = std::any_of(chain.begin(), chain.end(),
                          [&](const os::Data& der) { return contains(certificates, der); });
  } else {
    std::vector<os::Data> keys = pinnedPublicKeys();
    matched = std::any_of(chain.begin(), chain.end(), [&](const os::Data& der) {
      auto key = publicKeyOf(der);
      return key && contains(keys, *key);
    });
  }
  if (!matched) return false;
  // ... and the chain really is the server's: issued, for the host, under a
  // pinned certificate or a trusted authority. A presented copy of a pinned
  // authority beside a leaf it never issued does not pass.
  auto trust = os::security::Trust::createForServer(chain, serverTrust->host());
  if (!trust) return false;
  std::vector<os::security::CertificatePtr> anchors;
  for (const os::Data& der : pinnedCertificates()) {
    if (auto certificate = os::security::Certificate::createWithData(der))
      anchors.push_back(certificate);
  }
  trust->setAnchorCertificates(anchors);
  // Setting anchors alone would limit trust to them; false keeps the system's authorities valid as
  // well.
  trust->setAnchorCertificatesOnly(false);
  return trust->evaluateWithError();
}

bool APURLConnectionOperation::connectionShouldUseCredentialStorage(const URLConnectionPtr&) {
  return shouldUseCredentialStorage_;
}

std::shared_ptr<os::foundation::InputStream> APURLConnectionOperation::connection_needNewBodyStream(
    const URLConnectionPtr& connection) {
  std::shared_ptr<os::foundation::InputStream> body = inputStream();
  if (body) {
    if (auto copy = body->copyStream()) return copy;
  }
  (void)connection;
  // Ends the load with the cancellation error, though isCancelled() stays as it was because
  // cancel() is not called.
  cancelConnection();
  return nullptr;
}

std::optional<os::net::URLRequest>
APURLConnectionOperation::connection_willSendRequest_redirectResponse(
    const URLConnectionPtr& connection, const os::net::URLRequest& request,
    const os::net::URLResponsePtr& redirectResponse) {
  RedirectResponseBlock block;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    block = redirectResponse_;
  }
  if (block) return block(connection, request, redirectResponse);
  return request;
}

void APURLConnectionOperation::connection_didSendBodyData(const URLConnectionPtr&,
                                                          std::int64_t bytesWritten,
                                                          std::int64_t totalBytesWritten,
                                                          std::int64_t totalExpected) {
  ProgressBlock block;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    block = uploadProgress_;
  }
  if (!block) return;
  os::dispatch::mainQueue()->async([block, bytesWritten, totalBytesWritten, totalExpected] {
    block(static_cast<std::uint64_t>(bytesWritten), totalBytesWritten, totalExpected);
  });
}

void APURLConnectionOperation::connection_didReceiveResponse(
    const URLConnectionPtr&, const os::net::URLResponsePtr& response) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  response_ = response;
  // Both are derived from the response, so a new response makes the cached ones stale.
  responseString_.reset();
  responseStringEncoding_.reset();
  auto http = os::net::asHTTPResponse(response);
  // Say 400 bytes are held and Range asks for the rest. A 206 carries on at byte 400, whereas a
  // 200 brings the whole body; appended to the held part, the first 400 bytes would be there
  // twice.
  if (outputStreamBytes_ > 0 && http && http->statusCode() != 206 &&
      request_.valueForHTTPHeaderField("Range")) {
    // A resumed load answered with the whole body: start the body again
    // rather than append it to the part already held.
    if (!ownsOutputStream_) {
      // A stream set by the caller may have passed its bytes on already and cannot be emptied
      // here, so the load fails.
      failWhileLoading(os::Error::make(os::kURLErrorDomain, os::net::kURLErrorCannotWriteToFile));
      return;
    }
    outputStream_->close();
    outputStream_ = os::foundation::OutputStream::outputStreamToMemory();
    outputStreamBytes_ = 0;
  }
  outputStream()->open();
}

void APURLConnectionOperation::connection_didReceiveData(const URLConnectionPtr& connection,
                                                         const os::Data& data) {
  ProgressBlock block;
  std::int64_t expected = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (connection != connection_ || state() != kExecuting) return;  // a paused load's tail
    auto stream = outputStream();
    // Every byte goes to the stream: a short write is continued; a stream
    // that takes nothing more fails the load.
    std::size_t written = paysdk::operation::writeCompletely(*stream, data);
    outputStreamBytes_ += written;
    if (written < data.size()) {
      os::ErrorPtr error = stream->streamError();
      if (!error) error = os::Error::make(os::kURLErrorDomain, os::net::kURLErrorCannotWriteToFile);
      failWhileLoading(error);
      return;
    }
    block = downloadProgress_;
    if (response_) expected = response_->expectedContentLength();
  }
  auto me = self();
  std::uint64_t length = data.size();
  os::dispatch::mainQueue()->async([me, block, length, expected] {
    // The total is added up here, in order on the main queue, so chunks of 1000 and 500 bytes
    // report 1000 and then 1500. totalBytesRead_ can therefore trail the bytes already written to
    // the stream.
    std::int64_t total = me->totalBytesRead_ += static_cast<std::int64_t>(length);
    if (block) block(length, total, expected);
  });
}

void APURLConnectionOperation::failWhileLoading(os::ErrorPtr error) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // connection_ is emptied before cancel(), so an event the connection still delivers fails the
  // comparison with connection_ and is ignored.
  os::net::URLConnectionPtr connection = std::move(connection_);
  connection_.reset();
  if (connection) connection->cancel();
  error_ = std::move(error);
  closeStream();
  finish();
}

void APURLConnectionOperation::connectionDidFinishLoading(const URLConnectionPtr& connection) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (connection != connection_ || state() != kExecuting) return;
  // The body is read before the stream is closed and stored before finish(), since a completion
  // block may ask for it at once.
  responseData_ = outputStream()->dataWrittenToMemory();
  closeStream();
  finish();
  connection_.reset();
}

void APURLConnectionOperation::connection_didFailWithError(const URLConnectionPtr& connection,
                                                           const os::ErrorPtr& error) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // cancelConnection() comes through here as well. A load that has already ended or been paused
  // keeps its state, and a partial body is not put into responseData_.
  if (connection != connection_ || state() != kExecuting) return;
  error_ = error;
  closeStream();
  finish();
  connection_.reset();
}

os::net::CachedURLResponsePtr APURLConnectionOperation::connection_willCacheResponse(
    const URLConnectionPtr& connection, const os::net::CachedURLResponsePtr& cachedResponse) {
  CacheResponseBlock block;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    block = cacheResponse_;
  }
  if (block) return block(connection, cachedResponse);
  // Null keeps the reply of a cancelled load out of the cache. A block, if set, has decided before
  // this test is reached.
  if (isCancelled()) return nullptr;
  return cachedResponse;
}

// Callers hold lock_. The stream is closed but not released, so outputStream() still returns the
// same one afterwards.
void APURLConnectionOperation::closeStream() {
  if (outputStream_) outputStream_->close();
}

// --- fields --------------------------------------------------------------

os::net::URLRequest APURLConnectionOperation::request() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return request_;
}

void APURLConnectionOperation::setRequest(os::net::URLRequest request) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  request_ = std::move(request);
}

os::net::URLResponsePtr APURLConnectionOperation::response() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return response_;
}

os::ErrorPtr APURLConnectionOperation::transportError() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return error_;
}

os::ErrorPtr APURLConnectionOperation::error() { return transportError(); }

std::optional<os::Data> APURLConnectionOperation::responseData() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return responseData_;
}

os::foundation::StringEncoding APURLConnectionOperation::responseStringEncoding() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The encoding is kept once a response is there. Before that UTF-8 is returned but not stored,
  // so a later response still decides.
  if (!responseStringEncoding_ && response_) {
    responseStringEncoding_ = paysdk::operation::responseStringEncoding(*response_);
  }
  return responseStringEncoding_.value_or(os::foundation::StringEncoding::UTF8);
}

std::optional<std::string> APURLConnectionOperation::responseString() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!responseString_ && response_ && responseData_) {
    responseString_ = os::foundation::decodeString(*responseData_, responseStringEncoding());
  }
  return responseString_;
}

std::shared_ptr<os::foundation::InputStream> APURLConnectionOperation::inputStream() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return request_.HTTPBodyStream();
}

void APURLConnectionOperation::setInputStream(std::shared_ptr<os::foundation::InputStream> stream) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  notifyChange("inputStream", KeyValueChange::WillChange);
  request_.setHTTPBodyStream(std::move(stream));
  notifyChange("inputStream", KeyValueChange::DidChange);
}

std::shared_ptr<os::foundation::OutputStream> APURLConnectionOperation::outputStream() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!outputStream_) {
    outputStream_ = os::foundation::OutputStream::outputStreamToMemory();
    outputStreamBytes_ = 0;
    // Marks a stream made here, which connection_didReceiveResponse() may throw away and make
    // anew.
    ownsOutputStream_ = true;
  }
  return outputStream_;
}

void APURLConnectionOperation::setOutputStream(
    std::shared_ptr<os::foundation::OutputStream> stream) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Setting the same stream again must not close it. A different one closes the old stream and
  // starts the count at 0. Null is allowed: outputStream() then makes a memory stream on its next
  // use.
  if (stream == outputStream_) return;
  notifyChange("outputStream", KeyValueChange::WillChange);
  if (outputStream_) outputStream_->close();
  outputStream_ = std::move(stream);
  outputStreamBytes_ = 0;
  ownsOutputStream_ = false;
  notifyChange("outputStream", KeyValueChange::DidChange);
}

std::uint64_t APURLConnectionOperation::bytesWrittenToOutputStream() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return outputStreamBytes_;
}

std::set<std::string> APURLConnectionOperation::runLoopModes() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return runLoopModes_;
}

void APURLConnectionOperation::setRunLoopModes(std::set<std::string> modes) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Read when a connection is made, so a change reaches the next connection and not the running
  // one.
  runLoopModes_ = std::move(modes);
}

os::net::URLCredentialPtr APURLConnectionOperation::credential() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return credential_;
}

void APURLConnectionOperation::setCredential(os::net::URLCredentialPtr credential) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  credential_ = std::move(credential);
}

os::Value APURLConnectionOperation::userInfo() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return userInfo_;
}

void APURLConnectionOperation::setUserInfo(os::Value userInfo) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  userInfo_ = std::move(userInfo);
}

os::ui::BackgroundTaskIdentifier APURLConnectionOperation::backgroundTaskIdentifier() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return backgroundTask_;
}

void APURLConnectionOperation::setUploadProgressBlock(ProgressBlock block) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  uploadProgress_ = std::move(block);
}

void APURLConnectionOperation::setDownloadProgressBlock(ProgressBlock block) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  downloadProgress_ = std::move(block);
}

void APURLConnectionOperation::setWillSendRequestForAuthenticationChallengeBlock(
    AuthenticationChallengeBlock block) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  authenticationChallenge_ = std::move(block);
}

void APURLConnectionOperation::setCacheResponseBlock(CacheResponseBlock block) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  cacheResponse_ = std::move(block);
}

void APURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  redirectResponse_ = std::move(block);
}

void APURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (backgroundTask_ != os::ui::kBackgroundTaskInvalid) return;
  // The expiration block gets a weak pointer, because a strong one would keep the operation alive
  // for as long as the block is held, and the destructor could not come to end the task.
  std::weak_ptr<APURLConnectionOperation> weak = self();
  backgroundTask_ = os::ui::Application::sharedInstance().beginBackgroundTaskWithExpirationHandler(
      [weak, handler] {
        if (handler) handler();
        auto me = weak.lock();
        if (!me) return;
        me->cancel();
        os::ui::BackgroundTaskIdentifier task;
        {
          std::lock_guard<std::recursive_mutex> inner(me->lock_);
          // The identifier is taken and cleared in one locked step, so the destructor cannot end
          // the same task again.
          task = me->backgroundTask_;
          me->backgroundTask_ = os::ui::kBackgroundTaskInvalid;
        }
        if (task != os::ui::kBackgroundTaskInvalid)
          os::ui::Application::sharedInstance().endBackgroundTask(task);
      });
}

std::string APURLConnectionOperation::description() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + className() + ": " + address + ", state: " + keyPathFromState(state()) +
         ", cancelled: " + (isCancelled() ? "YES" : "NO") + " request: " + request_.description() +
         ", response: " + (response_ ? response_->description() : std::string("(null)")) + ">";
}

// --- archiving and copying -------------------------------------------------

namespace {

// A body given as a stream is not stored, only body bytes are. A missing URL or body leaves out
// its key, which requestFromValue() treats as absent.
os::Value requestValue(const os::net::URLRequest& request) {
  os::MutableDict headers;
  for (const auto& [name, value] : request.allHTTPHeaderFields().fields())
    headers.set(name, os::Value(value));
  os::MutableDict out;
  if (request.URL()) out.set("URL", os::Value(request.URL()->absoluteString()));
  out.set("HTTPMethod", os::Value(request.HTTPMethod()));
  out.set("headers", headers.value());
  if (request.HTTPBody()) out.set("body", os::Value(*request.HTTPBody()));
  out.set("timeoutInterval", os::Value(request.timeoutInterval()));
  return out.value();
}

std::optional<os::net::URLRequest> requestFromValue(const os::Value& value) {
  // The URL is the one required entry; other entries that are missing or of the wrong kind leave
  // the request's defaults.
  if (!value.isDict() || !value["URL"].isString()) return std::nullopt;
  os::net::URLRequest request(os::URL::parse(value["URL"].str()));
  if (!request.URL()) return std::nullopt;
  if (value["HTTPMethod"].isString()) request.setHTTPMethod(value["HTTPMethod"].str());
  if (value["headers"].isDict()) {
    for (const auto& [name, item] : value["headers"].entries())
      if (item.isString()) request.setValue(item.str(), name);
  }
  if (value["body"].isData()) request.setHTTPBody(value["body"].data());
  if (value["timeoutInterval"].isNumber())
    request.setTimeoutInterval(value["timeoutInterval"].doubleValue());
  return request;
}

os::Value responseValue(const os::net::URLResponsePtr& response) {
  if (!response || !response->URL()) return os::Value();
  os::MutableDict out;
  out.set("URL", os::Value(response->URL()->absoluteString()));
  out.set("MIMEType", os::Value(response->MIMEType()));
  out.set("expectedContentLength", os::Value(response->expectedContentLength()));
  out.set("textEncodingName", os::Value(response->textEncodingName()));
  // statusCode is written for HTTP responses alone, and its presence tells responseFromValue()
  // which class to build.
  if (auto http = os::net::asHTTPResponse(response)) {
    out.set("statusCode", os::Value(static_cast<std::int64_t>(http->statusCode())));
    out.set("HTTPVersion", os::Value(http->HTTPVersion()));
    out.set("headers", http->allHeaderFields());
  }
  return out.value();
}

os::net::URLResponsePtr responseFromValue(const os::Value& value) {
  if (!value.isDict() || !value["URL"].isString()) return nullptr;
  auto url = os::URL::parse(value["URL"].str());
  if (!url) return nullptr;
  if (value["statusCode"].isNumber()) {
    os::net::HTTPHeaderFields headers;
    if (value["headers"].isDict()) {
      for (const auto& [name, item] : value["headers"].entries())
        if (item.isString()) headers.set(name, item.str());
    }
    return os::net::HTTPURLResponse::make(url, static_cast<int>(value["statusCode"].integerValue()),
                                          std::move(headers), value["HTTPVersion"].str());
  }
  return std::make_shared<os::net::URLResponse>(url, value["MIMEType"].str(),
                                                value["expectedContentLength"].integerValue(),
                                                value["textEncodingName"].str());
}

// Domain, code and text survive; other user info, such as the failing URL, is lost in the archive.
os::Value errorValue(const os::ErrorPtr& error) {
  if (!error) return os::Value();
  return os::Value::dict({{"domain", os::Value(error->domain())},
                          {"code", os::Value(error->code())},
                          {"description", os::Value(error->localizedDescription())}});
}

os::ErrorPtr errorFromValue(const os::Value& value) {
  if (!value.isDict() || !value["domain"].isString()) return nullptr;
  return os::Error::withDescription(value["domain"].str(), value["code"].integerValue(),
                                    value["description"].str());
}

}  // namespace

void APURLConnectionOperation::encodeWithCoder(os::foundation::KeyedArchiver& coder) const {
  auto* me = const_cast<APURLConnectionOperation*>(this);
  // Archiving pauses a running load as a side effect, hence the const_cast in a const method. A
  // finished or cancelled operation is left alone by pause().
  me->pause();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  coder.encodeObject(requestValue(request_), "request");
  State archived = state();
  // The part of a body loaded so far is not stored, so such a load is archived as ready and the
  // restored operation starts from the beginning.
  if (archived == kExecuting || archived == kPaused) archived = kReady;
  coder.encodeInteger(archived, "state");
  coder.encodeBool(isCancelled(), "isCancelled");
  coder.encodeObject(responseValue(response_), "response");
  coder.encodeObject(errorValue(error_), "error");
  if (responseData_) coder.encodeObject(os::Value(*responseData_), "responseData");
  coder.encodeInt64(totalBytesRead_, "totalBytesRead");
  coder.encodeBool(allowsInvalidSSLCertificate_, "allowsInvalidSSLCertificate");
}

bool APURLConnectionOperation::initWithCoder(os::foundation::KeyedUnarchiver& coder) {
  auto request = requestFromValue(coder.decodeObjectForKey("request"));
  // Checked before a field is touched, so false leaves the operation as it was.
  if (!request) return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  request_ = std::move(*request);
  std::int64_t archived = coder.decodeIntegerForKey("state");
  if (coder.decodeBoolForKey("isCancelled")) Operation::cancel();
  // Stored without notifications: nobody observes an operation being made.
  if (archived == kFinished) {
    state_ = kFinished;
    Operation::setFinished(true);
  }
  response_ = responseFromValue(coder.decodeObjectForKey("response"));
  error_ = errorFromValue(coder.decodeObjectForKey("error"));
  os::Value data = coder.decodeObjectForKey("responseData");
  if (data.isData()) responseData_ = data.data();
  totalBytesRead_ = coder.decodeInt64ForKey("totalBytesRead");
  allowsInvalidSSLCertificate_ = coder.decodeBoolForKey("allowsInvalidSSLCertificate");
  return true;
}

std::optional<os::Data> APURLConnectionOperation::archivedData() {
  os::foundation::KeyedArchiver coder;
  encodeWithCoder(coder);
  return coder.encodedData();
}

std::shared_ptr<APURLConnectionOperation> APURLConnectionOperation::unarchive(
    const os::Data& data) {
  auto coder = os::foundation::KeyedUnarchiver::forReadingWithData(data);
  if (!coder) return nullptr;
  // Decoded here because the constructor needs a request; initWithCoder() decodes it once more.
  // The result is of this base class, whatever class was archived.
  auto request = requestFromValue(coder->decodeObjectForKey("request"));
  if (!request) return nullptr;
  auto operation = std::make_shared<APURLConnectionOperation>(*request);
  // The coder's error is looked at last, so that a failure it recorded during the decoding above
  // rejects the archive.
  if (!operation->initWithCoder(*coder) || coder->error()) return nullptr;
  return operation;
}

std::shared_ptr<APURLConnectionOperation> APURLConnectionOperation::copy() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // makeSibling() is virtual, so a subclass object can be copied as its own class. The copy gets
  // the request and the blocks but no response, body or error, so it can be started even when this
  // operation has finished. Its fields are set without its lock, since nobody else holds it yet.
  auto operation = makeSibling(request_);
  operation->uploadProgress_ = uploadProgress_;
  operation->downloadProgress_ = downloadProgress_;
  operation->authenticationChallenge_ = authenticationChallenge_;
  operation->cacheResponse_ = cacheResponse_;
  operation->redirectResponse_ = redirectResponse_;
  operation->allowsInvalidSSLCertificate_ = allowsInvalidSSLCertificate_.load();
  return operation;
}
