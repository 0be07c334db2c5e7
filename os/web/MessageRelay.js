// The engine doesn't tell which frame a script message comes from, and it
// copies what a page posts out of the page's process before the host sees
// it. This script runs at the start of every document, before the
// document's own, and replaces the page's handlers' postMessage (for good,
// on their prototype) with one that writes each message as JSON text itself
// and hands only that text over to a relay handler, with the handler's
// name, behind a key only this script knows (it is written into the
// script's text, which the page can't read): what reaches the relay without
// the key, or straight at a handler, came from a document the relay never
// reached and is dropped. A sub-frame's message goes to a relay handler of
// its own (so the host tells the two sides apart before it reads anything),
// and carries an identity of its document's (a random word made as the
// document starts: the host keeps each frame's messages apart by it, never
// by an address the frame can change at will), the origin its document runs
// with (an about:blank, srcdoc or blob: document has its
// creator's, a data: or sandboxed one an opaque "null") and its address. A
// sub-frame that can script its parent (same origin) posts through the
// parent's handlers, as on the platform.
//
// The text is written by ValueWalk.js's writer, made here before any script
// of the page runs, with every built-in this script uses captured now: the
// value the host copies is the text that was checked, whatever the page does
// to its built-ins or its values' getters later. A message past the bounds
// of a message never leaves the page, nor does one past what a turn of the
// page may post (`turnMessages` messages, `turnBytes` bytes of text: the
// rest of the turn's messages are refused). A post counts in the turn before
// its value is read, so a post made while it is read (by a getter of the
// value) counts too. A sub-frame also has a share across its turns: it may
// post `turnMessages` messages and `turnBytes` bytes at once, and then
// `shareMessages` messages and `shareBytes` bytes a second (its document's
// clock); what it posts past its share is refused in its own page, so the
// engine never carries it to the host. A turn is a task of the page
// with the microtasks it leaves (awaits, promises): it ends at the first
// task of this script's own to run after it (a zero-delay timer, or a
// message it posts to its own window, which no script of the page sees), so
// a page that awaits between its posts is held to one turn's bound until
// its task and everything it chained are through, and a task queued after
// the turn's first post (by the page, the host or the engine) is not
// charged for it; one queued before (a timer the page set earlier in that
// task) may still run first, and count in it. A frame of the main frame's
// origin (whose script the page can run in the same task) counts its posts
// in the main frame's turn, which the main frame's relay holds on the
// window under a name of its own (`osWebRelayTurn`, fixed there before any
// script of the page ran; calling it only spends the page's own turn).
// Refusals are counted, and reported to the relay at the end of the
// document's own turn, or before the next message it posts (so the report
// keeps its place among them), as {refused: count, why, size, kind} of the
// first one, under its handler's name; a sub-frame's at most once every
// `reportEvery` ms (a timer reports what waits). A task of the host's (an evaluation
// in the page) ends the main frame's turn before its script runs, whatever
// its signals' delay (the engine may run it ahead of them): the host tells
// the relay from a world of its own, by an event of a type only it knows
// (`hostTask`).
// Each message goes to the relay as one string, which the engine copies as
// it is (no object to walk on either side): its first line is the key (the
// main frame), or the key, "~", the document's identity (`idLength`
// characters) and then [origin, address] as a JSON array (a sub-frame), its
// second the handler's name as a JSON string, then "m" and
// the message's JSON text, "u" for undefined, or "r" and the refusal as a
// JSON object.
// The handlers are held for the document's life, so the engine hands out the
// same ones under their names; a frame's origin and address are cut to
// `maxAddress` UTF-16 units (a data: address to its header).
//
// Called with the handlers' names, the key, the writer, the bounds of a turn
// and an address, the host's task event, a sub-frame's share, the identity's
// length and the least time between a sub-frame's reports
// (MessageRelay.cpp).
(function (names, key, write, turnMessages, turnBytes, maxAddress, hostTask, shareMessages,
           shareBytes, idLength, reportEvery) {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var main = window.top === window;
  var relay = handlers && (main ? handlers.osWebFrameMessage : handlers.osWebSubFrameMessage);
  if (!relay) return;
  var apply = Reflect.apply, bind = Function.prototype.bind, call = Function.prototype.call;
  // `f` called on a receiver: methods the page may replace later, captured.
  function method(f) {
    return apply(bind, call, [f]);
  }
  var getPrototypeOf = Object.getPrototypeOf, defineProperty = Object.defineProperty;
  var describe = Object.getOwnPropertyDescriptor;
  // The getter of `name` on `object` or on its prototypes.
  function getter(object, name) {
    for (var o = object; o; o = getPrototypeOf(o)) {
      var d = describe(o, name);
      if (d) return d.get;
    }
    return undefined;
  }
  var quote = JSON.stringify;
  var mapGet = method(Map.prototype.get), mapSet = method(Map.prototype.set);
  var indexOf = method(String.prototype.indexOf), slice = method(String.prototype.slice);
  var urlOf = method(describe(Document.prototype, 'URL').get);
  var originGetter = getter(window, 'origin');
  var originOf = originGetter ? method(originGetter) : function () { return 'null'; };
  var listen = method(EventTarget.prototype.addEventListener);
  var doc = document, win = window;
  var min = Math.min, perf = window.performance, now = method(Performance.prototype.now);
  var proto = getPrototypeOf(relay), post = method(proto.postMessage);
  // Each handler's index in `names`, and each name's second line.
  var byHandler = new Map(), quoted = [];
  for (var i = 0; i < names.length; i++) {
    mapSet(byHandler, handlers[names[i]], i);
    quoted[i] = '\n' + quote(names[i]) + '\n';
  }
  var freeze = Object.freeze;
  // A turn's counts: `full` tells whether it has room for no more messages,
  // `take` counts a message when it has (opening the turn), `use` counts
  // that many bytes of its text when they fit, `finish` ends an open turn
  // now.
  // The turn ends at the first task of this script's own that runs after
  // the one that opened it (a zero-delay timer, or a message this script
  // posts to its own window: whichever the engine runs first; a timer may
  // come late in a page the engine slows down); `ended` runs then.
  // Microtasks all run before either, so a task's awaits count in its turn.
  // The message stays in the page's process (a message on a channel of its
  // own would take a round through the engine's other processes at every
  // turn); its text carries a random word of this document's, and this
  // script's listener, the first on the window, takes it and stops it there,
  // so no script of the page sees it, nor can post one that ends a turn.
  var timeout = window.setTimeout, dataOf = method(getter(MessageEvent.prototype, 'data'));
  var sourceOf = method(getter(MessageEvent.prototype, 'source'));
  var stopEvent = method(Event.prototype.stopImmediatePropagation);
  var postToSelf = method(window.postMessage);
  function randomWords(count) {
    var words = new Uint32Array(count), text = '';
    apply(Crypto.prototype.getRandomValues, window.crypto, [words]);
    for (var i = 0; i < words.length; i++) text += ('0000000' + words[i].toString(16)).slice(-8);
    return text;
  }
  var turnWord = 'osWebRelayTurnEnd.' + randomWords(4) + '.';
  // This document's identity (a sub-frame's messages carry it).
  var frameId = slice(randomWords(Math.ceil(idLength / 8)), 0, idLength);
  function turnOf(ended) {
    var open = false, posted = 0, used = 0, opened = 0;
    function end(which) {
      if (!open || which !== opened) return;  // a signal of a turn that has ended
      open = false;
      posted = 0;
      used = 0;
      if (ended) ended();
    }
    listen(win, 'message', function (event) {
      if (sourceOf(event) !== win) return;
      var text = dataOf(event);
      if (typeof text !== 'string' || slice(text, 0, turnWord.length) !== turnWord) return;
      stopEvent(event);
      end(+slice(text, turnWord.length));
    }, true);
    function start() {
      if (open) return;
      open = true;
      var which = ++opened;
      postToSelf(win, turnWord + which, '*');
      apply(timeout, win, [function () { end(which); }, 0]);
    }
    return freeze({
      full: function () { return posted >= turnMessages; },
      take: function () {
        start();
        if (posted >= turnMessages) return false;
        posted++;
        return true;
      },
      use: function (bytes) {
        if (typeof bytes !== 'number' || !(bytes >= 0) || used + bytes > turnBytes) return false;
        used += bytes;
        return true;
      },
      start: start,
      finish: function () { end(opened); }
    });
  }
  // This document's turn (its refusals are reported at its end), and the
  // one its posts count in: its own, or the main frame's.
  var own = turnOf(endTurn), turn = own;
  if (main) {
    defineProperty(window, 'osWebRelayTurn', {value: freeze({full: own.full, take: own.take, use: own.use})});
    // Before any script of the page: no listener of the page's comes first.
    listen(win, hostTask, function () { own.finish(); }, true);
  } else {
    try {
      var shared = describe(window.top, 'osWebRelayTurn');
      if (shared && shared.value) turn = shared.value;
    } catch (e) {
      // Another origin's: this document's own turn.
    }
  }
  // A sub-frame's share across its turns (null: the main frame's): as the
  // turn's counts, refilled with time up to one turn's bound.
  var share = main ? null : (function () {
    var messages = turnMessages, bytes = turnBytes, at = now(perf);
    return {
      take: function () {
        var t = now(perf), seconds = (t - at) / 1000;
        at = t;
        if (seconds > 0) {
          messages = min(turnMessages, messages + seconds * shareMessages);
          bytes = min(turnBytes, bytes + seconds * shareBytes);
        }
        if (messages < 1) return false;
        messages -= 1;
        return true;
      },
      use: function (count) {
        if (count > bytes) return false;
        bytes -= count;
        return true;
      }
    };
  })();
  // What this document's turn refused (null: nothing), and when a sub-frame
  // last reported (or a timer that will).
  var refused = null, reportedAt = -Infinity, reportTimer = false;

  function cut(text) {
    if (text.length <= maxAddress) return text;
    if (slice(text, 0, 5) === 'data:') {
      var comma = indexOf(text, ',');
      return comma >= 0 && comma < maxAddress ? slice(text, 0, comma + 1) : 'data:,';
    }
    return slice(text, 0, maxAddress);
  }
  function first() {
    if (main) return key;
    return key + '~' + frameId + '[' + quote(cut(originOf(win))) + ',' + quote(cut(urlOf(doc))) +
           ']';
  }
  // Hands one message of the handler `index` to the relay: `rest` is "m"
  // and its text, "u" or "r" and a refusal.
  function send(index, rest) {
    post(relay, first() + quoted[index] + rest);
  }
  // Reports the refusals since the last report (before a message that
  // follows them, or at the turn's end).
  function report() {
    var r = refused;
    refused = null;
    reportedAt = now(perf);
    send(r.index, 'r{"refused":' + r.count + ',"why":' + quote(r.why) + ',"size":' + r.size +
                      ',"kind":' + quote(r.kind) + '}');
  }
  // Whether the refusals may be reported now (a sub-frame's, at most once
  // every `reportEvery` ms: else a timer reports them then).
  function mayReport() {
    if (main) return true;
    var wait = reportedAt + reportEvery - now(perf);
    if (wait <= 0) return true;
    if (!reportTimer) {
      reportTimer = true;
      apply(timeout, win, [function () {
        reportTimer = false;
        if (refused) report();
      }, wait]);
    }
    return false;
  }
  function endTurn() {
    if (refused && mayReport()) report();
  }
  function refuse(index, why, size, kind) {
    own.start();
    if (refused) {
      refused.count++;
    } else {
      refused = {index: index, count: 1, why: why, size: size, kind: kind};
    }
  }

  defineProperty(proto, 'postMessage', {
    value: function postMessage(body) {
      var index = mapGet(byHandler, this);
      if (index === undefined) return;  // not one of the view's handlers
      // Counted before the value is read: a post its getters make counts.
      // (One the frame's share refuses leaves the turn's count alone.)
      if (turn.full()) return refuse(index, 'turn', turnMessages, '');
      if (share && !share.take()) return refuse(index, 'share', shareMessages, '');
      if (!turn.take()) return refuse(index, 'turn', turnMessages, '');
      var text = write(body);
      if (typeof text === 'object') return refuse(index, text.why, text.size, text.kind);
      var bytes = text === undefined ? 0 : text.length;
      if (!turn.use(bytes)) return refuse(index, 'turnbytes', turnBytes, '');
      if (share && !share.use(bytes)) return refuse(index, 'sharebytes', shareBytes, '');
      own.start();
      if (refused && mayReport()) report();
      send(index, text === undefined ? 'u' : 'm' + text);
    },
    writable: false, configurable: false, enumerable: true
  });
})
