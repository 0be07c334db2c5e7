#include "os/base/URL.h"

#include <unistd.h>

#include <array>
#include <climits>

#include "os/base/Ascii.h"
#include "os/base/NoDestructor.h"
#include "os/base/Strings.h"

namespace os {

namespace {

// A URL's parts (RFC 3986), of a text type S: raw (percent-encoded); an
// absent part is nullopt.
template <typename S>
struct BasicParts {
  std::optional<S> scheme;
  std::optional<S> authority;  // without "//"
  S user;
  std::optional<S> password;
  S host;  // IPv6 without brackets
  std::optional<int> port;
  S path;
  std::optional<S> query;
  std::optional<S> fragment;
};

// The parts being composed (a reference resolved, a component appended),
// and the parts of a text split, as views of that text.
using UrlParts = BasicParts<std::string>;
using PartViews = BasicParts<std::string_view>;

// Where a part is in the URL's text: a URL keeps one copy of its text (an
// address can be as long as a whole document: a data: one).
struct Span {
  std::size_t at = 0;
  std::size_t size = 0;
};

// The parts with `convert` applied to each text part.
template <typename To, typename From, typename F>
BasicParts<To> mapParts(const BasicParts<From>& from, F convert) {
  auto optional = [&](const std::optional<From>& part) -> std::optional<To> {
    if (!part) return std::nullopt;
    return convert(*part);
  };
  BasicParts<To> to;
  to.scheme = optional(from.scheme);
  to.authority = optional(from.authority);
  to.user = convert(from.user);
  to.password = optional(from.password);
  to.host = convert(from.host);
  to.port = from.port;
  to.path = convert(from.path);
  to.query = optional(from.query);
  to.fragment = optional(from.fragment);
  return to;
}

UrlParts owned(const PartViews& views) {
  return mapParts<std::string>(views, [](std::string_view part) { return std::string(part); });
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The bytes every part holds as they are: RFC 3986's unreserved characters
// and sub-delimiters.
constexpr std::array<bool, 256> kPartBytes = [] {
  std::array<bool, 256> bytes{};
  for (const unsigned char byte : std::string_view(
           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=")) {
    bytes[byte] = true;
  }
  return bytes;
}();

// Every character is unreserved, a sub-delimiter, one of the extra characters
// allowed in this part, or a well-formed "%XX" escape (one look-up a byte: a
// part can be as long as a whole document).
bool validPart(std::string_view s, const char* extra) {
  std::array<bool, 256> allowed = kPartBytes;
  for (const char* c = extra; *c; ++c) allowed[static_cast<unsigned char>(*c)] = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !ascii::isHexDigit(s[i + 1]) || !ascii::isHexDigit(s[i + 2]))
        return false;
      i += 2;
      continue;
    }
    if (!allowed[static_cast<unsigned char>(c)]) return false;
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

std::optional<PartViews> split(std::string_view text);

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

// The parts of `text`, as views of it; nullopt when it is no URL.
std::optional<PartViews> split(std::string_view text) {
  PartViews p;
  std::string_view rest = text;
  // Fragment first: everything after the first '#'.
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string_view frag = rest.substr(hash + 1);
    if (!validPart(frag, ":@/?#")) return std::nullopt;
    p.fragment = frag;
    rest = rest.substr(0, hash);
  }
  std::size_t colon = rest.find(':');
  std::size_t delim = rest.find_first_of("/?");
  if (colon != std::string_view::npos && (delim == std::string_view::npos || colon < delim) &&
      validScheme(rest.substr(0, colon))) {
    p.scheme = rest.substr(0, colon);
    rest = rest.substr(colon + 1);
  }
  std::size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    std::string_view query = rest.substr(q + 1);
    if (!validPart(query, ":@/?")) return std::nullopt;
    p.query = query;
    rest = rest.substr(0, q);
  }
  if (rest.rfind("//", 0) == 0) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    std::string_view auth = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    p.authority = auth;
    std::string_view hostPort = auth;
    std::size_t at = auth.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view userInfo = auth.substr(0, at);
      if (!validPart(userInfo, ":")) return std::nullopt;
      std::size_t c = userInfo.find(':');
      p.user = userInfo.substr(0, c);
      if (c != std::string_view::npos) p.password = userInfo.substr(c + 1);
      hostPort = auth.substr(at + 1);
    }
    std::string_view portText;
    bool hasPort = false;
    if (!hostPort.empty() && hostPort[0] == '[') {
      std::size_t close = hostPort.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view ip = hostPort.substr(1, close - 1);
      if (!isIPv6Address(ip)) return std::nullopt;
      p.host = ip;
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
      p.host = host;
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
  p.path = rest;
  return p;
}

// The spans of the parts of `text` (views of it).
BasicParts<Span> spansOf(const PartViews& views, std::string_view text) {
  return mapParts<Span>(views, [text](std::string_view part) {
    // An empty part may be a view of nothing.
    return part.empty() ? Span{}
                        : Span{static_cast<std::size_t>(part.data() - text.data()), part.size()};
  });
}

}  // namespace

