// Internal: the URL cache's part in one load. At the start it looks the
// request up under its cache policy: a fresh stored answer is served, a stale
// one with a validator (ETag, Last-Modified) is revalidated with a
// conditional request. When the final answer's head arrives it decides
// whether the answer may be stored, collects its body up to the cache's
// capacity, and at the end proposes the entry for will-cache.
//
// Only a load that began as a GET stores anything: a POST (or any other
// method) that redirects turned into a GET carries a reply meant for that
// exchange alone (a login's session token, say), and such a reply never
// reaches the memory or disk cache.
#pragma once

#include <cstddef>
#include <functional>

#include "os/base/Data.h"
#include "os/net/CachedURLResponse.h"
#include "os/net/HTTPHeaderFields.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLCache.h"
#include "os/net/URLRequest.h"

namespace os::net {

class URLCacheLoad {
 public:
  // cache answers the cache of the moment (nullptr: none); defaultPolicy
  // stands in for a request's UseProtocolCachePolicy; memoryOnly stores
  // entries as AllowedInMemoryOnly.
  URLCacheLoad(std::function<URLCachePtr()> cache, URLRequestCachePolicy defaultPolicy,
               bool memoryOnly);

  enum class Action {
    Load,         // go to the network (conditionally when isRevalidating())
    Serve,        // answer with the stored response
    Unavailable,  // the policy forbids loading and nothing is stored: −1008
  };
  struct Lookup {
    Action action = Action::Load;
    CachedURLResponsePtr cached;  // with Serve
  };
  Lookup lookup(const URLRequest& request);

  bool isRevalidating() const { return revalidating_ != nullptr; }
  // If-None-Match and If-Modified-Since from the stored answer being revalidated.
  void addConditionalHeaders(HTTPHeaderFields& headers) const;
  // After a 304 to the conditional request: the stored answer, stored anew.
  CachedURLResponsePtr takeRevalidated();
  // A redirect leaves the stored answer behind.
  void forgetRevalidation() { revalidating_.reset(); }

  // The head of the final answer: whether its body is collected for storing.
  // original is the request the load began with, current the one answered.
  void considerStoring(const URLRequest& original, const URLRequest& current,
                       const HTTPURLResponse& response);
  // Body bytes of the answer (dropped once they pass the capacity).
  void collect(const char* data, std::size_t size);
  // Nothing of this answer is stored (served from the cache or a file, or a
  // redirect taken as the answer).
  void dropCandidate();

  // The entry to propose for will-cache and the cache it goes to; a null
  // entry when nothing is to be stored.
  struct Proposal {
    CachedURLResponsePtr proposed;
    URLCachePtr cache;
  };
  Proposal propose(const URLResponsePtr& response);

 private:
  std::function<URLCachePtr()> cache_;
  URLRequestCachePolicy defaultPolicy_;
  bool memoryOnly_;
  CachedURLResponsePtr revalidating_;
  bool candidate_ = false;
  std::size_t limit_ = 0;
  os::Data body_;
};

}  // namespace os::net
