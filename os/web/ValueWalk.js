// The writer that holds a value from the page (a script message's body, an
// evaluation's result) to the bounds of a message and writes it as JSON
// text. One source serves both sides: the relay script (MessageRelay.js)
// makes one at the start of every document, before the document's own
// scripts run, and writes each message with it in the page; the native side
// (PageJSON.cpp) makes one in the script context a value arrived in and
// writes with it what came around the relay and evaluations' results.
//
// Called with the bounds (bytes of JSON, values, nesting) and whether an
// exception of the value's own (a getter's, a proxy's) goes on to the
// caller, it captures every built-in it uses then and there (a page that
// replaces Array.isArray, Date, JSON or Reflect later changes nothing here)
// and makes a function of one value. That function reads each value once
// and writes the text from what it read, so the text is the value that was
// checked. It counts what it writes, value by value (a string as its escaped
// text: U+0001 is the six bytes "\u0001"; a character past ASCII counts one
// byte a UTF-16 unit while walked, the whole text's UTF-8 length is checked
// at the end),
// and the values themselves, and stops at once when either passes its bound:
// a string whose length alone passes the bytes left is refused before it is
// escaped, an array whose length alone would pass them (two bytes an element
// at the least) before its elements are read. It refuses a value that
// contains itself (the objects on the path down are kept), a BigInt,
// nesting deeper than the bound, and what JSON can't carry as the value it
// is: an ArrayBuffer, a view of one (a typed array, a DataView), a Map, a
// Set and an ImageData. A Date is written as its time (null when invalid),
// a Number, String or Boolean object as its value; an object as its own
// enumerable string-keyed properties (no toJSON of the page's runs);
// undefined, functions and symbols are left out of an object and null in an
// array. Answers the text (a string; undefined for a value JSON leaves out
// whole) or {why, size, kind}: why "bytes" (size: the count when it passed
// the bound), "values", "depth", "cycle", "bigint", "kind" (kind: what the
// value is) or "unwritable" (a value's own exception, when not thrown on).
(function (limit, maxValues, maxDepth, rethrow) {
  'use strict';
  var apply = Reflect.apply, keys = Object.keys, isArray = Array.isArray;
  var isView = ArrayBuffer.isView, quote = JSON.stringify, finite = isFinite;
  var tagOf = Object.prototype.toString, SetOf = Set;
  var setHas = Set.prototype.has, setAdd = Set.prototype.add, setDelete = Set.prototype.delete;
  var getterOf = function (proto, name) {
    var d = Object.getOwnPropertyDescriptor(proto, name);
    return d && d.get;
  };
  var dateTime = Date.prototype.getTime, dateISO = Date.prototype.toISOString;
  var numberValue = Number.prototype.valueOf, stringValue = String.prototype.valueOf;
  var booleanValue = Boolean.prototype.valueOf;
  var bufferLength = getterOf(ArrayBuffer.prototype, 'byteLength');
  var sharedLength = typeof SharedArrayBuffer === 'function' ?
      getterOf(SharedArrayBuffer.prototype, 'byteLength') : null;
  var mapSize = getterOf(Map.prototype, 'size'), setSize = getterOf(Set.prototype, 'size');
  var imageWidth = typeof ImageData === 'function' ? getterOf(ImageData.prototype, 'width') : null;
  // What JSON can't carry: the tag, the check of what the value is, and
  // its name for the log.
  var uncarried = [
    ['[object ArrayBuffer]', bufferLength, 'an ArrayBuffer'],
    ['[object SharedArrayBuffer]', sharedLength, 'a SharedArrayBuffer'],
    ['[object Map]', mapSize, 'a Map'],
    ['[object Set]', setSize, 'a Set'],
    ['[object ImageData]', imageWidth, 'an ImageData']
  ];
  var encoder = typeof TextEncoder === 'function' ? new TextEncoder() : null;
  var encode = encoder && TextEncoder.prototype.encode;
  var bytesLength = getterOf(Object.getPrototypeOf(Uint8Array.prototype), 'length');
  var stopped = {};
  // Whether `fn` takes `v` as its receiver: a check of what `v` is that no
  // script of the page can answer.
  function brand(fn, v) {
    if (!fn) return false;
    try {
      apply(fn, v, []);
      return true;
    } catch (e) {
      return false;
    }
  }
  // The UTF-8 bytes of text (made by quote(): no lone surrogates).
  function utf8(text) {
    if (!encode) return text.length;
    return apply(bytesLength, apply(encode, encoder, [text]), []);
  }
  function skipped(v) {
    return v === undefined || typeof v === 'function' || typeof v === 'symbol';
  }
  return function (value) {
    var size = 0, values = 0, why = '', kind = '', path = new SetOf();
    function stop(reason) {
      why = reason;
      throw stopped;
    }
    function count(bytes) {
      size += bytes;
      if (size > limit) stop('bytes');
    }
    function refuse(what) {
      kind = what;
      stop('kind');
    }
    // The value as JSON text; the object's boxed values first.
    function unboxed(v) {
      var tag = apply(tagOf, v, []);
      switch (tag) {
        case '[object Date]':
          if (!brand(dateTime, v)) return v;
          return finite(apply(dateTime, v, [])) ? apply(dateISO, v, []) : null;
        case '[object Number]':
          return brand(numberValue, v) ? apply(numberValue, v, []) : v;
        case '[object String]':
          return brand(stringValue, v) ? apply(stringValue, v, []) : v;
        case '[object Boolean]':
          return brand(booleanValue, v) ? apply(booleanValue, v, []) : v;
        case '[object BigInt]':
          stop('bigint');
      }
      for (var i = 0; i < uncarried.length; i++) {
        var u = uncarried[i];
        if (tag === u[0] && brand(u[1], v)) refuse(u[2]);
      }
      return v;
    }
    function string(s) {
      if (s.length + 2 > limit - size) {
        size += s.length + 2;
        stop('bytes');
      }
      var text = quote(s);
      count(text.length);
      return text;
    }
    function walk(v, depth) {
      if (++values > maxValues) stop('values');
      if (typeof v === 'object' && v !== null) {
        if (isView(v)) refuse('a view of an ArrayBuffer');
        v = unboxed(v);
      }
      switch (typeof v) {
        case 'string':
          return string(v);
        case 'number':
          var n = finite(v) ? '' + v : 'null';
          count(n.length);
          return n;
        case 'boolean':
          count(v ? 4 : 5);
          return v ? 'true' : 'false';
        case 'bigint':
          stop('bigint');
      }
      if (v === null) {
        count(4);
        return 'null';
      }
      if (depth >= maxDepth) stop('depth');
      if (apply(setHas, path, [v])) stop('cycle');
      apply(setAdd, path, [v]);
      var text, i, e;
      if (isArray(v)) {
        var length = v.length;
        if (length > 0 && 2 * length + 1 > limit - size) {
          size += 2 * length + 1;
          stop('bytes');
        }
        count(2);
        text = '[';
        for (i = 0; i < length; i++) {
          if (i > 0) {
            count(1);
            text += ',';
          }
          e = v[i];
          if (skipped(e)) {
            if (++values > maxValues) stop('values');
            count(4);
            text += 'null';
          } else {
            text += walk(e, depth + 1);
          }
        }
        text += ']';
      } else {
        count(2);
        text = '{';
        var names = keys(v), first = true;
        for (i = 0; i < names.length; i++) {
          var name = names[i];
          e = v[name];
          if (skipped(e)) continue;
          if (!first) {
            count(1);
            text += ',';
          }
          first = false;
          text += string(name);
          count(1);
          text += ':' + walk(e, depth + 1);
        }
        text += '}';
      }
      apply(setDelete, path, [v]);
      return text;
    }
    try {
      if (skipped(value)) return undefined;
      var text = walk(value, 0);
      // Counted in UTF-16 units, which its UTF-8 bytes are no fewer than;
      // text that could be longer as UTF-8 is measured once, whole.
      if (text.length > limit) return {why: 'bytes', size: text.length, kind: ''};
      if (text.length * 3 > limit) {
        var bytes = utf8(text);
        if (bytes > limit) return {why: 'bytes', size: bytes, kind: ''};
      }
      return text;
    } catch (e) {
      if (e !== stopped && rethrow) throw e;
      return {why: e === stopped ? why : 'unwritable', size: size, kind: kind};
    }
  };
})
