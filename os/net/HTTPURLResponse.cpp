/*
 * Turns HTTP header fields into the type, charset and length that a URLResponse carries, and gives
 * statuses their texts. Three helpers each read one optional field value and answer with an empty
 * string or −1 when it is missing or unusable, so a malformed header never makes construction
 * fail. The constructor runs them before it stores the fields.
 */
#include "os/net/HTTPURLResponse.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "os/base/Describe.h"
#include "os/base/Strings.h"

namespace os::net {

namespace {

std::string mimeTypeOf(const std::optional<std::string>& contentType) {
  if (!contentType) return {};
  std::string_view ct = *contentType;
  // Without a ";" find() gives npos and substr() takes the whole value, so "Text/HTML; q=1" and
  // "Text/HTML" both give "text/html".
  return os::lowercaseASCII(os::trimASCIIWhitespace(ct.substr(0, ct.find(';'))));
}

std::string charsetOf(const std::optional<std::string>& contentType) {
  if (!contentType) return {};
  std::string_view ct = *contentType;
  std::size_t pos = ct.find(';');
  // Each turn reads one parameter, from after a ";" to the next one or the end. For
  // "text/plain;format=flowed; charset=utf-8" the first turn sees "format=flowed" and moves on,
  // the second returns "utf-8". The first charset found wins.
  while (pos != std::string_view::npos) {
    std::size_t next = ct.find(';', pos + 1);
    std::string param = os::trimASCIIWhitespace(ct.substr(
        pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
    std::size_t eq = param.find('=');
    if (eq != std::string::npos && os::lowercaseASCII(os::trimASCIIWhitespace(
                                       std::string_view(param).substr(0, eq))) == "charset") {
      std::string value = os::trimASCIIWhitespace(std::string_view(param).substr(eq + 1));
      // The size test keeps a lone quote from counting as both the opening and the closing one,
      // where size() - 2 would wrap around.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      return value;
    }
    pos = next;
  }
  return {};
}

std::int64_t lengthOf(const std::optional<std::string>& contentLength) {
  if (!contentLength) return -1;
  std::string s = os::trimASCIIWhitespace(*contentLength);
  // Only digits pass, so a sign is refused, and so is "12, 12", the form a repeated field takes
  // once HTTPResponseHead has joined it. The check takes unsigned char because isdigit is
  // undefined for negative values.
  if (s.empty() ||
      !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
    return -1;
  // A number too large for long long comes back as the largest long long.
  return std::strtoll(s.c_str(), nullptr, 10);
}

}  // namespace

// The base class is initialized before the members, so the three helpers read headerFields before
// the last initializer moves it into headers_.
HTTPURLResponse::HTTPURLResponse(os::URLPtr url, int statusCode, std::string HTTPVersion,
                                 HTTPHeaderFields headerFields)
    : URLResponse(std::move(url), mimeTypeOf(headerFields.value("Content-Type")),
                  lengthOf(headerFields.value("Content-Length")),
                  charsetOf(headerFields.value("Content-Type"))),
      statusCode_(statusCode),
      version_(std::move(HTTPVersion)),
      headers_(std::move(headerFields)) {}

std::string HTTPURLResponse::localizedStringForStatusCode(int code) {
  switch (code) {
    case 100:
      return "continue";
    case 101:
      return "switching protocols";
    case 200:
      return "no error";
    case 201:
      return "created";
    case 202:
      return "accepted";
    case 203:
      return "non-authoritative information";
    case 204:
      return "no content";
    case 205:
      return "reset content";
    case 206:
      return "partial content";
    case 300:
      return "multiple choices";
    case 301:
      return "moved permanently";
    case 302:
      return "found";
    case 303:
      return "see other";
    case 304:
      return "not modified";
    case 305:
      return "use proxy";
    case 307:
      return "temporarily redirected";
    case 400:
      return "bad request";
    case 401:
      return "unauthorized";
    case 402:
      return "payment required";
    case 403:
      return "forbidden";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 406:
      return "unacceptable";
    case 407:
      return "proxy authentication required";
    case 408:
      return "request timed out";
    case 409:
      return "conflict";
    case 410:
      return "no longer exists";
    case 411:
      return "length required";
    case 412:
      return "precondition failed";
    case 413:
      return "request too large";
    case 414:
      return "requested URL too long";
    case 415:
      return "unsupported media type";
    case 416:
      return "requested range not satisfiable";
    case 417:
      return "expectation failed";
    case 500:
      return "internal server error";
    case 501:
      return "unimplemented";
    case 502:
      return "bad gateway";
    case 503:
      return "service unavailable";
    case 504:
      return "gateway timed out";
    case 505:
      return "unsupported version";
    default:
      break;
  }
  // Codes without a text of their own get one for their hundred: 451 gives "client error".
  // Whatever lies outside 100 to 499 ends at "server error", 99 and 999 included.
  if (code >= 100 && code < 200) return "informational";
  if (code >= 200 && code < 300) return "success";
  if (code >= 300 && code < 400) return "redirected";
  if (code >= 400 && code < 500) return "client error";
  return "server error";
}

std::string HTTPURLResponse::description() const {
  return URLResponse::description() + " { Status Code: " + std::to_string(statusCode_) +
         ", Headers " + os::describe(allHeaderFields()) + " }";
}

}  // namespace os::net
