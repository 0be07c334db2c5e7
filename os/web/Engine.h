// os::web::Engine: which page side stands behind the web views of the
// process, and the bounds the web engine keeps a bad page within.
//
//  - Engine::Scripted: no script runs; the page side (Page.h) is played by
//    the code or the test (deterministic; for unit tests).
//  - Engine::WebKit: pages load and run in the web engine (WebKitGTK), under
//    an Xvfb display server the process starts for itself on a free display
//    (never a user's display; it ends with the process, also when the
//    process dies). GTK renders at the screen's scale (os::ui::Screen).
//    The display server runs in a process group of its own: a signal sent to
//    the program's group (a terminal's Ctrl-C) never reaches it. The engine's
//    helper processes (web and network) stay in the program's group with the
//    main thread's signal mask: a program that blocks its stop signals from
//    its start and takes them on a thread of its own
//    (os::dispatch::StopSignals: SIGINT, SIGTERM, SIGHUP, SIGQUIT) keeps
//    them all from the helpers too. A program that is being stopped while
//    the engine starts (os::dispatch::stopMain) starts no engine.
//
// Code that uses WebView and LegacyWebView does not change with the choice;
// each web view keeps the side that was chosen when it was made.
//
// One thread, two loops. The engine's GLib main context runs on the main
// thread beside the main queue (os/dispatch/MainLoopHook.h): the main run
// loop, waits on the main thread and os::testing::runMainUntil serve both,
// sleeping in the engine's poll. The engine's timers (page timers, load and
// evaluation time-outs) run on real time; the manual clock drives only
// os/dispatch, and os::testing::advance / runUntilIdle never wait for the
// engine. Everything the engine reports reaches the web views' delegates and
// handlers as main-queue work, so a test waits for it with
// os::testing::runMainUntil(predicate, bound), never with a sleep.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace os::web {

enum class Engine { Scripted, WebKit };

// Sets the page side of the web views made from now on (main queue). The
// first web view made on the engine starts the display server and GTK.
void setEngine(Engine engine);
// The page side chosen (Scripted unless set).
Engine engine();

// What a bad page may cost the native side (engine only). Real time.
struct EngineLimits {
  // A script message whose body is longer than this as JSON text is dropped
  // (logged); its handler never hears it. The text is counted while the
  // body is walked, value by value, and the walk stops at the bound: a
  // body far past it costs no more than one within it. An evaluation's
  // result is held to the same bounds (past them its completion hears the
  // error of a result of an unsupported type, logged).
  std::size_t maxMessageBytes = 16 * 1024 * 1024;
  // A body of more values than this (every number, string, Boolean, null,
  // array and object, and an array's holes) is dropped the same way: each
  // becomes a value of its own on the main queue. A body nested deeper than
  // Page::kMaxMessageNesting, one that contains itself or holds a BigInt is
  // dropped too.
  std::size_t maxMessageValues = 256 * 1024;
  // Messages of one web view waiting for the main queue, by count and by
  // their JSON text, the main frame's and the sub-frames' (together) each
  // held to these; past either, new ones are dropped (logged) until the
  // handlers have caught up.
  std::size_t maxPendingMessages = 10000;
  std::size_t maxPendingMessageBytes = 32 * 1024 * 1024;
  // What a page's messages may cost the host in one turn, by count and by
  // their JSON text, held where each turn is: the page's relay refuses the
  // rest of a turn of the page's own (a task of the page and the microtasks
  // it leaves, its frames of the main frame's origin counted in the main
  // frame's; counted there and reported once a turn, logged at a bounded
  // rate), and the host drops, before it reads them, what arrives between
  // two main-queue turns past twice these from the main frame, and as much
  // from the sub-frames together (a turn of the page and the start of its
  // next; the bytes counted as the UTF-8 text it copies; counted and logged
  // the same way). A post counts in its turn before its value is read, so
  // posts made while it is read (a getter's) count too.
  std::size_t maxTurnMessages = 1000;
  std::size_t maxTurnMessageBytes = 16 * 1024 * 1024;
  // A sub-frame's share across its turns: past one turn's bound at once
  // (the two above), it may post this many messages and bytes of JSON a
  // second. Its relay refuses the rest in the frame's own page (counted,
  // reported at most once a second, logged at a bounded rate), so the engine
  // never carries them. The host holds each sub-frame (told by its
  // document, never by its address) to twice its share, and the sub-frames
  // together to four frames' shares (by count, before it reads anything of
  // a message); what it drops past them is counted and logged the same way.
  std::size_t frameShareMessages = 100;
  std::size_t frameShareBytes = 1024 * 1024;
  // Messages handed to handlers in one main-queue turn, by count and by
  // their JSON text (one message a turn at least): the main frame's first,
  // then a sub-frame's, in turn; the rest wait for the next turn, so other
  // main-queue work runs in between.
  std::size_t messageBatch = 64;
  std::size_t messageBatchBytes = 16 * 1024 * 1024;
  // evaluateJavaScript's bound: past it the completion hears
  // kURLErrorTimedOut (NSURLErrorDomain) and the page is left alone (a page
  // busy for a while, or waiting on a panel the host holds open, answers
  // later; that answer is dropped).
  //
  // It is also the long bound of the engine check: an evaluation of any
  // kind (this one, LegacyWebView's synchronous reads, os/web's own read of
  // a finished document's title) that the page has not answered this long
  // after it was sent has the engine asked whether the page still answers
  // it (see unresponsiveTimeout). WebKitGTK 4.1 has no way to ask that the
  // page can't observe: the engine times its web process's answers to
  // input only, so the check is the release of a Shift key sent to the
  // view, which the page's keyup listeners receive ("Shift", trusted, with
  // no keydown before it). Hence never after the shorter bounds: a page
  // that answers within this one never receives it.
  double evaluationTimeout = 10;
  // LegacyWebView::stringByEvaluatingJavaScriptFromString's bound: past it
  // the answer is "" (logged), the page left alone as above.
  double syncEvaluationTimeout = 2;
  // A page whose web process the engine itself reports unresponsive for
  // this long, while none of its alert, confirm or prompt panels is open,
  // is hung: its web process is ended, and the view hears it as a web
  // process that terminated (see WebView.h).
  double unresponsiveTimeout = 30;
  // os::ui::snapshot's wait for the engine's pixels (nothing drawn past it).
  double snapshotTimeout = 5;
};

// What the process hears when the engine's display server ends under it (or
// its connection to the server breaks): the handler runs once, on the main
// thread, with the cause for the log ("Xvfb (pid 4242, display :1) was
// killed by signal SIGINT (2)"). The process goes on; the web views show
// nothing from then on. Without a handler the cause is logged and the
// process ends at once with status 1. A handler set before the engine starts
// serves from its start. Main queue.
using DisplayLostHandler = std::function<void(const std::string& cause)>;
void setDisplayLostHandler(DisplayLostHandler handler);

EngineLimits engineLimits();
// Main queue; applies to evaluations and messages from now on.
void setEngineLimits(const EngineLimits& limits);

}  // namespace os::web
