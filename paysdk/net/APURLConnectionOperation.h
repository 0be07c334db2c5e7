// APURLConnectionOperation: one HTTP request as a concurrent operation of an
// operation queue, its connection run on the one shared network thread
// "VZNetworking".
//
// OVERALL DESIGN
//
//   ready (1)      the constructor (initWithRequest:): the request, the
//                  named recursive lock_, run-loop modes {common modes},
//                  credential storage on. A memory output stream is made on
//                  first use.
//   executing (2)  start() (any thread, under lock_) found it ready; it hands
//                  operationDidStart to the network thread. There, under
//                  lock_ and unless cancelled, connection_ is made, scheduled
//                  on the thread's run loop and started; the start
//                  notification follows on the main queue. A cancelled
//                  operation never connects: it finishes with −999.
//                  The connection's events arrive on the network thread:
//                  response_ (the output stream opened), every chunk written
//                  whole into the output stream (a stream that refuses bytes
//                  fails the load: nothing is dropped), progress on the main
//                  queue, then responseData_ and finished, or the error and
//                  finished.
//   paused (−1)    pause() cancels a running connection on the network thread
//                  and posts "1"; resume() makes it ready and starts again
//                  (APHTTPRequestOperation asks for the rest of the body).
//   finished (3)   finish(): the state moves on, the queue hears of it, the
//                  completion block runs, "1" is posted on the main queue.
//
// setState() takes only the transitions of stateTransitionIsValid; each
// change sends will-change notifications for the new, then the old key path,
// and did-change for the old, then the new (observers: addKeyValueObserver,
// told on the thread that made the change, under lock_).
//
// Server trust (connection_willSendRequestForAuthenticationChallenge, mode by
// SSLPinningMode): 0 verifies the presented chain and the host name against
// the system's authorities and those installed on the device; 1 and 2 need a
// presented key (1) or certificate (2) among the bundle's ".cer" files and a
// chain, for the host, that reaches a pinned certificate or a trusted
// authority. Anything else cancels the challenge (error −1012).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"
#include "os/dispatch/Operation.h"
#include "os/dispatch/Thread.h"
#include "os/foundation/InputStream.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/OutputStream.h"
#include "os/foundation/StringEncoding.h"
#include "os/net/URLConnection.h"
#include "os/net/URLConnectionDelegate.h"
#include "os/net/URLCredential.h"
#include "os/net/URLRequest.h"
#include "os/net/URLResponse.h"
#include "os/ui/Application.h"
#include "rpc/operation/URLOperationState.h"

