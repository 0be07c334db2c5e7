// os::net::CachedURLResponse: a response and its body as kept by a URL cache
// (NSCachedURLResponse).
#pragma once

#include <memory>

#include "os/base/Data.h"
#include "os/base/Date.h"
#include "os/base/Value.h"
#include "os/net/URLResponse.h"

namespace os::net {

// The numbers are those of Foundation's NSURLCacheStoragePolicy, so they have to stay as they are.
enum class URLCacheStoragePolicy { Allowed = 0, AllowedInMemoryOnly = 1, NotAllowed = 2 };

class CachedURLResponse : public os::Object {
 public:
  // The storage date is the moment of construction, not a time read from the response's headers. A
  // caller that rebuilds an older entry must follow with setStorageDate, or its age starts again
  // from zero.
  CachedURLResponse(URLResponsePtr response, os::Data data, os::Value userInfo = os::Value(),
                    URLCacheStoragePolicy storagePolicy = URLCacheStoragePolicy::Allowed)
      : response_(std::move(response)),
        data_(std::move(data)),
        userInfo_(std::move(userInfo)),
        policy_(storagePolicy),
        date_(os::Date::now()) {}

  const URLResponsePtr& response() const { return response_; }
  const os::Data& data() const { return data_; }
  const os::Value& userInfo() const { return userInfo_; }
  // Only carried here: the class itself enforces nothing, so whoever stores the entry has to look
  // at it.
  URLCacheStoragePolicy storagePolicy() const { return policy_; }
  // When it was stored (for freshness).
  os::Date storageDate() const { return date_; }
  void setStorageDate(os::Date date) { date_ = date; }

  std::string className() const override { return "NSCachedURLResponse"; }

 private:
  URLResponsePtr response_;
  os::Data data_;
  os::Value userInfo_;
  URLCacheStoragePolicy policy_;
  os::Date date_;
};

using CachedURLResponsePtr = std::shared_ptr<CachedURLResponse>;

}  // namespace os::net
