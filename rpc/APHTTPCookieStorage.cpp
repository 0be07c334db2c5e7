/*
 * Keeps cookies in one vector, in the order they were first stored, and turns that list into
 * header text for a URL. Storing, finding and deleting share one identity test, so a cookie's
 * value plays no part in them. The header method filters the list by host and hands each match to
 * tryToAddCookie, which settles same-named dot-domain conflicts in a local list. setCookies and
 * the header method call other locking methods while they hold the lock, so the mutex has to be
 * recursive.
 */
#include "rpc/APHTTPCookieStorage.h"

#include <algorithm>

#include "os/base/NoDestructor.h"

namespace {

// A null equals nothing, not even another null, so deleting a null removes nothing and looking one
// up gives kNotFound.
bool equal(const os::net::HTTPCookiePtr& a, const os::net::HTTPCookiePtr& b) {
  return a && b && a->sameIdentity(*b);
}

bool startsWithDot(const std::string& s) { return !s.empty() && s[0] == '.'; }

// The size test comes first because the subtraction would wrap for a short text. A suffix with its
// leading dot matches whole labels only: "badexample.com" does not end with ".example.com", and
// neither does "example.com".
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

APHTTPCookieStorage& APHTTPCookieStorage::sharedHTTPCookieStorage() {
  static os::NoDestructor<APHTTPCookieStorage> storage;
  return *storage;
}

void APHTTPCookieStorage::setCookie(const os::net::HTTPCookiePtr& cookie) {
  if (!cookie) return;
  std::lock_guard<std::recursive_mutex> guard(locker_);
  for (auto& stored : cookies_) {
    if (equal(stored, cookie)) {
      // Overwriting in place keeps the cookie's position, and with it the order of the header.
      stored = cookie;
      return;
    }
  }
  cookies_.push_back(cookie);
}

void APHTTPCookieStorage::setCookies(const std::vector<os::net::HTTPCookiePtr>& cookies,
                                     const os::URLPtr&, const os::URLPtr&) {
  std::lock_guard<std::recursive_mutex> guard(locker_);
  for (const auto& cookie : cookies) setCookie(cookie);
}

void APHTTPCookieStorage::deleteCookie(const os::net::HTTPCookiePtr& cookie) {
  std::lock_guard<std::recursive_mutex> guard(locker_);
  std::erase_if(cookies_, [&](const auto& stored) { return equal(stored, cookie); });
}

void APHTTPCookieStorage::deleteAllCookies() {
  std::lock_guard<std::recursive_mutex> guard(locker_);
  cookies_.clear();
}

std::int64_t APHTTPCookieStorage::indexOfCookie(const os::net::HTTPCookiePtr& cookie) {
  std::lock_guard<std::recursive_mutex> guard(locker_);
  for (std::size_t i = 0; i < cookies_.size(); ++i) {
    if (equal(cookies_[i], cookie)) return static_cast<std::int64_t>(i);
  }
  return kNotFound;
}

std::vector<os::net::HTTPCookiePtr> APHTTPCookieStorage::cookiesForURL(const os::URLPtr&) {
  return {};
}

std::vector<os::net::HTTPCookiePtr> APHTTPCookieStorage::cookies() {
  std::lock_guard<std::recursive_mutex> guard(locker_);
  return cookies_;
}

std::optional<std::string> APHTTPCookieStorage::httpCookieHeaderStrForUrl(const os::URLPtr& url) {
  if (!url) return std::nullopt;
  std::lock_guard<std::recursive_mutex> guard(locker_);
  const std::string host = url->host();
  std::vector<os::net::HTTPCookiePtr> selected;
  for (const auto& cookie : cookies_) {
    // No null check is needed here, since setCookie is the only way into cookies_ and turns nulls
    // away.
    const std::string& domain = cookie->domain();
    if (domain.empty()) {
      tryToAddCookie(cookie, selected);
    } else if (startsWithDot(domain)) {
      if (endsWith(host, domain)) tryToAddCookie(cookie, selected);
    } else if (domain == host) {
      tryToAddCookie(cookie, selected);
    }
  }
  std::string header;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (i) header += ';';
    header += selected[i]->name() + "=" + selected[i]->value();
  }
  return header;
}

void APHTTPCookieStorage::tryToAddCookie(const os::net::HTTPCookiePtr& cookie,
                                         std::vector<os::net::HTTPCookiePtr>& list) {
  if (!cookie) return;
  std::lock_guard<std::recursive_mutex> guard(locker_);
  const std::string& domain = cookie->domain();
  // Cookies without a dot domain skip the contest, so two of the same name can both be sent.
  if (!startsWithDot(domain)) {
    list.push_back(cookie);
    return;
  }
  bool add = true;
  std::vector<os::net::HTTPCookiePtr> drop;
  for (const auto& existing : list) {
    if (existing->name() != cookie->name() || !startsWithDot(existing->domain())) continue;
    if (domain == existing->domain() || endsWith(domain, existing->domain())) {
      // Collected first and erased after the loop, because erasing here would invalidate the
      // loop's iterators. For example, an incoming ".gw.example.com" ends with a listed
      // ".example.com", so the listed one goes.
      drop.push_back(existing);
    } else if (endsWith(existing->domain(), domain)) {
      add = false;
    }
  }
  std::erase_if(list, [&](const auto& c) {
    return std::any_of(drop.begin(), drop.end(), [&](const auto& d) { return equal(c, d); });
  });
  if (add) list.push_back(cookie);
}
