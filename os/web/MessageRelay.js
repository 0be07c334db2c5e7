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
// its place among them) as {refused: count, name, why, size, kind} of the
// first one.
// Each message goes as {name, json} (json: the text; none for undefined).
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
  var apply = Reflect.apply, getPrototypeOf = Object.getPrototypeOf;
  var defineProperty = Object.defineProperty, MapOf = Map;
  var mapGet = Map.prototype.get, mapSet = Map.prototype.set;
  var later = queueMicrotask, indexOf = String.prototype.indexOf;
  var slice = String.prototype.slice;
  var urlOf = Object.getOwnPropertyDescriptor(Document.prototype, 'URL').get;
  var doc = document;
  var main = window.top === window;
  var proto = getPrototypeOf(relay), post = proto.postMessage;
  var byHandler = new MapOf();
  for (var i = 0; i < names.length; i++) apply(mapSet, byHandler, [handlers[names[i]], names[i]]);
  // This turn of the page: whether it is open (its end is queued), what it
  // posted, and what it refused (null: nothing).
  var open = false, posted = 0, used = 0, refused = null;

  function address() {
    var url = apply(urlOf, doc, []);
    if (url.length <= maxAddress) return url;
    if (apply(slice, url, [0, 5]) === 'data:') {
      var comma = apply(indexOf, url, [',']);
      return comma >= 0 && comma < maxAddress ? apply(slice, url, [0, comma + 1]) : 'data:,';
    }
    return apply(slice, url, [0, maxAddress]);
  }
  // Every envelope is an object literal: its properties are its own, set
  // with no setter of the page's in the way.
  function send(envelope) {
    apply(post, relay, [envelope]);
  }
  // Reports the refusals since the last report (before a message that
  // follows them, or at the turn's end).
  function report() {
    var r = refused;
    refused = null;
    if (!r) return;
    send(main ? {refused: r.count, name: r.name, why: r.why, size: r.size, kind: r.kind, key: key}
              : {refused: r.count, name: r.name, why: r.why, size: r.size, kind: r.kind,
                 frame: address()});
  }
  function endTurn() {
    open = false;
    posted = 0;
    used = 0;
    report();
  }
  function openTurn() {
    if (open) return;
    open = true;
    later(endTurn);
  }
  function refuse(name, why, size, kind) {
    openTurn();
    if (refused) {
      refused.count++;
    } else {
      refused = {count: 1, name: name, why: why, size: size, kind: kind};
    }
  }

  defineProperty(proto, 'postMessage', {
    value: function postMessage(body) {
      var name = apply(mapGet, byHandler, [this]);
      if (name === undefined) return;  // not one of the view's handlers
      if (posted >= turnMessages) return refuse(name, 'turn', turnMessages, '');
      var text = write(body);
      if (typeof text === 'object') return refuse(name, text.why, text.size, text.kind);
      var bytes = text === undefined ? 0 : text.length;
      if (used + bytes > turnBytes) return refuse(name, 'turnbytes', turnBytes, '');
      openTurn();
      report();
      posted++;
      used += bytes;
      if (text === undefined) {
        send(main ? {name: name, key: key} : {name: name, frame: address()});
      } else {
        send(main ? {name: name, json: text, key: key}
                  : {name: name, json: text, frame: address()});
      }
    },
    writable: false, configurable: false, enumerable: true
  });
})
