// os::net::URLConnectionDelegate: the events of a run-loop connection
// (NSURLConnectionDelegate and NSURLConnectionDataDelegate). Every method is
// optional; the defaults follow the redirect, handle a challenge by default,
// and cache the proposed response. Events arrive on the run loop the
// connection is scheduled on (or its delegate queue).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/net/CachedURLResponse.h"
#include "os/net/URLAuthenticationChallenge.h"
#include "os/net/URLRequest.h"
#include "os/net/URLResponse.h"

namespace os::net {

class URLConnection;
using URLConnectionPtr = std::shared_ptr<URLConnection>;

class URLConnectionDelegate {
 public:
  virtual ~URLConnectionDelegate() = default;

  virtual void connection_didFailWithError(const URLConnectionPtr& /*connection*/,
                                           const os::ErrorPtr& /*error*/) {}
  virtual bool connectionShouldUseCredentialStorage(const URLConnectionPtr& /*connection*/) {
    return true;
  }
  // Answer through challenge->sender().
  virtual void connection_willSendRequestForAuthenticationChallenge(
      const URLConnectionPtr& /*connection*/, const URLAuthenticationChallengePtr& challenge) {
    challenge->sender()->performDefaultHandlingForAuthenticationChallenge(*challenge);
  }
  // Called for each redirect: answer the request to send, or nullopt to
  // receive the redirect response itself.
  virtual std::optional<URLRequest> connection_willSendRequest_redirectResponse(
      const URLConnectionPtr& /*connection*/, const URLRequest& request,
      const URLResponsePtr& /*redirectResponse*/) {
    return request;
  }
  virtual void connection_didReceiveResponse(const URLConnectionPtr& /*connection*/,
                                             const URLResponsePtr& /*response*/) {}
  virtual void connection_didReceiveData(const URLConnectionPtr& /*connection*/,
                                         const os::Data& /*data*/) {}
  // The same bytes handed over, for a delegate that keeps the body whole and
  // can take a chunk instead of copying it; by default they go to
  // connection_didReceiveData.
  virtual void connection_didReceiveOwnedData(const URLConnectionPtr& connection, os::Data data) {
    connection_didReceiveData(connection, data);
  }
  virtual void connection_didSendBodyData(const URLConnectionPtr& /*connection*/,
                                          std::int64_t /*bytesWritten*/,
                                          std::int64_t /*totalBytesWritten*/,
                                          std::int64_t /*totalBytesExpectedToWrite*/) {}
  // Answer the response to store, or nullptr.
  virtual CachedURLResponsePtr connection_willCacheResponse(
      const URLConnectionPtr& /*connection*/, const CachedURLResponsePtr& cachedResponse) {
    return cachedResponse;
  }
  virtual void connectionDidFinishLoading(const URLConnectionPtr& /*connection*/) {}
};

}  // namespace os::net
