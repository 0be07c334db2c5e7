// The H5 cashier page's navigation decision (VZPWebVC) over any address: raw
// addresses, bridge commands and their queries, native calls, exit data and
// exit queries (the first byte picks the form, the rest is the page's data).
// Nothing crashes, and:
// - only the fixed page scripts are ever evaluated, never page data;
// - the owner hears at most one close per opening, with nil or a
//   dictionary of texts;
// - exit addresses ("sdklite://") and the page's signal schemes are never
//   let through, nor a web page off the white list.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "os/base/Strings.h"
#include "os/base/URL.h"
#include "os/crypto/Base64.h"
#include "os/dispatch/Testing.h"
#include "paysdk/h5/VZPWebService.h"
#include "paysdk/h5/VZPWebServiceDelegate.h"
#include "paysdk/h5/VZPWebVC.h"

namespace {

class Closes : public VZPWebServiceDelegate {
 public:
  std::vector<os::Value> closes;
  void webService_closeWithParams(VZPWebService&, const os::Value& params) override {
    closes.push_back(params);
  }
};

struct Harness {
  std::shared_ptr<Closes> delegate = std::make_shared<Closes>();
  std::shared_ptr<VZPWebService> service = VZPWebService::make("VedizeSDK.bundle", "3.5.7");
};

Harness& harness() {
  static Harness* h = [] {
    useTemporaryHome("paysdk-h5-navigation-fuzz");
    os::testing::useManualClock();
    VZPWebVC::setMobileWebHost("q.x");
    auto* made = new Harness;
    made->service->setDelegate(made->delegate);
    made->service->setWhiteHostList(std::vector<std::string>{"127.0.0.1", "w.x"});
    made->service->setParamsStr(std::string("https://r.x/ret"));
    return made;
  }();
  return *h;
}

const std::set<std::string>& fixedScripts() {
  static const std::set<std::string> scripts = {
      "document.title",
      "navigator.userAgent",
      "window.VedizeJSBridge.hasListener('h5PageFinished');",
      "window.VedizeJSBridge.callListener('h5PageFinished');",
      "window.VedizeJSBridge.hasListener('h5BackAction');",
      "window.VedizeJSBridge.callListener('h5BackAction');",
      "vedizejsbridgeH5BackAction();"};
  return scripts;
}

bool isTextDictionary(const os::Value& v) {
  if (!v.isDict()) return false;
  bool texts = true;
  v.forEach([&](const std::string&, const os::Value& value) {
    texts = texts && value.isString();
    return texts;
  });
  return texts;
}

}  // namespace

// The cashier's bar measures its texts with pango, whose fontconfig caches
// live until exit by design (as in scripts/lsan.supp).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = harness();
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The text helpers on the raw data.
  (void)VZPWebVC::dictionaryFromString(rest);
  (void)VZPWebVC::resultDicWithQuery(rest);
  (void)VZPWebVC::subStrInStr(rest, "func=", "&cbId=");
  const os::Value fromExit = VZPWebVC::resultFromExitData(os::Value(rest));
  FUZZ_CHECK(fromExit.isNil() || isTextDictionary(fromExit));

  std::string address;
  switch (data[0] % 8) {
    case 0:
      address = rest;
      break;
    case 1:
      address = "vedizejsbridge://" + rest;
      break;
    case 2:
      address = "vedizejsbridge://callNativeFunc?" + rest;
      break;
    case 3:
      address = "vedizejsbridge://onExit?result=" + rest;
      break;
    case 4:
      address = "sdklite://h5quit?" + rest;
      break;
    case 5:
      address = "https://r.x/ret?" + rest;
      break;
    case 6:
      address =
          "vedizejsbridge://onExit?result=" + os::crypto::base64Encode(os::dataFromString(rest));
      break;
    default:
      address = "https://" + rest;
      break;
  }
  os::URLPtr url = os::URL::parse(address);
  if (!url) return 0;

  // The cashier opens only web pages; this one's load fails at once (a
  // closed port) and ends it through the failure exit, one close as any.
  if (h.service->phase() == VZPWebService::Phase::Closed) {
    FUZZ_CHECK(h.service->openWithUrl("http://127.0.0.1:1/cashier", 0));
  }
  auto page = h.service->currentWebVC();
  FUZZ_CHECK(page && page->webView());
  page->webView()->page().clearEvaluatedScripts();
  h.delegate->closes.clear();

  const bool allowed = page->shouldStartLoadWithRequest(os::net::URLRequest(url));
  for (const std::string& script : page->webView()->page().evaluatedScripts()) {
    FUZZ_CHECK(fixedScripts().count(script) == 1);
  }
  const std::string& absolute = url->absoluteString();
  if (allowed) {
    FUZZ_CHECK(!os::hasPrefix(absolute, "sdklite://"));
    FUZZ_CHECK(url->scheme() != "vedizejsbridge" && url->scheme() != "hybrid");
    const std::string scheme = os::lowercaseASCII(url->scheme());
    if (scheme == "http" || scheme == "https") {
      FUZZ_CHECK(url->host() == "127.0.0.1" || url->host() == "w.x");
    }
  }
  // Let a close run to its end; a second exit in the slide is not heard.
  if (h.service->phase() == VZPWebService::Phase::Closing) {
    page->shouldStartLoadWithRequest(os::net::URLRequest(os::URL::parse("sdklite://h5quit?x=1")));
    os::testing::advance(VZPWebService::kSlideDuration + 0.05);
    FUZZ_CHECK(h.delegate->closes.size() == 1);
    FUZZ_CHECK(h.delegate->closes[0].isNil() || isTextDictionary(h.delegate->closes[0]));
  } else {
    os::testing::runUntilIdle();
    FUZZ_CHECK(h.delegate->closes.empty() || h.service->phase() == VZPWebService::Phase::Closed);
  }
  // Pushed pages stay in the cashier; close it now and then to stay small.
  if (h.service->naviVC() && h.service->naviVC()->viewControllers().size() > 4) {
    h.service->closeWithResult(os::Value());
    os::testing::advance(VZPWebService::kSlideDuration + 0.05);
  }
  return 0;
}
