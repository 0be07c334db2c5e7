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
// installAuthority() installs the test authority as a trusted root of the
// device (os::security::TrustedRoots), so the web views' TLS checks accept
// the server; stop() and the destructor uninstall it. Handlers run on the
// server's worker threads.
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
  bool installAuthority();
  void uninstallAuthority();

  // "https://127.0.0.1:<port><path>" and "https://localhost:<port><path>".
  std::string url(const std::string& path) const { return server_.url(path); }
  std::string localhostURL(const std::string& path) const;

  // Serves another page (or replaces one) with a title ("" for none).
  void servePage(const std::string& path, std::string title, std::string body = "");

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
  InstalledAuthority authority_;
  os::testing::HttpServer server_;
};
