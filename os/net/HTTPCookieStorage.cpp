/*
 * Keeps cookies in a list of pairs, each a cookie and its creation time, guarded by one mutex, and
 * mirrors the lasting ones to a property-list file when the store has a path. The file is read
 * lazily: an operation on the list takes the lock and calls loadLocked first, except
 * deleteAllCookies, which only marks the store as loaded. A change is made in memory and then
 * saveLocked writes the whole list anew. The Locked helpers expect the caller to hold the mutex,
 * which is not recursive, so setCookies takes no lock itself and leaves that to the methods it
 * calls.
 */
#include "os/net/HTTPCookieStorage.h"

#include <algorithm>

#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/foundation/FileManager.h"
#include "os/foundation/PropertyListSerialization.h"

namespace os::net {

namespace {

// The last two labels of a host ("a.b.example.com" gives "example.com").
std::string registrablePart(const std::string& host) {
  // For "a.b.example.com" last is 11 and prev is 3, so the result starts at index 4.
  std::size_t last = host.rfind('.');
  // A host without a dot is returned whole. The zero test also keeps last - 1 from wrapping around
  // to npos, which would make the next search cover the whole string again.
  if (last == std::string::npos || last == 0) return host;
  std::size_t prev = host.rfind('.', last - 1);
  return prev == std::string::npos ? host : host.substr(prev + 1);
}

// The text of a failure for the log: the error and the cause beneath it.
std::string why(const os::ErrorPtr& error) {
  if (!error) return "unknown error";
  std::string text = error->localizedDescription();
  if (auto cause = error->underlyingError()) text += " (" + cause->localizedDescription() + ")";
  return text;
}

// A cookie's properties as the cookie file keeps them. A property list holds
// dates up to 2069 only: a later expiry is stored as the last date it holds
// (and an earlier one, already past, as the first), a change no one sees in
// the life of a cookie, instead of a file that can no longer be written.
os::Value fileProperties(const HTTPCookie& cookie) {
  os::Value properties = cookie.properties();
  const auto& expires = cookie.expiresDate();
  if (!expires) return properties;
  os::Date stored = os::foundation::PropertyListSerialization::nearestWritableDate(*expires);
  if (stored == *expires) return properties;
  // The properties are copied entry by entry so that only the expiry differs; the cookie itself
  // keeps its real date in memory.
  std::vector<std::pair<std::string, os::Value>> entries;
  properties.forEach([&](const std::string& key, const os::Value& value) {
    entries.emplace_back(key, key == kHTTPCookieExpires ? os::Value(stored) : value);
    return true;
  });
  return os::Value::dict(std::move(entries));
}

}  // namespace

HTTPCookieStorage::HTTPCookieStorage(std::string path) : path_(std::move(path)) {}

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::sharedHTTPCookieStorage() {
  // A static local is initialized once, even when several threads make the first call together, so
  // all callers share one store and one path.
  static std::shared_ptr<HTTPCookieStorage> shared = [] {
    std::string dir = os::stringByAppendingPathComponent(
        os::foundation::FileManager::libraryDirectory(), "Cookies");
    return std::make_shared<HTTPCookieStorage>(
        os::stringByAppendingPathComponent(dir, "Cookies.plist"));
  }();
  return shared;
}

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::makeInMemory() {
  return std::make_shared<HTTPCookieStorage>(std::string());
}

std::shared_ptr<HTTPCookieStorage> HTTPCookieStorage::makePersistent(std::string path) {
  return std::make_shared<HTTPCookieStorage>(std::move(path));
}

void HTTPCookieStorage::loadLocked() {
  if (loaded_) return;
  // Set before reading, so a missing or unreadable file is tried once and the store then goes on
  // with an empty list.
  loaded_ = true;
  if (path_.empty()) return;
  auto data = os::foundation::FileManager::dataWithContentsOfFile(path_);
  if (!data) return;
  os::Value list = os::foundation::PropertyListSerialization::propertyListWithData(*data);
  if (!list.isArray()) {
    os::log("HTTPCookieStorage: unreadable cookie file %@ ignored", path_);
    return;
  }
  os::Date now = os::Date::now();
  for (const auto& item : list.items()) {
    auto cookie = HTTPCookie::cookieWithProperties(item);
    // The entry's date is the time of this load, because saveLocked writes the cookie's properties
    // and not the creation time beside them.
    if (cookie && !cookie->isSessionOnly() && !cookie->isExpired(now))
      cookies_.emplace_back(cookie, now);
  }
}

void HTTPCookieStorage::saveLocked() const {
  if (path_.empty()) return;
  using os::foundation::PropertyListFormat;
  using os::foundation::PropertyListSerialization;
  std::vector<os::Value> items;
  for (const auto& [cookie, created] : cookies_) {
    if (cookie->isSessionOnly()) continue;
    os::Value item = fileProperties(*cookie);
    // Asked of the adjusted copy, so a far expiry alone is no reason to leave a cookie out.
    if (!PropertyListSerialization::propertyList_isValidForFormat(item,
                                                                  PropertyListFormat::Binary)) {
      // One cookie the file cannot hold (a name or value that is not UTF-8
      // text) stays for this launch only; it must not keep the others out.
      os::log("HTTPCookieStorage: cookie %@ kept for this launch only: it cannot be written to %@",
              cookie->name(), path_);
      continue;
    }
    items.push_back(std::move(item));
  }
  // Every save writes the whole list, so a failure here is retried by the
  // next change; nothing is left half-written (the write is atomic).
  os::ErrorPtr error;
  auto data = PropertyListSerialization::dataWithPropertyList(os::Value::array(std::move(items)),
                                                              PropertyListFormat::Binary, &error);
  if (!data) {
    os::log("HTTPCookieStorage: could not save cookies to %@: %@", path_, why(error));
    return;
  }
  auto& files = os::foundation::FileManager::defaultManager();
  std::string dir = os::stringByDeletingLastPathComponent(path_);
  // The same variable serves three calls; clearing it keeps an earlier error out of this call's
  // log line.
  error.reset();
  if (!files.createDirectoryAtPath(dir, true, &error)) {
    os::log("HTTPCookieStorage: could not save cookies to %@: cannot create %@: %@", path_, dir,
            why(error));
    return;
  }
  error.reset();
  // Mode 0600 lets only the file's owner read and write it, as cookies may carry login tokens.
  if (!os::foundation::FileManager::writeData(*data, path_, true, &error, 0600)) {
    os::log("HTTPCookieStorage: could not save cookies to %@: %@", path_, why(error));
  }
}

std::vector<HTTPCookiePtr> HTTPCookieStorage::cookies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The first use fills the list even from a const method, hence the cast; it relies on stores
  // being created as non-const objects, as the factories do.
  const_cast<HTTPCookieStorage*>(this)->loadLocked();
  os::Date now = os::Date::now();
  std::vector<HTTPCookiePtr> out;
  for (const auto& [cookie, created] : cookies_) {
    // Expired cookies are left out of the answer but stay in the list until a later change
    // replaces or removes them.
    if (!cookie->isExpired(now)) out.push_back(cookie);
  }
  return out;
}

