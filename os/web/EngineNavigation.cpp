// The view's load through the engine's signals: see OVERALL DESIGN in
// EngineNavigation.h.

#include "os/web/EngineNavigation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <utility>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/net/HTTPURLResponse.h"
#include "os/net/URLError.h"
#include "os/web/Engine.h"
#include "os/web/EnginePageImpl.h"

namespace os::web {

namespace enginepage {

namespace {

// Whether the byte at `i` of the address is kept as it is: a character a
// URL holds, or a '%' that starts an escape.
bool keptAt(std::string_view address, std::size_t i) {
  static const os::CharacterSet kKept = os::CharacterSet::fromCharacters(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=");
  const auto byte = static_cast<unsigned char>(address[i]);
  if (byte == '%') {
    return i + 2 < address.size() && std::isxdigit(static_cast<unsigned char>(address[i + 1])) &&
           std::isxdigit(static_cast<unsigned char>(address[i + 2]));
  }
  return byte < 0x80 && kKept.contains(byte);
}

// The length of the run of kept bytes at `from`.
std::size_t keptRun(std::string_view address, std::size_t from) {
  std::size_t end = from;
  while (end < address.size() && keptAt(address, end)) ++end;
  return end - from;
}

}  // namespace

// The engine leaves characters unescaped that a URL may not hold
// ("data:text/html,<p>x</p>", a space in a javascript: address): those bytes
// are escaped (a '%' too unless it starts an escape), as the platform's URL
// object of the same address holds them. The address is read once to tell
// whether it needs that, parsed once, and copied once: the escaped text is
// the URL's own (a page's address can be as long as its whole document: a
// data: frame's).
os::URLPtr urlOf(const char* uri) {
  if (!uri) return nullptr;
  const std::string_view address(uri);
  std::size_t kept = keptRun(address, 0);
  if (kept == address.size()) return os::URL::parse(address);
  std::string escaped;
  escaped.reserve(address.size() + address.size() / 8);
  for (std::size_t i = 0; i < address.size(); i += kept) {
    kept = keptRun(address, i);
    escaped.append(address.substr(i, kept));
    if (i + kept == address.size()) break;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(address[i + kept]);
    escaped += '%';
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0xF];
    ++kept;
  }
  return os::URL::parseOwned(std::move(escaped));
}

// The scheme and authority of an address as the engine gives it, read
// without its path, query and fragment (what an origin is judged on).
os::URLPtr originOf(const char* uri) {
  if (!uri) return nullptr;
  std::size_t end = 0;
  while (std::isalnum(static_cast<unsigned char>(uri[end])) || uri[end] == '+' || uri[end] == '-' ||
         uri[end] == '.') {
    ++end;
  }
  if (uri[end] != ':') return nullptr;  // no scheme: no origin
  ++end;
  if (uri[end] == '/' && uri[end + 1] == '/') end += 2 + std::strcspn(uri + end + 2, "/?#");
  return urlOf(std::string(uri, end).c_str());
}

bool ViewLoad::isNetworkAddress(const os::URLPtr& url) {
  const std::string scheme = url ? os::lowercaseASCII(url->scheme()) : std::string();
  return scheme == "http" || scheme == "https";
}

bool ViewLoad::isNetworkAddress(const std::string& uri) {
  return isNetworkAddress(os::URL::parse(uri));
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
  return requestOf(request, webkit_uri_request_get_uri(request));
}

os::net::URLRequest requestOf(WebKitURIRequest* request, const char* uri) {
  os::net::URLRequest out(urlOf(uri));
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
  return sameAddress(urlOf(uri), uri, other);
}

bool sameAddress(const os::URLPtr& url, const char* uri, const std::string& other) {
  const os::URLPtr& a = url;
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
    // A redirect the engine refuses by itself (to javascript:, say), with an
    // error of no domain.
    {nullptr, kAnyCode, "Redirection to URL with a scheme that is not HTTP(S)", Reading::URL,
     os::net::kURLErrorUnsupportedURL},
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
        return webLoadError(mapping.platformCode, text(error->message), url);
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

}  // namespace enginepage

using namespace enginepage;

namespace {

// The bound of the engine side's read of a finished document's title.
constexpr double kTitleTimeout = 5;
// How long after a certificate was allowed its load is issued again.
constexpr guint kRetryDelayMs = 50;

}  // namespace

void EnginePage::Impl::issue(const LoadOrder& order, Kind kind) {
  switch (kind) {
    case Kind::Adopt:
      break;
    case Kind::HTML: {
      std::string base = order.baseURL ? order.baseURL->absoluteString() : "about:blank";
      load.uri = base;
      webkit_web_view_load_html(view, order.html.c_str(), base.c_str());
      break;
    }
    case Kind::Reload:
      load.uri = text(webkit_web_view_get_uri(view));
      webkit_web_view_reload(view);
      break;
    case Kind::BackForward: {
      WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
      WebKitBackForwardListItem* item =
          webkit_back_forward_list_get_nth_item(list, static_cast<gint>(order.offset));
      if (item) {
        load.uri = text(webkit_back_forward_list_item_get_uri(item));
        webkit_web_view_go_to_back_forward_list_item(view, item);
        break;
      }
      [[fallthrough]];
    }
    case Kind::Request: {
      const os::net::URLRequest& request = order.request;
      std::string uri = request.URL() ? request.URL()->absoluteString() : "about:blank";
      load.uri = uri;
      load.fromNetwork = ViewLoad::isNetworkAddress(uri);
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
      webkit_web_view_load_request(view, engineRequest);
      g_object_unref(engineRequest);
      break;
    }
  }
  if (kind != Kind::Adopt) questionsOwed.push_back(load.uri);
}

void EnginePage::Impl::clearLoadTimer() {
  if (loadTimer) g_source_remove(loadTimer);
  loadTimer = 0;
}

void EnginePage::Impl::startLoadTimer(double seconds) {
  EnginePage::Impl::clearLoadTimer();
  if (!(seconds > 0)) return;
  auto ms = static_cast<guint>(std::min(seconds * 1000, 1e9));
  loadTimer = g_timeout_add(ms, &Impl::onLoadTimeout, this);
}

gboolean EnginePage::Impl::onLoadTimeout(gpointer data) {
  auto* self = static_cast<Impl*>(data);
  self->loadTimer = 0;
  if (self->load.running()) {
    os::URLPtr url = urlOf(webkit_web_view_get_uri(self->view));
    self->fail(os::net::makeURLError(os::net::kURLErrorTimedOut, url));
    // A load that waits on a replacement was not given to the engine.
    if (!self->trust.replacing()) webkit_web_view_stop_loading(self->view);
  }
  return G_SOURCE_REMOVE;
}

void EnginePage::Impl::cancel() {
  if (load.running()) load.phase = Phase::Cancelled;
  EnginePage::Impl::clearLoadTimer();
}

void EnginePage::Impl::fail(os::ErrorPtr error) {
  if (!load.running()) return;
  // The engine committed a document for the load before it failed it (an
  // empty one where it refused a redirect to data: or about:blank): the
  // view shows it, so it hears of the commit first and the failure is the
  // committed navigation's.
  if (std::exchange(load.commitHeld, false)) tellCommit();
  load.phase = Phase::Failed;
  EnginePage::Impl::clearLoadTimer();
  std::uint64_t id = load.id;
  post([id, error](WebViewBase& view) { view.engineFailed(id, error); });
}

gboolean EnginePage::Impl::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, Impl* self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_use(decision);  // "create" follows
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const NavigationType navigationType =
        navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
    WebKitURIRequest* engineRequest = webkit_navigation_action_get_request(action);
    // A question while a refused document is replaced, a redirect and one
    // while the issued load's question is awaited are judged now, in the
    // order the engine tells them.
    if (self->trust.replacing()) {
      // Ours (see replaceRefusedDocument); nothing else loads meanwhile.
      const char* uri = webkit_uri_request_get_uri(engineRequest);
      if (g_strcmp0(uri, kEmptyDocument) == 0) {
        webkit_policy_decision_use(decision);
      } else {
        os::log("web engine: a navigation to %@ of a refused document is not followed", text(uri));
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    if (webkit_navigation_action_is_redirect(action)) {
      self->decideRedirect(decision, requestOf(engineRequest));
      return TRUE;
    }
    // Any other is a frame's or the page's own navigation, asked of the
    // view: its address (a data: frame's is as long as its document, and
    // the engine writes it out whole at the read) is read, escaped and
    // parsed in a task of the main queue of its own, after the engine's.
    if (self->load.phase != Phase::Issued && self->load.phase != Phase::Decided) {
      g_object_ref(decision);
      os::dispatch::mainQueue()->async([decision, navigationType,
                                        owner = Owner{self->alive, self}] {
        if (owner.alive.expired()) {
          webkit_policy_decision_ignore(decision);
        } else {
          // The decision holds the action, and the action its request.
          WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision));
          owner.impl->askOfView(decision, requestOf(webkit_navigation_action_get_request(action)),
                                navigationType);
        }
        g_object_unref(decision);
      });
      return TRUE;
    }
    // The address is read as a URL once (a frame's can be as long as its
    // document) and handed on as that object.
    const char* uri = webkit_uri_request_get_uri(engineRequest);
    os::net::URLRequest request = requestOf(engineRequest, uri);
    // The engine's question for the load we issued, told by its address: a
    // frame of the page may ask about its own navigations meanwhile. Until
    // the load starts, the engine may also ask late about an earlier load
    // of the same address that was stopped or replaced before it was asked
    // (a time-out): that question, before or after ours, is answered the
    // same way (the engine drops the answer), never asked of the view as
    // the page's.
    if (sameAddress(request.URL(), uri, self->load.uri)) {
      self->load.phase = Phase::Decided;
      self->startOwed = true;
      self->questionsOwed.clear();  // asked before ours
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Before the issued load's question, the question of an earlier load
    // of ours that was stopped or replaced before it was asked: the engine
    // dropped that load, never the page's navigation.
    if (self->load.phase == Phase::Issued) {
      auto owed = std::find_if(
          self->questionsOwed.begin(), self->questionsOwed.end(),
          [&](const std::string& address) { return sameAddress(request.URL(), uri, address); });
      if (owed != self->questionsOwed.end()) {
        self->questionsOwed.erase(owed);
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    self->askOfView(decision, request, navigationType);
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

// A frame's or the page's own navigation: never to an origin the page is
// kept from; otherwise the view decides (a navigation it allows is its
// load once the engine starts it in the main frame: Impl::adoption).
void EnginePage::Impl::askOfView(WebKitPolicyDecision* decision, const os::net::URLRequest& request,
                                 NavigationType navigationType) {
  if (refusesAddress(request.URL())) {
    os::log(
        "web engine: the page's navigation to %@ refused: the engine accepts there a "
        "certificate the device doesn't trust now",
        request.URL()->absoluteString());
    webkit_policy_decision_ignore(decision);
    return;
  }
  g_object_ref(decision);
  std::function<void(bool)> decided =
      once<bool>([decision, owner = Owner{alive, this}, url = request.URL()](bool allow) {
        // Nothing loads while a refused document is replaced.
        if (allow && !owner.alive.expired() && owner.impl->trust.replacing()) allow = false;
        if (allow) {
          if (!owner.alive.expired()) owner.impl->adoption.url = url;
          webkit_policy_decision_use(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        g_object_unref(decision);
      });
  post([request, navigationType, decided](WebViewBase& view) {
    view.engineNavigationAction(request, navigationType, decided);
  });
}

// an application's address itself, or refuse what is not on its list),
// then what it allowed goes through the rules of a navigation (http and
// https only, never from https to http). The view's load while it is
// provisional is asked as that load (its policy with the new request); a
// redirect after the main frame committed is a sub-frame's, asked as a
// navigation of the page, and refused without failing the view's load.
void EnginePage::Impl::decideRedirect(WebKitPolicyDecision* decision,
                                      const os::net::URLRequest& request) {
  const os::URLPtr& to = request.URL();
  const std::int64_t refused = redirectRefusal(os::URL::parse(load.uri), to);
  const std::string address = to ? to->absoluteString() : std::string("(no address)");
  if (refusesAddress(to)) {
    os::log(
        "web engine: a redirect to %@ refused: the engine accepts there a certificate the device "
        "doesn't trust now",
        address);
    webkit_policy_decision_ignore(decision);
    if (load.phase == Phase::Provisional) {
      fail(os::net::makeURLError(os::net::kURLErrorServerCertificateUntrusted, to));
    }
    return;
  }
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

void EnginePage::Impl::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, Impl* self) {
  enginepage::ViewLoad& load = self->load;
  if (self->trust.replacing()) {
    // The replacement of a refused document, or the refused document's
    // own late events: none is the view's (its next load waits).
    if (event == WEBKIT_LOAD_FINISHED && self->trust.replacement == Replacement::Committed) {
      self->endReplacement();
    }
    return;
  }
  // A start before the issued load's question was answered is that of an
  // earlier load the engine had been told to use, stopped or replaced
  // before it started: the engine asks about a load before it starts it,
  // one after another.
  const bool owed = event == WEBKIT_LOAD_STARTED && std::exchange(self->startOwed, false);
  if (owed && load.phase == Phase::Issued) return;
  // The main frame starts the load we issued (its question, if any, has
  // been answered; a frame's allowed navigation never starts there).
  if (event == WEBKIT_LOAD_STARTED &&
      (load.phase == Phase::Issued || load.phase == Phase::Decided)) {
    load.phase = Phase::Provisional;
    self->questionsOwed.clear();  // asked before it started
    self->adoption = Adoption{};
    return;
  }
  if (event == WEBKIT_LOAD_STARTED && self->adoption.id) {
    // The page's own navigation: the view's load from now on.
    Adoption adopted = std::exchange(self->adoption, Adoption{});
    load = enginepage::ViewLoad::begun(adopted.id, Phase::Provisional,
                                       adopted.url ? adopted.url->absoluteString() : std::string());
    load.fromNetwork = enginepage::ViewLoad::isNetworkAddress(adopted.url);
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
        load.commitHeld = true;  // told at the finish, or before the failure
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
          [self, id, weakAlive = std::weak_ptr<bool>(self->alive)](os::Value title, os::ErrorPtr) {
            if (weakAlive.expired()) return;
            std::string text = title.isString() ? title.str() : self->engineTitle();
            self->post([id, text](WebViewBase& v) { v.engineFinished(id, text); });
          });
      break;
    default:
      break;
  }
}

void EnginePage::Impl::tellCommit() {
  std::uint64_t id = load.id;
  os::URLPtr url = urlOf(webkit_web_view_get_uri(view));
  std::string title = text(webkit_web_view_get_title(view));
  post([id, url, title](WebViewBase& v) { v.engineCommitted(id, url, title); });
}

gboolean EnginePage::Impl::onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri,
                                        GError* error, Impl* self) {
  const enginepage::ViewLoad& load = self->load;
  if (self->trust.replacing()) {
    // The replacement failed (a finish follows): it ended. The refused
    // document's own failure (its stop) is no news.
    if (text(uri) == kEmptyDocument) self->endReplacement();
    return TRUE;
  }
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

void EnginePage::Impl::issueAgain(std::string uri) {
  load.uri = std::move(uri);
  load.phase = Phase::Retrying;
  load.reissued = true;  // the attempt ends as a cancellation, ours
  g_timeout_add_full(G_PRIORITY_DEFAULT, kRetryDelayMs, &Impl::onRetry, new Owner{alive, this},
                     [](gpointer data) { delete static_cast<Owner*>(data); });
}

gboolean EnginePage::Impl::onRetry(gpointer data) {
  auto* owner = static_cast<Owner*>(data);
  if (owner->alive.expired()) return G_SOURCE_REMOVE;
  Impl* self = owner->impl;
  enginepage::ViewLoad& load = self->load;
  if (load.phase != Phase::Retrying) return G_SOURCE_REMOVE;
  load.phase = Phase::Issued;
  load.responded = false;
  self->adoption = Adoption{};  // a frame's navigation allowed meanwhile is not this load
  self->questionsOwed.push_back(load.uri);
  webkit_web_view_load_uri(self->view, load.uri.c_str());
  return G_SOURCE_REMOVE;
}

}  // namespace os::web
