// The engine doesn't tell which frame a script message comes from. This
// script runs at the start of every document, before the document's own, and
// replaces the page's handlers' postMessage (for good, on their prototype)
// with one that hands each message over to a relay handler with the
// handler's name: in the main frame with a key only this script knows (it is
// written into the script's text, which the page can't read), in a sub-frame
// with the frame's address. What reaches the relay with the key is the main
// frame's; the rest is a sub-frame's, and so is a message that comes straight
// to a handler (from a document the engine runs no user script in: a frame's
// first empty document). A sub-frame that can script its parent (same
// origin) posts through the parent's handlers, as on the platform.
//
// It holds each message to the bounds of a message in the page (`check`:
// ValueWalk.js, not writing, with the bounds of the view's load), before the
// engine copies it out of the page's process: a message past them never
// leaves the page; the relay hears {name, refused, size} instead (refused:
// the walk's why), which is logged. The native side still walks what arrives
// (a message that came around the relay, or from a page that undid what the
// walk relies on).
//
// Called with the handlers' names, the key and the check (MessageRelay.cpp).
(function(names, key, check) {
var handlers = window.webkit && window.webkit.messageHandlers;
var relay = handlers && handlers.osWebFrameMessage;
if (!relay) return;
var main = window.top === window;
var byHandler = new WeakMap();
names.forEach(function(name) {
  byHandler.set(handlers[name], name);
});
var post = Object.getPrototypeOf(relay).postMessage;
Object.defineProperty(Object.getPrototypeOf(relay), 'postMessage', {
  value: function postMessage(body) {
    var name = byHandler.get(this);
    var refused = check(body);
    if (refused) {
      if (name === undefined) return;
      return post.call(
          relay,
          main ? {name: name, refused: refused.why, size: refused.size, key: key} :
                 {name: name, refused: refused.why, size: refused.size, frame: document.URL});
    }
    if (name === undefined) return post.call(this, body);
    return post.call(
        relay,
        main ? {name: name, body: body, key: key} : {name: name, body: body, frame: document.URL});
  },
  writable: false,
  configurable: false,
  enumerable: true
});
})