std::vector<HTTPCookiePtr> HTTPCookieStorage::cookiesForURL(const os::URLPtr& url) const {
  if (!url) return {};
  // Matches are copied out under the lock, so sorting needs no lock.
  std::vector<std::pair<HTTPCookiePtr, os::Date>> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const_cast<HTTPCookieStorage*>(this)->loadLocked();
    os::Date now = os::Date::now();
    for (const auto& entry : cookies_) {
      if (!entry.first->isExpired(now) && entry.first->matchesURL(*url)) matching.push_back(entry);
    }
  }
  // The sort must be stable: cookies with paths of equal length keep the order in which they were
  // stored.
  std::stable_sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) {
    return a.first->path().size() > b.first->path().size();
  });
  std::vector<HTTPCookiePtr> out;
  for (auto& entry : matching) out.push_back(std::move(entry.first));
  return out;
}

void HTTPCookieStorage::setCookie(const HTTPCookiePtr& cookie) {
  if (!cookie) return;
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
  os::Date now = os::Date::now();
  auto it = std::find_if(cookies_.begin(), cookies_.end(),
                         [&](const auto& e) { return e.first->sameIdentity(*cookie); });
  // The file is affected if either the new cookie or the one it replaces is lasting. A session
  // cookie that replaces a lasting one must be saved too, or the old one would return at the next
  // launch.
  bool persistentChange = !cookie->isSessionOnly();
  if (it != cookies_.end()) {
    persistentChange = persistentChange || !it->first->isSessionOnly();
    if (cookie->isExpired(now)) {
      cookies_.erase(it);
    } else {
      *it = {cookie, it->second};
    }
  } else if (!cookie->isExpired(now)) {
    cookies_.emplace_back(cookie, now);
  } else {
    // An expired cookie with nothing to remove changes nothing, so the file is not rewritten.
    persistentChange = false;
  }
  if (persistentChange) saveLocked();
}

void HTTPCookieStorage::setCookies(const std::vector<HTTPCookiePtr>& cookies, const os::URLPtr& url,
                                   const os::URLPtr& mainDocumentURL) {
  HTTPCookieAcceptPolicy policy = cookieAcceptPolicy();
  if (policy == HTTPCookieAcceptPolicy::Never) return;
  if (policy == HTTPCookieAcceptPolicy::OnlyFromMainDocumentDomain && mainDocumentURL && url &&
      registrablePart(url->host()) != registrablePart(mainDocumentURL->host()))
    return;
  // Each call locks and saves for itself, so another thread may see part of the batch stored.
  for (const auto& c : cookies) setCookie(c);
}

void HTTPCookieStorage::deleteCookie(const HTTPCookiePtr& cookie) {
  if (!cookie) return;
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
  std::size_t before = cookies_.size();
  // Compares identity, not pointers, so a cookie built anew with the same name, domain and path
  // also removes the stored one.
  std::erase_if(cookies_, [&](const auto& e) { return e.first->sameIdentity(*cookie); });
  if (cookies_.size() != before) saveLocked();
}

void HTTPCookieStorage::removeCookiesSinceDate(os::Date date) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
  // Removes cookies created at the given date or later; one created exactly then goes too.
  std::erase_if(cookies_, [&](const auto& e) { return !(e.second < date); });
  saveLocked();
}

void HTTPCookieStorage::deleteAllCookies() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The file need not be read, as its content is about to be replaced. The flag also keeps old
  // cookies from being loaded back by the next call if the save fails.
  loaded_ = true;
  cookies_.clear();
  saveLocked();
}

HTTPCookieAcceptPolicy HTTPCookieStorage::cookieAcceptPolicy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return policy_;
}

void HTTPCookieStorage::setCookieAcceptPolicy(HTTPCookieAcceptPolicy policy) {
  std::lock_guard<std::mutex> lock(mutex_);
  policy_ = policy;
}

}  // namespace os::net
