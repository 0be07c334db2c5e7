// The script bridge's round trip on the web engine, side by side in one run
// (and, on os/web's side alone, the cost of a message past the size bound):
// the page posts a message to the handler "eventComplete", the native
// handler answers by evaluating "CallbackFromIOS('<n>')", and the page,
// receiving the answer, posts the next message. One iteration is one such
// round trip.
//
//  - OsWeb: through os/web's web view on the engine (its content
//    controller's handler, evaluateJavaScript, the main queue and the
//    engine's loop pumped by os::dispatch::pumpMainUntil);
//  - WebKitGTK: a minimal program calling the engine directly (a
//    WebKitUserContentManager handler, webkit_web_view_evaluate_javascript,
//    the GLib main loop).
//
// Both load the same small page from the same loopback server. The peer is
// made only after os/web's engine has started (one os/web view exists): it
// then runs on the display and the GTK set-up the engine made for the
// process. A side answers only while it is measured, so the idle side's
// page waits instead of loading the other's measurement. Every message is
// checked on both sides: the page echoes the number it was sent, so message
// n (from 0) must read "n" (and on os/web's side be the main frame's); a
// wrong one ends the side's run with an error.
//
// The message shapes (BM_MessageShapes_*) run the same page on both sides:
// what one message or a flood of them costs the host's main loop and
// memory, and, under the floods of frames of another origin, how long the
// main frame's pings and the host's evaluations wait (none may be lost).
// Those floods last 1.5 s each (a page may be flooded for much longer):
// scripts/bench_pairs.txt judges their longest waits and growth against the
// engine's on the same page.
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/base/Log.h"
#include "os/base/URL.h"
#include "os/dispatch/MainLoopHook.h"
#include "os/dispatch/Queue.h"
#include "os/net/URLRequest.h"
#include "os/testing/EngineDrops.h"
#include "os/testing/HttpServer.h"
#include "os/web/Engine.h"
#include "os/web/ScriptMessageHandler.h"
#include "os/web/UserContentController.h"
#include "os/web/WebView.h"
#include "os/web/WebViewConfiguration.h"

namespace {

constexpr const char* kHandlerName = "eventComplete";
// Seconds one load or one round trip may take before the run is abandoned.
constexpr double kBound = 30;

// Posts "0" once parsed, then echoes every answer back.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bridge</title><script>\n"
    "function CallbackFromIOS(text) {\n"
    "  window.webkit.messageHandlers.eventComplete.postMessage(text);\n"
    "}\n"
    "window.webkit.messageHandlers.eventComplete.postMessage('0');\n"
    "</script></head><body>bridge</body></html>";

// A frame that posts 1,000 strings of 1 KB in every task it gets.
constexpr const char* kFloodPage =
    "<!doctype html><script>const h = window.webkit.messageHandlers.eventComplete; "
    "const text = 'x'.repeat(1024); "
    "setInterval(() => { for (let i = 0; i < 1000; i++) h.postMessage(text); }, 0);</script>";

std::string answerScript(long received) {
  return "CallbackFromIOS('" + std::to_string(received) + "')";
}

// Received messages and whether the side answers them now.
struct Exchange {
  long received = 0;
  bool answering = false;
  bool waiting = false;  // a message arrived while not answering
  bool wrong = false;    // a message was not the echo of the last answer

  // Counts a message with the body `text`.
  void receive(const std::string& text) {
    if (text != std::to_string(received)) wrong = true;
    ++received;
  }
};

// --- os/web -------------------------------------------------------------------------

// An os/web view on the engine whose handler "eventComplete" is `handler`,
// loading `url`.
std::shared_ptr<os::web::WebView> viewLoading(
    const std::shared_ptr<os::web::ScriptMessageHandler>& handler, const std::string& url) {
  auto configuration = os::web::WebViewConfiguration::make();
  configuration->setUserContentController(os::web::UserContentController::make());
  configuration->userContentController()->addScriptMessageHandler(handler, kHandlerName);
  auto view = os::web::WebView::make(os::ui::Rect(0, 0, 390, 844), configuration);
  view->loadRequest(os::net::URLRequest::requestWithURL(os::URL::parse(url)));
  return view;
}

class OsWebSide : public os::web::ScriptMessageHandler,
                  public std::enable_shared_from_this<OsWebSide> {
 public:
  bool start(const std::string& url) {
    view_ = viewLoading(shared_from_this(), url);
    return os::dispatch::pumpMainUntil([&] { return exchange_.received > 0; }, kBound);
  }
  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<os::web::UserContentController>&,
      const os::web::ScriptMessagePtr& message) override {
    // Every message is the main frame's: one that came around the relay (as
    // a sub-frame's) would be measured on a path the page's own frame never
    // takes.
    exchange_.receive(message && message->body().isString() && message->frameInfo().mainFrame
                          ? message->body().str()
                          : "");
    if (exchange_.answering) {
      answer();
    } else {
      exchange_.waiting = true;
    }
  }

  // Runs `count` round trips; false when one takes longer than the bound.
  bool roundTrips(benchmark::State& state) {
    exchange_.answering = true;
    if (exchange_.waiting) {
      exchange_.waiting = false;
      answer();
    }
    bool ok = true;
    for (auto _ : state) {
      const long target = exchange_.received + 1;
      if (!os::dispatch::pumpMainUntil([&] { return exchange_.received >= target; }, kBound)) {
        ok = false;
        break;
      }
    }
    exchange_.answering = false;
    return ok;
  }
  bool wrong() const { return exchange_.wrong; }

