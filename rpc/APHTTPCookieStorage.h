// APHTTPCookieStorage: the RPC client's own in-memory cookie store, the
// source of the "Cookie" header of every RPC request. Nothing in the system
// stores cookies today, so the header goes out empty; the store and its
// domain rules work all the same.
//
// Cookies are the platform's (os::net::HTTPCookie); two cookies are equal
// when name, domain and path agree. Every operation holds the store's
// recursive lock.
#pragma once

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/URL.h"
#include "os/net/HTTPCookie.h"

class APHTTPCookieStorage {
 public:
  static constexpr std::int64_t kNotFound = std::numeric_limits<std::int64_t>::max();

  static APHTTPCookieStorage& sharedHTTPCookieStorage();
  APHTTPCookieStorage() { cookies_.reserve(10); }

  // Replaces the first stored cookie equal to it, else appends it.
  void setCookie(const os::net::HTTPCookiePtr& cookie);
  // setCookie for each, under one hold of the lock (the URLs are not used).
  void setCookies(const std::vector<os::net::HTTPCookiePtr>& cookies, const os::URLPtr& url,
                  const os::URLPtr& mainDocumentURL);
  // Removes every stored cookie equal to it.
  void deleteCookie(const os::net::HTTPCookiePtr& cookie);
  void deleteAllCookies();
  std::int64_t indexOfCookie(const os::net::HTTPCookiePtr& cookie);
  // Always empty: the store answers only through the header text.
  std::vector<os::net::HTTPCookiePtr> cookiesForURL(const os::URLPtr& url);
  std::vector<os::net::HTTPCookiePtr> cookies();

  // The "Cookie" header for the URL: the "name=value" of each selected
  // cookie joined by ";"; "" when none; nullopt without a URL. A cookie
  // without a domain is offered always, one of a dot domain when the host
  // ends with it, any other when its domain is the host; among same-named
  // cookies of dot domains the most specific domain wins.
  std::optional<std::string> httpCookieHeaderStrForUrl(const os::URLPtr& url);
  // The domain rule: adds the cookie to the list, dropping the same-named
  // dot-domain cookies it is more specific than (or equal to), unless one
  // already there is more specific.
  void tryToAddCookie(const os::net::HTTPCookiePtr& cookie,
                      std::vector<os::net::HTTPCookiePtr>& list);

  void lock() { locker_.lock(); }
  void unlock() { locker_.unlock(); }

 private:
  std::recursive_mutex locker_;
  std::vector<os::net::HTTPCookiePtr> cookies_;
};
