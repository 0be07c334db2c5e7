/*
 * Decides for one load whether a stored response answers it, and whether the network's answer may
 * be kept. The caller first runs lookup(), which may hand back a response to serve or remember a
 * stale one for addConditionalHeaders() and takeRevalidated(). For a network answer
 * considerStoring() then sets the limit and opens the candidate, collect() gathers the body, and
 * propose() hands over the entry; storing it is left to the caller. No locking is done here, so
 * calls on one object must not overlap.
 */
#include "os/net/URLCacheLoad.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "os/base/Date.h"
#include "os/base/Strings.h"
#include "os/net/HTTPCookie.h"
#include "os/net/URLResponseBody.h"

namespace os::net {

namespace {

// A plain substring test on the lowercased header, so token has to be given in lowercase. A
// missing header has no tokens.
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
      // max-age takes precedence over Expires. atof stops at the first character that is not part
      // of the number, so "max-age=60, public" gives 60: an age of 59 seconds is fresh, 60 is not.
      if (eq != std::string::npos) return age < std::atof(c.c_str() + eq + 1);
    }
  }
  os::Date base = cached.storageDate();
  if (auto date = http->valueForHTTPHeaderField("Date")) {
    if (auto d = parseHTTPDate(*date)) base = *d;
  }
  // The lifetime is measured from the server's own Date where that parses, so a difference between
  // the two clocks cancels out: Date 12:00 and Expires 12:10 give 600 seconds. An Expires that
  // does not parse means stale.
  if (auto expires = http->valueForHTTPHeaderField("Expires")) {
    auto e = parseHTTPDate(*expires);
    return e && age < e->timeIntervalSince(base);
  }
  if (auto modified = http->valueForHTTPHeaderField("Last-Modified")) {
    // Without explicit freshness, a tenth of the time since the last change is granted: changed
    // ten days before, fresh for one day.
    if (auto m = parseHTTPDate(*modified)) return age < 0.1 * base.timeIntervalSince(*m);
  }
  return false;
}

}  // namespace

URLCacheLoad::URLCacheLoad(std::function<URLCachePtr()> cache, URLRequestCachePolicy defaultPolicy,
                           bool memoryOnly)
    : cache_(std::move(cache)), defaultPolicy_(defaultPolicy), memoryOnly_(memoryOnly) {}

URLCacheLoad::Lookup URLCacheLoad::lookup(const URLRequest& request) {
  if (request.HTTPMethod() != "GET") return {};
  URLRequestCachePolicy policy = request.cachePolicy();
  if (policy == URLRequestCachePolicy::UseProtocolCachePolicy) policy = defaultPolicy_;
  if (policy == URLRequestCachePolicy::ReloadIgnoringLocalCacheData ||
      policy == URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData)
    return {};
  URLCachePtr cache = cache_ ? cache_() : nullptr;
  CachedURLResponsePtr cached = cache ? cache->cachedResponseForRequest(request) : nullptr;
  switch (policy) {
    // Age plays no part under this policy or the next; whatever is stored is served.
    case URLRequestCachePolicy::ReturnCacheDataElseLoad:
      if (!cached) return {};
      return {Action::Serve, cached};
    case URLRequestCachePolicy::ReturnCacheDataDontLoad:
      if (cached) return {Action::Serve, cached};
      return {Action::Unavailable, nullptr};
    default:
      break;
  }
  if (!cached) return {};
  if (policy == URLRequestCachePolicy::UseProtocolCachePolicy && isFresh(*cached))
    return {Action::Serve, cached};
  auto http = asHTTPResponse(cached->response());
  // If the caller set its own validators, a 304 refers to the caller's copy and not to the stored
  // one, so nothing is marked for revalidation.
  bool ownConditional = request.valueForHTTPHeaderField("If-None-Match") ||
                        request.valueForHTTPHeaderField("If-Modified-Since");
  if (http && !ownConditional &&
      (http->valueForHTTPHeaderField("ETag") || http->valueForHTTPHeaderField("Last-Modified")))
    revalidating_ = cached;
  return {};
}

void URLCacheLoad::addConditionalHeaders(HTTPHeaderFields& headers) const {
  if (!revalidating_) return;
  auto http = asHTTPResponse(revalidating_->response());
  if (!http) return;
  if (auto etag = http->valueForHTTPHeaderField("ETag")) headers.set("If-None-Match", *etag);
  if (auto modified = http->valueForHTTPHeaderField("Last-Modified"))
    headers.set("If-Modified-Since", *modified);
}

CachedURLResponsePtr URLCacheLoad::takeRevalidated() {
  CachedURLResponsePtr cached = std::move(revalidating_);
  revalidating_.reset();
  // A 304 confirms the stored body, so its age starts again from zero.
  if (cached) cached->setStorageDate(os::Date::now());
  return cached;
}

void URLCacheLoad::considerStoring(const URLRequest& original, const URLRequest& current,
                                   const HTTPURLResponse& response) {
  dropCandidate();
  URLCachePtr cache = cache_ ? cache_() : nullptr;
  int status = response.statusCode();
  if (!cache || original.HTTPMethod() != "GET" || current.HTTPMethod() != "GET" ||
      (status != 200 && status != 203) ||
      current.cachePolicy() == URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData ||
      hasToken(response.valueForHTTPHeaderField("Cache-Control"), "no-store") ||
      hasToken(current.valueForHTTPHeaderField("Cache-Control"), "no-store"))
    return;
  limit_ = std::max(cache->memoryCapacity(), cache->diskCapacity());
  std::int64_t expected = response.expectedContentLength();
  // A negative length means it is unknown; collect() then enforces the limit as bytes arrive.
  candidate_ = expected < 0 || static_cast<std::size_t>(expected) <= limit_;
  // Room for the announced body at once rather than grown (and copied) chunk
  // by chunk.
  if (candidate_) body_.reserve(roomForAnnouncedLength(expected));
}

void URLCacheLoad::collect(const char* data, std::size_t size) {
  if (!candidate_) return;
  if (body_.size() + size > limit_) {
    dropCandidate();
    return;
  }
  body_.insert(body_.end(), data, data + size);
}

void URLCacheLoad::dropCandidate() {
  candidate_ = false;
  // Swapping with an empty temporary releases the buffer, which clear() could leave allocated.
  os::Data().swap(body_);
}

URLCacheLoad::Proposal URLCacheLoad::propose(const URLResponsePtr& response) {
  URLCachePtr cache = cache_ ? cache_() : nullptr;
  if (!candidate_ || !response || !cache) {
    dropCandidate();
    return {};
  }
  auto proposed = std::make_shared<CachedURLResponse>(
      response, std::move(body_), os::Value(),
      memoryOnly_ ? URLCacheStoragePolicy::AllowedInMemoryOnly : URLCacheStoragePolicy::Allowed);
  // Also resets candidate_, so calling propose() again for the same answer returns an empty
  // proposal.
  dropCandidate();
  return {proposed, cache};
}

}  // namespace os::net