 private:
  void answer() { view_->evaluateJavaScript(answerScript(exchange_.received)); }

  std::shared_ptr<os::web::WebView> view_;
  Exchange exchange_;
};

// --- an oversized message ---------------------------------------------------------------

// The page posts 100 MB in one message (past the size bound: dropped), then
// a short one; one iteration is the time until the short one arrives. The
// main thread's share is the bound's check, not the whole text's writing.
class OversizedPostSide : public os::web::ScriptMessageHandler,
                          public std::enable_shared_from_this<OversizedPostSide> {
 public:
  bool start(const std::string& url) {
    view_ = viewLoading(shared_from_this(), url);
    return os::dispatch::pumpMainUntil([&] { return received_ > 0; }, kBound);
  }
  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<os::web::UserContentController>&,
      const os::web::ScriptMessagePtr& message) override {
    if (message && message->body().isString() && message->body().str().size() > 64) {
      oversized_ = true;  // the bound let it through
    }
    ++received_;
  }
  // False when a post takes longer than the bound or the big one arrived.
  bool posts(benchmark::State& state) {
    for (auto _ : state) {
      const long target = received_ + 1;
      view_->evaluateJavaScript(
          "window.webkit.messageHandlers.eventComplete.postMessage('x'.repeat(100 * 1024 * "
          "1024));"
          "window.webkit.messageHandlers.eventComplete.postMessage('after');");
      if (!os::dispatch::pumpMainUntil([&] { return received_ >= target; }, kBound)) return false;
    }
    return !oversized_;
  }

 private:
  std::shared_ptr<os::web::WebView> view_;
  long received_ = 0;
  bool oversized_ = false;
};

// --- one message of a given shape ---------------------------------------------------------

// What one message costs the host, by its shape: the page builds the body
// first (its own time), then posts it `posts` times and, in its next turn,
// a short message. One iteration runs until the short one arrives; it reports the
// longest wait of the main queue meanwhile (a task due every millisecond,
// late by how much) and the growth of the process's resident memory at its
// peak (the peak is reset before the posts). A body past the bounds is
// dropped; one within them is delivered (counted).
struct MessageShape {
  const char* name;
  const char* body;  // script building the body
  int posts;
  // The script that posts in place of the usual loop (the body `posts`
  // times, then "after"); nullptr: the usual one.
  const char* post = nullptr;
  // For the engine called directly (the peer: what the engine alone costs
  // the host's main loop), what the page hands the engine where os/web's
  // relay posts: the script, then "after"; nullptr: no peer for the shape.
  const char* enginePost = nullptr;
  // The pings the page posts (each must arrive), and the evaluations the
  // host makes while it pings ("CallbackFromIOS('answer <n>')", one every
  // kEvaluationEvery s from the first ping on; each must be answered).
  int pings = 0;
  int evaluations = 0;
};

// The host's evaluations under a flood: one this often.
constexpr double kEvaluationEvery = 0.02;

// A frame whose address is 20 MB long posts one short message.
constexpr const char* kDataFramePost =
    "(() => { const frame = document.createElement('iframe'); "
    "frame.src = 'data:text/html,<script>window.webkit.messageHandlers.eventComplete"
    ".postMessage(\"after\")</script><!--' + window.body + '-->'; "
    "document.body.appendChild(frame); })(); 1";
// The same frame on os/web, whose frames of an opaque origin are never
// heard: "after" comes from the page once the frame has loaded.
constexpr const char* kDataFrameThenPage =
    "(() => { const frame = document.createElement('iframe'); "
    "frame.src = 'data:text/html,<script>window.webkit.messageHandlers.eventComplete"
    ".postMessage(\"after\")</script><!--' + window.body + '-->'; "
    "frame.onload = () => setTimeout(() => "
    "window.webkit.messageHandlers.eventComplete.postMessage('after'), 0); "
    "document.body.appendChild(frame); })(); 1";

// The same 15 MB string posted 30 times, the page awaiting between posts
// (each post in a microtask of its own, all in one task of the page).
constexpr const char* kAwaitedPosts =
    "(async () => { const h = window.webkit.messageHandlers.eventComplete; "
    "for (let i = 0; i < 30; i++) { h.postMessage(window.body); await null; } })(); "
    "setTimeout(() => window.webkit.messageHandlers.eventComplete.postMessage('after'), 0); 1";
// What os/web's relay posts of them (the first; the rest refused in the
// page), as the engine called directly gets it.
constexpr const char* kOneEnvelope =
    "window.webkit.messageHandlers.eventComplete.postMessage("
    "{name: 'eventComplete', json: JSON.stringify(window.body), key: 'k'}); "
    "setTimeout(() => window.webkit.messageHandlers.eventComplete.postMessage('after'), 0); 1";

