// The engine doesn't tell which frame a panel (alert(), confirm(), prompt())
// comes from. This script runs at the start of every document, before the
// document's own, and replaces the window's alert, confirm and prompt with
// ones that call the engine's own with a first line before the panel's text
// (the page may still replace or delete them, as a page may; the engine's
// own are then out of its reach or, called bare, unplaced): a key only this
// script knows (written into the script's text, which the page can't read),
// then nothing (the main frame), or the origin the document runs with and
// its address as a JSON array (a sub-frame; an about:blank, srcdoc or blob:
// document has its creator's origin, a data: or sandboxed one an opaque
// "null"). The host takes that line off and hands the panel on with its
// frame; a panel without the key came from a document this script never
// reached, and is told as a sub-frame's of no origin. The origin and address
// are cut to `maxAddress` UTF-16 units (a data: address to its header).
//
// Called with the key and the bound of an address (PanelRelay.cpp).
(function (key, maxAddress) {
  'use strict';
  var apply = Reflect.apply, bind = Function.prototype.bind, call = Function.prototype.call;
  function method(f) {
    return apply(bind, call, [f]);
  }
  var getPrototypeOf = Object.getPrototypeOf, defineProperty = Object.defineProperty;
  var describe = Object.getOwnPropertyDescriptor, toText = String, quote = JSON.stringify;
  function getter(object, name) {
    for (var o = object; o; o = getPrototypeOf(o)) {
      var d = describe(o, name);
      if (d) return d.get;
    }
    return undefined;
  }
  var indexOf = method(String.prototype.indexOf), slice = method(String.prototype.slice);
  var urlOf = method(describe(Document.prototype, 'URL').get);
  var originGetter = getter(window, 'origin');
  var originOf = originGetter ? method(originGetter) : function () { return 'null'; };
  var win = window, doc = document;
  var main = window.top === window;

  function cut(text) {
    if (text.length <= maxAddress) return text;
    if (slice(text, 0, 5) === 'data:') {
      var comma = indexOf(text, ',');
      return comma >= 0 && comma < maxAddress ? slice(text, 0, comma + 1) : 'data:,';
    }
    return slice(text, 0, maxAddress);
  }
  function head() {
    if (main) return key + '\n';
    return key + '[' + quote(cut(originOf(win))) + ',' + quote(cut(urlOf(doc))) + ']\n';
  }
  // The panel's text as the engine's own would take it (no text: "").
  function text(value) {
    return value === undefined ? '' : toText(value);
  }
  function replace(name, wrapped) {
    defineProperty(win, name, {value: wrapped, writable: true, configurable: true,
                               enumerable: true});
  }
  var engineAlert = win.alert, engineConfirm = win.confirm, enginePrompt = win.prompt;
  replace('alert', function alert(message) {
    return apply(engineAlert, win, [head() + (arguments.length ? toText(message) : '')]);
  });
  replace('confirm', function confirm(message) {
    return apply(engineConfirm, win, [head() + text(message)]);
  });
  replace('prompt', function prompt(message, defaultText) {
    return apply(enginePrompt, win, [head() + text(message), text(defaultText)]);
  });
})
