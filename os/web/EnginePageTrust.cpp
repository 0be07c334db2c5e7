// TLS of the page's documents and resources: see EnginePageTrust.h.

#include "os/web/EnginePageTrust.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <utility>

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
#include "os/base/Value.h"
#include "os/foundation/JSONSerialization.h"
#include "os/net/URLError.h"
#include "os/web/EnginePageImpl.h"
#include "os/web/EngineTrust.h"

namespace os::web {

namespace enginepage {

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

}  // namespace enginepage

using namespace enginepage;

namespace {

// The engine's store of compiled content filters: a folder of the process's
// own, emptied as each filter is set (the engine keeps it mapped) and
// removed at exit.
WebKitUserContentFilterStore* filterStore() {
  static WebKitUserContentFilterStore* store = [] {
    gchar* made = g_dir_make_tmp("os-web-filters-XXXXXX", nullptr);
    static const std::string folder =
        made ? std::string(made)
             : std::string(g_get_tmp_dir()) + "/os-web-filters-" + std::to_string(getpid());
    g_free(made);
    std::atexit([] { g_rmdir(folder.c_str()); });
    return webkit_user_content_filter_store_new(folder.c_str());
  }();
  return store;
}

std::string filterIdentifier() {
  static std::uint64_t next = 0;
  return "refused-origins-" + std::to_string(++next);
}

// A host as a literal of the filter's regular expressions ("" when it holds
// a character no host holds).
std::string hostPattern(const std::string& host) {
  std::string pattern;
  for (char c : host) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':') {
      pattern += c;
    } else if (c == '.' || c == '[' || c == ']') {
      pattern += '\\';
      pattern += c;
    } else {
      return "";
    }
  }
  if (host.find(':') != std::string::npos && host.front() != '[') {
    pattern = "\\[" + pattern + "\\]";  // an IPv6 address, written in brackets
  }
  return pattern;
}

// The engine's content rules (JSON) that block, over https and wss at the
// origins, every load of a frame and every load of the main frame but its
// document.
std::string blockingRules(const std::map<std::string, EngineTrust::Origin>& origins) {
  const os::Value block = os::Value::dict({{"type", "block"}});
  const os::Value everyTypeButDocument =
      os::Value::array({"image", "style-sheet", "script", "font", "raw", "svg-document", "media",
                        "popup", "ping", "fetch", "websocket", "other"});
  std::vector<os::Value> rules;
  for (const auto& [key, origin] : origins) {
    const std::string host = hostPattern(origin.host);
    if (host.empty()) continue;
    for (const char* scheme : {"https", "wss"}) {
      const std::string port = origin.port == 443 ? "" : ":" + std::to_string(origin.port);
      const std::string filter = std::string("^") + scheme + "://" + host + port + "[/?#]";
      rules.push_back(os::Value::dict(
          {{"trigger", os::Value::dict({{"url-filter", filter},
                                        {"load-context", os::Value::array({"child-frame"})}})},
           {"action", block}}));
      rules.push_back(os::Value::dict(
          {{"trigger", os::Value::dict({{"url-filter", filter},
                                        {"load-context", os::Value::array({"top-frame"})},
                                        {"resource-type", everyTypeButDocument}})},
           {"action", block}}));
    }
  }
  auto json = os::foundation::JSONSerialization::dataWithJSONObject(os::Value::array(rules));
  return json ? std::string(json->begin(), json->end()) : std::string("[]");
}

int portOf(const os::URLPtr& url) {
  const std::string scheme = url ? os::lowercaseASCII(url->scheme()) : std::string();
  return url ? url->port().value_or(scheme == "http" || scheme == "ws" ? 80 : 443) : 0;
}

void logRefusedOrigin(const std::string& key) {
  os::log(
      "web engine: %@ refused from now on: the engine accepts there a certificate the device "
      "doesn't trust now; its frames say nothing to native code and the page's loads there are "
      "blocked",
      key);
}

}  // namespace

// --- TLS of the main frame's document ------------------------------------------
gboolean EnginePage::Impl::onTLSErrors(WebKitWebView*, const char* uri,
                                       GTlsCertificate* certificate, GTlsCertificateFlags,
                                       Impl* self) {
  enginepage::ViewLoad& load = self->load;
  if (load.phase != Phase::Provisional) return TRUE;  // not the view's load
  os::URLPtr url = urlOf(uri);
  std::string hostName = url ? url->host() : std::string();
  std::vector<os::Data> chain = chainOf(certificate);
  const std::int64_t refused = EngineTrust::judge(chain, hostName);
  if (!refused && load.retriedURI != text(uri)) {
    self->allowInEngine(certificate, url, chain);
    load.retriedURI = text(uri);
    self->issueAgain(text(uri));
    return TRUE;
  }
  self->fail(
      os::net::makeURLError(refused ? refused : os::net::kURLErrorServerCertificateUntrusted, url));
  return TRUE;
}