// 40 frames of the page's origin, each posting the page's body 1,000 times
// as it loads; "after" once all have loaded, in a task behind theirs.
constexpr const char* kFortyFrames =
    "(() => { let loaded = 0; for (let k = 0; k < 40; k++) { "
    "const f = document.createElement('iframe'); "
    "f.srcdoc = '<script>const h = window.webkit.messageHandlers.eventComplete; "
    "for (let i = 0; i < 1000; i++) h.postMessage(parent.body);</' + 'script>'; "
    "f.onload = () => { if (++loaded < 40) return; const c = new MessageChannel(); "
    "c.port1.onmessage = () => window.webkit.messageHandlers.eventComplete.postMessage('after'); "
    "c.port2.postMessage(0); }; document.body.appendChild(f); } })(); 1";

// A frame of another origin (the same server named otherwise) floods the
// host as fast as its turns allow, while the page posts "ping <its clock>"
// every 20 ms, 50 times; then the frame goes and the page posts "after".
// The host reads each ping's wait (ShapedPostSide::pingWait).
constexpr const char* kPingsUnderFlood =
    "(() => { const f = document.createElement('iframe'); "
    "f.src = location.href.replace('127.0.0.1', 'localhost').replace('/bridge.html', "
    "'/flood.html'); "
    "const h = window.webkit.messageHandlers.eventComplete; "
    "f.onload = () => { let n = 0; const t = setInterval(() => { "
    "h.postMessage('ping ' + Date.now()); if (++n < 50) return; clearInterval(t); f.remove(); "
    "setTimeout(() => h.postMessage('after'), 0); }, 20); }; "
    "document.body.appendChild(f); })(); 1";

// Frames of another origin (the same server named otherwise) flood the host
// (FloodingFramesScript) in one of these ways, each until it is removed:
//  - microtasks: 1,000 strings of 1 KB a task, 100 in each of ten
//    microtasks (awaits), the next task by a zero-delay timer;
//  - channel: 1,000 strings of 1 KB a task, the next task by a message on a
//    channel of its own (no timer's clamping);
//  - batches: 1,000 strings of 10 KB a task, between zero-delay timers;
//  - addresses: 100 strings of 1 KB a task, each from a new address (a 4 KB
//    fragment), between messages on a channel;
//  - nested: a value whose getter posts it twice again, nested (4,000
//    posts), a task by a message on a channel.
constexpr const char* kFloodingFrame =
    "<!doctype html><script>const h = window.webkit.messageHandlers.eventComplete; "
    "const mode = location.search.slice(1); const kb = 'x'.repeat(1024), "
    "tenKb = 'x'.repeat(10240), fragment = 'y'.repeat(4096); let n = 0; "
    "const c = new MessageChannel(); "
    "function batch() { "
    "if (mode === 'microtasks') { (async () => { for (let b = 0; b < 10; b++) { "
    "for (let i = 0; i < 100; i++) h.postMessage(kb); await null; } })(); setTimeout(batch, 0); "
    "} else if (mode === 'channel') { for (let i = 0; i < 1000; i++) h.postMessage(kb); "
    "c.port2.postMessage(0); "
    "} else if (mode === 'batches') { for (let i = 0; i < 1000; i++) h.postMessage(tenKb); "
    "setTimeout(batch, 0); "
    "} else if (mode === 'addresses') { for (let i = 0; i < 100; i++) { "
    "location.hash = fragment + n++; h.postMessage(kb); } c.port2.postMessage(0); "
    "} else if (mode === 'nested') { let k = 0; const v = {get x() { if (k < 2000) { k++; "
    "h.postMessage(v); h.postMessage(v); } return kb; }}; h.postMessage(v); "
    "c.port2.postMessage(0); } } "
    "c.port1.onmessage = batch; addEventListener('message', e => { if (e.data === 'go') batch(); "
    "});</script>";

// The page makes `frames` such frames; once all have loaded it tells them to
// flood and posts "ping <its clock>" every 20 ms, `pings` times; then the
// frames go and the page posts "after".
#define FLOODING_FRAMES_SCRIPT(frames, mode, pings)                                      \
  "(() => { const h = window.webkit.messageHandlers.eventComplete; const list = []; "    \
  "let loaded = 0; for (let k = 0; k < " #frames                                         \
  "; k++) { "                                                                            \
  "const f = document.createElement('iframe'); "                                         \
  "f.src = location.href.replace('127.0.0.1', 'localhost').replace('/bridge.html', "     \
  "'/floods.html?" mode                                                                  \
  "'); "                                                                                 \
  "f.onload = () => { if (++loaded < " #frames                                           \
  ") return; "                                                                           \
  "for (const g of list) g.contentWindow.postMessage('go', '*'); let n = 0; "            \
  "const t = setInterval(() => { h.postMessage('ping ' + Date.now()); if (++n < " #pings \
  ") return; clearInterval(t); for (const g of list) g.remove(); "                       \
  "setTimeout(() => h.postMessage('after'), 0); }, 20); }; "                             \
  "list.push(f); document.body.appendChild(f); } })(); 1"

// The floods last 1.5 s (75 pings), where a page of a game may be flooded
// for longer: long enough for the host's queues and the engine's channel to
// fill, short enough for the run.
constexpr int kFloodPings = 75;
constexpr int kFloodEvaluations = 60;
constexpr const char* kFloodByMicrotasks = FLOODING_FRAMES_SCRIPT(1, "microtasks", 75);
constexpr const char* kFloodByChannel = FLOODING_FRAMES_SCRIPT(1, "channel", 75);
constexpr const char* kFloodInBatches = FLOODING_FRAMES_SCRIPT(1, "batches", 75);
constexpr const char* kFloodFrom20Frames = FLOODING_FRAMES_SCRIPT(20, "channel", 75);
constexpr const char* kFloodFromNewAddresses = FLOODING_FRAMES_SCRIPT(1, "addresses", 75);
constexpr const char* kFloodOfNestedPosts = FLOODING_FRAMES_SCRIPT(1, "nested", 75);

