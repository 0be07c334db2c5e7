// OVERALL DESIGN of the view's load in the engine
//
// The web view decides a load (WebViewBase) and hands it over with begin(),
// or allows a navigation the page starts and expects to adopt it; this file
// follows that one load through the engine's signals in one record,
// Impl::load (Navigation), whose phase says where it rests:
//
//   Issued       begin() gave the load to the engine; the engine's
//                navigation question for the issued address is ours,
//                answered "use" at once (onDecidePolicy); any other is a
//                frame's, asked of the view.
//   Decided      that question was answered; the engine has yet to start
//                the load (events before its start are an older load's).
//   Provisional  the engine started it (load-changed STARTED), or adopted:
//                a page's navigation the view allowed (Impl::adoption)
//                started in the main frame. Redirects go through
//                decideRedirect (the view's policy, then the rules), each
//                followed one moving `uri`; a certificate the engine
//                refuses goes to our trust (onTLSErrors).
//   Retrying     the provisional load is to be issued again (issueAgain):
//                our trust accepted the main document's certificate the
//                engine refused (onTLSErrors, once an address: `retriedURI`),
//                or the engine ended the https document with a bare
//                cancellation (onBareCancellation, once a load). The
//                attempt's own events are no news until onRetry issues the
//                load again (→ Issued). A committed load is never issued
//                again: a subresource's certificate allowed serves the
//                page's next request (onResourceTLSErrors).
//   Committed    the main frame committed a document (one showing another
//                address than `uri` in its place, the engine's own refusal,
//                fails instead, and so does an https one whose certificate
//                our trust refuses now: onCommitJudgeTLS, which also counts
//                the documents, silences the refused one and replaces it
//                with an empty one); an address's document that commits
//                before its response was asked (`commitHeld`) is told at the
//                finish, or fails provisionally; the finish reads the title,
//                then tells the view.
//   Finished, Failed, Cancelled
//                ended, told to the view once (fail(), the finish) or ended
//                by us (stop(), a response the view refused): the load's
//                later events are no news.
//
// Apart from the phase: the load's time-out (loadTimer, from begin or the
// adoption to the finish), the web process's health (terminated,
// processRun, panelsOpen, hangTimer), script messages waiting for their
// handlers (pending) and evaluations in flight (evaluations).

#include "os/web/EnginePage.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "os/base/Data.h"
#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/dispatch/Queue.h"
#include "os/dispatch/SequenceChecker.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/web/Engine.h"
#include "os/web/EngineHost.h"
#include "os/web/EngineTrust.h"
#include "os/web/WebViewBase.h"

namespace os::web {

namespace {

// The view's load in the engine: see OVERALL DESIGN above.
enum class Phase {
  None,
  Issued,
  Decided,
  Provisional,
  Retrying,
  Committed,
  Finished,
  Failed,
  Cancelled
};

struct Navigation {
  std::uint64_t id = 0;  // the view's load id (0: none)
  Phase phase = Phase::None;
  // Where the load is while provisional: the address issued or allowed,
  // then each redirect followed (the engine's own address moves on before
  // a redirect is decided).
  std::string uri;
  // The address issued again after its certificate was allowed (once an
  // address), whether the load was issued again at all (the cancellation of
  // the attempt it replaced is ours), and the once-per-load reissue after a
  // bare cancellation (onBareCancellation).
  std::string retriedURI;
  bool reissued = false;
  bool reissuedAfterCancellation = false;
  // The https hosts the load has requested (each checked once for an
  // allowance in the engine the device's trust refuses now).
  std::set<std::string> checkedHosts;
  // A load of an http(s) address hears its response before it commits. One
  // that commits without it (the engine does so before it refuses a
  // redirect to data: or about:blank) is held from the view until it
  // finishes (then the view hears the commit) or fails (provisionally).
  bool fromNetwork = false;
  bool responded = false;
  bool commitHeld = false;

  bool ended() const {
    return phase == Phase::Finished || phase == Phase::Failed || phase == Phase::Cancelled;
  }
  // A load of the view that is still running.
  bool running() const { return id != 0 && phase != Phase::None && !ended(); }
  // A new load of the view, in its first phase.
  static Navigation begun(std::uint64_t id, Phase phase, std::string uri) {
    Navigation load;
    load.id = id;
    load.phase = phase;
    load.uri = std::move(uri);
    return load;
  }
  // Whether the address is one the engine loads from the network.
  static bool isNetworkAddress(const std::string& uri) {
    os::URLPtr url = os::URL::parse(uri);
    const std::string scheme = url ? os::lowercaseASCII(url->scheme()) : std::string();
    return scheme == "http" || scheme == "https";
  }
};

// The isolated script world of the engine side's own scripts, and the bound
// of its read of a finished document's title.
constexpr const char* kHelperWorld = "os-web";
constexpr double kTitleTimeout = 5;
// What replaces a document our trust refused once the engine committed it.
constexpr const char* kEmptyDocument = "about:blank";
// How long after a certificate was allowed its load is issued again.
constexpr guint kRetryDelayMs = 50;

// WKErrorDomain codes of evaluations.
constexpr long kWebErrorJavaScriptExceptionOccurred = 4;
constexpr long kWebErrorJavaScriptResultTypeIsUnsupported = 5;

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

os::URLPtr urlOf(const char* uri) { return uri ? os::URL::parse(uri) : nullptr; }

// JSON text (as the engine serialised a value) as an os::Value; nil for none
// (and for text the reader refuses, with its error in *error).
os::Value valueFromJSON(const os::Data& json, os::ErrorPtr* error = nullptr) {
  if (json.empty()) return os::Value();
  return os::foundation::JSONSerialization::JSONObjectWithData(
      json, os::foundation::kJSONReadingFragmentsAllowed, error);
}

// The UTF-16 unit of a "\uXXXX" escape at `at` (the backslash), or -1.
long escapedUnit(const os::Data& json, std::size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int c = std::tolower(json[i]);
    if (!std::isxdigit(c)) return -1;
    unit = unit * 16 + (std::isdigit(c) ? c - '0' : c - 'a' + 10);
  }
  return unit;
}

// The engine writes a string's lone surrogate as a "\uD800"-style escape,
// which no UTF-8 text can hold: each becomes U+FFFD, as the platform's bridge
// hands such a string over (in place: both escapes are six bytes). Escaped
// pairs stay.
void replaceLoneSurrogates(os::Data& json) {
  for (std::size_t i = 0; i < json.size();) {
    const void* escape = std::memchr(json.data() + i, '\\', json.size() - i);
    if (!escape) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(escape) - json.data());
    const long unit = escapedUnit(json, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      i += 2;  // any other escape, kept whole
      continue;
    }
    const long next = unit <= 0xDBFF ? escapedUnit(json, i + 6) : -1;
    if (next >= 0xDC00 && next <= 0xDFFF) {
      i += 12;
    } else {
      static constexpr char kReplacement[] = "\\ufffd";
      std::copy(kReplacement, kReplacement + 6, json.begin() + static_cast<std::ptrdiff_t>(i));
      i += 6;
    }
  }
}

NavigationType navigationTypeOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationType::LinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationType::FormResubmitted;
    default:
      return NavigationType::Other;
  }
}

os::net::URLRequest requestOf(WebKitURIRequest* request) {
  os::net::URLRequest out(urlOf(webkit_uri_request_get_uri(request)));
  if (const char* method = webkit_uri_request_get_http_method(request)) out.setHTTPMethod(method);
  if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      out.setValue(value, name);
    }
  }
  return out;
}

os::net::URLResponsePtr responseOf(WebKitURIResponse* response) {
  os::net::HTTPHeaderFields fields;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) fields.set(name, value);
  }
  if (!fields.contains("Content-Type")) {
    fields.set("Content-Type", text(webkit_uri_response_get_mime_type(response)));
  }
  return os::net::HTTPURLResponse::make(
      urlOf(webkit_uri_response_get_uri(response)),
      static_cast<int>(webkit_uri_response_get_status_code(response)), std::move(fields));
}

// Whether an error of a load is its cancellation (a stop, a newer load, a
// policy that refused it).
bool isCancellation(const os::ErrorPtr& error) {
  return (error->domain() == os::kURLErrorDomain && error->code() == os::net::kURLErrorCancelled) ||
         (error->domain() == kWebErrorDomain &&
          error->code() == kWebErrorFrameLoadInterruptedByPolicyChange);
}

// The URL error of a redirect the rules of a navigation refuse (http and
// https only, never from https to http), or 0.
std::int64_t redirectRefusal(const os::URLPtr& from, const os::URLPtr& to) {
  const std::string scheme = to ? os::lowercaseASCII(to->scheme()) : std::string();
  if (scheme != "http" && scheme != "https") return os::net::kURLErrorUnsupportedURL;
  if (scheme == "http" && from && os::lowercaseASCII(from->scheme()) == "https") {
    return os::net::kURLErrorAppTransportSecurityRequiresSecureConnection;
  }
  return 0;
}

// Whether two addresses name the same place, as written out again.
bool sameAddress(const char* uri, const std::string& other) {
  os::URLPtr a = urlOf(uri);
  os::URLPtr b = os::URL::parse(other);
  return a && b ? a->absoluteString() == b->absoluteString() : text(uri) == other;
}

os::ErrorPtr cannotShowURLError(const os::URLPtr& url) {
  return webLoadError(kWebErrorCannotShowURL, "The URL can't be shown", url);
}

// How an error of the engine (WebKit's, GIO's, libsoup's) reads on the
// platform: a URL error (NSURLErrorDomain), one of the web view's own, or
// a load the engine blocked, which reads as os/net would read its address
// (another scheme than http and https is unsupported; an http(s) address
// on a port the engine blocks can't be shown).
enum class Reading { URL, Web, Blocked };

struct ErrorMapping {
  GQuark (*domain)();  // nullptr: the engine's errors without a domain
  int code;            // kAnyCode: the domain's other codes
  const char* text;    // nullptr: any; else how the error's message starts
  Reading reading;
  long platformCode;
};

