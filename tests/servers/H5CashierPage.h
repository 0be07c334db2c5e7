// H5CashierPage: plays an H5 cashier page in an older web view
// (os::web::LegacyWebView) through its scripted page side (os::web::Page),
// as the payment service's pages and the bundle's bridge script would, for
// the unit tests that need a deterministic page (on the web engine the
// stand-in's pages run their own script, H5CashierServer):
//
//  - answers "navigator.userAgent" (the web view's agent), "document.title"
//    (the document's title) and the bridge's listener scripts from a table
//    (hasListener('h5PageFinished' / 'h5BackAction') and
//    vedizejsbridgeH5BackAction(), "false" until set), and nothing else;
//  - keeps every script the native side evaluated (the page's record);
//  - navigates as the page does: bridge commands
//    ("vedizejsbridge://<command>?<k>=<percent-encoded v>&..."), native
//    calls (callNativeFunc with "func", "cbId" and the percent-encoded JSON
//    "data"), exit data (Base64 of {"name": statements}) with setResult
//    statements, "sdklite://h5quit?...", the quit address, the return-URL
//    prefix, wallet and "hybrid://" addresses and other hosts.
//
// The navigation helpers answer whether the web view let the load go ahead
// (false: refused, so the native side took the address as a signal). Main
// queue only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "os/base/Value.h"
#include "os/web/LegacyWebView.h"

class H5CashierPage {
 public:
  static constexpr const char* kHasPageFinished =
      "window.VedizeJSBridge.hasListener('h5PageFinished');";
  static constexpr const char* kCallPageFinished =
      "window.VedizeJSBridge.callListener('h5PageFinished');";
  static constexpr const char* kHasBackAction =
      "window.VedizeJSBridge.hasListener('h5BackAction');";
  static constexpr const char* kCallBackAction =
      "window.VedizeJSBridge.callListener('h5BackAction');";
  static constexpr const char* kBackAction = "vedizejsbridgeH5BackAction();";

  explicit H5CashierPage(os::web::LegacyWebViewPtr webView);

  const os::web::LegacyWebViewPtr& webView() const { return webView_; }

  // --- the page's script answers ------------------------------------------------
  void setListens(const std::string& event, bool listens);
  // What vedizejsbridgeH5BackAction() answers ("true": the page went back).
  void setBackActionAnswer(std::string answer);
  // Every script the native side evaluated, in order.
  std::vector<std::string> evaluatedScripts() const;
  // Whether a script was evaluated.
  bool evaluated(const std::string& script) const;
  void clearScripts();

  // --- acting as the page ------------------------------------------------------------
  bool navigate(const std::string& address);
  // A bridge command with its arguments (values percent-encoded here; pass
  // raw=true to send them as given).
  bool bridge(const std::string& command,
              const std::vector<std::pair<std::string, std::string>>& arguments = {},
              bool raw = false);
  // A native call: "func=" name "&cbId=" id "&data=" percent-encoded JSON.
  bool nativeCall(const std::string& function, const os::Value& data,
                  const std::string& callbackId = "1");
  // The JSON text of data, percent-encoded for an address (also for raw
  // texts that are no JSON).
  static std::string encodeComponent(const std::string& text);
  // Exit data: Base64 of {"name": statements}.
  static std::string exitData(const std::string& statements);
  // loc:setResult('memo','status','result')
  static std::string setResult(const std::string& memo, const std::string& status,
                               const std::string& result);
  // "onExit" with the exit data of the statements.
  bool exitWithStatements(const std::string& statements);
  // "sdklite://h5quit?<query>".
  bool quit(const std::string& query);

 private:
  os::web::LegacyWebViewPtr webView_;
};