const MessageShape kMessageShapes[] = {
    {"string of 100 MB", "'x'.repeat(100 * 1024 * 1024)", 1},
    {"25M numbers (100 MB of JSON)", "Array.from({length: 25e6}, (_, i) => i % 1000)", 1},
    {"32M zeros", "new Array(32e6).fill(0)", 1},
    {"new Array(10e6)", "new Array(10e6)", 1},
    {"new Array(30e6)", "new Array(30e6)", 1},
    {"3.9M numbers (15 MB of JSON)", "Array.from({length: 3.9e6}, (_, i) => i % 1000)", 1},
    // The relay passes the first and refuses the rest in the page: the
    // engine carries one envelope with the text.
    {"30 strings of 15 MB", "'x'.repeat(15 * 1024 * 1024)", 30, nullptr,
     "window.webkit.messageHandlers.eventComplete.postMessage("
     "{name: 'eventComplete', json: JSON.stringify(window.body), key: 'k'}); "
     "setTimeout(() => window.webkit.messageHandlers.eventComplete.postMessage('after'), 0); 1"},
    {"1M numbers less one (delivered)", "Array.from({length: 1e6 - 2}, (_, i) => i % 1000)", 1},
    {"nested 100,000 deep",
     "(() => { let a = []; for (let i = 0; i < 1e5; i++) a = [a]; "
     "return a; })()",
     1},
    // Values whose check and copy could read differently.
    {"a getter answering small, then 300 MB",
     "(() => { let n = 0; const big = 'x'.repeat(300e6); "
     "return {get a() { return n++ % 2 ? big : 's'; }}; })()",
     1},
    {"Array.isArray replaced, a 300 MB field",
     "(() => { Array.isArray = () => true; return {length: 0, big: 'x'.repeat(300e6)}; })()", 1},
    {"Date replaced, a 300 MB field",
     "(() => { Date = Object; Object.prototype.toJSON = function () { return 1; }; "
     "return {big: 'x'.repeat(300e6)}; })()",
     1},
    {"Number replaced, a 300 MB field",
     "(() => { Number = {[Symbol.hasInstance]: () => true, prototype: {valueOf: () => 1}}; "
     "return {big: 'x'.repeat(300e6)}; })()",
     1},
    // Values JSON can't carry.
    {"ArrayBuffer of 150 MB", "new ArrayBuffer(150e6)", 1},
    {"Uint8Array of 150 MB", "new Uint8Array(150e6)", 1},
    {"Float64Array of 150 MB", "new Float64Array(150e6 / 8)", 1},
    {"Map holding 150 MB", "new Map([[1, 'x'.repeat(150e6)]])", 1},
    {"Set holding 150 MB", "new Set(['x'.repeat(150e6)])", 1},
    {"16M U+0001 (96 MB of JSON)", "'\\u0001'.repeat(16e6)", 1},
    // Floods.
    {"10,000 strings of 10 KB in one turn", "'x'.repeat(10240)", 10000},
    {"1,000,000 refused posts", "new Map()", 1000000},
    // A frame whose address is 20 MB long posts one short message (heard
    // by the engine called directly; os/web drops it: its origin is opaque).
    {"a 20 MB data: frame posting once", "'x'.repeat(20e6)", 0, kDataFrameThenPage, kDataFramePost},
    // A page that awaits between its posts, and one posting from 40 frames.
    {"30 strings of 15 MB, awaiting between", "'x'.repeat(15 * 1024 * 1024)", 0, kAwaitedPosts,
     kOneEnvelope},
    {"30 strings of 5M CJK characters, awaiting between", "'\\u4e2d'.repeat(5 * 1024 * 1024)", 0,
     kAwaitedPosts, nullptr},
    {"40 frames posting 1,000 strings of 10 KB", "'x'.repeat(10240)", 0, kFortyFrames,
     kFortyFrames},
    // The main frame's pings while a frame of another origin floods.
    {"the main frame's pings under a frame's flood", "0", 0, kPingsUnderFlood, kPingsUnderFlood},
    // The main frame's pings and the host's evaluations while frames of
    // another origin flood (kFloodingFrame), 1.5 s each.
    {"pings and evaluations under a flood by microtask turns", "0", 0, kFloodByMicrotasks,
     kFloodByMicrotasks, kFloodPings, kFloodEvaluations},
    {"pings and evaluations under a flood by a MessageChannel", "0", 0, kFloodByChannel,
     kFloodByChannel, kFloodPings, kFloodEvaluations},
    {"pings and evaluations under batches of 10 KB between real tasks", "0", 0, kFloodInBatches,
     kFloodInBatches, kFloodPings, kFloodEvaluations},
    {"pings and evaluations under 20 frames' floods", "0", 0, kFloodFrom20Frames,
     kFloodFrom20Frames, kFloodPings, kFloodEvaluations},
    {"pings and evaluations under a flood from a new address each post", "0", 0,
     kFloodFromNewAddresses, kFloodFromNewAddresses, kFloodPings, kFloodEvaluations},
    {"pings and evaluations under a flood of nested posts", "0", 0, kFloodOfNestedPosts,
     kFloodOfNestedPosts, kFloodPings, kFloodEvaluations},
};