// The engine at times ends an https document's load whose certificate it
// refuses with a bare cancellation of the network layer (GIO's, not the
// engine's own for a stop or a newer load) and no certificate to judge:
// such a load, provisional and not cancelled by us, is issued again once
// per load (the certificate retry stays for the attempt after), so its
// refusal comes with the certificate. Connected before onLoadFailed;
// TRUE: handled.
gboolean EnginePage::Impl::onBareCancellation(WebKitWebView*, WebKitLoadEvent, const char* uri,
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
bool EnginePage::Impl::allowInEngine(GTlsCertificate* certificate, const os::URLPtr& url,
                                     const std::vector<os::Data>& chain) {
  const std::string host = url ? url->host() : std::string();
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    host.c_str());
  return EngineTrust::recordAllowed(host, portOf(url), chain);
}

// The engine accepts for good a certificate it was once told to allow, so
// the document's certificate is judged again at every commit of the view's
// load, with the device's trust now: a refused one fails the load as os/net
// would, before the view hears of the commit (connected before
// onLoadChanged), and the engine stops loading it.
void EnginePage::Impl::onCommitJudgeTLS(WebKitWebView* view, WebKitLoadEvent event, Impl* self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  ++self->trust.documentEpoch;  // a new document in the main frame
  if (self->trust.replacement == Replacement::Asked) {
    // Nothing else loads meanwhile: the replacement's commit.
    self->trust.replacement = Replacement::Committed;
    self->trust.replacementEpoch = self->trust.documentEpoch;
  }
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
void EnginePage::Impl::replaceRefusedDocument(os::ErrorPtr error) {
  trust.refusedEpoch = trust.documentEpoch;
  trust.refusedError = std::move(error);
  trust.refusedMessageLogged = false;
  trust.replacement = Replacement::Asked;
  webkit_web_view_stop_loading(view);
  webkit_web_view_load_uri(view, kEmptyDocument);
}

void EnginePage::Impl::afterReplacement(std::function<void()> then) {
  if (trust.replacing()) {
    trust.afterReplacement.push_back(std::move(then));
  } else {
    then();
  }
}

void EnginePage::Impl::endReplacement() {
  if (!trust.replacing()) return;
  trust.replacement = Replacement::None;
  auto waiting = std::exchange(trust.afterReplacement, {});
  for (auto& then : waiting) then();
}

bool EnginePage::Impl::messagesSilenced() {
  if (!trust.showsRefusedDocument()) return false;
  if (!std::exchange(trust.refusedMessageLogged, true)) {
    os::log("web engine: messages of a document whose certificate the device refused are dropped");
  }
  return true;
}

// --- TLS of the page's other resources --------------------------------------------
// Every resource of the page (a frame's document, a script, a stylesheet,
// an image, a fetch) that the engine fails for its chain has the chain
// judged with the device's trust. A trusted one is allowed for its host:
// the resource stays failed and the page's next request to that host
// succeeds. A committed page is never run again for it (its boot-time
// requests and messages would reach the host twice).

void EnginePage::Impl::onResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource,
                                             WebKitURIRequest*, Impl* self) {
  // Judged at the page's requests, on the origin alone (the address can be
  // as long as a frame's whole document): the block follows the device's
  // trust. The resource's address is the request's, written out once by the
  // engine (the request's is written out anew at each read).
  const char* uri = webkit_web_resource_get_uri(resource);
  if (self->refusesAddress(originOf(uri))) {
    os::log(
        "web engine: the page requests %@ at a refused origin (what it requested before the "
        "engine blocks the origin can't be stopped)",
        text(uri));
  }
  // Watched whatever its scheme: a redirect may lead it to https.
  g_signal_connect_data(
      resource, "failed-with-tls-errors", G_CALLBACK(&Impl::onResourceTLSErrors),
      new Owner{self->alive, self},
      [](gpointer data, GClosure*) { delete static_cast<Owner*>(data); },
      static_cast<GConnectFlags>(0));
}

void EnginePage::Impl::onResourceTLSErrors(WebKitWebResource* resource,
                                           GTlsCertificate* certificate, GTlsCertificateFlags,
                                           Owner* watch) {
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
  if (!self->allowInEngine(certificate, url, chain)) return;
  os::log(
      "web engine: %@ failed before its certificate was allowed; the page's next "
      "request to it succeeds",
      uri);
}

// --- origins the page is kept from ----------------------------------------------
bool EnginePage::Impl::refusesAddress(const os::URLPtr& url) {
  const std::string scheme = url ? os::lowercaseASCII(url->scheme()) : std::string();
  if (scheme != "https" && scheme != "wss") return false;
  const int port = portOf(url);
  const std::string key = EngineTrust::originKey(url->host(), port);
  const auto now = std::chrono::steady_clock::now();
  auto judged = origins.judgedAt.find(key);
  if (judged != origins.judgedAt.end() && now - judged->second < OriginBlock::kRejudgeInterval) {
    return origins.refused.count(key) != 0;
  }
  origins.judgedAt[key] = now;
  const bool refused = EngineTrust::refusesOrigin(url->host(), port);
  if (refused != (origins.refused.count(key) != 0)) {
    if (refused) {
      origins.refused[key] = EngineTrust::Origin{os::lowercaseASCII(url->host()), port};
      logRefusedOrigin(key);
    } else {
      origins.refused.erase(key);
    }
    applyOriginBlock(nullptr);
  }
  return refused;
}

