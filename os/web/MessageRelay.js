// The engine doesn't tell which frame a script message comes from, and it
// copies what a page posts out of the page's process before the host sees
// it. This script runs at the start of every document, before the
// document's own, and replaces the page's handlers' postMessage (for good,
// on their prototype) with one that writes each message as JSON text itself
// and hands only that text over to a relay handler, with the handler's
// name: in the main frame with a key only this script knows (it is written
// into the script's text, which the page can't read), in a sub-frame with
// the frame's address. What reaches the relay with the key is the main
// frame's; the rest is a sub-frame's, and so is a message that comes
// straight to a handler (from a document the engine runs no user script in:
// a frame's first empty document). A sub-frame that can script its parent
// (same origin) posts through the parent's handlers, as on the platform.
//
// The text is written by ValueWalk.js's writer, made here before any script
// of the page runs, with every built-in this script uses captured now: the
// value the host copies is the text that was checked, whatever the page does
// to its built-ins or its values' getters later. A message past the bounds
// of a message never leaves the page, nor does one past what a turn of the
// page may post (`turnMessages` messages, `turnBytes` bytes of text: the
// rest of the turn's messages are refused). Refusals are counted, and
// reported to the relay once a turn (after the turn's script, as a
// microtask, or before the next message the turn posts, so the report keeps
// its place among them) as {refused: count, why, size, kind} of the first
// one, under its handler's name.
// Each message goes to the relay as one string, which the engine copies as
// it is (no object to walk on either side): its first line is the key (the
// main frame) or the frame's address as a JSON string, its second the
// handler's name as a JSON string, then "m" and the message's JSON text,
// "u" for undefined, or "r" and the refusal as a JSON object.
// The handlers are held for the document's life, so the engine hands out the
// same ones under their names; a frame's address is cut to
// `maxAddress` UTF-16 units (a data: address to its header).
//
// Called with the handlers' names, the key, the writer and the bounds of a
// turn and an address (MessageRelay.cpp).
(function (names, key, write, turnMessages, turnBytes, maxAddress) {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var relay = handlers && handlers.osWebFrameMessage;
  if (!relay) return;
  var apply = Reflect.apply, bind = Function.prototype.bind, call = Function.prototype.call;
  // `f` called on a receiver: methods the page may replace later, captured.
  function method(f) {
    return apply(bind, call, [f]);
  }
  var getPrototypeOf = Object.getPrototypeOf, defineProperty = Object.defineProperty;
  var quote = JSON.stringify, later = queueMicrotask;
  var mapGet = method(Map.prototype.get), mapSet = method(Map.prototype.set);
  var indexOf = method(String.prototype.indexOf), slice = method(String.prototype.slice);
  var urlOf = method(Object.getOwnPropertyDescriptor(Document.prototype, 'URL').get);
  var doc = document;
  var main = window.top === window;
  var proto = getPrototypeOf(relay), post = method(proto.postMessage);
  // Each handler's index in `names`, and each name's second line.
  var byHandler = new Map(), quoted = [];
  for (var i = 0; i < names.length; i++) {
    mapSet(byHandler, handlers[names[i]], i);
    quoted[i] = '\n' + quote(names[i]) + '\n';
  }
  // This turn of the page: whether it is open (its end is queued), what it
  // posted, and what it refused (null: nothing).
  var open = false, posted = 0, used = 0, refused = null;

  function address() {
    var url = urlOf(doc);
    if (url.length <= maxAddress) return url;
    if (slice(url, 0, 5) === 'data:') {
      var comma = indexOf(url, ',');
      return comma >= 0 && comma < maxAddress ? slice(url, 0, comma + 1) : 'data:,';
    }
    return slice(url, 0, maxAddress);
  }
  // Hands one message of the handler `index` to the relay: `rest` is "m"
  // and its text, "u" or "r" and a refusal.
  function send(index, rest) {
    post(relay, (main ? key : quote(address())) + quoted[index] + rest);
  }
  // Reports the refusals since the last report (before a message that
  // follows them, or at the turn's end).
  function report() {
    var r = refused;
    refused = null;
    send(r.index, 'r{"refused":' + r.count + ',"why":' + quote(r.why) + ',"size":' + r.size +
                      ',"kind":' + quote(r.kind) + '}');
  }
  function endTurn() {
    open = false;
    posted = 0;
    used = 0;
    if (refused) report();
  }
  function openTurn() {
    open = true;
    later(endTurn);
  }
  function refuse(index, why, size, kind) {
    if (!open) openTurn();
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
      if (posted >= turnMessages) return refuse(index, 'turn', turnMessages, '');
      var text = write(body);
      if (typeof text === 'object') return refuse(index, text.why, text.size, text.kind);
      var bytes = text === undefined ? 0 : text.length;
      if (used + bytes > turnBytes) return refuse(index, 'turnbytes', turnBytes, '');
      if (!open) openTurn();
      if (refused) report();
      posted++;
      used += bytes;
      send(index, text === undefined ? 'u' : 'm' + text);
    },
    writable: false, configurable: false, enumerable: true
  });
})
