/*
 * Serves the H5 cashier pages from a table of path to title and body, adding the same buttons and
 * script to each. A request reaches answer() on a worker thread of server_, which copies the page
 * and the settings under lock_ and then builds the HTML outside it. The setters write those fields
 * under the same lock, so a change shows in pages fetched afterwards and not in ones already sent.
 * TLS clients accept the server once installAuthority() has run; stop() ends the server and takes
 * that trust back.
 */
#include "tests/servers/H5CashierServer.h"

#include "os/base/Value.h"
#include "tests/servers/HTMLText.h"

namespace {

// TLS is part of the options server_ is constructed with, so the constructor's initializer list
// takes them from here.
os::testing::HttpServer::Options cashierTLSOptions() {
  os::testing::HttpServer::Options options;
  options.tls = true;
  return options;
}

// The controls every page offers (see the header).
constexpr const char* kControls = R"(<p>状态 <span id="state">loading</span></p>
<p>返回次数 <span id="backs">0</span></p>
<p>
<button id="pay">确认付款</button>
<button id="pay-native">确认付款（原生）</button>
<button id="quit">退出</button>
<button id="quit-address">退出地址</button>
<button id="title">改标题</button>
<button id="title-native">改标题（原生）</button>
<button id="next">下一页</button>
<button id="action">分享</button>
<button id="hide-back">隐藏返回</button>
<button id="handle-back">页面处理返回</button>
<button id="off-list">外站</button>
<button id="return">返回商户</button>
</p>
<pre id="log"></pre>
)";

// The pages' script; PAGE holds the settings.
constexpr const char* kScript = R"JS(
(function () {
  function byId(id) { return document.getElementById(id); }
  function show(id, text) { byId(id).textContent = text; }
  function note(line) { byId('log').textContent += line + '\n'; }
  function bridge() { return window.VedizeJSBridge; }

  // The exit data: Base64 of the UTF-8 JSON {"name": statements}.
  function exitData(statements) {
    var bytes = new TextEncoder().encode(JSON.stringify({ name: statements }));
    var text = '';
    for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
    return btoa(text);
  }
  function payStatements() {
    var r = PAGE.payResult;
    return "loc:setResult('" + r.memo + "','" + r.status + "','" + r.result + "')";
  }

  var backs = 0;
  function onBack() {
    backs += 1;
    show('backs', String(backs));
    note('h5BackAction');
  }
  function takeBack() {
    if (bridge() && !bridge().hasListener('h5BackAction')) {
      bridge().addListener('h5BackAction', onBack);
    }
  }
  var wantsBack = PAGE.handlesBack;

  function ready() {
    show('state', 'bridge');
    bridge().addListener('h5PageFinished', function () {
      show('state', 'finished');
      note('h5PageFinished');
    });
    if (wantsBack) takeBack();
  }

  var actions = {
    'pay': function () { bridge().exit(exitData(payStatements())); },
    'pay-native': function () {
      bridge().callNativeFunc('exit', { result: exitData(payStatements()) });
    },
    'quit': function () { location.href = 'sdklite://h5quit?' + PAGE.quitQuery; },
    'quit-address': function () { location.href = PAGE.quitAddress; },
    'title': function () { bridge().setTitle(PAGE.pageTitle); },
    'title-native': function () { bridge().callNativeFunc('title', { title: PAGE.nativeTitle }); },
    'next': function () {
      bridge().callNativeFunc('pushWindow', { url: PAGE.next, title: PAGE.nextTitle });
    },
    'action': function () { bridge().callNativeFunc('action', { type: 'share', page: PAGE.path }); },
    'hide-back': function () { bridge().showBackButton(false); },
    'handle-back': function () { wantsBack = true; takeBack(); },
    'off-list': function () { location.href = PAGE.offList; },
    'return': function () { location.href = PAGE.returnPage; }
  };
  Object.keys(actions).forEach(function (id) {
    byId(id).addEventListener('click', actions[id]);
  });

  show('state', 'ready');
  if (bridge()) {
    ready();
  } else {
    document.addEventListener('VedizeJSBridgeReady', ready);
  }
})();
)JS";

}  // namespace

