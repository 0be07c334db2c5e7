#include "tests/servers/H5CashierServer.h"

#include "tests/servers/HTMLText.h"

namespace {

os::testing::HttpServer::Options tlsOptions() {
  os::testing::HttpServer::Options options;
  options.tls = true;
  return options;
}

}  // namespace

H5CashierServer::H5CashierServer() : server_(tlsOptions()) {
  pages_[kCashierPath] = {kCashierTitle, "<p>订单 0.01 元</p>"};
  pages_[kSecondPath] = {kSecondTitle, "<p>请确认付款</p>"};
  pages_[kReturnPath] = {kReturnTitle, "<p>返回商户</p>"};
  pages_[kUntitledPath] = {"", "<p>无标题</p>"};
  server_.onPrefix(
      "*", "/", [this](const os::testing::HttpRequestRecord& request) { return answer(request); });
  os::testing::HttpFault close;
  close.closeWithoutAnswer = true;
  server_.setFault(kClosePath, close);
}

H5CashierServer::~H5CashierServer() { stop(); }

bool H5CashierServer::start() { return server_.start(); }

void H5CashierServer::stop() {
  server_.stop();
  uninstallAuthority();
}

bool H5CashierServer::installAuthority() {
  return authority_.install(server_.authorityCertificateDER());
}

void H5CashierServer::uninstallAuthority() { authority_.uninstall(); }

std::string H5CashierServer::localhostURL(const std::string& path) const {
  return "https://localhost:" + std::to_string(server_.port()) + path;
}

void H5CashierServer::servePage(const std::string& path, std::string title, std::string body) {
  std::lock_guard lock(lock_);
  pages_[path] = {std::move(title), std::move(body)};
}

os::testing::HttpResponse H5CashierServer::answer(const os::testing::HttpRequestRecord& request) {
  Page page;
  {
    std::lock_guard lock(lock_);
    auto it = pages_.find(request.path);
    if (it == pages_.end()) return os::testing::HttpResponse(404, "", "");
    page = it->second;
  }
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";
  if (!page.title.empty()) html += "<title>" + escapeHTML(page.title) + "</title>";
  html += "</head><body>" + page.body + "</body></html>";
  return os::testing::HttpResponse(200, html, "text/html; charset=utf-8");
}

std::vector<H5CashierServer::Visit> H5CashierServer::visits() const {
  std::vector<Visit> out;
  for (const auto& request : server_.requests()) {
    out.push_back({request.method, request.path, request.query, request.header("User-Agent")});
  }
  return out;
}

std::vector<H5CashierServer::Visit> H5CashierServer::visitsTo(const std::string& path) const {
  std::vector<Visit> out;
  for (const auto& visit : visits()) {
    if (visit.path == path) out.push_back(visit);
  }
  return out;
}