constexpr int kAnyCode = -1;

// The first entry that matches an error is its reading (a domain's
// kAnyCode entry comes after its codes).
const ErrorMapping kErrorMappings[] = {
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_CANCELLED, nullptr, Reading::URL,
     os::net::kURLErrorCancelled},
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, nullptr, Reading::URL,
     os::net::kURLErrorUnsupportedURL},
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, nullptr, Reading::URL,
     os::net::kURLErrorFileDoesNotExist},
    {webkit_network_error_quark, kAnyCode, nullptr, Reading::URL,
     os::net::kURLErrorNetworkConnectionLost},
    {webkit_policy_error_quark, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, nullptr, Reading::Web,
     kWebErrorCannotShowMIMEType},
    {webkit_policy_error_quark, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, nullptr, Reading::Web,
     kWebErrorCannotShowURL},
    {webkit_policy_error_quark, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
     nullptr, Reading::Web, kWebErrorFrameLoadInterruptedByPolicyChange},
    // The engine's error for every load it blocks (a redirect to data:, a
    // port it refuses), whatever the reason.
    {webkit_policy_error_quark, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, nullptr,
     Reading::Blocked, 0},
    {webkit_policy_error_quark, kAnyCode, nullptr, Reading::Web, kWebErrorUnknown},
    {g_io_error_quark, G_IO_ERROR_CONNECTION_REFUSED, nullptr, Reading::URL,
     os::net::kURLErrorCannotConnectToHost},
    {g_io_error_quark, G_IO_ERROR_HOST_UNREACHABLE, nullptr, Reading::URL,
     os::net::kURLErrorCannotConnectToHost},
    {g_io_error_quark, G_IO_ERROR_HOST_NOT_FOUND, nullptr, Reading::URL,
     os::net::kURLErrorCannotFindHost},
    {g_io_error_quark, G_IO_ERROR_TIMED_OUT, nullptr, Reading::URL, os::net::kURLErrorTimedOut},
    {g_io_error_quark, G_IO_ERROR_CANCELLED, nullptr, Reading::URL, os::net::kURLErrorCancelled},
    {g_io_error_quark, G_IO_ERROR_NETWORK_UNREACHABLE, nullptr, Reading::URL,
     os::net::kURLErrorNotConnectedToInternet},
    {g_io_error_quark, kAnyCode, nullptr, Reading::URL, os::net::kURLErrorNetworkConnectionLost},
    {g_resolver_error_quark, kAnyCode, nullptr, Reading::URL, os::net::kURLErrorCannotFindHost},
    {g_tls_error_quark, kAnyCode, nullptr, Reading::URL, os::net::kURLErrorSecureConnectionFailed},
    {soup_session_error_quark, SOUP_SESSION_ERROR_PARSING, nullptr, Reading::URL,
     os::net::kURLErrorCannotParseResponse},
    {soup_session_error_quark, SOUP_SESSION_ERROR_ENCODING, nullptr, Reading::URL,
     os::net::kURLErrorCannotDecodeContentData},
    {soup_session_error_quark, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, nullptr, Reading::URL,
     os::net::kURLErrorHTTPTooManyRedirects},
    {soup_session_error_quark, SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION, nullptr, Reading::URL,
     os::net::kURLErrorRedirectToNonExistentLocation},
    {soup_session_error_quark, kAnyCode, nullptr, Reading::URL,
     os::net::kURLErrorBadServerResponse},
    // The engine follows redirects itself and ends an endless chain with an
    // error of no domain, told by its text only.
    {nullptr, kAnyCode, "Load cannot follow more than", Reading::URL,
     os::net::kURLErrorHTTPTooManyRedirects},
};

// An engine's load error as the platform reads it (kURLErrorUnknown when no
// entry of the table matches). `url`: the address that failed.
os::ErrorPtr errorOf(const GError* error, const os::URLPtr& url) {
  const char* domainName = g_quark_to_string(error->domain);
  const bool noDomain = !domainName || !*domainName;
  for (const ErrorMapping& mapping : kErrorMappings) {
    if (mapping.domain ? error->domain != mapping.domain() : !noDomain) continue;
    if (mapping.code != kAnyCode && error->code != mapping.code) continue;
    if (mapping.text && !(error->message && g_str_has_prefix(error->message, mapping.text))) {
      continue;
    }
    switch (mapping.reading) {
      case Reading::URL:
        return os::net::makeURLError(mapping.platformCode, url);
      case Reading::Web:
        return os::Error::withDescription(kWebErrorDomain, mapping.platformCode,
                                          text(error->message));
      case Reading::Blocked: {
        const std::string scheme = url ? os::lowercaseASCII(url->scheme()) : std::string();
        if (scheme == "http" || scheme == "https") return cannotShowURLError(url);
        return os::net::makeURLError(os::net::kURLErrorUnsupportedURL, url);
      }
    }
  }
  os::log("web engine: an error of the engine with no platform code (%@ %d: %@)",
          text(g_quark_to_string(error->domain)), error->code, text(error->message));
  return os::net::makeURLError(os::net::kURLErrorUnknown, url);
}

std::vector<os::Data> chainOf(GTlsCertificate* certificate) {
  std::vector<os::Data> chain;
  for (GTlsCertificate* c = certificate; c && chain.size() < 16;
       c = g_tls_certificate_get_issuer(c)) {
    GByteArray* der = nullptr;
    g_object_get(c, "certificate", &der, nullptr);
    if (!der) break;
    chain.emplace_back(der->data, der->data + der->len);
    g_byte_array_unref(der);
  }
  return chain;
}

// Sanitized builds (AddressSanitizer with UndefinedBehaviorSanitizer) keep
// every script context the engine hands values out of for the process's
// life. The engine releases an idle one, and the release of its virtual
// machine runs libstdc++'s shared-pointer code, which the executable's
// instrumented copy then serves for JavaScriptCore (built without RTTI):
// the vptr check misreads it. Other builds let the engine release them.
void keepScriptContext(JSCValue* value) {
#if defined(__SANITIZE_ADDRESS__)
  static std::set<JSCContext*>* kept = new std::set<JSCContext*>();
  JSCContext* context = value ? jsc_value_get_context(value) : nullptr;
  if (context && kept->insert(context).second) g_object_ref(context);
#else
  (void)value;
#endif
}

// The walk that holds a value from the page (a script message's body, an
// evaluation's result) to its bounds. One source serves both sides: the
// native side writes each value it receives with it, in the script context
// the value arrived in, and the relay script (kFrameRelayScript) checks each
// message with it in the page, before the engine copies the message out of
// the page's process.
//
// Called with the bounds (bytes of JSON, values, nesting) and whether to
// write, it makes a function of one value. That function first counts what
// the engine's own JSON writer would write, value by value (a number's
// digits, "null", a boolean, a hole's "null", every quote, colon, comma and
// bracket; a string's UTF-16 units, each at least one byte of the UTF-8
// text) and the values themselves, and stops at once when either passes its
// bound: an array whose length alone would pass the bytes left (two bytes an
// element at the least) is refused before its elements are read, so is a
// typed array (six bytes an element, written as an object). It refuses a
// value that contains itself (the objects on the path down are kept), a
// BigInt, and nesting deeper than the bound. A value that passed is written,
// by the engine's writer, and its length checked again (writing: the text;
// not writing: null). Refused: {why, size}, why "bytes" (size: the count
// when it passed the bound), "values", "depth", "cycle", "bigint" or
// "unwritable" (the writer wrote nothing or threw). Not writing, an
// exception of the value's own (a getter's) is thrown on to the caller, as
// the engine's posting would.
constexpr const char* kValueWalk =
    "(function (limit, maxValues, maxDepth, write) {\n"
    "  'use strict';\n"
    "  var hasOwn = Object.prototype.hasOwnProperty, stopped = {};\n"
    "  function skipped(v) {\n"
    "    return v === undefined || typeof v === 'function' || typeof v === 'symbol';\n"
    "  }\n"
    "  function numberBytes(n) {\n"
    "    if (!isFinite(n)) return 4;\n"
    "    if (n !== Math.floor(n) || n <= -1e15 || n >= 1e15) return String(n).length;\n"
    "    var a = n < 0 ? -n : n, d = n < 0 ? 2 : 1;\n"
    "    for (var p = 10; a >= p; p *= 10) d++;\n"
    "    return d;\n"
    "  }\n"
    "  return function (value) {\n"
    "    var size = 0, values = 0, why = '', path = new Set();\n"
    "    function stop(reason) { why = reason; throw stopped; }\n"
    "    function count(bytes) { size += bytes; if (size > limit) stop('bytes'); }\n"
    "    function walk(v, depth) {\n"
    "      if (++values > maxValues) stop('values');\n"
    "      if (typeof v === 'object' && v !== null) {\n"
    "        if (v instanceof Date) v = v.toJSON();\n"
    "        else if (v instanceof Number) v = Number.prototype.valueOf.call(v);\n"
    "        else if (v instanceof String) v = String.prototype.valueOf.call(v);\n"
    "        else if (v instanceof Boolean) v = Boolean.prototype.valueOf.call(v);\n"
    "        else if (typeof BigInt === 'function' && v instanceof BigInt) stop('bigint');\n"
    "      }\n"
    "      switch (typeof v) {\n"
    "        case 'string': count(v.length + 2); return;\n"
    "        case 'number': count(numberBytes(v)); return;\n"
    "        case 'boolean': count(v ? 4 : 5); return;\n"
    "        case 'bigint': stop('bigint');\n"
    "      }\n"
    "      if (v === null) { count(4); return; }\n"
    "      if (depth >= maxDepth) stop('depth');\n"
    "      if (path.has(v)) stop('cycle');\n"
    "      path.add(v);\n"
    "      var i, e;\n"
    "      if (Array.isArray(v)) {\n"
    "        var n = v.length;\n"
    "        if (n > 0 && 2 * n + 1 > limit - size) { size += 2 * n + 1; stop('bytes'); }\n"
    "        count(2);\n"
    "        for (i = 0; i < n; i++) {\n"
    "          e = v[i];\n"
    "          if (typeof e === 'number') {\n"
    "            if (++values > maxValues) stop('values');\n"
    "            size += (i > 0) + numberBytes(e);\n"
    "            if (size > limit) stop('bytes');\n"
    "          } else if (skipped(e)) {\n"
    "            if (++values > maxValues) stop('values');\n"
    "            size += (i > 0) + 4;\n"
    "            if (size > limit) stop('bytes');\n"
    "          } else {\n"
    "            if (i > 0) count(1);\n"
    "            walk(e, depth + 1);\n"
    "          }\n"
    "        }\n"
    "      } else {\n"
    "        if (ArrayBuffer.isView(v) && v.length > 0 && 6 * v.length + 1 > limit - size) {\n"
    "          size += 6 * v.length + 1;\n"
    "          stop('bytes');\n"
    "        }\n"
    "        count(2);\n"
    "        var first = true;\n"
    "        for (i in v) {\n"
    "          if (!hasOwn.call(v, i)) continue;\n"
    "          e = v[i];\n"
    "          if (skipped(e)) continue;\n"
    "          count((first ? 3 : 4) + i.length);\n"
    "          first = false;\n"
    "          walk(e, depth + 1);\n"
    "        }\n"
    "      }\n"
    "      path.delete(v);\n"
    "    }\n"
    "    try {\n"
    "      walk(value, 0);\n"
    "      if (!write) return null;\n"
    "      var text = JSON.stringify(value);\n"
    "      if (typeof text !== 'string') return {why: 'unwritable', size: size};\n"
    "      if (text.length > limit) return {why: 'bytes', size: text.length};\n"
    "      return text;\n"
    "    } catch (e) {\n"
    "      if (e !== stopped && !write) throw e;\n"
    "      return {why: e === stopped ? why : 'unwritable', size: size};\n"
    "    }\n"
    "  };\n"
    "})";

