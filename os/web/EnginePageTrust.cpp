// TLS of the page's documents and resources: see EnginePageTrust.h.

#include "os/web/EnginePageTrust.h"

#include "os/base/Describe.h"
#include "os/base/Log.h"
#include "os/base/Strings.h"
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
    self->allowInEngine(certificate, hostName, chain);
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
bool EnginePage::Impl::allowInEngine(GTlsCertificate* certificate, const std::string& host,
                                     const std::vector<os::Data>& chain) {
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    host.c_str());
  return EngineTrust::recordAllowed(host, chain);
}

// The engine accepts for good a certificate it was once told to allow, so
// the document's certificate is judged again at every commit of the view's
// load, with the device's trust now: a refused one fails the load as os/net
// would, before the view hears of the commit (connected before
// onLoadChanged), and the engine stops loading it.
void EnginePage::Impl::onCommitJudgeTLS(WebKitWebView* view, WebKitLoadEvent event, Impl* self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  ++self->trust.documentEpoch;  // a new document in the main frame
  if (std::exchange(self->trust.replacing, false))
    self->trust.replacementEpoch = self->trust.documentEpoch;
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
  trust.replacing = true;
  webkit_web_view_stop_loading(view);
  webkit_web_view_load_uri(view, kEmptyDocument);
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
                                             WebKitURIRequest* request, Impl* self) {
  os::URLPtr url = urlOf(webkit_uri_request_get_uri(request));
  if (url && os::lowercaseASCII(url->scheme()) == "https") self->noteRefusedAllowance(url->host());
  // Watched whatever its scheme: a redirect may lead it to https.
  g_signal_connect_data(
      resource, "failed-with-tls-errors", G_CALLBACK(&Impl::onResourceTLSErrors),
      new Owner{self->alive, self},
      [](gpointer data, GClosure*) { delete static_cast<Owner*>(data); },
      static_cast<GConnectFlags>(0));
}

// The engine accepts what it was once told to for the network process's
// life, and no resource can be cancelled from here: a request to a host
// whose allowance the device's trust refuses now is only logged (once
// per host and load). The page's next document from that host is refused
// at commit.
void EnginePage::Impl::noteRefusedAllowance(const std::string& host) {
  if (!load.checkedHosts.insert(host).second || !EngineTrust::allowsWhatTrustRefuses(host)) return;
  os::log(
      "web engine: the page requests %@, for which the engine was allowed a certificate the "
      "device doesn't trust now; the engine accepts it if the server presents it (an allowance "
      "can't be withdrawn)",
      host);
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
  if (!self->allowInEngine(certificate, host, chain)) return;
  os::log(
      "web engine: %@ failed before its certificate was allowed; the page's next "
      "request to it succeeds",
      uri);
}

}  // namespace os::web