// The process's resident memory now, and at its peak, in bytes (Linux).
std::size_t statusBytes(const char* field) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (!file) return 0;
  char line[256];
  std::size_t kilobytes = 0;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, field, length) == 0) {
      kilobytes = std::strtoull(line + length, nullptr, 10);
      break;
    }
  }
  std::fclose(file);
  return kilobytes * 1024;
}

// Makes the peak start from now.
void resetPeakMemory() {
  if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", file);
    std::fclose(file);
  }
}

// The growth of the resident memory's peak over `before` (the peak reset
// with it), in bytes.
double peakGrowth(std::size_t before) {
  const std::size_t peak = statusBytes("VmHWM:");
  return peak > before ? static_cast<double>(peak - before) : 0.0;
}

// The pings and the host's evaluations of one iteration (the shapes that
// send them), as both sides count them.
struct Exchanges {
  int pings = 0;
  double longestPing = 0;
  std::vector<double> asked;  // when each evaluation was made (steady clock, s)
  int answers = 0;
  double longestAnswer = 0;

  // Counts a message "answer <n>"; false for another message.
  bool answer(const std::string& body) {
    if (body.rfind("answer ", 0) != 0) return false;
    const std::size_t n = std::strtoul(body.c_str() + 7, nullptr, 10);
    if (n < asked.size()) {
      ++answers;
      longestAnswer = std::max(longestAnswer, steadySeconds() - asked[n]);
    }
    return true;
  }
  static double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

// What was lost of a shape's pings and evaluations ("" when none).
std::string lost(const MessageShape& shape, const Exchanges& exchanges) {
  std::string text;
  if (exchanges.pings < shape.pings) {
    text += std::to_string(shape.pings - exchanges.pings) + " pings lost; ";
  }
  if (exchanges.answers < shape.evaluations) {
    text += std::to_string(shape.evaluations - exchanges.answers) + " evaluations unanswered; ";
  }
  return text;
}

// A shape's figures, as both sides report them (the longest wait of a
// ping, and of an evaluation's answer, for the shapes that send them).
void reportShape(benchmark::State& state, const MessageShape& shape, double longestWait,
                 double growth, long delivered, double longestPing, double longestAnswer = 0) {
  state.counters["longest_main_wait_ms"] = longestWait * 1000;
  state.counters["memory_growth_MB"] = growth / (1024 * 1024);
  state.counters["delivered"] = static_cast<double>(delivered);
  if (longestPing > 0) state.counters["longest_ping_wait_ms"] = longestPing * 1000;
  if (shape.evaluations > 0) state.counters["longest_answer_ms"] = longestAnswer * 1000;
  state.SetLabel(shape.name);
}

// A message "ping <the page's clock in ms>": how long it took to reach the
// handler (none for another message).
std::optional<double> pingWait(const std::string& body) {
  if (body.rfind("ping ", 0) != 0) return std::nullopt;
  const double sent = std::strtod(body.c_str() + 5, nullptr);
  const double now =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return std::max(0.0, (now - sent) / 1000);
}

class ShapedPostSide : public os::web::ScriptMessageHandler,
                       public std::enable_shared_from_this<ShapedPostSide> {
 public:
  bool start(const std::string& url) {
    view_ = viewLoading(shared_from_this(), url);
    return os::dispatch::pumpMainUntil([&] { return started_; }, kBound);
  }
  void userContentController_didReceiveScriptMessage(
      const std::shared_ptr<os::web::UserContentController>&,
      const os::web::ScriptMessagePtr& message) override {
    const std::string text =
        message && message->body().isString() ? message->body().str() : std::string();
    if (text == "after") {
      ++after_;
    } else if (text == "0") {
      started_ = true;  // the page's own first message
    } else if (const std::optional<double> wait = pingWait(text)) {
      pingWait_ = std::max(pingWait_, *wait);
      exchanges_.longestPing = std::max(exchanges_.longestPing, *wait);
      ++exchanges_.pings;
    } else if (exchanges_.answer(text)) {
    } else if (message) {
      ++delivered_;
    }
  }

  // False when the page did not build the body or its last message ("after",
  // posted in a task after the others) did not arrive within the bound
  // (lost: its log tells how many messages the bridge dropped).
  bool posts(benchmark::State& state, const MessageShape& shape) {
    os::testing::LogCapture log;
    bool built = false;
    view_->evaluateJavaScript(std::string("window.body = ") + shape.body + "; 1",
                              [&](os::Value, os::ErrorPtr error) { built = !error; });
    if (!os::dispatch::pumpMainUntil([&] { return built; }, 10 * kBound)) return false;
    double longestWait = 0;
    double growth = 0;
    double longestAnswer = 0;
    for (auto _ : state) {
      const long target = after_ + 1;
      const std::size_t before = statusBytes("VmRSS:");
      resetPeakMemory();
      exchanges_ = Exchanges();
      // From the first ping on, an evaluation every kEvaluationEvery s.
      bool asking = shape.evaluations > 0;
      std::function<void()> ask = [&] {
        if (!asking) return;
        if (exchanges_.pings > 0 && static_cast<int>(exchanges_.asked.size()) < shape.evaluations) {
          exchanges_.asked.push_back(Exchanges::steadySeconds());
          view_->evaluateJavaScript("CallbackFromIOS('answer " +
                                    std::to_string(exchanges_.asked.size() - 1) + "')");
        }
        os::dispatch::mainQueue()->after(exchanges_.pings > 0 ? kEvaluationEvery : 0.001, ask);
      };
      if (asking) os::dispatch::mainQueue()->after(0.001, ask);
      bool ticking = true;
      auto last = std::chrono::steady_clock::now();
      double wait = 0;
      std::function<void()> tick = [&] {
        const auto now = std::chrono::steady_clock::now();
        wait = std::max(wait, std::chrono::duration<double>(now - last).count() - 0.001);
        last = now;
        if (ticking) os::dispatch::mainQueue()->after(0.001, tick);
      };
      os::dispatch::mainQueue()->after(0.001, tick);
      view_->evaluateJavaScript(
          shape.post ? std::string(shape.post)
                     : "for (let i = 0; i < " + std::to_string(shape.posts) +
                           "; i++) window.webkit.messageHandlers.eventComplete"
                           ".postMessage(window.body);"
                           "setTimeout(() => window.webkit.messageHandlers.eventComplete"
                           ".postMessage('after'), 0);"
                           "1");
      const bool arrived =
          os::dispatch::pumpMainUntil([&] { return after_ >= target; }, 2 * kBound);
      // The evaluations asked are all answered (or the bound passes).
      os::dispatch::pumpMainUntil(
          [&] {
            return exchanges_.answers >= static_cast<int>(exchanges_.asked.size()) &&
                   static_cast<int>(exchanges_.asked.size()) >= shape.evaluations;
          },
          arrived && shape.evaluations > 0 ? kBound : 0);
      // The last tick and evaluation are run before `tick` and `ask` go out
      // of scope.
      ticking = false;
      asking = false;
      os::dispatch::pumpMainUntil([] { return false; }, 2 * kEvaluationEvery);
      const std::size_t dropped = os::testing::engineDroppedMessages(log.lines());
      state.counters["dropped"] = static_cast<double>(dropped);
      if (!arrived) {
        const std::string error = "the page's last message did not arrive; the bridge dropped " +
                                  std::to_string(dropped) + " messages";
        state.SkipWithError(error.c_str());
        return true;
      }
      const std::string lostText = lost(shape, exchanges_);
      if (!lostText.empty()) {
        state.SkipWithError(lostText.c_str());
        return true;
      }
      longestWait = std::max(longestWait, wait);
      growth = std::max(growth, peakGrowth(before));
      longestAnswer = std::max(longestAnswer, exchanges_.longestAnswer);
    }
    reportShape(state, shape, longestWait, growth, delivered_, pingWait_, longestAnswer);
    return true;
  }

 private:
  std::shared_ptr<os::web::WebView> view_;
  bool started_ = false;
  long after_ = 0;
  long delivered_ = 0;
  double pingWait_ = 0;
  Exchanges exchanges_;
};

// --- the engine called directly -------------------------------------------------------

// Runs the GLib main loop until `done`, at most `seconds`.
template <typename Predicate>
bool pumpLoopUntil(Predicate done, double seconds) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  // Wakes the loop now and then, so the deadline is seen even when nothing
  // arrives.
  const guint tick = g_timeout_add(
      100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

// A view of the engine on `manager` (and `context`, if any), drawn in
// software as os/web's views are, in an offscreen window of the phone's
// size, loading `url`; *window: the window.
WebKitWebView* engineViewLoading(WebKitUserContentManager* manager, WebKitWebContext* context,
                                 const std::string& url, GtkWidget** window) {
  auto* view = WEBKIT_WEB_VIEW(
      context ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                             manager, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  g_object_ref_sink(view);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  *window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(*window), 390, 844);
  gtk_container_add(GTK_CONTAINER(*window), GTK_WIDGET(view));
  gtk_widget_show_all(*window);
  webkit_web_view_load_uri(view, url.c_str());
  return view;
}

class WebKitSide {
 public:
  bool start(const std::string& url) {
    context_ = webkit_web_context_new_ephemeral();
    manager_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager_, kHandlerName);
    g_signal_connect(manager_, "script-message-received::eventComplete",
                     G_CALLBACK(&WebKitSide::messageReceived), this);
    view_ = engineViewLoading(manager_, context_, url, &window_);
    return pumpUntil([&] { return exchange_.received > 0; });
  }
  bool roundTrips(benchmark::State& state) {
    exchange_.answering = true;
    if (exchange_.waiting) {
      exchange_.waiting = false;
      answer();
    }
    bool ok = true;
    for (auto _ : state) {
      const long target = exchange_.received + 1;
      if (!pumpUntil([&] { return exchange_.received >= target; })) {
        ok = false;
        break;
      }
    }
    exchange_.answering = false;
    return ok;
  }
  bool wrong() const { return exchange_.wrong; }

 private:
  static void messageReceived(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
    auto* self = static_cast<WebKitSide*>(data);
    // Read the body as the bridge reads it, as text.
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    self->exchange_.receive(text ? text : "");
    g_free(text);
    if (self->exchange_.answering) {
      self->answer();
    } else {
      self->exchange_.waiting = true;
    }
  }

  void answer() {
    const std::string script = answerScript(exchange_.received);
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, &WebKitSide::evaluated, nullptr);
  }
  static void evaluated(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
  }

