// Values from the page as JSON text within the bounds of a message: see
// PageJSON.h and ValueWalk.js.

#include "os/web/PageJSON.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "os/foundation/JSONSerialization.h"
#include "os/web/Engine.h"
#include "os/web/Page.h"
#include "os/web/ValueWalk.js.h"

namespace os::web::enginepage {

os::Value valueFromJSON(const os::Data& json, os::ErrorPtr* error) {
  return valueFromJSON(json.data(), json.size(), error);
}

os::Value valueFromJSON(const std::uint8_t* json, std::size_t size, os::ErrorPtr* error) {
  if (size == 0) return os::Value();
  return os::foundation::JSONSerialization::JSONObjectWithBytes(
      json, size, os::foundation::kJSONReadingFragmentsAllowed, error);
}

namespace {

// The UTF-16 unit of a "\uXXXX" escape at `at` (the backslash), or -1.
long escapedUnit(const std::uint8_t* json, std::size_t size, std::size_t at) {
  if (at + 6 > size || json[at] != '\\' || json[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int c = std::tolower(json[i]);
    if (!std::isxdigit(c)) return -1;
    unit = unit * 16 + (std::isdigit(c) ? c - '0' : c - 'a' + 10);
  }
  return unit;
}

}  // namespace

// The engine writes a string's lone surrogate as a "\uD800"-style escape,
// which no UTF-8 text can hold: each becomes U+FFFD, as the platform's bridge
// hands such a string over (in place: both escapes are six bytes). Escaped
// pairs stay.
void replaceLoneSurrogates(os::Data& json) { replaceLoneSurrogates(json.data(), json.size()); }

void replaceLoneSurrogates(std::uint8_t* json, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    const void* escape = std::memchr(json + i, '\\', size - i);
    if (!escape) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(escape) - json);
    const long unit = escapedUnit(json, size, i);
    if (unit < 0xD800 || unit > 0xDFFF) {
      i += 2;  // any other escape, kept whole
      continue;
    }
    const long next = unit <= 0xDBFF ? escapedUnit(json, size, i + 6) : -1;
    if (next >= 0xDC00 && next <= 0xDFFF) {
      i += 12;
    } else {
      static constexpr char kReplacement[] = "\\ufffd";
      std::copy(kReplacement, kReplacement + 6, json + i);
      i += 6;
    }
  }
}

// Sanitized builds (AddressSanitizer with UndefinedBehaviorSanitizer) keep
// every script context the engine hands values out of for the process's
// life. The engine releases an idle one, and the release of its virtual
// machine runs libstdc++'s shared-pointer code, which the executable's
// instrumented copy then serves for JavaScriptCore (built without RTTI):
// the vptr check misreads it. Other builds let the engine release them.
void keepScriptContext(JSCValue* value) {
#if defined(__SANITIZE_ADDRESS__)
  static std::set<JSCContext*>* kept = new std::set<JSCContext*>();
  JSCContext* context = value ? jsc_value_get_context(value) : nullptr;
  if (context && kept->insert(context).second) g_object_ref(context);
#else
  (void)value;
#endif
}

JSONBounds jsonBounds() {
  const EngineLimits limits = engineLimits();
  return JSONBounds{limits.maxMessageBytes, limits.maxMessageValues, Page::kMaxMessageNesting};
}

std::string valueWalkFor(const JSONBounds& bounds, bool rethrow) {
  return std::string(kValueWalkScript) + "(" + std::to_string(bounds.maxBytes) + ", " +
         std::to_string(bounds.maxValues) + ", " + std::to_string(bounds.maxDepth) + ", " +
         (rethrow ? "true" : "false") + ")";
}

namespace {

// The writer of a script context for `bounds` (the native side's, in the
// context a value arrived in: the page has no hand in it): the last one made
// is kept (with its context) for the next value, which mostly comes in the
// same context under the same bounds.
JSCValue* messageWriterFor(JSCContext* context, const JSONBounds& bounds) {
  static JSCValue* writer = nullptr;
  static JSONBounds writerBounds;
  if (writer && jsc_value_get_context(writer) == context && writerBounds == bounds) return writer;
  if (writer) g_clear_object(&writer);
  writer = jsc_context_evaluate(context, valueWalkFor(bounds, false).c_str(), -1);
  if (writer && !jsc_value_is_function(writer)) g_clear_object(&writer);
  jsc_context_clear_exception(context);
  writerBounds = bounds;
  return writer;
}

// The function of a script context that tells a string's first units (kept
// as the length reader is).
JSCValue* headReaderFor(JSCContext* context) {
  static JSCValue* reader = nullptr;
  if (reader && jsc_value_get_context(reader) == context) return reader;
  if (reader) g_clear_object(&reader);
  reader = jsc_context_evaluate(
      context,
      "(function (s, n) { return typeof s === 'string' ? s.length + ':' + s.slice(0, n) : null; })",
      -1);
  if (reader && !jsc_value_is_function(reader)) g_clear_object(&reader);
  jsc_context_clear_exception(context);
  return reader;
}

}  // namespace

