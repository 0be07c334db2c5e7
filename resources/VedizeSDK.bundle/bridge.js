// VedizeSDK.bundle/bridge.js: the page side of the H5 cashier's bridge.
// The native side runs this script after every page load; the page then
// registers listeners for the native events ('h5BackAction',
// 'h5PageFinished') and sends commands through "vedizejsbridge://" addresses.
// A page script that runs before the bridge waits for the document's
// 'VedizeJSBridgeReady' event, dispatched once the bridge is there.
(function () {
  if (window.VedizeJSBridge) {
    return;
  }
  var listeners = {};

  function send(command, args) {
    var query = [];
    for (var key in args || {}) {
      if (Object.prototype.hasOwnProperty.call(args, key)) {
        query.push(encodeURIComponent(key) + '=' + encodeURIComponent(String(args[key])));
      }
    }
    var frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = 'vedizejsbridge://' + command + (query.length ? '?' + query.join('&') : '');
    document.documentElement.appendChild(frame);
    setTimeout(function () {
      frame.parentNode && frame.parentNode.removeChild(frame);
    }, 0);
  }

  var nextCallbackId = 1;

  window.VedizeJSBridge = {
    // Listeners of native events.
    addListener: function (event, handler) {
      (listeners[event] = listeners[event] || []).push(handler);
    },
    removeListener: function (event, handler) {
      var list = listeners[event] || [];
      var at = list.indexOf(handler);
      if (at >= 0) {
        list.splice(at, 1);
      }
    },
    hasListener: function (event) {
      return !!(listeners[event] && listeners[event].length);
    },
    callListener: function (event, data) {
      var list = (listeners[event] || []).slice();
      for (var i = 0; i < list.length; i++) {
        try {
          list[i](data);
        } catch (e) {
          // One failing listener does not stop the others.
        }
      }
      return list.length > 0;
    },
    // Commands of the page.
    back: function () { send('onBack'); },
    refresh: function () { send('onRefresh'); },
    setTitle: function (title) { send('setTitle', { title: title }); },
    showBackButton: function (show) { send('showBackButton', { show: show ? 1 : 0 }); },
    exit: function (base64Result) { send('onExit', { result: base64Result }); },
    callNativeFunc: function (func, data) {
      var cbId = String(nextCallbackId++);
      var query = 'func=' + encodeURIComponent(func) + '&cbId=' + cbId + '&data=' +
          encodeURIComponent(JSON.stringify(data || {}));
      var frame = document.createElement('iframe');
      frame.style.display = 'none';
      frame.src = 'vedizejsbridge://callNativeFunc?' + query;
      document.documentElement.appendChild(frame);
      setTimeout(function () {
        frame.parentNode && frame.parentNode.removeChild(frame);
      }, 0);
      return cbId;
    }
  };

  // Page scripts that ran before the bridge hear that it is there now, before
  // the native side asks for their listeners.
  var ready = document.createEvent('Event');
  ready.initEvent('VedizeJSBridgeReady', false, false);
  document.dispatchEvent(ready);
})();

// The native back button: true when the page handled the tap itself (a page
// that overrides this function decides); false lets the native side go back.
function vedizejsbridgeH5BackAction() {
  if (window.VedizeJSBridge && window.VedizeJSBridge.hasListener('h5BackAction')) {
    window.VedizeJSBridge.callListener('h5BackAction');
    return true;
  }
  return false;
}