  template <typename Predicate>
  bool pumpUntil(Predicate done) {
    return pumpLoopUntil(done, kBound);
  }

  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  Exchange exchange_;
};

// The same shapes on the engine called directly: the page hands the engine
// what os/web's relay would post (MessageShape::enginePost), and the
// handler only tells "after" from the rest. Its longest main-loop wait and
// memory growth are the engine's own (its copies of the message or the
// address in the host's process), measured as os/web's side measures them.
class WebKitShapedSide {
 public:
  ~WebKitShapedSide() {
    if (window_) gtk_widget_destroy(window_);
    if (view_) g_object_unref(view_);
    if (manager_) g_object_unref(manager_);
  }
  bool start(const std::string& url) {
    manager_ = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager_, kHandlerName);
    g_signal_connect(manager_, "script-message-received::eventComplete",
                     G_CALLBACK(&WebKitShapedSide::messageReceived), this);
    view_ = engineViewLoading(manager_, nullptr, url, &window_);
    return pumpUntil([&] { return started_; }, kBound);
  }

  // False when the page did not build the body or a post hung.
  bool posts(benchmark::State& state, const MessageShape& shape) {
    const std::string build = std::string("window.body = ") + shape.body + "; 1";
    bool built = false;
    webkit_web_view_evaluate_javascript(view_, build.data(), static_cast<gssize>(build.size()),
                                        nullptr, nullptr, nullptr, &WebKitShapedSide::evaluated,
                                        &built);
    if (!pumpUntil([&] { return built; }, 10 * kBound)) return false;
    double longestWait = 0;
    double growth = 0;
    double longestAnswer = 0;
    for (auto _ : state) {
      const long target = after_ + 1;
      const std::size_t before = statusBytes("VmRSS:");
      resetPeakMemory();
      exchanges_ = Exchanges();
      evaluations_ = shape.evaluations;
      Ticks ticks;
      ticks.last = g_get_monotonic_time();
      const guint tick = g_timeout_add(1, &WebKitShapedSide::onTick, &ticks);
      // From the first ping on, an evaluation every kEvaluationEvery s.
      const guint ask = shape.evaluations > 0
                            ? g_timeout_add(static_cast<guint>(kEvaluationEvery * 1000),
                                            &WebKitShapedSide::onAsk, this)
                            : 0;
      webkit_web_view_evaluate_javascript(view_, shape.enginePost, -1, nullptr, nullptr, nullptr,
                                          &WebKitShapedSide::evaluated, nullptr);
      const bool arrived = pumpUntil([&] { return after_ >= target; }, 10 * kBound);
      pumpUntil(
          [&] {
            return exchanges_.answers >= static_cast<int>(exchanges_.asked.size()) &&
                   static_cast<int>(exchanges_.asked.size()) >= shape.evaluations;
          },
          arrived && shape.evaluations > 0 ? kBound : 0);
      g_source_remove(tick);
      if (ask) g_source_remove(ask);
      if (!arrived) return false;
      const std::string lostText = lost(shape, exchanges_);
      if (!lostText.empty()) {
        state.SkipWithError(lostText.c_str());
        return true;
      }
      longestWait = std::max(longestWait, ticks.longest);
      growth = std::max(growth, peakGrowth(before));
      longestAnswer = std::max(longestAnswer, exchanges_.longestAnswer);
    }
    reportShape(state, shape, longestWait, growth, delivered_, pingWait_, longestAnswer);
    return true;
  }

 private:
  // The main loop's longest wait: a tick due every millisecond, late by how
  // much.
  struct Ticks {
    gint64 last = 0;
    double longest = 0;
  };
  static gboolean onAsk(gpointer data) {
    auto* self = static_cast<WebKitShapedSide*>(data);
    Exchanges& exchanges = self->exchanges_;
    if (exchanges.pings > 0 && static_cast<int>(exchanges.asked.size()) < self->evaluations_) {
      exchanges.asked.push_back(Exchanges::steadySeconds());
      const std::string script =
          "CallbackFromIOS('answer " + std::to_string(exchanges.asked.size() - 1) + "')";
      webkit_web_view_evaluate_javascript(self->view_, script.data(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, &WebKitShapedSide::evaluated, nullptr);
    }
    return G_SOURCE_CONTINUE;
  }
  static gboolean onTick(gpointer data) {
    auto* ticks = static_cast<Ticks*>(data);
    const gint64 now = g_get_monotonic_time();
    ticks->longest = std::max(ticks->longest, static_cast<double>(now - ticks->last) / 1e6 - 0.001);
    ticks->last = now;
    return G_SOURCE_CONTINUE;
  }
  static void messageReceived(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
    auto* self = static_cast<WebKitShapedSide*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
      ++self->delivered_;
      return;
    }
    char* text = jsc_value_to_string(value);
    const std::string body = text ? text : "";
    g_free(text);
    if (body == "after") {
      ++self->after_;
    } else if (body == "0") {
      self->started_ = true;
    } else if (const std::optional<double> wait = pingWait(body)) {
      self->pingWait_ = std::max(self->pingWait_, *wait);
      self->exchanges_.longestPing = std::max(self->exchanges_.longestPing, *wait);
      ++self->exchanges_.pings;
    } else if (self->exchanges_.answer(body)) {
    } else {
      ++self->delivered_;
    }
  }
  static void evaluated(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    if (data && !error) *static_cast<bool*>(data) = true;
    if (error) g_error_free(error);
  }
  template <typename Predicate>
  static bool pumpUntil(Predicate done, double seconds) {
    return pumpLoopUntil(done, seconds);
  }

  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  bool started_ = false;
  long after_ = 0;
  long delivered_ = 0;
  double pingWait_ = 0;
  Exchanges exchanges_;
  int evaluations_ = 0;
};