void EnginePage::Impl::refreshOriginBlock(std::function<void()> then) {
  std::map<std::string, EngineTrust::Origin> refused;
  const auto now = std::chrono::steady_clock::now();
  for (const EngineTrust::Origin& origin : EngineTrust::refusedOrigins()) {
    const std::string key = EngineTrust::originKey(origin.host, origin.port);
    refused.emplace(key, origin);
    origins.judgedAt[key] = now;
  }
  if (refused == origins.refused && origins.installed == origins.generation) {
    then();
    return;
  }
  for (const auto& [key, origin] : refused) {
    if (!origins.refused.count(key)) logRefusedOrigin(key);
  }
  origins.refused = std::move(refused);
  applyOriginBlock(std::move(then));
}

// The filter is compiled by the engine's filter store, then set on the
// view's content manager in place of the last one.
void EnginePage::Impl::applyOriginBlock(std::function<void()> then) {
  const std::uint64_t generation = ++origins.generation;
  if (then) origins.waiting.push_back(std::move(then));
  if (origins.refused.empty()) {
    webkit_user_content_manager_remove_all_filters(content);
    originBlockInstalled(generation);
    return;
  }
  const std::string rules = blockingRules(origins.refused);
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  webkit_user_content_filter_store_save(
      filterStore(), filterIdentifier().c_str(), source, nullptr, &Impl::onOriginBlockSaved,
      new std::pair<Owner, std::uint64_t>(Owner{alive, this}, generation));
  g_bytes_unref(source);
}

void EnginePage::Impl::onOriginBlockSaved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::pair<Owner, std::uint64_t>> saved(
      static_cast<std::pair<Owner, std::uint64_t>*>(data));
  auto* store = WEBKIT_USER_CONTENT_FILTER_STORE(source);
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(store, result, &error);
  if (filter) {
    // The engine keeps the compiled filter mapped: its file goes.
    webkit_user_content_filter_store_remove(
        store, webkit_user_content_filter_get_identifier(filter), nullptr,
        [](GObject* from, GAsyncResult* removed, gpointer) {
          webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(from),
                                                         removed, nullptr);
        },
        nullptr);
  }
  const auto& [owner, generation] = *saved;
  if (owner.alive.expired() || generation != owner.impl->origins.generation) {
    // Gone, or a newer filter is on its way.
    if (filter) webkit_user_content_filter_unref(filter);
    if (error) g_error_free(error);
    return;
  }
  Impl* self = owner.impl;
  webkit_user_content_manager_remove_all_filters(self->content);
  if (filter) {
    webkit_user_content_manager_add_filter(self->content, filter);
    webkit_user_content_filter_unref(filter);
    std::string keys;
    for (const auto& [key, origin] : self->origins.refused) {
      keys += (keys.empty() ? "" : ", ") + key;
    }
    os::log("web engine: the engine blocks the page's loads at %@", keys);
  } else {
    // Not expected (the rules are ours); the refusals of navigations and
    // messages still hold.
    os::log("web engine: the engine's filter of refused origins was not made: %@",
            text(error ? error->message : nullptr));
  }
  if (error) g_error_free(error);
  self->originBlockInstalled(generation);
}

void EnginePage::Impl::originBlockInstalled(std::uint64_t generation) {
  origins.installed = generation;
  auto waiting = std::exchange(origins.waiting, {});
  for (auto& then : waiting) then();
}

// The count is logged once the turn that dropped the first is through, then
// at most once a second (the frame may go on posting as long as it runs).
void EnginePage::Impl::dropRefusedFrameMessage() {
  if (origins.droppedMessages++ > 0) return;
  const auto since = std::chrono::steady_clock::now() - origins.lastDropReport;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max<std::chrono::steady_clock::duration>(OriginBlock::kDropReportInterval - since, {}));
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), &Impl::onDropReport,
                     new Owner{alive, this},
                     [](gpointer data) { delete static_cast<Owner*>(data); });
}

gboolean EnginePage::Impl::onDropReport(gpointer data) {
  auto* owner = static_cast<Owner*>(data);
  if (owner->alive.expired()) return G_SOURCE_REMOVE;
  Impl* self = owner->impl;
  self->origins.lastDropReport = std::chrono::steady_clock::now();
  os::log(
      "web engine: %zu messages of frames the device doesn't trust now dropped (their origins "
      "are refused)",
      std::exchange(self->origins.droppedMessages, 0));
  return G_SOURCE_REMOVE;
}

}  // namespace os::web