struct URL::Parts : BasicParts<Span> {};

namespace {

// The parts of a URL's text `text`, as views of it.
PartViews viewsOf(const BasicParts<Span>& spans, std::string_view text) {
  return mapParts<std::string_view>(
      spans, [text](const Span& span) { return text.substr(span.at, span.size); });
}

}  // namespace

URL::URL(std::string absolute) : absolute_(std::move(absolute)) {
  auto p = split(absolute_);
  parts_ = std::make_shared<const Parts>(Parts{p ? spansOf(*p, absolute_) : BasicParts<Span>{}});
}

URL::URL(std::string absolute, std::shared_ptr<const Parts> parts)
    : absolute_(std::move(absolute)), parts_(std::move(parts)) {}

// Split once, and the text kept once: an address can be as long as a whole
// document (a data: one).
URLPtr URL::parse(std::string_view text) { return parseOwned(std::string(text)); }

URLPtr URL::parseOwned(std::string text) {
  if (text.empty()) return nullptr;
  std::optional<PartViews> parts = split(text);
  if (!parts) return nullptr;
  auto spans = std::make_shared<const Parts>(Parts{spansOf(*parts, text)});
  return URLPtr(new URL(std::move(text), std::move(spans)));
}

URLPtr URL::parse(std::string_view text, const URLPtr& base) {
  if (!base) return parse(text);
  auto ref = split(text);
  if (!ref) return nullptr;
  const PartViews b = viewsOf(*base->parts_, base->absolute_);
  UrlParts t;
  if (ref->scheme) {
    t = owned(*ref);
    t.path = removeDotSegments(ref->path);
  } else {
    if (ref->authority) {
      t = owned(*ref);
      t.path = removeDotSegments(ref->path);
    } else {
      if (ref->path.empty()) {
        t.path = b.path;
        if (auto query = ref->query ? ref->query : b.query) t.query = std::string(*query);
      } else {
        if (ref->path[0] == '/') {
          t.path = removeDotSegments(ref->path);
        } else {
          std::string merged;
          if (b.authority && b.path.empty()) {
            merged = "/" + std::string(ref->path);
          } else {
            std::size_t slash = b.path.rfind('/');
            merged = std::string(slash == std::string_view::npos ? std::string_view()
                                                                 : b.path.substr(0, slash + 1)) +
                     std::string(ref->path);
          }
          t.path = removeDotSegments(merged);
        }
        if (ref->query) t.query = std::string(*ref->query);
      }
      if (b.authority) t.authority = std::string(*b.authority);
    }
    if (b.scheme) t.scheme = std::string(*b.scheme);
  }
  t.fragment.reset();
  if (ref->fragment) t.fragment = std::string(*ref->fragment);
  return parseOwned(recompose(t));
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

namespace {

std::string_view partOf(const std::string& text, const Span& span) {
  return std::string_view(text).substr(span.at, span.size);
}

std::string partOf(const std::string& text, const std::optional<Span>& span) {
  return span ? std::string(partOf(text, *span)) : std::string();
}

}  // namespace

std::string URL::scheme() const { return partOf(absolute_, parts_->scheme); }
std::string URL::host() const { return decode(partOf(absolute_, parts_->host)); }
std::optional<int> URL::port() const { return parts_->port; }
std::string URL::user() const { return decode(partOf(absolute_, parts_->user)); }
std::string URL::password() const { return decode(partOf(absolute_, parts_->password)); }

std::string URL::path() const {
  std::string p = decode(partOf(absolute_, parts_->path));
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string URL::percentEncodedPath() const { return std::string(partOf(absolute_, parts_->path)); }
std::string URL::query() const { return partOf(absolute_, parts_->query); }
std::string URL::fragment() const { return partOf(absolute_, parts_->fragment); }
bool URL::hasQuery() const { return parts_->query.has_value(); }
std::string URL::pathExtension() const { return os::pathExtension(path()); }

std::string URL::lastPathComponent() const {
  std::string p = path();
  return p.empty() ? std::string() : os::lastPathComponent(p);
}

bool URL::isFileURL() const { return lowercaseASCII(scheme()) == "file"; }

URLPtr URL::appendingPathComponent(std::string_view component) const {
  UrlParts p = owned(viewsOf(*parts_, absolute_));
  static const NoDestructor<CharacterSet> allowed(CharacterSet::URLPathAllowed().removing(";"));
  std::string escaped = stringByAddingPercentEncodingWithAllowedCharacters(component, *allowed);
  while (!escaped.empty() && escaped[0] == '/') escaped.erase(0, 1);
  if (p.path.empty() || p.path.back() != '/') p.path.push_back('/');
  p.path += escaped;
  return parseOwned(recompose(p));
}

}  // namespace os
