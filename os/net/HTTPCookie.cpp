#include "os/net/HTTPCookie.h"

#include <libpsl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "os/base/Describe.h"
#include "os/base/IPAddress.h"
#include "os/base/Strings.h"

namespace os::net {

namespace {

// The default path of a cookie: the request path up to its last "/".
std::string defaultPath(const os::URLPtr& url) {
  std::string path = url ? url->percentEncodedPath() : std::string();
  if (path.empty() || path[0] != '/') return "/";
  std::size_t slash = path.rfind('/');
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether a domain (lower-case) is a public suffix ("org", "co.uk",
// "github.io"), after the public suffix list Debian keeps current (the
// newest of libpsl's built-in list and the installed one), with the
// list's implicit rule that an unlisted top-level label is one too. The list
// is loaded once and kept for the life of the process.
bool isPublicSuffix(const std::string& domain) {
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest ? latest : psl_builtin();
  }();
  if (!list) return false;
  return psl_is_public_suffix2(list, domain.c_str(), PSL_TYPE_ANY) != 0;
}

// RFC 6265 5.1.3: a host matches its own domain, and a dotted domain covers
// the names under it; a host that is an IP address matches only itself.
bool domainMatches(const std::string& host, const std::string& domain) {
  if (domain.empty()) return false;
  if (domain[0] == '.') {
    std::string bare = domain.substr(1);
    if (host == bare) return true;
    if (os::literalIPAddress(host)) return false;
    return host.size() > domain.size() &&
           host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
  }
  return host == domain;
}

// Splits a combined Set-Cookie value at the commas that start a new cookie
// (a comma followed by "name=" before any ";"), not those inside dates.
std::vector<std::string> splitCombined(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ',') continue;
    std::string_view rest = text.substr(i + 1);
    std::size_t eq = rest.find('=');
    std::size_t semi = rest.find_first_of(";,");
    if (eq != std::string_view::npos && (semi == std::string_view::npos || eq < semi)) {
      std::string name = os::trimASCIIWhitespace(rest.substr(0, eq));
      if (!name.empty() && name.find(' ') == std::string::npos) {
        out.push_back(os::trimASCIIWhitespace(text.substr(start, i - start)));
        start = i + 1;
      }
    }
  }
  out.push_back(os::trimASCIIWhitespace(text.substr(start)));
  std::erase_if(out, [](const std::string& s) { return s.empty(); });
  return out;
}

HTTPCookiePtr parseSetCookie(std::string_view line, const os::URLPtr& url) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t semi = line.find(';', start);
    if (semi == std::string_view::npos) semi = line.size();
    parts.push_back(os::trimASCIIWhitespace(line.substr(start, semi - start)));
    start = semi + 1;
  }
  if (parts.empty()) return nullptr;
  std::size_t eq = parts[0].find('=');
  if (eq == std::string::npos) return nullptr;
  std::string host = url ? os::lowercaseASCII(url->host()) : std::string();
  std::vector<std::pair<std::string, os::Value>> props;
  props.emplace_back(kHTTPCookieName,
                     os::Value(os::trimASCIIWhitespace(std::string_view(parts[0]).substr(0, eq))));
  props.emplace_back(kHTTPCookieValue,
                     os::Value(os::trimASCIIWhitespace(std::string_view(parts[0]).substr(eq + 1))));
  // The last Domain and Path attributes count (RFC 6265 5.3, steps 4 and 7).
  std::optional<std::string> domainAttribute;
  std::string path = defaultPath(url);
  os::Value expires, maxAge, secure, httpOnly;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string_view attr = parts[i];
    std::size_t aeq = attr.find('=');
    std::string key = os::lowercaseASCII(os::trimASCIIWhitespace(attr.substr(0, aeq)));
    std::string val = aeq == std::string_view::npos ? std::string()
                                                    : os::trimASCIIWhitespace(attr.substr(aeq + 1));
    if (key == "domain") {
      // 5.2.3: an empty value is ignored; a leading "." is dropped.
      if (val.empty()) continue;
      domainAttribute = os::lowercaseASCII(val[0] == '.' ? val.substr(1) : val);
    } else if (key == "path") {
      // 5.2.4: an empty value, or one not starting with "/", is the default path.
      path = !val.empty() && val[0] == '/' ? val : defaultPath(url);
    } else if (key == "expires") {
      if (auto date = parseHTTPDate(val)) expires = os::Value(*date);
    } else if (key == "max-age") {
      // Whole seconds, perhaps negative; any other text is no Max-Age at all
      // (it must not expire the cookie, as a reading of 0 would).
      bool seconds = !val.empty() && val != "-" &&
                     std::all_of(val.begin() + (val[0] == '-' ? 1 : 0), val.end(),
                                 [](unsigned char c) { return std::isdigit(c); });
      if (seconds) maxAge = os::Value(val);
    } else if (key == "secure") {
      secure = os::Value(true);
    } else if (key == "httponly") {
      httpOnly = os::Value(true);
    }
  }
  // 5.3, steps 5 and 6: a public suffix is refused unless it is the host
  // itself (the cookie is then the host's alone); a domain must cover the host.
  std::string domain = host;
  if (domainAttribute && !domainAttribute->empty()) {
    if (isPublicSuffix(*domainAttribute)) {
      if (*domainAttribute != host) return nullptr;
    } else {
      std::string dotted = "." + *domainAttribute;
      if (!domainMatches(host, dotted)) return nullptr;
      domain = std::move(dotted);
    }
  }
  props.emplace_back(kHTTPCookieDomain, os::Value(domain));
  props.emplace_back(kHTTPCookiePath, os::Value(path));
  if (!expires.isNil()) props.emplace_back(kHTTPCookieExpires, expires);
  if (!maxAge.isNil()) props.emplace_back(kHTTPCookieMaximumAge, maxAge);
  if (!secure.isNil()) props.emplace_back(kHTTPCookieSecure, secure);
  if (!httpOnly.isNil()) props.emplace_back(kHTTPCookieHTTPOnly, httpOnly);
  return HTTPCookie::cookieWithProperties(os::Value::dict(std::move(props)));
}

}  // namespace

