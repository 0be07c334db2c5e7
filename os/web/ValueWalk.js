// The walk that holds a value from the page (a script message's body, an
// evaluation's result) to its bounds. One source serves both sides: the
// native side writes each value it receives with it, in the script context
// the value arrived in (PageJSON.cpp), and the relay script
// (MessageRelay.js) checks each message with it in the page, before the
// engine copies the message out of the page's process.
//
// Called with the bounds (bytes of JSON, values, nesting) and whether to
// write, it makes a function of one value. That function first counts what
// the engine's own JSON writer would write, value by value (a number's
// digits, "null", a boolean, a hole's "null", every quote, colon, comma and
// bracket; a string's UTF-16 units, each at least one byte of the UTF-8
// text) and the values themselves, and stops at once when either passes its
// bound: an array whose length alone would pass the bytes left (two bytes an
// element at the least) is refused before its elements are read, so is a
// typed array (six bytes an element, written as an object). It refuses a
// value that contains itself (the objects on the path down are kept), a
// BigInt, and nesting deeper than the bound. A value that passed is written,
// by the engine's writer, and its length checked again (writing: the text;
// not writing: null). Refused: {why, size}, why "bytes" (size: the count
// when it passed the bound), "values", "depth", "cycle", "bigint" or
// "unwritable" (the writer wrote nothing or threw). Not writing, an
// exception of the value's own (a getter's) is thrown on to the caller, as
// the engine's posting would.
(function (limit, maxValues, maxDepth, write) {
  'use strict';
  var hasOwn = Object.prototype.hasOwnProperty, stopped = {};
  function skipped(v) {
    return v === undefined || typeof v === 'function' || typeof v === 'symbol';
  }
  function numberBytes(n) {
    if (!isFinite(n)) return 4;
    if (n !== Math.floor(n) || n <= -1e15 || n >= 1e15) return String(n).length;
    var a = n < 0 ? -n : n, d = n < 0 ? 2 : 1;
    for (var p = 10; a >= p; p *= 10) d++;
    return d;
  }
  return function (value) {
    var size = 0, values = 0, why = '', path = new Set();
    function stop(reason) { why = reason; throw stopped; }
    function count(bytes) { size += bytes; if (size > limit) stop('bytes'); }
    function walk(v, depth) {
      if (++values > maxValues) stop('values');
      if (typeof v === 'object' && v !== null) {
        if (v instanceof Date) v = v.toJSON();
        else if (v instanceof Number) v = Number.prototype.valueOf.call(v);
        else if (v instanceof String) v = String.prototype.valueOf.call(v);
        else if (v instanceof Boolean) v = Boolean.prototype.valueOf.call(v);
        else if (typeof BigInt === 'function' && v instanceof BigInt) stop('bigint');
      }
      switch (typeof v) {
        case 'string': count(v.length + 2); return;
        case 'number': count(numberBytes(v)); return;
        case 'boolean': count(v ? 4 : 5); return;
        case 'bigint': stop('bigint');
      }
      if (v === null) { count(4); return; }
      if (depth >= maxDepth) stop('depth');
      if (path.has(v)) stop('cycle');
      path.add(v);
      var i, e;
      if (Array.isArray(v)) {
        var n = v.length;
        if (n > 0 && 2 * n + 1 > limit - size) { size += 2 * n + 1; stop('bytes'); }
        count(2);
        for (i = 0; i < n; i++) {
          e = v[i];
          if (typeof e === 'number') {
            if (++values > maxValues) stop('values');
            size += (i > 0) + numberBytes(e);
            if (size > limit) stop('bytes');
          } else if (skipped(e)) {
            if (++values > maxValues) stop('values');
            size += (i > 0) + 4;
            if (size > limit) stop('bytes');
          } else {
            if (i > 0) count(1);
            walk(e, depth + 1);
          }
        }
      } else {
        if (ArrayBuffer.isView(v) && v.length > 0 && 6 * v.length + 1 > limit - size) {
          size += 6 * v.length + 1;
          stop('bytes');
        }
        count(2);
        var first = true;
        for (i in v) {
          if (!hasOwn.call(v, i)) continue;
          e = v[i];
          if (skipped(e)) continue;
          count((first ? 3 : 4) + i.length);
          first = false;
          walk(e, depth + 1);
        }
      }
      path.delete(v);
    }
    try {
      walk(value, 0);
      if (!write) return null;
      var text = JSON.stringify(value);
      if (typeof text !== 'string') return {why: 'unwritable', size: size};
      if (text.length > limit) return {why: 'bytes', size: text.length};
      return text;
    } catch (e) {
      if (e !== stopped && !write) throw e;
      return {why: e === stopped ? why : 'unwritable', size: size};
    }
  };
})
