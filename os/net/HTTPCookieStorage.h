// os::net::HTTPCookieStorage: a cookie store (NSHTTPCookieStorage). The
// shared store keeps its lasting cookies in the application container
// (Library/Cookies/Cookies.plist, written atomically on every change);
// ephemeral sessions get a store of their own in memory.
//
// The file is a binary property list, whose dates end in 2069: a cookie that
// expires later is written with the last date it holds. A cookie the file
// cannot hold at all (a name or value that is not UTF-8 text) is kept for
// this launch only. A save that fails is logged (os::log) and the next change
// writes the whole list again.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/base/Date.h"
#include "os/base/URL.h"
#include "os/net/HTTPCookie.h"

namespace os::net {

enum class HTTPCookieAcceptPolicy {
  Always = 0,
  Never = 1,
  OnlyFromMainDocumentDomain = 2,
};

class HTTPCookieStorage {
 public:
  // The process's store, persisted under the container's Library/Cookies
  // (the path is taken when the store is first used).
  static std::shared_ptr<HTTPCookieStorage> sharedHTTPCookieStorage();
  // A store in memory only.
  static std::shared_ptr<HTTPCookieStorage> makeInMemory();
  // A store that loads from and saves to the file (lasting cookies only).
  static std::shared_ptr<HTTPCookieStorage> makePersistent(std::string path);

  // Unexpired cookies, in the order stored.
  std::vector<HTTPCookiePtr> cookies() const;
  // The cookies to send to the URL: matching domain, path and scheme, not
  // expired; longer paths first.
  std::vector<HTTPCookiePtr> cookiesForURL(const os::URLPtr& url) const;
  // Stores the cookie, replacing one of the same name, domain and path; an
  // expired cookie removes that one instead. Ignores the accept policy.
  void setCookie(const HTTPCookiePtr& cookie);
  // Stores cookies received from a response to the URL, following the accept
  // policy (only-from-main-document compares the hosts' registrable parts;
  // without a main document URL the cookies are accepted).
  void setCookies(const std::vector<HTTPCookiePtr>& cookies, const os::URLPtr& url,
                  const os::URLPtr& mainDocumentURL);
  void deleteCookie(const HTTPCookiePtr& cookie);
  void removeCookiesSinceDate(os::Date date);
  void deleteAllCookies();

  HTTPCookieAcceptPolicy cookieAcceptPolicy() const;
  void setCookieAcceptPolicy(HTTPCookieAcceptPolicy policy);

  // The file of a persistent store ("" in memory).
  const std::string& path() const { return path_; }

  HTTPCookieStorage(std::string path);

 private:
  void loadLocked();
  void saveLocked() const;

  mutable std::mutex mutex_;
  std::string path_;
  bool loaded_ = false;
  std::vector<std::pair<HTTPCookiePtr, os::Date>> cookies_;  // with creation time
  HTTPCookieAcceptPolicy policy_ = HTTPCookieAcceptPolicy::Always;
};

using HTTPCookieStoragePtr = std::shared_ptr<HTTPCookieStorage>;

}  // namespace os::net