class APURLConnectionOperation : public os::dispatch::Operation,
                                 public os::net::URLConnectionDelegate,
                                 public os::foundation::Coding {
 public:
  // The shared table's values (rpc/operation/URLOperationState.h).
  enum State : std::int16_t {
    kPaused = paysdk::operation::kPaused,
    kReady = paysdk::operation::kReady,
    kExecuting = paysdk::operation::kExecuting,
    kFinished = paysdk::operation::kFinished
  };
  enum class SSLPinningMode : std::int32_t { None = 0, PublicKey = 1, Certificate = 2 };
  enum class KeyValueChange { WillChange, DidChange };

  static constexpr const char* kLockName = "com.sdpnet.networking.operation.APlock";
  static constexpr const char* kThreadName = "VZNetworking";
  // Posted on the main queue with the operation as object.
  static constexpr const char* kDidStartNotification = "com.sdpnet.networking.operation.APstart";
  static constexpr const char* kDidFinishNotification = "1";  // finished or paused

  using ProgressBlock =
      std::function<void(std::uint64_t bytes, std::int64_t totalBytes, std::int64_t totalExpected)>;
  using AuthenticationChallengeBlock = std::function<void(
      const os::net::URLConnectionPtr&, const os::net::URLAuthenticationChallengePtr&)>;
  using CacheResponseBlock = std::function<os::net::CachedURLResponsePtr(
      const os::net::URLConnectionPtr&, const os::net::CachedURLResponsePtr&)>;
  using RedirectResponseBlock = std::function<std::optional<os::net::URLRequest>(
      const os::net::URLConnectionPtr&, const os::net::URLRequest&,
      const os::net::URLResponsePtr&)>;
  // Told of a change of a key path ("isReady", "isExecuting", "isFinished",
  // "isPaused", "state", "isCancelled", "inputStream", "outputStream").
  using KeyValueObserver = std::function<void(APURLConnectionOperation& operation,
                                              const std::string& keyPath, KeyValueChange change)>;

  // The object of the two notifications: the operation that posted them.
  class Notice : public os::Object {
   public:
    std::shared_ptr<APURLConnectionOperation> operation;
    std::string className() const override { return "APURLConnectionOperation"; }
  };

  // initWithRequest:.
  explicit APURLConnectionOperation(os::net::URLRequest request);
  ~APURLConnectionOperation() override;

  // --- the shared network thread and the pinned material -------------------
  // The thread "VZNetworking", started on first use; its run loop runs for
  // ever.
  static os::dispatch::ThreadPtr networkRequestThread();
  // The DER bytes of every "*.cer" in the main bundle's top folder, read once.
  static std::vector<os::Data> pinnedCertificates();
  // The public keys of those certificates (DER SubjectPublicKeyInfo).
  static std::vector<os::Data> pinnedPublicKeys();
  // Tests: the pinned sets are read again at the next use.
  static void resetPinnedMaterialForTesting();

  // --- the operation protocol --------------------------------------------
  void start() override;
  void cancel() override;
  virtual void pause();
  void resume();
  bool isAsynchronous() const override { return true; }
  bool isPaused() const { return state() == kPaused; }
  // State ready and every dependency done (the queue asks the base's).
  bool isReady() const;
  bool isExecuting() const { return state() == kExecuting; }
  bool isFinished() const { return state() == kFinished; }

  State state() const { return static_cast<State>(state_.load()); }
  void setState(State state);
  void finish();
  static std::string keyPathFromState(std::int32_t state) {
    return paysdk::operation::keyPathFromState(state);
  }
  static bool stateTransitionIsValid(std::int32_t from, std::int32_t to, bool cancelled) {
    return paysdk::operation::stateTransitionIsValid(from, to, cancelled);
  }

  // The name of the operation's recursive lock (kLockName).
  const char* lockName() const { return kLockName; }

  int addKeyValueObserver(KeyValueObserver observer);
  void removeKeyValueObserver(int token);

  // Under the lock; the block runs once, on a worker thread, when the
  // operation finishes (then it is gone, so the two release each other).
  void setCompletionBlock(std::function<void()> block);

  // --- fields ----------------------------------------------------------------
  os::net::URLRequest request() const;
  os::net::URLResponsePtr response() const;
  os::ErrorPtr transportError() const;
  // The error of the load (this class: the transport or cancellation error).
  virtual os::ErrorPtr error();
  std::optional<os::Data> responseData() const;
  std::int64_t totalBytesRead() const { return totalBytesRead_; }
  // Under the lock, once there is a response: the response's text encoding,
  // UTF-8 when it names none or one not known.
  virtual os::foundation::StringEncoding responseStringEncoding();
  // Under the lock, once there are a response and data: the body decoded.
  std::optional<std::string> responseString();

  std::shared_ptr<os::foundation::InputStream> inputStream() const;
  void setInputStream(std::shared_ptr<os::foundation::InputStream> stream);
  // A memory stream is made on first use.
  std::shared_ptr<os::foundation::OutputStream> outputStream();
  void setOutputStream(std::shared_ptr<os::foundation::OutputStream> stream);

  std::set<std::string> runLoopModes() const;
  void setRunLoopModes(std::set<std::string> modes);
  os::net::URLCredentialPtr credential() const;
  void setCredential(os::net::URLCredentialPtr credential);
  bool shouldUseCredentialStorage() const { return shouldUseCredentialStorage_; }
  void setShouldUseCredentialStorage(bool v) { shouldUseCredentialStorage_ = v; }
  bool allowsInvalidSSLCertificate() const { return allowsInvalidSSLCertificate_; }
  void setAllowsInvalidSSLCertificate(bool v) { allowsInvalidSSLCertificate_ = v; }
  SSLPinningMode SSLPinning() const { return pinningMode_; }
  void setSSLPinningMode(SSLPinningMode mode) { pinningMode_ = mode; }
  os::Value userInfo() const;
  void setUserInfo(os::Value userInfo);
  os::ui::BackgroundTaskIdentifier backgroundTaskIdentifier() const;

  void setUploadProgressBlock(ProgressBlock block);
  void setDownloadProgressBlock(ProgressBlock block);
  void setWillSendRequestForAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
  void setCacheResponseBlock(CacheResponseBlock block);
  void setRedirectResponseBlock(RedirectResponseBlock block);
  // Begins a background task when none is held; its expiry runs the handler,
  // cancels the operation and ends the task.
  void setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler);

  // "<Class: 0x…, state: isReady, cancelled: NO request: …, response: …>".
  std::string description() const;
  virtual std::string className() const { return "APURLConnectionOperation"; }

  // --- archiving and copying ------------------------------------------------
  // Pauses the operation first; an executing or paused one is archived as
  // ready.
  void encodeWithCoder(os::foundation::KeyedArchiver& coder) const override;
  // Restores what encodeWithCoder wrote (the request must be there).
  bool initWithCoder(os::foundation::KeyedUnarchiver& coder) override;
  // The archive of the operation; and a new operation of this class from one
  // (nullptr when it is none).
  std::optional<os::Data> archivedData();
  static std::shared_ptr<APURLConnectionOperation> unarchive(const os::Data& data);
  // A new operation of the same class with the request, the five blocks and
  // allowsInvalidSSLCertificate.
  std::shared_ptr<APURLConnectionOperation> copy() const;

  // --- the steps on the network thread -----------------------------------
  void operationDidStart();
  void cancelConnection();

  // --- connection events (network thread) ----------------------------------
  void connection_willSendRequestForAuthenticationChallenge(
      const os::net::URLConnectionPtr& connection,
      const os::net::URLAuthenticationChallengePtr& challenge) override;
  bool connectionShouldUseCredentialStorage(const os::net::URLConnectionPtr& connection) override;
  std::optional<os::net::URLRequest> connection_willSendRequest_redirectResponse(
      const os::net::URLConnectionPtr& connection, const os::net::URLRequest& request,
      const os::net::URLResponsePtr& redirectResponse) override;
  void connection_didSendBodyData(const os::net::URLConnectionPtr& connection,
                                  std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                                  std::int64_t totalBytesExpectedToWrite) override;
  void connection_didReceiveResponse(const os::net::URLConnectionPtr& connection,
                                     const os::net::URLResponsePtr& response) override;
  void connection_didReceiveData(const os::net::URLConnectionPtr& connection,
                                 const os::Data& data) override;
  void connectionDidFinishLoading(const os::net::URLConnectionPtr& connection) override;
  void connection_didFailWithError(const os::net::URLConnectionPtr& connection,
                                   const os::ErrorPtr& error) override;
  os::net::CachedURLResponsePtr connection_willCacheResponse(
      const os::net::URLConnectionPtr& connection,
      const os::net::CachedURLResponsePtr& cachedResponse) override;
  // connection:needNewBodyStream: a copy of the request's body stream, or
  // nullptr (and the connection cancelled) when it cannot be copied.
  std::shared_ptr<os::foundation::InputStream> connection_needNewBodyStream(
      const os::net::URLConnectionPtr& connection);

 protected:
  // A fresh operation of the receiver's class for copy() and unarchiving.
  virtual std::shared_ptr<APURLConnectionOperation> makeSibling(os::net::URLRequest request) const;
  void setRequest(os::net::URLRequest request);
  // Bytes written into the output stream since it was set (the offset a
  // resumed download continues from).
  std::uint64_t bytesWrittenToOutputStream() const;
  // The one recursive lock (its name: lockName()).
  mutable std::recursive_mutex lock_;

 private:
  std::shared_ptr<APURLConnectionOperation> self();
  void notifyChange(const std::string& keyPath, KeyValueChange change);
  void postOnMain(const char* name);
  os::ErrorPtr cancellationError() const;
  void closeStream();
  void failWhileLoading(os::ErrorPtr error);
  bool serverTrustIsAcceptable(const os::net::ServerTrustPtr& trust) const;

  os::net::URLRequest request_;
  os::net::URLResponsePtr response_;
  os::ErrorPtr error_;
  std::optional<os::Data> responseData_;
  std::optional<std::string> responseString_;
  std::optional<os::foundation::StringEncoding> responseStringEncoding_;
  std::shared_ptr<os::foundation::OutputStream> outputStream_;
  std::uint64_t outputStreamBytes_ = 0;
  bool ownsOutputStream_ = false;  // the memory stream made on first use
  std::set<std::string> runLoopModes_;
  os::net::URLConnectionPtr connection_;
  os::net::URLCredentialPtr credential_;
  os::Value userInfo_;
  os::ui::BackgroundTaskIdentifier backgroundTask_ = os::ui::kBackgroundTaskInvalid;
  std::atomic<std::int16_t> state_{kReady};
  std::atomic<std::int64_t> totalBytesRead_{0};
  std::atomic<bool> shouldUseCredentialStorage_{true};
  std::atomic<bool> allowsInvalidSSLCertificate_{false};
  std::atomic<SSLPinningMode> pinningMode_{SSLPinningMode::None};

  ProgressBlock uploadProgress_;
  ProgressBlock downloadProgress_;
  AuthenticationChallengeBlock authenticationChallenge_;
  CacheResponseBlock cacheResponse_;
  RedirectResponseBlock redirectResponse_;

  std::mutex observersMutex_;
  std::map<int, KeyValueObserver> observers_;
  int nextObserver_ = 1;
};

using APURLConnectionOperationPtr = std::shared_ptr<APURLConnectionOperation>;