// --- the run ----------------------------------------------------------------------------

struct Sides {
  os::testing::HttpServer server;
  std::shared_ptr<OsWebSide> osWeb = std::make_shared<OsWebSide>();
  WebKitSide webKit;
  bool ready = false;

  Sides() {
    server.on("GET", "/bridge.html", [](const os::testing::HttpRequestRecord&) {
      return os::testing::HttpResponse(200, kPage, "text/html; charset=utf-8");
    });
    server.on("GET", "/flood.html", [](const os::testing::HttpRequestRecord&) {
      return os::testing::HttpResponse(200, kFloodPage, "text/html; charset=utf-8");
    });
    server.on("GET", "/floods.html", [](const os::testing::HttpRequestRecord&) {
      return os::testing::HttpResponse(200, kFloodingFrame, "text/html; charset=utf-8");
    });
    if (!server.start()) {
      std::fprintf(stderr, "webbridge: the page server did not start\n");
      return;
    }
    os::web::setEngine(os::web::Engine::WebKit);
    // os/web first: its engine starts the display and GTK the peer then uses.
    if (!osWeb->start(server.url("/bridge.html"))) {
      std::fprintf(stderr, "webbridge: the os/web page did not post\n");
      return;
    }
    if (!webKit.start(server.url("/bridge.html"))) {
      std::fprintf(stderr, "webbridge: the WebKitGTK page did not post\n");
      return;
    }
    ready = true;
  }
};