// The bounds of one value from the page (EngineLimits, WebViewBase's nesting).
struct JSONBounds {
  std::size_t maxBytes = 0;
  std::size_t maxValues = 0;
  std::size_t maxDepth = 0;
  bool operator==(const JSONBounds&) const = default;
};

JSONBounds jsonBounds() {
  const EngineLimits limits = engineLimits();
  return JSONBounds{limits.maxMessageBytes, limits.maxMessageValues, Page::kMaxMessageNesting};
}

// kValueWalk's call that makes the walk for `bounds`, as script text.
std::string valueWalkFor(const JSONBounds& bounds, bool write) {
  return std::string(kValueWalk) + "(" + std::to_string(bounds.maxBytes) + ", " +
         std::to_string(bounds.maxValues) + ", " + std::to_string(bounds.maxDepth) + ", " +
         (write ? "true" : "false") + ")";
}

// The writing walk of a script context for `bounds`: the last one made is
// kept (with its context) for the next value, which mostly comes in the same
// context under the same bounds.
JSCValue* messageWriterFor(JSCContext* context, const JSONBounds& bounds) {
  static JSCValue* writer = nullptr;
  static JSONBounds writerBounds;
  if (writer && jsc_value_get_context(writer) == context && writerBounds == bounds) return writer;
  if (writer) g_clear_object(&writer);
  writer = jsc_context_evaluate(context, valueWalkFor(bounds, true).c_str(), -1);
  if (writer && !jsc_value_is_function(writer)) g_clear_object(&writer);
  jsc_context_clear_exception(context);
  writerBounds = bounds;
  return writer;
}

// Why a value from the page was not written as JSON text.
enum class Refusal { None, Bytes, Values, Depth, Cycle, BigInt, Unwritable };

struct PageJSON {
  Refusal refusal = Refusal::None;
  os::Data json;            // UTF-8, when written
  std::size_t atLeast = 0;  // Bytes: a lower bound of the text's length
};

// What the page's value was refused for, for the log; `what`: "its body",
// "the result".
std::string refusalText(const PageJSON& written, const JSONBounds& bounds,
                        const std::string& what) {
  switch (written.refusal) {
    case Refusal::None:
      return "";
    case Refusal::Bytes:
      return "more than " + std::to_string(bounds.maxBytes) + " bytes of JSON (" +
             std::to_string(written.atLeast) + " at least)";
    case Refusal::Values:
      return "more than " + std::to_string(bounds.maxValues) + " values";
    case Refusal::Depth:
      return what + " is nested deeper than " + std::to_string(bounds.maxDepth) + " levels";
    case Refusal::Cycle:
      return what + " contains itself";
    case Refusal::BigInt:
      return what + " holds a BigInt, which JSON can't carry";
    case Refusal::Unwritable:
      return what + " can't be written as JSON";
  }
  return "";
}

// A count a walk answered (the relay's may come from the page: anything), as
// a size_t: NaN and negatives are 0, the rest held below 2^53.
std::size_t countOf(double count) {
  if (!(count > 0)) return 0;
  return static_cast<std::size_t>(std::min(count, 9007199254740992.0));
}

// The refusal a walk (kValueWalk) answered by its why.
Refusal refusalOf(const std::string& why) {
  return why == "bytes"    ? Refusal::Bytes
         : why == "values" ? Refusal::Values
         : why == "depth"  ? Refusal::Depth
         : why == "cycle"  ? Refusal::Cycle
         : why == "bigint" ? Refusal::BigInt
                           : Refusal::Unwritable;
}

// A value from the page (not undefined) as JSON text within the bounds
// (kValueWalk), or why not. A number, a Boolean or null is written by the
// engine's writer at once: its text is a few bytes, and there is nothing in
// it to walk.
PageJSON pageJSON(JSCValue* value, const JSONBounds& bounds) {
  PageJSON out;
  out.refusal = Refusal::Unwritable;
  if (jsc_value_is_number(value) || jsc_value_is_boolean(value) || jsc_value_is_null(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text) {
      out.refusal = Refusal::None;
      out.json.assign(text, text + std::strlen(text));
    }
    g_free(text);
    return out;
  }
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* writer = messageWriterFor(context, bounds);
  if (!writer) return out;  // not expected: the writer is plain script
  JSCValue* args[] = {value};
  JSCValue* written = jsc_value_function_callv(writer, 1, args);
  jsc_context_clear_exception(context);
  if (written && jsc_value_is_string(written)) {
    char* text = jsc_value_to_string(written);
    const std::size_t size = text ? std::strlen(text) : 0;
    if (text && size <= bounds.maxBytes) {
      out.refusal = Refusal::None;
      out.json.assign(text, text + size);
    } else if (text) {
      out.refusal = Refusal::Bytes;  // multi-byte characters made it longer
      out.atLeast = size;
    }
    g_free(text);
  } else if (written && jsc_value_is_object(written)) {
    JSCValue* why = jsc_value_object_get_property(written, "why");
    JSCValue* size = jsc_value_object_get_property(written, "size");
    char* reason = why && jsc_value_is_string(why) ? jsc_value_to_string(why) : nullptr;
    out.refusal = refusalOf(text(reason));
    if (size && jsc_value_is_number(size)) {
      out.atLeast = countOf(jsc_value_to_double(size));
    }
    g_free(reason);
    if (why) g_object_unref(why);
    if (size) g_object_unref(size);
  }
  if (written) g_object_unref(written);
  return out;
}

// The engine doesn't tell which frame a script message comes from. A
// script run at the start of every document, before the document's own,
// replaces the page's handlers' postMessage (for good, on their prototype)
// with one that hands each message over to a relay handler with the
// handler's name: in the main frame with a key only that script knows (it
// is written into the script's text, which the page can't read), in a
// sub-frame with the frame's address. What reaches the relay with the key
// is the main frame's; the rest is a sub-frame's, and so is a message that
// comes straight to a handler (from a document the engine runs no user
// script in: a frame's first empty document). A sub-frame that can script
// its parent (same origin) posts through the parent's handlers, as on the
// platform.
//
// The same script holds each message to the bounds of a message in the
// page (`check`: kValueWalk, not writing, with the bounds of the view's
// load), before the engine copies it out of the page's process: a message
// past them never leaves the page; the relay hears {name, refused, size}
// instead (refused: the walk's why), which is logged. The native side still
// walks what arrives (a message that came around the relay, or from a page
// that undid what the walk relies on).
constexpr const char* kFrameRelay = "osWebFrameMessage";
constexpr const char* kFrameRelayScript =
    "(function (names, key, check) {\n"
    "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
    "  var relay = handlers && handlers.osWebFrameMessage;\n"
    "  if (!relay) return;\n"
    "  var main = window.top === window;\n"
    "  var byHandler = new WeakMap();\n"
    "  names.forEach(function (name) { byHandler.set(handlers[name], name); });\n"
    "  var post = Object.getPrototypeOf(relay).postMessage;\n"
    "  Object.defineProperty(Object.getPrototypeOf(relay), 'postMessage', {\n"
    "    value: function postMessage(body) {\n"
    "      var name = byHandler.get(this);\n"
    "      var refused = check(body);\n"
    "      if (refused) {\n"
    "        if (name === undefined) return;\n"
    "        return post.call(relay, main\n"
    "            ? {name: name, refused: refused.why, size: refused.size, key: key}\n"
    "            : {name: name, refused: refused.why, size: refused.size, frame: document.URL});\n"
    "      }\n"
    "      if (name === undefined) return post.call(this, body);\n"
    "      return post.call(relay, main ? {name: name, body: body, key: key}\n"
    "                                   : {name: name, body: body, frame: document.URL});\n"
    "    },\n"
    "    writable: false, configurable: false, enumerable: true\n"
    "  });\n"
    "})";

// A key no page can guess (hex of 128 random bits).
std::string randomKey() {
  std::random_device random;
  std::string key;
  for (int i = 0; i < 4; ++i) key += os::format("%08x", static_cast<unsigned>(random()));
  return key;
}

