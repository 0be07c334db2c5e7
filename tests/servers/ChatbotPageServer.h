// ChatbotPageServer: local stand-in of the outside customer-service chatbot
// page, over TLS with a certificate of the test authority.
//
// Wire format: GET "/webchatbot/h5chat.html" answers 200 with an HTML page
// titled "智能客服" that shows the query's "sysNum", "sourceId" and "lang";
// any other path answers 404 with an empty body. The page runs a chat of its
// own: a list "messages" (each line an <li> of class "service" or "player"),
// opened by kGreeting; the text of the field "message" sent by the button
// "send" joins the list and is answered with kReplyPrefix + the text; the
// element "state" shows "ready" once the script ran. Every request is recorded
// with its path and decoded query items. The application reaches it by its
// host ("127.0.0.1:<port>", the configuration ChatbotPageHost).
//
// installAuthority() installs the test authority as a trusted root of the
// device (os::security::TrustedRoots), so the web views' TLS checks accept
// the server; stop() and the destructor uninstall it. Handlers run on the
// server's worker threads.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "os/testing/HttpServer.h"
#include "tests/servers/InstalledAuthority.h"

class ChatbotPageServer {
 public:
  static constexpr const char* kPagePath = "/webchatbot/h5chat.html";
  static constexpr const char* kTitle = "智能客服";
  static constexpr const char* kGreeting = "您好，请问有什么可以帮您？";
  static constexpr const char* kReplyPrefix = "已收到：";

  struct Visit {
    std::string path;
    std::map<std::string, std::string> query;
  };

  ChatbotPageServer();
  ~ChatbotPageServer();

  bool start();
  void stop();
  bool installAuthority(std::string* why = nullptr);
  void uninstallAuthority();

  // "127.0.0.1:<port>": the value of ChatbotPageHost.
  std::string host() const;
  // "https://127.0.0.1:<port>/webchatbot/h5chat.html", and any other path.
  std::string pageURL() const { return server_.url(kPagePath); }
  std::string url(const std::string& path) const { return server_.url(path); }

  std::vector<Visit> visits() const;

 private:
  os::testing::HttpResponse answer(const os::testing::HttpRequestRecord& request);

  InstalledAuthority authority_;
  os::testing::HttpServer server_;
};