// What the page's value was refused for, for the log; `what`: "its body",
// "the result".
std::string refusalText(const PageJSON& written, const JSONBounds& bounds,
                        const std::string& what) {
  switch (written.refusal) {
    case Refusal::None:
      return "";
    case Refusal::Bytes:
      return "more than " + std::to_string(bounds.maxBytes) + " bytes of JSON (" +
             std::to_string(written.atLeast) + " at least)";
    case Refusal::Values:
      return "more than " + std::to_string(bounds.maxValues) + " values";
    case Refusal::Depth:
      return what + " is nested deeper than " + std::to_string(bounds.maxDepth) + " levels";
    case Refusal::Cycle:
      return what + " contains itself";
    case Refusal::BigInt:
      return what + " holds a BigInt, which JSON can't carry";
    case Refusal::Kind:
      return what + " holds " + (written.kind.empty() ? "a value" : written.kind) +
             ", which JSON can't carry";
    case Refusal::TurnMessages:
      return "more than " + std::to_string(written.atLeast) + " messages in one turn of the page";
    case Refusal::TurnBytes:
      return "more than " + std::to_string(written.atLeast) +
             " bytes of JSON in one turn of the page";
    case Refusal::ShareMessages:
      return "past its frame's share of " + std::to_string(written.atLeast) + " messages a second";
    case Refusal::ShareBytes:
      return "past its frame's share of " + std::to_string(written.atLeast) +
             " bytes of JSON a second";
    case Refusal::Unwritable:
      return what + " can't be written as JSON";
  }
  return "";
}

// A count a walk answered (the relay's may come from the page: anything), as
// a size_t: NaN and negatives are 0, the rest held below 2^53.
std::size_t countOf(double count) {
  if (!(count > 0)) return 0;
  return static_cast<std::size_t>(std::min(count, 9007199254740992.0));
}

// The refusal a walk (ValueWalk.js) answered by its why.
Refusal refusalOf(const std::string& why) {
  return why == "bytes"        ? Refusal::Bytes
         : why == "values"     ? Refusal::Values
         : why == "depth"      ? Refusal::Depth
         : why == "cycle"      ? Refusal::Cycle
         : why == "bigint"     ? Refusal::BigInt
         : why == "kind"       ? Refusal::Kind
         : why == "turn"       ? Refusal::TurnMessages
         : why == "turnbytes"  ? Refusal::TurnBytes
         : why == "share"      ? Refusal::ShareMessages
         : why == "sharebytes" ? Refusal::ShareBytes
                               : Refusal::Unwritable;
}

std::optional<std::string> stringHead(JSCValue* value, std::size_t units, std::size_t* length) {
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* reader = headReaderFor(context);
  if (!reader) return std::nullopt;
  JSCValue* count = jsc_value_new_number(context, static_cast<double>(units));
  JSCValue* args[] = {value, count};
  JSCValue* head = jsc_value_function_callv(reader, 2, args);
  jsc_context_clear_exception(context);
  g_object_unref(count);
  std::optional<std::string> out;
  if (head && jsc_value_is_string(head)) {
    EngineString text(jsc_value_to_string(head));
    const std::string_view read(reinterpret_cast<const char*>(text.data()), text.size());
    const std::size_t colon = read.find(':');
    if (text && colon != std::string_view::npos) {
      if (length)
        *length = countOf(std::strtod(std::string(read.substr(0, colon)).c_str(), nullptr));
      out = std::string(read.substr(colon + 1));
    }
  }
  if (head) g_object_unref(head);
  return out;
}

EngineString::EngineString(char* text)
    : text_(text, &g_free), size_(text ? std::strlen(text) : 0) {}

PageJSON refusalIn(const os::Value& refusal) {
  PageJSON out;
  // Words of the writer's own, short: anything longer is not one.
  const std::string& why = refusal["why"].str();
  out.refusal = refusalOf(why.size() <= 16 ? why : "");
  const os::Value size = refusal["size"];
  if (size.isNumber()) out.atLeast = countOf(size.doubleValue());
  const std::string& kind = refusal["kind"].str();
  if (out.refusal == Refusal::Kind && kind.size() <= 64) out.kind = kind;
  return out;
}

// A value from the page (not undefined) as JSON text within the bounds
// (ValueWalk.js), or why not. A number, a Boolean or null is written by the
// engine's writer at once: its text is a few bytes, and there is nothing in
// it to walk.
PageJSON pageJSON(JSCValue* value, const JSONBounds& bounds) {
  PageJSON out;
  out.refusal = Refusal::Unwritable;
  if (jsc_value_is_number(value) || jsc_value_is_boolean(value) || jsc_value_is_null(value)) {
    char* text = jsc_value_to_json(value, 0);
    if (text) {
      out.refusal = Refusal::None;
      out.json.assign(text, text + std::strlen(text));
    }
    g_free(text);
    return out;
  }
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* writer = messageWriterFor(context, bounds);
  if (!writer) return out;  // not expected: the writer is plain script
  JSCValue* args[] = {value};
  JSCValue* written = jsc_value_function_callv(writer, 1, args);
  jsc_context_clear_exception(context);
  if (written && jsc_value_is_undefined(written)) {
    out.refusal = Refusal::None;  // nothing JSON writes (a function): nil
  } else if (written && jsc_value_is_string(written)) {
    char* text = jsc_value_to_string(written);
    const std::size_t size = text ? std::strlen(text) : 0;
    if (text && size <= bounds.maxBytes) {
      out.refusal = Refusal::None;
      out.json.assign(text, text + size);
    } else if (text) {
      out.refusal = Refusal::Bytes;  // multi-byte characters made it longer
      out.atLeast = size;
    }
    g_free(text);
  } else if (written && jsc_value_is_object(written)) {
    char* text = jsc_value_to_json(written, 0);  // the writer's own {why, size, kind}
    out = refusalIn(
        text ? valueFromJSON(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text))
             : os::Value());
    g_free(text);
  }
  if (written) g_object_unref(written);
  return out;
}

}  // namespace os::web::enginepage