// Fills the page table and registers one handler for any method and path. Which paths exist is
// decided in answer() by looking in pages_, so servePage() can add a path without registering
// anything.
H5CashierServer::H5CashierServer() : server_(cashierTLSOptions()) {
  pages_[kCashierPath] = {kCashierTitle, "<p>订单 0.01 元</p>"};
  pages_[kSecondPath] = {kSecondTitle, "<p>请确认付款</p>"};
  pages_[kReturnPath] = {kReturnTitle, "<p>返回商户</p>"};
  pages_[kUntitledPath] = {"", "<p>无标题</p>"};
  // The handler captures this, so it must not run once the object is gone; the destructor stops
  // the server before the members are destroyed.
  server_.onPrefix(
      "*", "/", [this](const os::testing::HttpRequestRecord& request) { return answer(request); });
  // kClosePath has no entry in pages_: the fault drops the connection, so a client sees a failed
  // load and not a 404.
  os::testing::HttpFault close;
  close.closeWithoutAnswer = true;
  server_.setFault(kClosePath, close);
}

H5CashierServer::~H5CashierServer() { stop(); }

bool H5CashierServer::start() { return server_.start(); }

// The destructor calls this too, so after an explicit stop() both steps run a second time.
void H5CashierServer::stop() {
  server_.stop();
  uninstallAuthority();
}

bool H5CashierServer::installAuthority(std::string* why) {
  return authority_.install(server_.authorityCertificateDER(), why);
}

void H5CashierServer::uninstallAuthority() { authority_.uninstall(); }

std::string H5CashierServer::localhostURL(const std::string& path) const {
  return "https://localhost:" + std::to_string(server_.port()) + path;
}

std::string H5CashierServer::quitAddress() const {
  return "http://127.0.0.1:" + std::to_string(server_.port()) + "/?action=h5quit";
}

// Adds the path or replaces its page; a request that has already copied the old page still
// finishes with it.
void H5CashierServer::servePage(const std::string& path, std::string title, std::string body) {
  std::lock_guard lock(lock_);
  pages_[path] = {std::move(title), std::move(body)};
}

void H5CashierServer::setPayResult(PayResult result) {
  std::lock_guard lock(lock_);
  payResult_ = std::move(result);
}

void H5CashierServer::setQuitQuery(std::string query) {
  std::lock_guard lock(lock_);
  quitQuery_ = std::move(query);
}

void H5CashierServer::setHandlesBack(bool handles) {
  std::lock_guard lock(lock_);
  handlesBack_ = handles;
}

os::testing::HttpResponse H5CashierServer::answer(const os::testing::HttpRequestRecord& request) {
  Page page;
  os::Value settings;
  {
    // std::mutex is not recursive, so nothing called in this block may take lock_ again; url(),
    // localhostURL() and quitAddress() read only server_.
    std::lock_guard lock(lock_);
    // The lookup leaves the query out, so the "return" button's address with "?trade=1" still
    // finds the kReturnPath page.
    auto it = pages_.find(request.path);
    if (it == pages_.end()) return os::testing::HttpResponse(404, "", "");
    page = it->second;
    // The keys are the names kScript reads from PAGE, so renaming one here needs the same change
    // in the script.
    settings = os::Value::dict({
        {"path", request.path},
        {"payResult", os::Value::dict({{"memo", payResult_.memo},
                                       {"status", payResult_.status},
                                       {"result", payResult_.result}})},
        {"quitQuery", quitQuery_},
        {"quitAddress", quitAddress()},
        {"pageTitle", kPageTitle},
        {"nativeTitle", kNativeTitle},
        {"next", url(kSecondPath)},
        {"nextTitle", kSecondTitle},
        {"offList", localhostURL(kSecondPath)},
        {"returnPage", url(kReturnPath) + "?trade=1"},
        {"handlesBack", handlesBack_},
    });
  }
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";
  if (!page.title.empty()) html += "<title>" + escapeHTML(page.title) + "</title>";
  // The order matters: the buttons come before the script, which looks them up by id as soon as it
  // runs, and PAGE is assigned before kScript reads it. The body goes in as raw HTML, while the
  // settings pass through scriptJSON() so that no value can end the script element.
  html += "</head><body>" + page.body + kControls + "<script>var PAGE = " + scriptJSON(settings) +
          ";" + kScript + "</script></body></html>";
  return os::testing::HttpResponse(200, html, "text/html; charset=utf-8");
}

std::vector<H5CashierServer::Visit> H5CashierServer::visits() const {
  std::vector<Visit> out;
  // Reads the server's own request record, not a field guarded by lock_, so no lock is taken here.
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