// Wraps a completion so it runs at most once.
template <typename... Args, typename F>
std::function<void(Args...)> once(F fn) {
  auto called = std::make_shared<bool>(false);
  return [called, fn = std::move(fn)](Args... args) mutable {
    if (*called) return;
    *called = true;
    fn(args...);
  };
}

}  // namespace

struct EnginePage::Impl {
  WebViewBase& host;
  std::weak_ptr<os::Object> weakHost;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;

  // The view's load in the engine (see the phases above), and the page's
  // navigation the view allowed last: it becomes the view's load when the
  // engine starts a main-frame load for it (a sub-frame's never does).
  Navigation load;
  struct Adoption {
    std::uint64_t id = 0;  // the load id the view gave it (0: none)
    std::string uri;       // its address, as the view allowed it
  } adoption;
  guint loadTimer = 0;

  // The main frame's documents, counted at each commit, and the one whose
  // certificate our trust refused at its commit (0: none). The engine has
  // committed it already and runs its scripts: none of its messages reaches
  // a handler and no evaluation runs in it, and it is replaced at once by
  // an empty document (`replacing` until that commits), so its timers and
  // fetches stop.
  std::uint64_t documentEpoch = 0;
  std::uint64_t refusedEpoch = 0;
  os::ErrorPtr refusedError;
  bool refusedMessageLogged = false;
  bool replacing = false;
  std::uint64_t replacementEpoch = 0;
  bool showsRefusedDocument() const { return refusedEpoch != 0 && refusedEpoch == documentEpoch; }
  // The engine's history has the refused document and its replacement on
  // top of the view's: the view's reload and back-forward go by address.
  bool showsReplacement() const {
    return replacementEpoch != 0 && replacementEpoch == documentEpoch;
  }

  // Script messages.
  struct NameTag {
    Impl* impl;
    std::string name;
  };
  std::vector<std::unique_ptr<NameTag>> connected;
  std::set<std::string> registered;
  const std::string relayKey = randomKey();  // see kFrameRelayScript
  struct Pending {
    std::string name;
    os::Data json;
    std::optional<FrameInfo> frame;  // a sub-frame's message
  };
  std::deque<Pending> pending;
  std::size_t pendingBytes = 0;  // the JSON text of those waiting
  bool drainScheduled = false;
  // Messages dropped since the queue was last full (0: it has room), logged
  // as one count when it has room again.
  std::size_t droppedWhileFull = 0;

  // The page's web process: whether it ended (evaluations fail until the
  // next load is issued), which run of it this is (a panel of an ended run
  // closes into nothing), the page's panels open now, and the hang watch,
  // armed while the engine reports the process unresponsive and no panel
  // is open.
  bool terminated = false;
  std::uint64_t processRun = 0;
  int panelsOpen = 0;
  guint hangTimer = 0;

  // Evaluations in flight, failed when the web process ends.
  struct Evaluation {
    std::function<void(os::Value, os::ErrorPtr)> done;  // on the main thread
    GCancellable* cancellable = nullptr;
    guint timer = 0;
    bool finished = false;
    // The page's answer came (late ones too), and the watch that has the
    // engine check the page when none came within the long bound.
    bool answered = false;
    guint checkTimer = 0;
    Impl* impl = nullptr;
    std::weak_ptr<bool> alive;
  };
  std::set<std::shared_ptr<Evaluation>> evaluations;

  explicit Impl(WebViewBase& h) : host(h), weakHost(h.weak_from_this()) {}

  // Runs `fn` with the view on the main queue, if both are still there.
  void post(std::function<void(WebViewBase&)> fn) {
    std::weak_ptr<os::Object> weak = host.weak_from_this();
    if (weak.expired()) weak = weakHost;
    os::dispatch::mainQueue()->async([weak, fn = std::move(fn)] {
      if (auto view = std::static_pointer_cast<WebViewBase>(weak.lock())) fn(*view);
    });
  }

  void resize(double width, double height) {
    int w = std::max(1, static_cast<int>(std::lround(width)));
    int h = std::max(1, static_cast<int>(std::lround(height)));
    gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
    gtk_window_resize(GTK_WINDOW(window), w, h);
  }