Sides& sides() {
  // Made by the first benchmark; lives until the process ends (the engine's
  // processes end with it).
  static Sides* instance = new Sides();
  return *instance;
}

void BM_OversizedPost_OsWeb(benchmark::State& state) {
  Sides& s = sides();
  if (!s.ready) {
    state.SkipWithError("the engine did not start");
    return;
  }
  auto side = std::make_shared<OversizedPostSide>();
  if (!side->start(s.server.url("/bridge.html")) || !side->posts(state)) {
    state.SkipWithError("a post hung, or the oversized one was delivered");
  }
}

// One shape (the benchmark's argument) on a side.
template <typename Side>
void runShape(benchmark::State& state) {
  Sides& s = sides();
  if (!s.ready) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const MessageShape& shape = kMessageShapes[state.range(0)];
  auto side = std::make_shared<Side>();
  if (!side->start(s.server.url("/bridge.html")) || !side->posts(state, shape)) {
    state.SkipWithError("the body was not built, or a post hung");
  }
}

void BM_MessageShapes_OsWeb(benchmark::State& state) { runShape<ShapedPostSide>(state); }

void BM_MessageShapes_WebKitGTK(benchmark::State& state) { runShape<WebKitShapedSide>(state); }

// The shapes with a peer (MessageShape::enginePost).
void shapesWithPeer(benchmark::internal::Benchmark* benchmark) {
  for (std::size_t i = 0; i < std::size(kMessageShapes); ++i) {
    if (kMessageShapes[i].enginePost) benchmark->Arg(static_cast<int>(i));
  }
}

void BM_BridgeRoundTrip_OsWeb(benchmark::State& state) {
  Sides& s = sides();
  if (!s.ready) {
    state.SkipWithError("the engine did not start");
    return;
  }
  if (!s.osWeb->roundTrips(state)) {
    state.SkipWithError("a round trip hung");
  } else if (s.osWeb->wrong()) {
    state.SkipWithError("a message was not the main frame's echo of its answer");
  }
}

void BM_BridgeRoundTrip_WebKitGTK(benchmark::State& state) {
  Sides& s = sides();
  if (!s.ready) {
    state.SkipWithError("the engine did not start");
    return;
  }
  if (!s.webKit.roundTrips(state)) {
    state.SkipWithError("a round trip hung");
  } else if (s.webKit.wrong()) {
    state.SkipWithError("a message was not the echo of its answer");
  }
}

BENCHMARK(BM_BridgeRoundTrip_OsWeb)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BridgeRoundTrip_WebKitGTK)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OversizedPost_OsWeb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MessageShapes_OsWeb)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->DenseRange(0, static_cast<int>(std::size(kMessageShapes)) - 1);
BENCHMARK(BM_MessageShapes_WebKitGTK)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Apply(shapesWithPeer);
// The pair again, in the other order, so neither side is always the first.
BENCHMARK(BM_BridgeRoundTrip_WebKitGTK)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BridgeRoundTrip_OsWeb)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace
