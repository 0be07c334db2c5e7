#include "os/base/URL.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "os/base/Ascii.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"

namespace os {

namespace {
struct UrlParts {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;  // raw, without "//"
  std::string user;                      // raw
  std::optional<std::string> password;   // raw
  std::string host;                      // raw, IPv6 without brackets
  std::optional<int> port;
  std::string path;  // raw (percent-encoded)
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isUnreserved(char c) {
  return isAlpha(c) || ascii::isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) { return c != 0 && std::strchr("!$&'()*+,;=", c) != nullptr; }

// Every character is unreserved, a sub-delimiter, one of the extra characters
// allowed in this part, or a well-formed "%XX" escape.
bool validPart(std::string_view s, const char* extra) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !ascii::isHexDigit(s[i + 1]) || !ascii::isHexDigit(s[i + 2]))
        return false;
      i += 2;
      continue;
    }
    if (isUnreserved(c) || isSubDelim(c) || (c != 0 && std::strchr(extra, c))) continue;
    return false;
  }
  return true;
}

bool validScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  for (char c : s) {
    if (!(isAlpha(c) || ascii::isDigit(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::optional<UrlParts> split(std::string_view text);

// RFC 3986's dec-octet "." dec-octet "." dec-octet "." dec-octet: 0 to 255,
// no leading zeros.
bool isIPv4Address(std::string_view s) {
  int octets = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    int value = 0;
    while (i < s.size() && ascii::isDigit(s[i]) && i - start < 3)
      value = value * 10 + (s[i++] - '0');
    const std::size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && s[start] == '0')) return false;
    if (++octets == 4) return i == s.size();
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
  }
}

// One to four hexadecimal digits.
bool isH16(std::string_view s) {
  if (s.empty() || s.size() > 4) return false;
  for (char c : s) {
    if (!ascii::isHexDigit(c)) return false;
  }
  return true;
}

// The groups of one side of an IPv6 address ("" gives none): h16 pieces split
// at ":", the last of the whole address possibly an IPv4 address (two
// groups). -1 when a piece is neither.
int ipv6Groups(std::string_view s, bool mayEndInIPv4) {
  if (s.empty()) return 0;
  int groups = 0;
  while (true) {
    std::size_t colon = s.find(':');
    std::string_view piece = s.substr(0, colon);
    if (colon == std::string_view::npos) {
      if (isH16(piece)) return groups + 1;
      return mayEndInIPv4 && isIPv4Address(piece) ? groups + 2 : -1;
    }
    if (!isH16(piece)) return -1;
    ++groups;
    s.remove_prefix(colon + 1);
  }
}

// RFC 3986's IPv6address: eight 16-bit groups, the last two possibly an IPv4
// address, or fewer around one "::" that stands for at least one group.
bool isIPv6Address(std::string_view s) {
  std::size_t gap = s.find("::");
  if (gap == std::string_view::npos) return ipv6Groups(s, true) == 8;
  std::string_view before = s.substr(0, gap);
  std::string_view after = s.substr(gap + 2);
  if (after.find("::") != std::string_view::npos) return false;
  int head = ipv6Groups(before, false);
  int tail = ipv6Groups(after, true);
  return head >= 0 && tail >= 0 && head + tail <= 7;
}

// Whether a "%XX" escape in the text stands for a control byte (C0 or DEL).
bool escapesAControlByte(std::string_view s) {
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    if (s[i] != '%' || !ascii::isHexDigit(s[i + 1]) || !ascii::isHexDigit(s[i + 2])) continue;
    int value = std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16);
    if (value < 0x20 || value == 0x7F) return true;
    i += 2;
  }
  return false;
}

std::string decode(std::string_view s) {
  auto d = stringByRemovingPercentEncoding(s);
  if (d) return *d;
  // Escapes of bytes that are not UTF-8 text: decode byte-wise anyway.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && ascii::isHexDigit(s[i + 1]) &&
        ascii::isHexDigit(s[i + 2])) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// RFC 3986 5.2.4.
std::string removeDotSegments(std::string_view in) {
  std::string input(in);
  std::string output;
  while (!input.empty()) {
    if (input.rfind("../", 0) == 0) {
      input.erase(0, 3);
    } else if (input.rfind("./", 0) == 0) {
      input.erase(0, 2);
    } else if (input.rfind("/./", 0) == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.rfind("/../", 0) == 0 || input == "/..") {
      input = input == "/.." ? "/" : input.substr(3);
      std::size_t slash = output.rfind('/');
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      std::size_t start = input[0] == '/' ? 1 : 0;
      std::size_t slash = input.find('/', start);
      std::size_t n = slash == std::string::npos ? input.size() : slash;
      output += input.substr(0, n);
      input.erase(0, n);
    }
  }
  return output;
}

std::string recompose(const UrlParts& p) {
  std::string out;
  if (p.scheme) out += *p.scheme + ":";
  if (p.authority) out += "//" + *p.authority;
  out += p.path;
  if (p.query) out += "?" + *p.query;
  if (p.fragment) out += "#" + *p.fragment;
  return out;
}

std::optional<UrlParts> split(std::string_view text) {
  UrlParts p;
  std::string_view rest = text;
  // Fragment first: everything after the first '#'.
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string_view frag = rest.substr(hash + 1);
    if (!validPart(frag, ":@/?#")) return std::nullopt;
    p.fragment = std::string(frag);
    rest = rest.substr(0, hash);
  }
  std::size_t colon = rest.find(':');
  std::size_t delim = rest.find_first_of("/?");
  if (colon != std::string_view::npos && (delim == std::string_view::npos || colon < delim) &&
      validScheme(rest.substr(0, colon))) {
    p.scheme = std::string(rest.substr(0, colon));
    rest = rest.substr(colon + 1);
  }
  std::size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    std::string_view query = rest.substr(q + 1);
    if (!validPart(query, ":@/?")) return std::nullopt;
    p.query = std::string(query);
    rest = rest.substr(0, q);
  }
  if (rest.rfind("//", 0) == 0) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    std::string_view auth = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    p.authority = std::string(auth);
    std::string_view hostPort = auth;
    std::size_t at = auth.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view userInfo = auth.substr(0, at);
      if (!validPart(userInfo, ":")) return std::nullopt;
      std::size_t c = userInfo.find(':');
      p.user = std::string(userInfo.substr(0, c));
      if (c != std::string_view::npos) p.password = std::string(userInfo.substr(c + 1));
      hostPort = auth.substr(at + 1);
    }
    std::string_view portText;
    bool hasPort = false;
    if (!hostPort.empty() && hostPort[0] == '[') {
      std::size_t close = hostPort.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view ip = hostPort.substr(1, close - 1);
      if (!isIPv6Address(ip)) return std::nullopt;
      p.host = std::string(ip);
      std::string_view after = hostPort.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        hasPort = true;
        portText = after.substr(1);
      }
    } else {
      std::size_t c = hostPort.rfind(':');
      std::string_view host = hostPort.substr(0, c);
      if (!validPart(host, "") || escapesAControlByte(host)) return std::nullopt;
      p.host = std::string(host);
      if (c != std::string_view::npos) {
        hasPort = true;
        portText = hostPort.substr(c + 1);
      }
    }
    if (hasPort && !portText.empty()) {
      long port = 0;
      for (char c : portText) {
        if (!ascii::isDigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
        if (port > INT_MAX / 10) return std::nullopt;
      }
      p.port = static_cast<int>(port);
    }
  }
  if (!validPart(rest, ":@/")) return std::nullopt;
  p.path = std::string(rest);
  return p;
}

}  // namespace

struct URL::Parts : UrlParts {};