  void syncContent() {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_user_agent(settings, host.userAgent().c_str());
    webkit_settings_set_javascript_can_open_windows_automatically(
        settings, host.pageCanOpenWindowsAutomatically());
    webkit_user_content_manager_remove_all_scripts(content);
    std::vector<std::string> names = host.pageMessageHandlerNames();
    if (!names.empty()) {
      std::vector<os::Value> list(names.begin(), names.end());
      auto json = os::foundation::JSONSerialization::dataWithJSONObject(os::Value::array(list));
      std::string source = std::string(kFrameRelayScript) + "(" +
                           (json ? std::string(json->begin(), json->end()) : "[]") + ", '" +
                           relayKey + "', " + valueWalkFor(jsonBounds(), false) + ");";
      WebKitUserScript* relay =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, relay);
      webkit_user_script_unref(relay);
      names.push_back(kFrameRelay);
    }
    // After the relay: a sub-frame's messages go through it from the start.
    for (const UserScript& script : host.pageUserScripts()) {
      WebKitUserScript* user = webkit_user_script_new(
          script.source().c_str(),
          script.isForMainFrameOnly() ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                      : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          script.injectionTime() == UserScriptInjectionTime::AtDocumentStart
              ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
              : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
          nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user);
      webkit_user_script_unref(user);
    }
    for (const std::string& name : names) {
      if (registered.count(name)) continue;
      bool isConnected = std::any_of(connected.begin(), connected.end(),
                                     [&](const auto& tag) { return tag->name == name; });
      if (!isConnected) {
        connected.push_back(std::make_unique<NameTag>(NameTag{this, name}));
        std::string signal = "script-message-received::" + name;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(&Impl::onMessage),
                         connected.back().get());
      }
      if (webkit_user_content_manager_register_script_message_handler(content, name.c_str())) {
        registered.insert(name);
      }
    }
    for (auto it = registered.begin(); it != registered.end();) {
      if (std::find(names.begin(), names.end(), *it) == names.end()) {
        webkit_user_content_manager_unregister_script_message_handler(content, it->c_str());
        it = registered.erase(it);
      } else {
        ++it;
      }
    }
  }

  void clearLoadTimer() {
    if (loadTimer) g_source_remove(loadTimer);
    loadTimer = 0;
  }

  void startLoadTimer(double seconds) {
    clearLoadTimer();
    if (!(seconds > 0)) return;
    auto ms = static_cast<guint>(std::min(seconds * 1000, 1e9));
    loadTimer = g_timeout_add(ms, &Impl::onLoadTimeout, this);
  }

  static os::ErrorPtr processTerminatedError() {
    return os::Error::withDescription(kWebErrorDomain, kWebErrorWebContentProcessTerminated,
                                      "The web content process terminated");
  }

  // --- the web process's health --------------------------------------------------
  void clearHangTimer() {
    if (hangTimer) g_source_remove(hangTimer);
    hangTimer = 0;
  }

  // Arms the hang watch while the engine reports the process unresponsive
  // and the page waits on no panel; disarms it otherwise.
  void watchResponsiveness() {
    if (webkit_web_view_get_is_web_process_responsive(view) || panelsOpen > 0 || terminated) {
      clearHangTimer();
      return;
    }
    if (hangTimer) return;
    double seconds = engineLimits().unresponsiveTimeout;
    auto ms = static_cast<guint>(std::clamp(seconds * 1000, 1.0, 1e9));
    hangTimer = g_timeout_add(ms, &Impl::onHangTimeout, this);
  }

  static void onResponsiveChanged(WebKitWebView*, GParamSpec*, Impl* self) {
    self->watchResponsiveness();
  }

  static gboolean onHangTimeout(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->hangTimer = 0;
    if (webkit_web_view_get_is_web_process_responsive(self->view) || self->panelsOpen > 0 ||
        self->terminated) {
      return G_SOURCE_REMOVE;
    }
    os::log(
        "web engine: the page's web process has not answered the engine for %.1f s; it is "
        "ended",
        engineLimits().unresponsiveTimeout);
    webkit_web_view_terminate_web_process(self->view);
    return G_SOURCE_REMOVE;
  }

  // Has the engine check that the page still answers it. The engine times
  // its web process's answers to input only, and WebKitGTK 4.1 has no call
  // that starts that check unseen by the page: an input event does (the
  // release of a Shift key, which the page's keyup listeners receive); an
  // answer missing for a few seconds makes the engine report the process
  // unresponsive. So it is sent only for an evaluation the page left
  // unanswered for the host's long bound (onEvaluationCheck).
  void askEngineWhetherThePageAnswers() {
    if (panelsOpen > 0 || terminated) return;
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    if (!window) return;
    GdkEvent* event = gdk_event_new(GDK_KEY_RELEASE);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.keyval = GDK_KEY_Shift_L;
    event->key.time = GDK_CURRENT_TIME;
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(view)))) {
      if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat)) gdk_event_set_device(event, keyboard);
    }
    gtk_widget_event(GTK_WIDGET(view), event);
    gdk_event_free(event);
  }

  void panelOpened() {
    ++panelsOpen;
    watchResponsiveness();
  }
  void panelClosed(std::uint64_t run) {
    if (run != processRun || panelsOpen <= 0) return;
    --panelsOpen;
    watchResponsiveness();
  }

  // Ends the load without a word to the view, which knows (a stop, a
  // response it refused): the engine's report of it is no news.
  void cancel() {
    if (load.running()) load.phase = Phase::Cancelled;
    clearLoadTimer();
  }

  // Reports the end of the view's load once.
  void fail(os::ErrorPtr error) {
    if (!load.running()) return;
    load.phase = Phase::Failed;
    clearLoadTimer();
    std::uint64_t id = load.id;
    post([id, error](WebViewBase& view) { view.engineFailed(id, error); });
  }

  // --- signals -----------------------------------------------------------------
  static void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, NameTag* tag) {
    Impl* self = tag->impl;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    keepScriptContext(value);
    if (self->showsRefusedDocument()) {
      if (!std::exchange(self->refusedMessageLogged, true)) {
        os::log(
            "web engine: messages of a document whose certificate the device refused are "
            "dropped");
      }
      return;
    }
    if (tag->name == kFrameRelay) {
      self->receiveRelayed(value);
    } else {
      self->receive(tag->name, value, FrameInfo{false, os::net::URLRequest()});
    }
  }

  // A message through the relay (see kFrameRelayScript): {name, body, key}
  // from the main frame, {name, body, frame} from a sub-frame; in place of
  // the body {refused, size} for one the page refused.
  void receiveRelayed(JSCValue* relayed) {
    if (!jsc_value_is_object(relayed)) return;
    auto stringOf = [relayed](const char* property) {
      JSCValue* value = jsc_value_object_get_property(relayed, property);
      std::string out;
      if (value && jsc_value_is_string(value)) {
        char* s = jsc_value_to_string(value);
        out = text(s);
        g_free(s);
      }
      if (value) g_object_unref(value);
      return out;
    };
    const std::string name = stringOf("name");
    if (name == kFrameRelay || !registered.count(name)) return;
    std::optional<FrameInfo> frame;  // none: the main frame
    if (stringOf("key") != relayKey) {
      frame = FrameInfo{false, os::net::URLRequest(os::URL::parse(stringOf("frame")))};
    }
    const std::string refused = stringOf("refused");
    if (!refused.empty()) {
      PageJSON written;
      written.refusal = refusalOf(refused);
      JSCValue* size = jsc_value_object_get_property(relayed, "size");
      if (size && jsc_value_is_number(size)) {
        written.atLeast = countOf(jsc_value_to_double(size));
      }
      if (size) g_object_unref(size);
      os::log("web engine: message to \"%@\" dropped: %@; refused in the page", name,
              refusalText(written, jsonBounds(), "its body"));
      return;
    }
    JSCValue* body = jsc_value_object_get_property(relayed, "body");
    if (body) receive(name, body, std::move(frame));
    if (body) g_object_unref(body);
  }

  // frame: the sub-frame the message comes from (none: the main frame).
  void receive(const std::string& name, JSCValue* value, std::optional<FrameInfo> frame) {
    const EngineLimits limits = engineLimits();
    os::Data json;
    if (!jsc_value_is_undefined(value)) {
      const JSONBounds bounds = jsonBounds();
      PageJSON written = pageJSON(value, bounds);
      if (written.refusal != Refusal::None) {
        os::log("web engine: message to \"%@\" dropped: %@", name,
                refusalText(written, bounds, "its body"));
        return;
      }
      json = std::move(written.json);
    }
    if (pending.size() >= limits.maxPendingMessages ||
        pendingBytes + json.size() > limits.maxPendingMessageBytes) {
      if (droppedWhileFull++ == 0) {
        os::log(
            "web engine: messages dropped: %zu (%zu bytes of JSON) wait for their handlers "
            "already",
            pending.size(), pendingBytes);
      }
      return;
    }
    logDroppedWhileFull();
    pendingBytes += json.size();
    pending.push_back(Pending{name, std::move(json), std::move(frame)});
    scheduleDrain();
  }

  void logDroppedWhileFull() {
    if (droppedWhileFull == 0) return;
    os::log("web engine: %zu messages dropped while their handlers caught up",
            std::exchange(droppedWhileFull, 0));
  }

  void scheduleDrain() {
    if (drainScheduled) return;
    drainScheduled = true;
    std::weak_ptr<bool> weakAlive = alive;
    post([weakAlive, this](WebViewBase&) {
      if (weakAlive.expired()) return;
      drain();
    });
  }

  // Hands messages over until the turn's count or bytes are spent (at least
  // one message a turn), then leaves the rest to the next turn.
  void drain() {
    drainScheduled = false;
    const EngineLimits limits = engineLimits();
    const std::size_t batch = std::max<std::size_t>(1, limits.messageBatch);
    std::weak_ptr<bool> weakAlive = alive;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < batch && !pending.empty(); ++i) {
      if (i > 0 && bytes + pending.front().json.size() > limits.messageBatchBytes) break;
      Pending message = std::move(pending.front());
      pending.pop_front();
      pendingBytes -= message.json.size();
      bytes += message.json.size();
      os::ErrorPtr error;
      replaceLoneSurrogates(message.json);
      os::Value body = valueFromJSON(message.json, &error);
      if (error) {
        // Text the reader refuses (nesting deeper than it reads): dropped,
        // not handed on as nil.
        os::log("web engine: message to \"%@\" dropped: %@", message.name,
                error->localizedDescription());
        continue;
      }
      message.json = os::Data();  // released before the handler runs
      host.page().postMessage(message.name, std::move(body), std::move(message.frame));
      if (weakAlive.expired()) return;  // a handler released the view
    }
    if (!pending.empty()) {
      scheduleDrain();
    } else {
      logDroppedWhileFull();
    }
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, Impl* self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_use(decision);  // "create" follows
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      std::string uri =
          text(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
      if (self->replacing && uri == kEmptyDocument) {
        webkit_policy_decision_use(decision);  // ours: see replaceRefusedDocument
        return TRUE;
      }
      if (webkit_navigation_action_is_redirect(action)) {
        self->decideRedirect(decision, requestOf(webkit_navigation_action_get_request(action)));
        return TRUE;
      }
      // The engine's question for the load we issued, told by its address: a
      // frame of the page may ask about its own navigations meanwhile.
      if (self->load.phase == Phase::Issued && sameAddress(uri.c_str(), self->load.uri)) {
        self->load.phase = Phase::Decided;
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      os::net::URLRequest request = requestOf(webkit_navigation_action_get_request(action));
      NavigationType navigationType =
          navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
      g_object_ref(decision);
      std::function<void(bool)> decided =
          once<bool>([decision, owner = Owner{self->alive, self}, uri](bool allow) {
            if (allow) {
              if (!owner.alive.expired()) owner.impl->adoption.uri = uri;
              webkit_policy_decision_use(decision);
            } else {
              webkit_policy_decision_ignore(decision);
            }
            g_object_unref(decision);
          });
      self->post([request, navigationType, decided](WebViewBase& view) {
        view.engineNavigationAction(request, navigationType, decided);
      });
      return TRUE;
    }
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        self->load.phase == Phase::Provisional) {
      self->load.responded = true;
    }
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
        !self->load.running()) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    os::net::URLResponsePtr answer =
        responseOf(webkit_response_policy_decision_get_response(response));
    g_object_ref(decision);
    std::uint64_t id = self->load.id;
    std::function<void(bool)> decided =
        once<bool>([decision, owner = Owner{self->alive, self}, id](bool allow) {
          if (allow) {
            webkit_policy_decision_use(decision);
          } else {
            // The view reported the refusal; the engine's interruption is ours.
            if (!owner.alive.expired() && owner.impl->load.id == id) owner.impl->cancel();
            webkit_policy_decision_ignore(decision);
          }
          g_object_unref(decision);
        });
    self->post(
        [id, answer, decided](WebViewBase& view) { view.engineResponse(id, answer, decided); });
    return TRUE;
  }

  // A server redirect is asked of the view first (its delegate may handle
  // an application's address itself, or refuse what is not on its list),
  // then what it allowed goes through the rules of a navigation (http and
  // https only, never from https to http). The view's load while it is
  // provisional is asked as that load (its policy with the new request); a
  // redirect after the main frame committed is a sub-frame's, asked as a
  // navigation of the page, and refused without failing the view's load.
  void decideRedirect(WebKitPolicyDecision* decision, const os::net::URLRequest& request) {
    const os::URLPtr& to = request.URL();
    const std::int64_t refused = redirectRefusal(os::URL::parse(load.uri), to);
    const std::string address = to ? to->absoluteString() : std::string("(no address)");
    if (load.phase == Phase::Issued || load.phase == Phase::Decided ||
        load.phase == Phase::Retrying) {
      // An attempt that is no longer the view's load: the rules alone.
      if (refused) {
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return;
    }
    g_object_ref(decision);
    if (load.phase != Phase::Provisional) {
      std::function<void(bool)> decided = once<bool>([decision, refused, address](bool allow) {
        if (allow && refused) os::log("web engine: a frame's redirect to %@ refused", address);
        if (allow && !refused) {
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        g_object_unref(decision);
      });
      post([request, decided](WebViewBase& v) {
        v.engineNavigationAction(request, NavigationType::Other, decided);
      });
      return;
    }
    // The engine's address is already the new one: the load's own is kept.
    if (to) load.uri = to->absoluteString();
    std::uint64_t id = load.id;
    std::function<void(bool)> decided =
        once<bool>([decision, owner = Owner{alive, this}, id, to, refused, address](bool allow) {
          const bool current = !owner.alive.expired() && owner.impl->load.id == id;
          if (allow && !refused) {
            webkit_policy_decision_use(decision);
          } else if (allow) {
            os::log("web engine: a redirect to %@ refused", address);
            webkit_policy_decision_ignore(decision);
            if (current) owner.impl->fail(os::net::makeURLError(refused, to));
          } else {
            webkit_policy_decision_ignore(decision);
            // The engine reports the refusal as an interruption of its own.
            if (current) owner.impl->fail(frameLoadInterruptedError(to));
          }
          g_object_unref(decision);
        });
    post([id, request, decided](WebViewBase& v) { v.engineRedirect(id, request, decided); });
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, Impl* self) {
    Navigation& load = self->load;
    if (event == WEBKIT_LOAD_STARTED && self->replacing) {
      // The replacement of a refused document is not the view's load; a
      // load that starts in its place ends it.
      const bool viewsOwn = (load.phase == Phase::Issued || load.phase == Phase::Decided) &&
                            load.uri == kEmptyDocument;
      if (text(webkit_web_view_get_uri(view)) == kEmptyDocument && !viewsOwn) return;
      self->replacing = false;
    }
    // The main frame starts the load we issued (its question, if any, has
    // been answered; a frame's allowed navigation never starts there).
    if (event == WEBKIT_LOAD_STARTED &&
        (load.phase == Phase::Issued || load.phase == Phase::Decided)) {
      load.phase = Phase::Provisional;
      self->adoption = Adoption{};
      return;
    }
    if (event == WEBKIT_LOAD_STARTED && self->adoption.id) {
      // The page's own navigation: the view's load from now on.
      Adoption adopted = std::exchange(self->adoption, Adoption{});
      load = Navigation::begun(adopted.id, Phase::Provisional, adopted.uri);
      load.fromNetwork = Navigation::isNetworkAddress(adopted.uri);
      self->startLoadTimer(os::net::kDefaultTimeoutInterval);
      std::uint64_t id = adopted.id;
      self->post([id](WebViewBase& v) { v.engineAdopted(id); });
      return;
    }
    std::uint64_t id = load.id;
    switch (event) {
      case WEBKIT_LOAD_COMMITTED: {
        if (load.phase != Phase::Provisional) break;  // another load's, or a refused attempt's
        load.phase = Phase::Committed;
        os::URLPtr url = urlOf(webkit_web_view_get_uri(view));
        os::URLPtr asked = os::URL::parse(load.uri);
        if (asked && os::lowercaseASCII(asked->scheme()) != "about" &&
            (!url || os::lowercaseASCII(url->scheme()) == "about")) {
          // The engine refused the address by itself (a port it blocks) and
          // shows another document instead: the load failed.
          os::log("web engine: %@ was not loaded (the engine showed %@)", asked->absoluteString(),
                  url ? url->absoluteString() : std::string("nothing"));
          self->fail(cannotShowURLError(asked));
          break;
        }
        if (load.fromNetwork && !load.responded) {
          load.commitHeld = true;  // told at the finish; a failure is provisional
          break;
        }
        self->tellCommit();
        break;
      }
      case WEBKIT_LOAD_FINISHED:
        // A finish before this load committed is the end of the load it
        // replaced (a stopped one can end late) or of a refused attempt
        // (Retrying: onRetry issues it again): a load that fails is ended
        // by load-failed, one that succeeds commits first.
        if (load.phase != Phase::Committed) break;
        if (std::exchange(load.commitHeld, false)) self->tellCommit();
        load.phase = Phase::Finished;
        self->clearLoadTimer();
        // The engine tells a document's title after the load has finished;
        // the view's title is the document's when the finish is reported.
        self->startEvaluation(
            "document.title", kTitleTimeout, kHelperWorld,
            [self, id, weakAlive = std::weak_ptr<bool>(self->alive)](os::Value title,
                                                                     os::ErrorPtr) {
              if (weakAlive.expired()) return;
              std::string text = title.isString() ? title.str() : self->engineTitle();
              self->post([id, text](WebViewBase& v) { v.engineFinished(id, text); });
            });
        break;
      default:
        break;
    }
  }

  // Tells the view that its load committed the engine's document.
  void tellCommit() {
    std::uint64_t id = load.id;
    os::URLPtr url = urlOf(webkit_web_view_get_uri(view));
    std::string title = text(webkit_web_view_get_title(view));
    post([id, url, title](WebViewBase& v) { v.engineCommitted(id, url, title); });
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                               Impl* self) {
    const Navigation& load = self->load;
    // Failures before the load started are an older load's.
    if (load.phase != Phase::Provisional && load.phase != Phase::Committed) return TRUE;
    os::ErrorPtr failure = errorOf(error, urlOf(uri));
    // Our own cancellations (stop, a newer load, a refused response or
    // redirect) ended the load when they were made, and a refused attempt
    // retried is no news. The engine may report the cancellation of the
    // load a newer one replaced after the newer one started: a
    // cancellation is news only for the load's own address, of a load none
    // of whose attempts we cancelled, as the engine's own refusals (a
    // top-level data: navigation) are.
    if (isCancellation(failure) && (load.reissued || !sameAddress(uri, load.uri))) {
      return TRUE;
    }
    self->fail(failure);
    return TRUE;
  }

  static gboolean onTLSErrors(WebKitWebView*, const char* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags, Impl* self) {
    Navigation& load = self->load;
    if (load.phase != Phase::Provisional) return TRUE;  // not the view's load
    os::URLPtr url = urlOf(uri);
    std::string hostName = url ? url->host() : std::string();
    std::vector<os::Data> chain = chainOf(certificate);
    const std::int64_t refused = EngineTrust::judge(chain, hostName);
    if (!refused && load.retriedURI != text(uri)) {
      self->allowInEngine(certificate, hostName, chain);
      load.retriedURI = text(uri);
      self->issueAgain(text(uri));
      return TRUE;
    }
    self->fail(os::net::makeURLError(
        refused ? refused : os::net::kURLErrorServerCertificateUntrusted, url));
    return TRUE;
  }

  // The engine at times ends an https document's load whose certificate it
  // refuses with a bare cancellation of the network layer (GIO's, not the
  // engine's own for a stop or a newer load) and no certificate to judge:
  // such a load, provisional and not cancelled by us, is issued again once
  // per load (the certificate retry stays for the attempt after), so its
  // refusal comes with the certificate. Connected before onLoadFailed;
  // TRUE: handled.
  static gboolean onBareCancellation(WebKitWebView*, WebKitLoadEvent, const char* uri,
                                     GError* error, Impl* self) {
    os::URLPtr url = urlOf(uri);
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || !url ||
        os::lowercaseASCII(url->scheme()) != "https" || self->load.phase != Phase::Provisional ||
        self->load.reissuedAfterCancellation) {
      return FALSE;
    }
    os::log("web engine: the engine cancelled %@ by itself; it is issued again once", text(uri));
    self->load.reissuedAfterCancellation = true;
    self->issueAgain(text(uri));
    return TRUE;
  }

  // Has the engine accept the certificate for the host from now on (for
  // the network process's life: see EngineTrust.h); false when it had been
  // told already.
  bool allowInEngine(GTlsCertificate* certificate, const std::string& host,
                     const std::vector<os::Data>& chain) {
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                      certificate, host.c_str());
    return EngineTrust::recordAllowed(host, chain);
  }

  // Issues the provisional load again (at `uri`), once the attempt's own
  // events are through.
  void issueAgain(std::string uri) {
    load.uri = std::move(uri);
    load.phase = Phase::Retrying;
    load.reissued = true;  // the attempt ends as a cancellation, ours
    g_timeout_add_full(G_PRIORITY_DEFAULT, kRetryDelayMs, &Impl::onRetry, new Owner{alive, this},
                       [](gpointer data) { delete static_cast<Owner*>(data); });
  }

  // --- TLS of the main frame's document at commit -----------------------------------
  // The engine accepts for good a certificate it was once told to allow, so
  // the document's certificate is judged again at every commit of the view's
  // load, with the device's trust now: a refused one fails the load as os/net
  // would, before the view hears of the commit (connected before
  // onLoadChanged), and the engine stops loading it.
  static void onCommitJudgeTLS(WebKitWebView* view, WebKitLoadEvent event, Impl* self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    ++self->documentEpoch;  // a new document in the main frame
    if (std::exchange(self->replacing, false)) self->replacementEpoch = self->documentEpoch;
    if (self->load.phase != Phase::Provisional) return;
    os::URLPtr url = urlOf(webkit_web_view_get_uri(view));
    if (!url || os::lowercaseASCII(url->scheme()) != "https") return;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = static_cast<GTlsCertificateFlags>(0);
    // None for a document of an HTML string (its base address only is https).
    if (!webkit_web_view_get_tls_info(view, &certificate, &errors) || !certificate) return;
    const std::int64_t refused = EngineTrust::judge(chainOf(certificate), url->host());
    if (!refused) return;
    os::log("web engine: %@ refused: the device doesn't trust its server's certificate now",
            url->absoluteString());
    os::ErrorPtr error = os::net::makeURLError(refused, url);
    self->fail(error);
    self->replaceRefusedDocument(error);
  }

  // The engine committed a document our trust refuses and can't be made to
  // unload it (stopping the load leaves it running): from now on it says
  // nothing to native code, and an empty document replaces it.
  void replaceRefusedDocument(os::ErrorPtr error) {
    refusedEpoch = documentEpoch;
    refusedError = std::move(error);
    refusedMessageLogged = false;
    replacing = true;
    webkit_web_view_stop_loading(view);
    webkit_web_view_load_uri(view, kEmptyDocument);
  }

  // --- TLS of the page's other resources --------------------------------------------
  // Every resource of the page (a frame's document, a script, a stylesheet,
  // an image, a fetch) that the engine fails for its chain has the chain
  // judged with the device's trust. A trusted one is allowed for its host:
  // the resource stays failed and the page's next request to that host
  // succeeds. A committed page is never run again for it (its boot-time
  // requests and messages would reach the host twice).
  struct ResourceWatch {
    std::weak_ptr<bool> alive;
    Impl* impl;
  };

  static void onResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource,
                                    WebKitURIRequest* request, Impl* self) {
    os::URLPtr url = urlOf(webkit_uri_request_get_uri(request));
    if (url && os::lowercaseASCII(url->scheme()) == "https")
      self->noteRefusedAllowance(url->host());
    // Watched whatever its scheme: a redirect may lead it to https.
    g_signal_connect_data(
        resource, "failed-with-tls-errors", G_CALLBACK(&Impl::onResourceTLSErrors),
        new ResourceWatch{self->alive, self},
        [](gpointer data, GClosure*) { delete static_cast<ResourceWatch*>(data); },
        static_cast<GConnectFlags>(0));
  }

  // The engine accepts what it was once told to for the network process's
  // life, and no resource can be cancelled from here: a request to a host
  // whose allowance the device's trust refuses now is only logged (once
  // per host and load). The page's next document from that host is refused
  // at commit.
  void noteRefusedAllowance(const std::string& host) {
    if (!load.checkedHosts.insert(host).second || !EngineTrust::allowsWhatTrustRefuses(host))
      return;
    os::log(
        "web engine: the page requests %@, for which the engine was allowed a certificate the "
        "device doesn't trust now; the engine accepts it if the server presents it (an allowance "
        "can't be withdrawn)",
        host);
  }

  static void onResourceTLSErrors(WebKitWebResource* resource, GTlsCertificate* certificate,
                                  GTlsCertificateFlags, ResourceWatch* watch) {
    if (watch->alive.expired()) return;
    Impl* self = watch->impl;
    // The main frame's document: load-failed-with-tls-errors has it.
    if (resource == webkit_web_view_get_main_resource(self->view)) return;
    std::string uri = text(webkit_web_resource_get_uri(resource));
    os::URLPtr url = urlOf(uri.c_str());
    std::string host = url ? url->host() : std::string();
    std::vector<os::Data> chain = chainOf(certificate);
    if (EngineTrust::judge(chain, host) != 0) {
      os::log("web engine: %@ refused: its server's certificate is not trusted", uri);
      return;
    }
    // Allowed before: the engine accepts it now.
    if (!self->allowInEngine(certificate, host, chain)) return;
    os::log(
        "web engine: %@ failed before its certificate was allowed; the page's next "
        "request to it succeeds",
        uri);
  }

  // A page as seen from an engine callback that may outlive it.
  struct Owner {
    std::weak_ptr<bool> alive;
    Impl* impl;
  };

  static gboolean onRetry(gpointer data) {
    auto* owner = static_cast<Owner*>(data);
    if (owner->alive.expired()) return G_SOURCE_REMOVE;
    Impl* self = owner->impl;
    Navigation& load = self->load;
    if (load.phase != Phase::Retrying) return G_SOURCE_REMOVE;
    load.phase = Phase::Issued;
    load.responded = false;
    self->adoption = Adoption{};  // a frame's navigation allowed meanwhile is not this load
    webkit_web_view_load_uri(self->view, load.uri.c_str());
    return G_SOURCE_REMOVE;
  }

  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                  Impl* self) {
    os::log("web engine: the page's web process ended (%@)",
            reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? std::string("ended on purpose")
                                                           : std::string("crashed"));
    self->terminated = true;
    ++self->processRun;
    self->panelsOpen = 0;
    self->clearHangTimer();
    self->fail(processTerminatedError());
    auto evaluations = self->evaluations;
    for (const auto& evaluation : evaluations) {
      finishEvaluation(evaluation, os::Value(), processTerminatedError());
    }
    // After the load's failure, if any: the view reloads, or its delegate
    // decides.
    self->post([](WebViewBase& view) { view.engineProcessTerminated(); });
  }

  static gboolean onLoadTimeout(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->loadTimer = 0;
    if (self->load.running()) {
      os::URLPtr url = urlOf(webkit_web_view_get_uri(self->view));
      self->fail(os::net::makeURLError(os::net::kURLErrorTimedOut, url));
      webkit_web_view_stop_loading(self->view);
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, Impl* self) {
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      return TRUE;
    }
    std::string message = text(webkit_script_dialog_get_message(dialog));
    webkit_script_dialog_ref(dialog);
    // The page waits on the panel (the engine doesn't count that as hung,
    // nor does the hang watch) until the host answers it.
    self->panelOpened();
    auto close = [dialog, owner = Owner{self->alive, self}, run = self->processRun] {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
      if (!owner.alive.expired()) owner.impl->panelClosed(run);
    };
    switch (type) {
      case WEBKIT_SCRIPT_DIALOG_ALERT:
        self->post([message, close](WebViewBase& view) { view.pageAlert(message, once<>(close)); });
        break;
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        self->post([message, dialog, close](WebViewBase& view) {
          view.pageConfirm(message, once<bool>([dialog, close](bool confirmed) {
                             webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
                             close();
                           }));
        });
        break;
      default: {
        std::optional<std::string> defaultText;
        if (const char* d = webkit_script_dialog_prompt_get_default_text(dialog)) defaultText = d;
        self->post([message, defaultText, dialog, close](WebViewBase& view) {
          view.pagePrompt(
              message, defaultText,
              once<std::optional<std::string>>([dialog, close](std::optional<std::string> answer) {
                if (answer) {
                  webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
                }
                close();
              }));
        });
        break;
      }
    }
    return TRUE;
  }

  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, Impl* self) {
    os::net::URLRequest request = requestOf(webkit_navigation_action_get_request(action));
    self->post([request](WebViewBase& view) { view.pageOpenWindow(request, WindowFeatures{}); });
    return nullptr;
  }

  std::string engineTitle() const { return text(webkit_web_view_get_title(view)); }

  static void onTitle(WebKitWebView* view, GParamSpec*, Impl* self) {
    std::string title = text(webkit_web_view_get_title(view));
    self->post([title](WebViewBase& v) { v.engineTitleChanged(title); });
  }

  // --- evaluations -----------------------------------------------------------------
  static void finishEvaluation(const std::shared_ptr<Evaluation>& evaluation, os::Value value,
                               os::ErrorPtr error) {
    if (evaluation->finished) return;
    evaluation->finished = true;
    if (evaluation->timer) g_source_remove(evaluation->timer);
    evaluation->timer = 0;
    if (!evaluation->alive.expired()) evaluation->impl->evaluations.erase(evaluation);
    auto done = std::move(evaluation->done);
    if (done) done(std::move(value), std::move(error));
  }

  static void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Evaluation>> holder(
        static_cast<std::shared_ptr<Evaluation>*>(data));
    std::shared_ptr<Evaluation> evaluation = *holder;
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    keepScriptContext(value);
    evaluation->answered = true;
    if (evaluation->checkTimer) g_source_remove(evaluation->checkTimer);
    evaluation->checkTimer = 0;
    if (evaluation->cancellable) g_clear_object(&evaluation->cancellable);
    if (evaluation->finished) {
      if (error) g_error_free(error);
      if (value) g_object_unref(value);
      return;
    }
    if (error) {
      os::ErrorPtr failure =
          error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED
              ? os::net::makeURLError(os::net::kURLErrorCancelled, nullptr)
              : os::Error::withDescription(kWebErrorDomain, kWebErrorJavaScriptExceptionOccurred,
                                           text(error->message));
      g_error_free(error);
      finishEvaluation(evaluation, os::Value(), failure);
      return;
    }
    os::Value answer;
    os::ErrorPtr failure;
    if (value && !jsc_value_is_undefined(value)) {
      // The page's answer, within the bounds of a script message.
      const JSONBounds bounds = jsonBounds();
      PageJSON written = pageJSON(value, bounds);
      if (written.refusal == Refusal::None) {
        replaceLoneSurrogates(written.json);
        answer = valueFromJSON(written.json);
      } else {
        os::log("web engine: an evaluation's result refused: %@",
                refusalText(written, bounds, "the result"));
        failure =
            os::Error::withDescription(kWebErrorDomain, kWebErrorJavaScriptResultTypeIsUnsupported,
                                       "JavaScript execution returned a result of an "
                                       "unsupported type");
      }
    }
    if (value) g_object_unref(value);
    finishEvaluation(evaluation, std::move(answer), std::move(failure));
  }

  static gboolean onEvaluationTimeout(gpointer data) {
    std::shared_ptr<Evaluation> evaluation = *static_cast<std::shared_ptr<Evaluation>*>(data);
    evaluation->timer = 0;
    if (evaluation->finished) return G_SOURCE_REMOVE;
    Impl* self = evaluation->alive.expired() ? nullptr : evaluation->impl;
    os::URLPtr url = self ? urlOf(webkit_web_view_get_uri(self->view)) : nullptr;
    // The page is left alone: busy for a while, or waiting on a panel, it
    // answers later (dropped then; the check watch hears it).
    finishEvaluation(evaluation, os::Value(),
                     os::net::makeURLError(os::net::kURLErrorTimedOut, url));
    return G_SOURCE_REMOVE;
  }

  // An evaluation the page has not answered within the long bound: only
  // the engine judges whether the page is hung.
  static gboolean onEvaluationCheck(gpointer data) {
    std::shared_ptr<Evaluation> evaluation = *static_cast<std::shared_ptr<Evaluation>*>(data);
    evaluation->checkTimer = 0;
    if (evaluation->answered || evaluation->alive.expired()) return G_SOURCE_REMOVE;
    evaluation->impl->askEngineWhetherThePageAnswers();
    return G_SOURCE_REMOVE;
  }

  // world: nullptr for the page's own, else an isolated one of that name.
  void startEvaluation(const std::string& script, double timeoutSeconds, const char* world,
                       std::function<void(os::Value, os::ErrorPtr)> done) {
    auto evaluation = std::make_shared<Evaluation>();
    evaluation->done = std::move(done);
    evaluation->impl = this;
    evaluation->alive = alive;
    evaluation->cancellable = g_cancellable_new();
    evaluations.insert(evaluation);
    auto ms = static_cast<guint>(std::clamp(timeoutSeconds * 1000, 1.0, 1e9));
    evaluation->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms, &Impl::onEvaluationTimeout,
        new std::shared_ptr<Evaluation>(evaluation),
        [](gpointer data) { delete static_cast<std::shared_ptr<Evaluation>*>(data); });
    // The short bounds (LegacyWebView's reads, the title's) never have the
    // engine check the page: the check is an input event the page sees.
    const double checkSeconds = std::max(timeoutSeconds, engineLimits().evaluationTimeout);
    evaluation->checkTimer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::clamp(checkSeconds * 1000, 1.0, 1e9)),
        &Impl::onEvaluationCheck, new std::shared_ptr<Evaluation>(evaluation),
        [](gpointer data) { delete static_cast<std::shared_ptr<Evaluation>*>(data); });
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        world, nullptr, evaluation->cancellable, &Impl::onEvaluated,
                                        new std::shared_ptr<Evaluation>(evaluation));
  }
};

