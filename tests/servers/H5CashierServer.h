// H5CashierServer: local stand-in of the payment service's H5 cashier web
// pages, over TLS with a certificate of the test authority.
//
// Wire format: any method on a page path answers 200 with an HTML document
// ("text/html; charset=utf-8") whose <title> is the page's title (none for
// kUntitledPath); kClosePath closes the connection without answering (the
// web view's load fails); an unknown path answers 404 with an empty body.
// Pages: the cashier (kCashierPath, "收银台"), a second page for a new window
// (kSecondPath, "确认付款"), the merchant's return page (kReturnPath,
// "支付完成"). The server is reached as 127.0.0.1 (url) and, for a host off
// the cashier's white list, as "localhost" (localhostURL). Every request is
// recorded with its method and "User-Agent".
//
// THE PAGES' SCRIPT. Every page runs the same script, which talks to the
// native side only through the bundle's bridge ("bridge.js", run by the
// native side after each load; the script waits for the
// "VedizeJSBridgeReady" event when the bridge is not there yet) and through
// the addresses the cashier watches. Its settings (pay result, quit query,
// the addresses below) are written into the page as JSON, escaped for a
// script. What it shows, by element id:
//   state    "loading" → "ready" (the script ran) → "bridge" (the bridge is
//            there) → "finished" (the native side called 'h5PageFinished')
//   backs    how many times the native side called 'h5BackAction'
//   log      each native call heard, one per line
// Its controls, each a button a player (or a test's script: click()) uses:
//   pay          VedizeJSBridge.exit(exit data of the pay result's setResult)
//   pay-native   callNativeFunc('exit', {result: the same exit data})
//   quit         location = "sdklite://h5quit?" + the quit query
//   quit-address location = the fixed quit address (quitAddress())
//   title        VedizeJSBridge.setTitle(kPageTitle)
//   title-native callNativeFunc('title', {title: kNativeTitle})
//   next         callNativeFunc('pushWindow', {url: the second page, title})
//   action       callNativeFunc('action', {type: "share", page: the path})
//   hide-back    VedizeJSBridge.showBackButton(false)
//   handle-back  the page takes the native back button ('h5BackAction')
//   off-list     location = the second page under "localhost" (off the list)
//   return       location = the return page with the query "trade=1"
//
// installAuthority() installs the test authority as a trusted root of the
// device (os::security::TrustedRoots), so the web views' TLS checks accept
// the server; stop() and the destructor uninstall it. Handlers run on the
// server's worker threads; the settings may be changed from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/testing/HttpServer.h"
#include "tests/servers/InstalledAuthority.h"

class H5CashierServer {
 public:
  static constexpr const char* kCashierPath = "/cashier";
  static constexpr const char* kSecondPath = "/cashier/second";
  static constexpr const char* kReturnPath = "/cashier/return";
  static constexpr const char* kUntitledPath = "/cashier/untitled";
  static constexpr const char* kClosePath = "/cashier/close";
  static constexpr const char* kCashierTitle = "收银台";
  static constexpr const char* kSecondTitle = "确认付款";
  static constexpr const char* kReturnTitle = "支付完成";
  // The titles the page's "title" and "title-native" controls set.
  static constexpr const char* kPageTitle = "确认订单";
  static constexpr const char* kNativeTitle = "订单详情";

  // What the pay controls report: loc:setResult('memo','status','result').
  struct PayResult {
    std::string memo = "支付成功";
    std::string status = "9000";
    std::string result = "success=true";
  };

  // One recorded request.
  struct Visit {
    std::string method;
    std::string path;
    std::string query;
    std::string userAgent;
  };

  H5CashierServer();
  ~H5CashierServer();

  bool start();
  void stop();
  // Installs / uninstalls the test authority as a trusted root of the device.
  bool installAuthority(std::string* why = nullptr);
  void uninstallAuthority();

  // "https://127.0.0.1:<port><path>" and "https://localhost:<port><path>".
  std::string url(const std::string& path) const { return server_.url(path); }
  std::string localhostURL(const std::string& path) const;
  // The payment service's fixed quit address as the pages know it:
  // "http://127.0.0.1:<port>/?action=h5quit" (the cashier's mobile web host
  // set to "127.0.0.1:<port>").
  std::string quitAddress() const;

  // Serves another page (or replaces one) with a title ("" for none); the
  // body is HTML as given, followed by the pages' controls and script.
  void servePage(const std::string& path, std::string title, std::string body = "");

  // --- the pages' settings ------------------------------------------------------
  void setPayResult(PayResult result);
  // The query of "sdklite://h5quit?<query>" (default "end_code=6001&result=trade%3D1").
  void setQuitQuery(std::string query);
  // Whether the pages take the native back button from the start (default no).
  void setHandlesBack(bool handles);

  std::vector<Visit> visits() const;
  std::vector<Visit> visitsTo(const std::string& path) const;
  os::testing::HttpServer& http() { return server_; }

 private:
  struct Page {
    std::string title;
    std::string body;
  };
  os::testing::HttpResponse answer(const os::testing::HttpRequestRecord& request);

  mutable std::mutex lock_;
  std::map<std::string, Page> pages_;
  PayResult payResult_;
  std::string quitQuery_ = "end_code=6001&result=trade%3D1";
  bool handlesBack_ = false;
  InstalledAuthority authority_;
  os::testing::HttpServer server_;
};