URL::URL(std::string absolute) : absolute_(std::move(absolute)) {
  auto p = split(absolute_);
  parts_ = std::make_shared<const Parts>(Parts{p ? std::move(*p) : UrlParts{}});
}

URL::URL(std::string absolute, std::shared_ptr<const Parts> parts)
    : absolute_(std::move(absolute)), parts_(std::move(parts)) {}

// Split once: an address can be as long as a whole document (a data: one).
URLPtr URL::parse(std::string_view text) {
  if (text.empty()) return nullptr;
  std::optional<UrlParts> parts = split(text);
  if (!parts) return nullptr;
  return URLPtr(
      new URL(std::string(text), std::make_shared<const Parts>(Parts{std::move(*parts)})));
}

URLPtr URL::parse(std::string_view text, const URLPtr& base) {
  if (!base) return parse(text);
  auto ref = split(text);
  if (!ref) return nullptr;
  const UrlParts& b = *base->parts_;
  UrlParts t;
  if (ref->scheme) {
    t = *ref;
    t.path = removeDotSegments(ref->path);
  } else {
    if (ref->authority) {
      t = *ref;
      t.path = removeDotSegments(ref->path);
    } else {
      if (ref->path.empty()) {
        t.path = b.path;
        t.query = ref->query ? ref->query : b.query;
      } else {
        if (ref->path[0] == '/') {
          t.path = removeDotSegments(ref->path);
        } else {
          std::string merged;
          if (b.authority && b.path.empty()) {
            merged = "/" + ref->path;
          } else {
            std::size_t slash = b.path.rfind('/');
            merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) +
                     ref->path;
          }
          t.path = removeDotSegments(merged);
        }
        t.query = ref->query;
      }
      t.authority = b.authority;
    }
    t.scheme = b.scheme;
  }
  t.fragment = ref->fragment;
  std::string resolved = recompose(t);
  if (resolved.empty() || !split(resolved)) return nullptr;
  return std::make_shared<const URL>(resolved);
}

URLPtr URL::fileURL(std::string_view path, bool isDirectory) {
  std::string full(path);
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    std::string dir = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    full = stringByAppendingPathComponent(dir, full);
  }
  if (isDirectory && full.back() != '/') full.push_back('/');
  static const NoDestructor<CharacterSet> allowed(CharacterSet::URLPathAllowed().removing(";"));
  return std::make_shared<const URL>(
      "file://" + stringByAddingPercentEncodingWithAllowedCharacters(full, *allowed));
}

std::string URL::scheme() const { return parts_->scheme.value_or(""); }
std::string URL::host() const { return decode(parts_->host); }
std::optional<int> URL::port() const { return parts_->port; }
std::string URL::user() const { return decode(parts_->user); }
std::string URL::password() const { return decode(parts_->password.value_or("")); }

std::string URL::path() const {
  std::string p = decode(parts_->path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string URL::percentEncodedPath() const { return parts_->path; }
std::string URL::query() const { return parts_->query.value_or(""); }
std::string URL::fragment() const { return parts_->fragment.value_or(""); }
bool URL::hasQuery() const { return parts_->query.has_value(); }
std::string URL::pathExtension() const { return os::pathExtension(path()); }

std::string URL::lastPathComponent() const {
  std::string p = path();
  return p.empty() ? std::string() : os::lastPathComponent(p);
}

bool URL::isFileURL() const { return parts_->scheme && lowercaseASCII(*parts_->scheme) == "file"; }

URLPtr URL::appendingPathComponent(std::string_view component) const {
  UrlParts p = *parts_;
  static const NoDestructor<CharacterSet> allowed(CharacterSet::URLPathAllowed().removing(";"));
  std::string escaped = stringByAddingPercentEncodingWithAllowedCharacters(component, *allowed);
  while (!escaped.empty() && escaped[0] == '/') escaped.erase(0, 1);
  if (p.path.empty() || p.path.back() != '/') p.path.push_back('/');
  p.path += escaped;
  return parse(recompose(p));
}

}  // namespace os
