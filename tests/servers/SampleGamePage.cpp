/*
 * Holds a complete sample web page as one string, serves it, and drives it from C++ by evaluating
 * scripts in a web view. Taps and posts go through run, which waits for a script's outcome, while
 * refresh reads the page's message log and displayed state without waiting. Each read asks the
 * page's bridgeState for the entries past those already held, and heard appends them to log_ and
 * updates shown_. The accessors answer from that copy, so a caller needs sync, or repeated
 * polling, before they reflect a recent action.
 */
#include "tests/servers/SampleGamePage.h"

#include <utility>

#include "os/base/Describe.h"
#include "os/dispatch/Testing.h"
#include "os/foundation/JSONSerialization.h"
#include "os/testing/HttpServer.h"
#include "os/web/WebView.h"
#include "tests/servers/HTMLText.h"

namespace {

// The html delimiter is needed because the page's script contains a parenthesis followed by a
// quote, which would end a plain raw string. The C++ below depends on names inside this text:
// send, bridgeState and its result keys, the data-action attributes and the element ids. Renaming
// one here without the other makes reads report not ready or taps return false. The loop's 20000
// must likewise match kLoopMessages.
constexpr const char* kHTML = R"html(<!DOCTYPE html>
<html lang="zh">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>游戏</title>
<style>
  body { margin: 0; padding: 10px 12px; background: #13263f; color: #eef3f8;
         font: 14px "WenQuanYi Micro Hei", sans-serif; }
  h1 { margin: 0 0 6px; font-size: 20px; }
  h2 { margin: 10px 0 4px; font-size: 15px; color: #9fb6cf; }
  .status { display: flex; flex-wrap: wrap; gap: 4px 16px; margin-bottom: 6px; }
  .status b { color: #ffd166; }
  .row { display: flex; flex-wrap: wrap; gap: 6px; align-items: center; margin: 6px 0; }
  .row .label { width: 3.5em; color: #9fb6cf; }
  button { font: inherit; padding: 6px 10px; border: 0; border-radius: 6px;
           background: #2f80ed; color: #fff; }
  button.debug { background: #5f6b78; }
  button.bad { background: #b83a2e; }
  #answers { margin: 0; padding: 0; list-style: none; font: 12px monospace; }
  #answers li { padding: 3px 0; border-bottom: 1px solid #28476b; word-break: break-all; }
</style>
</head>
<body>
<h1>示例游戏</h1>
<div class="status">
  <span>玩家：<b id="player">未登录</b></span>
  <span>支付：<b id="pay-result">无</b></span>
  <span>对话框：<b id="panel-answer">无</b></span>
  <span>桥消息：<b id="message-count">0</b></span>
</div>
<div class="row"><span class="label">游戏</span>
  <button id="login" data-action="login">登录</button>
  <button id="role" data-action="uploadGameRoleInfo">上报角色</button>
  <button id="pay-6" data-action="pay" data-money="6">支付 6 元</button>
  <button id="pay-10" data-action="pay" data-money="10">支付 10 元</button>
  <button id="open-store" data-action="openStore">商城</button>
  <button id="open-resource-store" data-action="openResourseStore">资源商城</button>
  <button id="logout" data-action="logout">退出登录</button>
</div>
<div class="row"><span class="label">调试</span>
  <button class="debug" id="post-object">发送对象</button>
  <button class="debug" id="post-malformed">坏的 JSON</button>
  <button class="debug" id="post-unknown">未知动作</button>
</div>
<div class="row"><span class="label">坏页面</span>
  <button class="bad" id="post-10mb">发送 10 MB</button>
  <button class="bad" id="post-loop">循环发送</button>
  <button class="bad" id="open-panel">对话框</button>
</div>
<h2>最近的回复</h2>
<ul id="answers"></ul>
<script>
"use strict";

// ---- Talking to the host ---------------------------------------------------
//
// The page asks the host for something by posting a JSON *text*
// {"action": name, "data": {...}} to the message handler "eventComplete":
//
//   window.webkit.messageHandlers.eventComplete.postMessage(
//       JSON.stringify({action: "login", data: {}}));
//
// The host answers by calling the page's global function CallbackFromIOS
// with a JSON text {"action": name, "data": ...}:
//   "loginNotify"        {super_user_id, token}   the player logged in
//   "uploadGameRoleInfo" ""                       the role report arrived
//   "payNotify"          {status, order_id, channel_order, cp_order}
//                        status "1" paid, "2" not paid
//   "clientlogout"       ""                       then the host reloads the page
//   "goPay"              (no data)                the player asked to top up
// Requests: "login", "uploadGameRoleInfo", "pay", "openStore",
// "openResourseStore" (spelled so), "logout". Anything else is ignored.

// Every message posted or heard, in order: {dir, text}. It is kept for the
// tab's session, so it survives the reload after a logout.
var LOG_KEY = "sampleGameBridge";
var FROM_PAGE = "page -> host";
var FROM_HOST = "host -> page";
var saved = restoreLog();
var bridgeLog = saved.log;
var messageCount = saved.count;

// The role this page plays.
var role = {role_id: "r-1", role_name: "Hero", role_level: 30, service_id: "s-9",
            service_name: "Server 9", power_value: "12345"};
var ordersMade = 0;

function host() {
  return window.webkit && window.webkit.messageHandlers &&
         window.webkit.messageHandlers.eventComplete;
}

// Posts a body as it is (the host expects a JSON text). `logged` replaces the
// body in the log (a body too big to keep).
function post(body, logged) {
  var handler = host();
  if (!handler) {
    document.getElementById("player").textContent = "没有宿主";
    return false;
  }
  remember(FROM_PAGE, logged !== undefined ? logged :
           typeof body === "string" ? body : "(object) " + JSON.stringify(body), 1);
  handler.postMessage(body);
  return true;
}

// A request to the host.
function send(action, data) {
  return post(JSON.stringify({action: action, data: data || {}}));
}

// The host's answer.
function CallbackFromIOS(text) {
  remember(FROM_HOST, String(text), 1);
  showAnswer(String(text));
}

// ---- What the page shows -----------------------------------------------------

function show(id, text) {
  // Text from the host is shown as text, never as markup.
  document.getElementById(id).textContent = text;
}

function showAnswer(text) {
  var item = document.createElement("li");
  item.textContent = text.length > 300 ? text.slice(0, 300) + "…" : text;
  var list = document.getElementById("answers");
  list.insertBefore(item, list.firstChild);
  while (list.children.length > 5) list.removeChild(list.lastChild);

  var answer = null;
  try { answer = JSON.parse(text); } catch (e) { return; }
  if (!answer || typeof answer !== "object") return;
  var data = answer.data && typeof answer.data === "object" ? answer.data : {};
  var player = document.getElementById("player");
  if (answer.action === "loginNotify") {
    player.dataset.player = String(data.super_user_id);
    show("player", String(data.super_user_id));
  } else if (answer.action === "clientlogout") {
    player.dataset.player = "";
    show("player", "未登录");
  } else if (answer.action === "payNotify") {
    var result = document.getElementById("pay-result");
    result.dataset.status = String(data.status);
    result.dataset.order = String(data.cp_order);
    show("pay-result", String(data.cp_order) + " " +
         (data.status === "1" ? "已支付" : "未支付") + " (status " + String(data.status) + ")");
  }
}

function remember(dir, text, count) {
  bridgeLog.push({dir: dir, text: text});
  messageCount += count;
  try {
    sessionStorage.setItem(LOG_KEY, JSON.stringify({log: bridgeLog, count: messageCount}));
  } catch (e) {
    // No session storage: the log lives as long as the page.
  }
  show("message-count", String(messageCount));
}

function restoreLog() {
  try {
    var kept = JSON.parse(sessionStorage.getItem(LOG_KEY) || "null");
    if (kept && Array.isArray(kept.log) && typeof kept.count === "number") return kept;
  } catch (e) {
    // Nothing usable kept.
  }
  return {log: [], count: 0};
}

// ---- The buttons -----------------------------------------------------------

function order(money) {
  ordersMade += 1;
  return {good_id: "g-1", good_name: "钻石礼包",
          game_order_sn: "cp-" + Date.now() + "-" + ordersMade,
          role_level: String(role.role_level), money: String(money),
          service_id: role.service_id, service_name: role.service_name,
          role_id: role.role_id, role_name: role.role_name, remark: "sample"};
}

function requestOf(button) {
  var action = button.dataset.action;
  if (action === "pay") return send(action, order(button.dataset.money));
  if (action === "uploadGameRoleInfo") return send(action, role);
  return send(action, {});
}

var debugButtons = {
  // An object instead of a JSON text: the host ignores it.
  "post-object": function () { return post({action: "login", data: {}}); },
  // A text that is no JSON: ignored.
  "post-malformed": function () { return post('{"action": "login", "data": '); },
  // An action the host does not know: ignored.
  "post-unknown": function () { return send("openTreasureChest", {}); },
  // 10 MB in one message: more than the host takes, dropped unread.
  "post-10mb": function () {
    var text = JSON.stringify({action: "login", data: {pad: "x".repeat(10 * 1024 * 1024)}});
    return post(text, "(a \"login\" of " + text.length + " characters)");
  },
  // Messages as fast as the page can post them.
  "post-loop": function () {
    var handler = host();
    if (!handler) return false;
    for (var i = 0; i < 20000; i++) {
      handler.postMessage(JSON.stringify({action: "loop", data: {i: i}}));
    }
    remember(FROM_PAGE, "(20000 messages {\"action\":\"loop\"} in one loop)", 20000);
    return true;
  },
  // A confirm panel: the page waits until the player answers it.
  "open-panel": function () {
    show("panel-answer", "等待回答");
    var yes = window.confirm("要继续吗？");
    show("panel-answer", yes ? "确认" : "取消");
    return true;
  },
};

document.querySelectorAll("button[data-action]").forEach(function (button) {
  button.addEventListener("click", function () { requestOf(button); });
});
Object.keys(debugButtons).forEach(function (id) {
  document.getElementById(id).addEventListener("click", debugButtons[id]);
});

// After a reload: show what the log kept.
show("message-count", String(messageCount));
bridgeLog.forEach(function (entry) { if (entry.dir === FROM_HOST) showAnswer(entry.text); });

// For the host's tests: the log from an index on, and what the page shows.
function bridgeState(from) {
  var player = document.getElementById("player").dataset.player || "";
  var pay = document.getElementById("pay-result").dataset;
  var panel = document.getElementById("panel-answer").textContent;
  return {length: bridgeLog.length, entries: bridgeLog.slice(from), player: player,
          payStatus: pay.status || "", payOrder: pay.order || "",
          panelAnswer: panel === "无" || panel === "等待回答" ? "" : panel, count: messageCount};
}
</script>
</body>
</html>
)html";

}  // namespace

// The text has static storage, so the pointer stays valid for the whole run.
const char* SampleGamePage::html() { return kHTML; }

void SampleGamePage::serve(os::testing::HttpServer& server, const std::string& path) {
  // The handler captures nothing and uses the static text, so the route does not depend on a
  // SampleGamePage instance being alive.
  server.on("GET", path, [](const os::testing::HttpRequestRecord&) {
    return os::testing::HttpResponse(200, kHTML, "text/html; charset=utf-8");
  });
}

SampleGamePage::SampleGamePage(std::shared_ptr<os::web::WebView> webView)
    : webView_(std::move(webView)) {}

// refresh's callback holds a weak_ptr to alive_ and tests whether it has expired. What stops a
// late callback is therefore the destruction of the member after this body, not the value written
// here. Keeping another shared_ptr to alive_ elsewhere would defeat that test.
SampleGamePage::~SampleGamePage() { *alive_ = false; }

// Turns the asynchronous evaluation into a waiting call. A null web view, a script error and a
// timeout all give nullopt, so a caller cannot tell them apart.
std::optional<os::Value> SampleGamePage::run(const std::string& script, double boundSeconds) {
  if (!webView_) return std::nullopt;
  // Shared with the callback, which may arrive after a timeout has already ended this function; a
  // local captured by reference would be gone by then. The optional stays empty until an answer
  // comes, and the bool in the pair is true when the script ended without an error.
  auto outcome = std::make_shared<std::optional<std::pair<os::Value, bool>>>();
  webView_->evaluateJavaScript(script, [outcome](os::Value result, os::ErrorPtr error) {
    *outcome = std::make_pair(result, error == nullptr);
  });
  if (!os::testing::runMainUntil([&] { return outcome->has_value(); }, boundSeconds)) {
    return std::nullopt;
  }
  if (!(*outcome)->second) return std::nullopt;
  return (*outcome)->first;
}

// True means that the button exists and its click is scheduled, not that the click has been
// handled. A caller that needs the effect waits for it in the log: tap("pay-6") returns true
// first, and the page posts its "pay" with money "6" on a later turn. The id goes in as a JSON
// string, so quotes in it stay part of the id.
bool SampleGamePage::tap(std::string_view id) {
  // The click runs on the page's next turn, as a tap's would: a script of
  // the page that waits (a panel) does not hold the host's evaluation.
  auto done = run("(function () { var b = document.getElementById(" +
                  scriptJSON(os::Value(std::string(id))) +
                  "); if (!b) return false; setTimeout(function () { b.click(); }, 0); "
                  "return true; })()");
  // An empty optional, from a failed or late script, counts as false just as a missing button
  // does.
  return done && *done == os::Value(true);
}

// With empty data the page's first button for the action is clicked, so post("pay") presses
// "pay-6", which stands before "pay-10", and the page makes up the order. With data, or for an
// action that has no button, the page's send is called directly.
bool SampleGamePage::post(std::string_view action, const os::Value& data) {
  // Nil and an empty dictionary both mean "no data given"; an empty array does not, and goes to
  // send.
  const bool empty = data.isNil() || (data.isDict() && data.count() == 0);
  // "null" stands for data JSON cannot hold.
  const std::string dataText = scriptJSON(data.isNil() ? os::Value::dict() : data);
  if (dataText == "null") return false;
  // The action is quoted twice: once as a script literal, then by JSON.stringify inside the page
  // for the selector, giving button[data-action="login"]. The typeof test lets a page without send
  // answer false instead of throwing. Unlike the click, send runs within this evaluation, so its
  // result tells whether the page found the host's message handler.
  auto done =
      run(std::string("(function () { var b = document.querySelector('button[data-action=' + ") +
          "JSON.stringify(" + scriptJSON(os::Value(std::string(action))) + ") + ']'); " +
          (empty ? "if (b) { setTimeout(function () { b.click(); }, 0); return true; } " : "") +
          "return typeof send === 'function' && send(" +
          scriptJSON(os::Value(std::string(action))) + ", " + dataText + ") === true; })()");
  return done && *done == os::Value(true);
}

// Returns at once; the results arrive later through heard. Calling it repeatedly from a polling
// predicate is fine, since calls made during a read do nothing.
void SampleGamePage::refresh() {
  // One read at a time: two overlapping reads would both start from the same log_.size() and
  // append the same entries twice.
  if (reading_ || !webView_) return;
  reading_ = true;
  std::weak_ptr<bool> alive = alive_;
  // With 12 entries held the script is bridgeState(12), which returns the entries from index 12
  // on, so old messages are not transferred again. A page without that function yields null, which
  // heard takes as not ready.
  webView_->evaluateJavaScript(
      "typeof bridgeState === 'function' ? bridgeState(" + std::to_string(log_.size()) + ") : null",
      [this, alive](os::Value result, os::ErrorPtr error) {
        // Must come before any use of a member, because this may already be destroyed when the
        // answer arrives.
        if (alive.expired()) return;
        reading_ = false;
        // Failed reads count as well, so sync ends when a read comes back with an error instead of
        // waiting out its bound. The log and the shown state then keep their earlier values.
        ++reads_;
        if (error) {
          ready_ = false;
        } else {
          heard(result);
        }
      });
}

// True says that a fresh read came back, not that it succeeded; ready() tells whether the page
// answered properly. Without a web view no read starts, so the count never reaches the target.
bool SampleGamePage::sync(double boundSeconds) {
  // A read running now may have begun before what the caller waits for.
  const std::size_t target = reads_ + (reading_ ? 2 : 1);
  return os::testing::runMainUntil(
      [&] {
        // Called on every check because the second read can start only after the running one has
        // finished.
        refresh();
        return reads_ >= target;
      },
      boundSeconds);
}

// Takes in one answer of bridgeState. Anything but a dictionary marks the page not ready and
// leaves the log and the shown state as they were.
void SampleGamePage::heard(const os::Value& result) {
  if (!result.isDict()) {
    ready_ = false;
    return;
  }
  ready_ = true;
  const auto length = static_cast<std::size_t>(result["length"].doubleValue());
  // With 40 entries held and a page reporting 3, the request for entries from 40 on brought back
  // none. Clearing the log makes the next refresh ask from 0; the shown state is not updated until
  // then.
  if (length < log_.size()) {
    // The page lost its log (a new tab session): read it again from the start.
    log_.clear();
    return;
  }
  const os::Value entries = result["entries"];
  // The entries continue exactly where log_ ends, so appending them in order keeps each index
  // equal to the one in the page's bridgeLog.
  for (std::size_t i = 0; i < entries.count(); ++i) {
    const os::Value entry = entries[i];
    Entry e{os::describe(entry["dir"]), os::describe(entry["text"]), os::Value()};
    os::Data data(e.text.begin(), e.text.end());
    // Some logged texts are summaries rather than JSON, such as the one written for the 10 MB
    // message, and are to be looked up by text instead of json.
    e.json = os::foundation::JSONSerialization::JSONObjectWithData(data);
    log_.push_back(std::move(e));
  }
  shown_.player = os::describe(result["player"]);
  shown_.payStatus = os::describe(result["payStatus"]);
  shown_.payOrder = os::describe(result["payOrder"]);
  shown_.panelAnswer = os::describe(result["panelAnswer"]);
  // May be far larger than log_.size(): the page's posting loop adds 20000 to the count but writes
  // a single log entry.
  shown_.messageCount = static_cast<long>(result["count"].doubleValue());
}

// The read started here does not affect this call's result, which comes from the entries already
// held. Called again from a waiting predicate, it sees what the earlier read brought.
std::vector<os::Value> SampleGamePage::repliesWithAction(std::string_view action) {
  refresh();
  std::vector<os::Value> out;
  for (const auto& entry : log_) {
    // The direction matters because "uploadGameRoleInfo" is the name of both the page's request
    // and the host's answer. Entries that are not JSON fail the isString test.
    if (entry.direction == kFromHost && entry.json["action"].isString() &&
        entry.json["action"].str() == action) {
      out.push_back(entry.json);
    }
  }
  return out;
}

// Searches from the newest entry back, so after a pay of 6 and then one of 10 it returns the order
// with money "10". It starts no read itself, so a caller syncs first to see a pay just made.
os::Value SampleGamePage::lastPay() const {
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->direction == kFromPage && it->json["action"] == os::Value("pay")) {
      return it->json["data"];
    }
  }
  return os::Value();
}