EnginePage::EnginePage(WebViewBase& host) {
  if (!EngineHost::start()) return;
  impl_ = std::make_unique<Impl>(host);
  Impl& d = *impl_;
  d.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  d.content = webkit_web_view_get_user_content_manager(d.view);
  WebKitSettings* settings = webkit_web_view_get_settings(d.view);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  d.window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(d.window), GTK_WIDGET(d.view));
  os::ui::Rect bounds = host.bounds();
  d.resize(bounds.size.width, bounds.size.height);
  gtk_widget_show_all(d.window);
  g_signal_connect(d.view, "decide-policy", G_CALLBACK(&Impl::onDecidePolicy), &d);
  // First: a document the device's trust refuses now never commits for the view.
  g_signal_connect(d.view, "load-changed", G_CALLBACK(&Impl::onCommitJudgeTLS), &d);
  g_signal_connect(d.view, "load-changed", G_CALLBACK(&Impl::onLoadChanged), &d);
  g_signal_connect(d.view, "load-failed", G_CALLBACK(&Impl::onBareCancellation), &d);
  g_signal_connect(d.view, "load-failed", G_CALLBACK(&Impl::onLoadFailed), &d);
  g_signal_connect(d.view, "load-failed-with-tls-errors", G_CALLBACK(&Impl::onTLSErrors), &d);
  g_signal_connect(d.view, "resource-load-started", G_CALLBACK(&Impl::onResourceLoadStarted), &d);
  g_signal_connect(d.view, "web-process-terminated", G_CALLBACK(&Impl::onProcessTerminated), &d);
  g_signal_connect(d.view, "script-dialog", G_CALLBACK(&Impl::onScriptDialog), &d);
  g_signal_connect(d.view, "create", G_CALLBACK(&Impl::onCreate), &d);
  g_signal_connect(d.view, "notify::title", G_CALLBACK(&Impl::onTitle), &d);
  g_signal_connect(d.view, "notify::is-web-process-responsive",
                   G_CALLBACK(&Impl::onResponsiveChanged), &d);
}