std::optional<os::Date> parseHTTPDate(std::string_view text) {
  std::string s = os::trimASCIIWhitespace(text);
  static const char* const kFormats[] = {"%a, %d %b %Y %H:%M:%S", "%a, %d-%b-%Y %H:%M:%S",
                                         "%A, %d-%b-%y %H:%M:%S", "%a %b %d %H:%M:%S %Y",
                                         "%d %b %Y %H:%M:%S"};
  for (const char* format : kFormats) {
    std::tm tm{};
    const char* end = strptime(s.c_str(), format, &tm);
    if (!end) continue;
    std::string rest = os::trimASCIIWhitespace(end);
    if (!rest.empty() && rest != "GMT" && rest != "UTC" && rest != "+0000") continue;
    return os::Date{static_cast<double>(timegm(&tm))};
  }
  return std::nullopt;
}

HTTPCookiePtr HTTPCookie::cookieWithProperties(const os::Value& p) {
  if (!p.isDict()) return nullptr;
  auto text = [&](const char* key) {
    os::Value v = p[key];
    return v.isString() ? v.str() : (v.isNil() ? std::string() : os::describe(v));
  };
  auto truthy = [&](const char* key) {
    os::Value v = p[key];
    if (v.isString())
      return !v.str().empty() && os::lowercaseASCII(v.str()) != "false" && v.str() != "0";
    return v.boolValue();
  };
  if (p[kHTTPCookieName].isNil() || p[kHTTPCookieValue].isNil()) return nullptr;
  auto c = std::make_shared<HTTPCookie>();
  c->name_ = text(kHTTPCookieName);
  c->value_ = text(kHTTPCookieValue);
  if (c->name_.empty()) return nullptr;
  std::string domain = text(kHTTPCookieDomain);
  if (domain.empty()) {
    os::Value origin = p[kHTTPCookieOriginURL];
    os::URLPtr url = origin.isURL() ? origin.url() : os::URL::parse(origin.str());
    if (url) domain = url->host();
  }
  if (domain.empty()) return nullptr;
  c->domain_ = os::lowercaseASCII(domain);
  std::string path = text(kHTTPCookiePath);
  c->path_ = path.empty() ? "/" : path;
  os::Value maxAge = p[kHTTPCookieMaximumAge];
  os::Value expires = p[kHTTPCookieExpires];
  if (!maxAge.isNil()) {
    c->expires_ = os::Date::now().addingTimeInterval(maxAge.doubleValue());
  } else if (expires.isDate()) {
    c->expires_ = expires.date();
  } else if (expires.isString()) {
    c->expires_ = parseHTTPDate(expires.str());
  }
  if (truthy(kHTTPCookieDiscard)) c->expires_.reset();
  c->secure_ = truthy(kHTTPCookieSecure);
  c->httpOnly_ = truthy(kHTTPCookieHTTPOnly);
  c->version_ = static_cast<unsigned>(p[kHTTPCookieVersion].intValue());
  return c;
}

