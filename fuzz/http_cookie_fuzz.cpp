// Cookies from arbitrary Set-Cookie fields. Input: the request URL on the
// first line, then one Set-Cookie field value per line. Checked:
// - every cookie parsed has a name, a domain covering the request's host and
//   a path; its properties make the same cookie again;
// - what a store sends back to that URL matches the URL;
// - the combined field (all lines joined with ", ") parses without trouble;
// - stored in a cookie file, every lasting cookie whose text the file can
//   hold comes back after a relaunch, with its expiry (or, past what a
//   property list holds, the nearest date it holds);
// - cookie dates (parseHTTPDate) read any text without trouble.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/foundation/PropertyListSerialization.h"
#include "os/net/HTTPCookie.h"
#include "os/net/HTTPCookieStorage.h"

using os::net::HTTPCookie;
using os::net::HTTPCookiePtr;
using os::net::HTTPCookieStorage;

namespace {

// A cookie file of this process's own, removed at exit; in memory where the
// system has a memory file system (every save is written through with fsync).
const std::string& cookieFile() {
  static const std::string path = [] {
    std::error_code ignored;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    auto dir = base / ("http_cookie_fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / "Cookies.plist").string();
  }();
  // Registered after `path` is made, so it runs before `path` is destroyed.
  [[maybe_unused]] static const bool removedAtExit = [] {
    return std::atexit([] {
             std::error_code ignored;
             std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
           }) == 0;
  }();
  return path;
}

bool sameCookie(const HTTPCookie& a, const HTTPCookie& b) {
  return a.name() == b.name() && a.value() == b.value() && a.domain() == b.domain() &&
         a.path() == b.path() && a.isSecure() == b.isSecure() && a.isHTTPOnly() == b.isHTTPOnly() &&
         a.version() == b.version();
}

bool fileCanHold(const HTTPCookie& c) {
  for (const std::string* text : {&c.name(), &c.value(), &c.domain(), &c.path()}) {
    if (text->find('\0') != std::string::npos || !os::isValidUTF8(*text)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  os::testing::LogCapture quiet;  // cookies the file cannot hold are logged
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    lines.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  os::URLPtr url = os::URL::parse(lines.front());
  if (!url) url = os::URL::parse("https://www.example.com/app/page");
  lines.erase(lines.begin());

  for (const auto& line : lines) {
    if (auto date = os::net::parseHTTPDate(line))
      FUZZ_CHECK(std::isfinite(date->timeIntervalSince1970));
  }

  const std::string host = os::lowercaseASCII(url->host());
  auto cookies = HTTPCookie::cookiesWithSetCookieLines(lines, url);
  for (const auto& c : cookies) {
    FUZZ_CHECK(c && !c->name().empty() && !c->domain().empty() && !c->path().empty());
    const std::string& domain = c->domain();
    if (domain[0] == '.') {
      FUZZ_CHECK(host == domain.substr(1) || host.ends_with(domain));
    } else {
      FUZZ_CHECK(domain == host);
    }
    HTTPCookiePtr again = HTTPCookie::cookieWithProperties(c->properties());
    FUZZ_CHECK(again && sameCookie(*c, *again) && again->expiresDate() == c->expiresDate());
    (void)c->description();
  }

  os::net::HTTPHeaderFields combined;
  for (const auto& line : lines) combined.add("Set-Cookie", line, ", ");
  for (const auto& c : HTTPCookie::cookiesWithResponseHeaderFields(combined, url))
    FUZZ_CHECK(c && !c->name().empty());

  // Through a cookie file and a relaunch.
  const std::string path = cookieFile();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  const os::Date now = os::Date::now();
  std::vector<HTTPCookiePtr> expected;
  {
    auto store = HTTPCookieStorage::makePersistent(path);
    store->setCookies(cookies, url, nullptr);
    for (const auto& c : store->cookies()) {
      // Lasting well beyond this run, so none expires on the way.
      if (!c->isSessionOnly() && now.addingTimeInterval(600) < *c->expiresDate() && fileCanHold(*c))
        expected.push_back(c);
    }
    for (const auto& c : store->cookiesForURL(url)) FUZZ_CHECK(c->matchesURL(*url));
  }
  std::vector<HTTPCookiePtr> relaunched;
  for (const auto& c : HTTPCookieStorage::makePersistent(path)->cookies()) {
    if (now.addingTimeInterval(600) < *c->expiresDate()) relaunched.push_back(c);
  }
  FUZZ_CHECK(relaunched.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(sameCookie(*expected[i], *relaunched[i]));
    os::Date stored =
        os::foundation::PropertyListSerialization::nearestWritableDate(*expected[i]->expiresDate());
    FUZZ_CHECK(std::fabs(relaunched[i]->expiresDate()->timeIntervalSince(stored)) < 1e-3);
  }
  return 0;
}