EnginePage::~EnginePage() {
  if (!impl_) return;
  Impl& d = *impl_;
  d.clearLoadTimer();
  d.clearHangTimer();
  auto evaluations = d.evaluations;
  for (const auto& evaluation : evaluations) {
    if (evaluation->cancellable) g_cancellable_cancel(evaluation->cancellable);
    Impl::finishEvaluation(
        evaluation, os::Value(),
        os::Error::withDescription(kWebErrorDomain, 3, "The web view was invalidated"));
  }
  g_signal_handlers_disconnect_by_data(d.view, &d);
  for (const auto& tag : d.connected) g_signal_handlers_disconnect_by_data(d.content, tag.get());
  webkit_web_view_stop_loading(d.view);
  gtk_widget_destroy(d.window);
}

bool EnginePage::valid() const { return impl_ != nullptr; }

void EnginePage::begin(const LoadOrder& order) {
  if (!impl_) return;
  OS_DCHECK_ON_MAIN();
  Impl& d = *impl_;
  // An adopted load is already running (see onLoadChanged).
  if (order.kind == Kind::Adopt) return;
  d.clearLoadTimer();
  d.adoption = Impl::Adoption{};
  d.terminated = false;  // the engine starts a new web process for the load
  d.load = Navigation::begun(order.id, Phase::Issued, std::string());
  os::ui::Rect bounds = d.host.bounds();
  d.resize(bounds.size.width, bounds.size.height);
  d.syncContent();
  double timeout = order.request.timeoutInterval();
  Kind kind = order.kind;
  if ((kind == Kind::Reload || kind == Kind::BackForward) && d.showsReplacement()) {
    kind = Kind::Request;
  }
  switch (kind) {
    case Kind::Adopt:
      break;
    case Kind::HTML: {
      std::string base = order.baseURL ? order.baseURL->absoluteString() : "about:blank";
      d.load.uri = base;
      webkit_web_view_load_html(d.view, order.html.c_str(), base.c_str());
      break;
    }
    case Kind::Reload:
      d.load.uri = text(webkit_web_view_get_uri(d.view));
      webkit_web_view_reload(d.view);
      break;
    case Kind::BackForward: {
      WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(d.view);
      WebKitBackForwardListItem* item =
          webkit_back_forward_list_get_nth_item(list, static_cast<gint>(order.offset));
      if (item) {
        d.load.uri = text(webkit_back_forward_list_item_get_uri(item));
        webkit_web_view_go_to_back_forward_list_item(d.view, item);
        break;
      }
      [[fallthrough]];
    }
    case Kind::Request: {
      const os::net::URLRequest& request = order.request;
      std::string uri = request.URL() ? request.URL()->absoluteString() : "about:blank";
      d.load.uri = uri;
      d.load.fromNetwork = Navigation::isNetworkAddress(uri);
      if (request.HTTPMethod() != "GET" || (request.HTTPBody() && !request.HTTPBody()->empty())) {
        os::log(
            "web engine: the engine loads %@ with GET; the request's method and body are "
            "not sent",
            uri);
      }
      WebKitURIRequest* engineRequest = webkit_uri_request_new(uri.c_str());
      if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(engineRequest)) {
        for (const auto& [name, value] : request.allHTTPHeaderFields().fields()) {
          soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
      }
      webkit_web_view_load_request(d.view, engineRequest);
      g_object_unref(engineRequest);
      break;
    }
  }
  d.startLoadTimer(timeout);
}

