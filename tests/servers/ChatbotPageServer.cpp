#include "tests/servers/ChatbotPageServer.h"

#include "tests/servers/HTMLText.h"

namespace {

os::testing::HttpServer::Options tlsOptions() {
  os::testing::HttpServer::Options options;
  options.tls = true;
  return options;
}

std::string item(const os::testing::HttpRequestRecord& request, const char* key) {
  auto it = request.queryItems.find(key);
  return it == request.queryItems.end() ? std::string() : it->second;
}

}  // namespace

ChatbotPageServer::ChatbotPageServer() : server_(tlsOptions()) {
  server_.onPrefix(
      "*", "/", [this](const os::testing::HttpRequestRecord& request) { return answer(request); });
}

ChatbotPageServer::~ChatbotPageServer() { stop(); }

bool ChatbotPageServer::start() { return server_.start(); }

void ChatbotPageServer::stop() {
  server_.stop();
  uninstallAuthority();
}

bool ChatbotPageServer::installAuthority() {
  return authority_.install(server_.authorityCertificateDER());
}

void ChatbotPageServer::uninstallAuthority() { authority_.uninstall(); }

std::string ChatbotPageServer::host() const {
  return "127.0.0.1:" + std::to_string(server_.port());
}

os::testing::HttpResponse ChatbotPageServer::answer(const os::testing::HttpRequestRecord& request) {
  if (request.path != kPagePath) return os::testing::HttpResponse(404, "", "");
  const std::string html =
      std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + kTitle +
      "</title></head><body><h1>" + kTitle + "</h1><p>sysNum " +
      escapeHTML(item(request, "sysNum")) + "</p><p>sourceId " +
      escapeHTML(item(request, "sourceId")) + "</p><p>lang " + escapeHTML(item(request, "lang")) +
      "</p></body></html>";
  return os::testing::HttpResponse(200, html, "text/html; charset=utf-8");
}

std::vector<ChatbotPageServer::Visit> ChatbotPageServer::visits() const {
  std::vector<Visit> out;
  for (const auto& request : server_.requests()) out.push_back({request.path, request.queryItems});
  return out;
}
