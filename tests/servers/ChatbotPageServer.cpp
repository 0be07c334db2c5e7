#include "tests/servers/ChatbotPageServer.h"

#include "tests/servers/HTMLText.h"

namespace {

os::testing::HttpServer::Options chatbotTLSOptions() {
  os::testing::HttpServer::Options options;
  options.tls = true;
  return options;
}

std::string item(const os::testing::HttpRequestRecord& request, const char* key) {
  auto it = request.queryItems.find(key);
  return it == request.queryItems.end() ? std::string() : it->second;
}

// The chat: the service greets, every message sent is shown and answered
// with kReplyPrefix and the message; the session's values are kept on the
// list's data attributes.
constexpr const char* kChatScript = R"JS(
(function () {
  var list = document.getElementById('messages');
  var input = document.getElementById('message');
  function add(who, text) {
    var line = document.createElement('li');
    line.className = who;
    line.textContent = text;
    list.appendChild(line);
  }
  list.dataset.sysNum = CHAT.sysNum;
  list.dataset.sourceId = CHAT.sourceId;
  list.dataset.lang = CHAT.lang;
  add('service', CHAT.greeting);
  document.getElementById('send').addEventListener('click', function () {
    var text = input.value.trim();
    if (!text) return;
    input.value = '';
    add('player', text);
    add('service', CHAT.replyPrefix + text);
  });
  document.getElementById('state').textContent = 'ready';
})();
)JS";

}  // namespace

ChatbotPageServer::ChatbotPageServer() : server_(chatbotTLSOptions()) {
  server_.onPrefix(
      "*", "/", [this](const os::testing::HttpRequestRecord& request) { return answer(request); });
}

ChatbotPageServer::~ChatbotPageServer() { stop(); }

bool ChatbotPageServer::start() { return server_.start(); }

void ChatbotPageServer::stop() {
  server_.stop();
  uninstallAuthority();
}

bool ChatbotPageServer::installAuthority(std::string* why) {
  return authority_.install(server_.authorityCertificateDER(), why);
}

void ChatbotPageServer::uninstallAuthority() { authority_.uninstall(); }

std::string ChatbotPageServer::host() const {
  return "127.0.0.1:" + std::to_string(server_.port());
}

os::testing::HttpResponse ChatbotPageServer::answer(const os::testing::HttpRequestRecord& request) {
  if (request.path != kPagePath) return os::testing::HttpResponse(404, "", "");
  const std::string sysNum = item(request, "sysNum");
  const std::string sourceId = item(request, "sourceId");
  const std::string lang = item(request, "lang");
  const os::Value settings = os::Value::dict({{"sysNum", sysNum},
                                              {"sourceId", sourceId},
                                              {"lang", lang},
                                              {"greeting", kGreeting},
                                              {"replyPrefix", kReplyPrefix}});
  const std::string html =
      std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + kTitle +
      "</title></head><body><h1>" + kTitle + "</h1><p>sysNum " + escapeHTML(sysNum) +
      "</p><p>sourceId " + escapeHTML(sourceId) + "</p><p>lang " + escapeHTML(lang) +
      "</p><ul id=\"messages\"></ul><p><input id=\"message\"><button id=\"send\">发送</button>"
      "</p><p>状态 <span id=\"state\">loading</span></p><script>var CHAT = " +
      scriptJSON(settings) + ";" + kChatScript + "</script></body></html>";
  return os::testing::HttpResponse(200, html, "text/html; charset=utf-8");
}

std::vector<ChatbotPageServer::Visit> ChatbotPageServer::visits() const {
  std::vector<Visit> out;
  for (const auto& request : server_.requests()) out.push_back({request.path, request.queryItems});
  return out;
}