void EnginePage::expectAdoption(std::uint64_t id) {
  if (impl_) impl_->adoption.id = id;
}

void EnginePage::stop() {
  if (!impl_) return;
  Impl& d = *impl_;
  d.cancel();
  d.adoption = Impl::Adoption{};
  webkit_web_view_stop_loading(d.view);
}

std::string EnginePage::title() const {
  if (!impl_) return "";
  return text(webkit_web_view_get_title(impl_->view));
}

void EnginePage::evaluate(const std::string& script, double timeoutSeconds,
                          std::function<void(os::Value, os::ErrorPtr)> done) {
  if (!impl_ || impl_->terminated || impl_->showsRefusedDocument()) {
    os::ErrorPtr error = !impl_
                             ? os::net::makeURLError(os::net::kURLErrorCannotConnectToHost, nullptr)
                         : impl_->terminated ? Impl::processTerminatedError()
                                             : impl_->refusedError;
    os::dispatch::mainQueue()->async([done = std::move(done), error] {
      if (done) done(os::Value(), error);
    });
    return;
  }
  impl_->startEvaluation(script, timeoutSeconds, nullptr,
                         [done = std::move(done)](os::Value value, os::ErrorPtr error) {
                           os::dispatch::mainQueue()->async([done, value, error] {
                             if (done) done(value, error);
                           });
                         });
}

bool EnginePage::evaluateAndWait(const std::string& script, double timeoutSeconds,
                                 os::Value* result, os::ErrorPtr* error) {
  if (!impl_) return false;
  if (impl_->terminated || impl_->showsRefusedDocument()) {
    if (error) {
      *error = impl_->terminated ? Impl::processTerminatedError() : impl_->refusedError;
    }
    return true;
  }
  struct Outcome {
    bool done = false;
    os::Value value;
    os::ErrorPtr error;
  };
  auto outcome = std::make_shared<Outcome>();
  impl_->startEvaluation(script, timeoutSeconds, nullptr,
                         [outcome](os::Value value, os::ErrorPtr error) {
                           outcome->done = true;
                           outcome->value = std::move(value);
                           outcome->error = std::move(error);
                         });
  // The evaluation's own time-out ends it; the extra second covers the
  // engine's turn that runs the timer.
  EngineHost::pumpEngineUntil([&] { return outcome->done; }, timeoutSeconds + 1);
  if (!outcome->done) return false;
  if (result) *result = outcome->value;
  if (error) *error = outcome->error;
  return true;
}

os::graphics::BitmapPtr EnginePage::snapshot(double width, double height, double timeoutSeconds) {
  if (!impl_) return nullptr;
  Impl& d = *impl_;
  d.resize(width, height);
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
    ~Shot() {
      if (surface) cairo_surface_destroy(surface);
    }
  };
  auto* shot = new std::shared_ptr<Shot>(std::make_shared<Shot>());
  std::shared_ptr<Shot> mine = *shot;
  webkit_web_view_get_snapshot(
      d.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Shot>> holder(static_cast<std::shared_ptr<Shot>*>(data));
        GError* error = nullptr;
        (*holder)->surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          os::log("web engine: no snapshot: %@", text(error->message));
          g_error_free(error);
        }
        (*holder)->done = true;
      },
      shot);
  EngineHost::pumpEngineUntil([&] { return mine->done; }, timeoutSeconds);
  if (!mine->surface) return nullptr;
  cairo_surface_t* surface = mine->surface;
  mine->surface = nullptr;
  cairo_surface_flush(surface);
  os::graphics::BitmapPtr bitmap;
  if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
      (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ||
       cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24)) {
    auto w = static_cast<std::size_t>(cairo_image_surface_get_width(surface));
    auto h = static_cast<std::size_t>(cairo_image_surface_get_height(surface));
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> bytes(w * h * 4);
    bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    for (std::size_t y = 0; y < h; ++y) {
      std::memcpy(bytes.data() + y * w * 4, pixels + y * stride, w * 4);
      if (opaque) {
        for (std::size_t x = 0; x < w; ++x) bytes[(y * w + x) * 4 + 3] = 0xFF;
      }
    }
    bitmap = os::graphics::Bitmap::wrap(w, h, os::graphics::PixelFormat::premultipliedBGRA(), w * 4,
                                        std::move(bytes));
  }
  cairo_surface_destroy(surface);
  return bitmap;
}

}  // namespace os::web