std::vector<HTTPCookiePtr> HTTPCookie::cookiesWithResponseHeaderFields(
    const HTTPHeaderFields& headers, const os::URLPtr& url) {
  std::vector<std::string> lines;
  for (const auto& [k, v] : headers.fields()) {
    if (!equalsIgnoringCase(k, "Set-Cookie")) continue;
    for (auto& one : splitCombined(v)) lines.push_back(std::move(one));
  }
  return cookiesWithSetCookieLines(lines, url);
}

std::vector<HTTPCookiePtr> HTTPCookie::cookiesWithSetCookieLines(
    const std::vector<std::string>& lines, const os::URLPtr& url) {
  std::vector<HTTPCookiePtr> out;
  for (const auto& line : lines) {
    if (auto c = parseSetCookie(line, url)) out.push_back(std::move(c));
  }
  return out;
}

HTTPHeaderFields HTTPCookie::requestHeaderFieldsWithCookies(
    const std::vector<HTTPCookiePtr>& cookies) {
  HTTPHeaderFields out;
  std::string text;
  for (const auto& c : cookies) {
    if (!c) continue;
    if (!text.empty()) text += "; ";
    text += c->name_ + "=" + c->value_;
  }
  if (!text.empty()) out.set("Cookie", std::move(text));
  return out;
}

os::Value HTTPCookie::properties() const {
  std::vector<std::pair<std::string, os::Value>> p;
  p.emplace_back(kHTTPCookieName, os::Value(name_));
  p.emplace_back(kHTTPCookieValue, os::Value(value_));
  p.emplace_back(kHTTPCookieDomain, os::Value(domain_));
  p.emplace_back(kHTTPCookiePath, os::Value(path_));
  if (expires_) p.emplace_back(kHTTPCookieExpires, os::Value(*expires_));
  if (secure_) p.emplace_back(kHTTPCookieSecure, os::Value(true));
  if (httpOnly_) p.emplace_back(kHTTPCookieHTTPOnly, os::Value(true));
  if (version_) p.emplace_back(kHTTPCookieVersion, os::Value(std::to_string(version_)));
  return os::Value::dict(std::move(p));
}

bool HTTPCookie::matchesURL(const os::URL& url) const {
  std::string scheme = os::lowercaseASCII(url.scheme());
  if (scheme != "http" && scheme != "https") return false;
  if (secure_ && scheme != "https") return false;
  if (!domainMatches(os::lowercaseASCII(url.host()), domain_)) return false;
  const std::string encodedPath = url.percentEncodedPath();
  std::string_view path = encodedPath.empty() ? std::string_view("/") : encodedPath;
  if (!path.starts_with(path_)) return false;
  return path.size() == path_.size() || path_.back() == '/' || path[path_.size()] == '/';
}

bool HTTPCookie::sameIdentity(const HTTPCookie& other) const {
  return name_ == other.name_ && domain_ == other.domain_ && path_ == other.path_;
}

std::string HTTPCookie::description() const {
  return "<NSHTTPCookie " + name_ + "=" + value_ + "; domain=" + domain_ + "; path=" + path_ + ">";
}

}  // namespace os::net
