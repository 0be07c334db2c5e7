// Values from the page (a script message's body, an evaluation's result)
// as JSON text within the bounds of a message, and that text as an os::Value
// (internal to os/web). The walk that holds a value to its bounds is a script
// of its own, ValueWalk.js; the relay (MessageRelay.js) runs the same walk in
// the page.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/base/Data.h"
#include "os/base/Error.h"
#include "os/base/Value.h"

namespace os::web::enginepage {

// The bounds of one value from the page (EngineLimits, WebViewBase's nesting).
struct JSONBounds {
  std::size_t maxBytes = 0;
  std::size_t maxValues = 0;
  std::size_t maxDepth = 0;
  bool operator==(const JSONBounds&) const = default;
};

JSONBounds jsonBounds();

// ValueWalk.js's call that makes the writer for `bounds`, as script text;
// `rethrow`: an exception of the value's own goes on to the writer's caller
// (the page's, in the relay) rather than refusing the value.
std::string valueWalkFor(const JSONBounds& bounds, bool rethrow);

// Why a value from the page was not written as JSON text.
// TurnMessages and TurnBytes: past what one turn of the page may post (the
// relay's refusal).
enum class Refusal {
  None,
  Bytes,
  Values,
  Depth,
  Cycle,
  BigInt,
  Kind,
  TurnMessages,
  TurnBytes,
  ShareMessages,
  ShareBytes,
  Unwritable
};

struct PageJSON {
  Refusal refusal = Refusal::None;
  os::Data json;            // UTF-8, when written
  std::size_t atLeast = 0;  // Bytes: a lower bound of the text's length;
                            // TurnMessages, TurnBytes: the turn's bound;
                            // ShareMessages, ShareBytes: the share a second
  std::string kind;         // Kind: what the value is ("a Map")
};

// What the page's value was refused for, for the log; `what`: "its body",
// "the result".
std::string refusalText(const PageJSON& written, const JSONBounds& bounds, const std::string& what);

// A count a walk answered (the relay's may come from the page: anything), as
// a size_t: NaN and negatives are 0, the rest held below 2^53.
std::size_t countOf(double count);

// The refusal a walk (ValueWalk.js) answered by its why.
Refusal refusalOf(const std::string& why);

// A value from the page (not undefined) as JSON text within the bounds
// (ValueWalk.js's writer, run in the value's script context), or why not.
PageJSON pageJSON(JSCValue* value, const JSONBounds& bounds);

// The refusal a writer answered ({why, size, kind}, decoded; words longer
// than the writer's own are not read).
PageJSON refusalIn(const os::Value& refusal);

// A string value's first `units` UTF-16 units as UTF-8 text, read without
// copying the rest (none for another kind of value), and its whole length
// in UTF-16 units in *length.
std::optional<std::string> stringHead(JSCValue* value, std::size_t units, std::size_t* length);

// A string's UTF-8 text as the engine wrote it out, kept where it lies (a
// message's text is copied out of the engine once, and read there).
class EngineString {
 public:
  EngineString() = default;
  explicit EngineString(char* text);  // taken (g_free)
  std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(text_.get()); }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return text_ != nullptr; }

 private:
  std::unique_ptr<char, void (*)(void*)> text_{nullptr, &g_free};
  std::size_t size_ = 0;
};

// JSON text (as the engine serialised a value) as an os::Value; nil for none
// (and for text the reader refuses, with its error in *error).
os::Value valueFromJSON(const os::Data& json, os::ErrorPtr* error = nullptr);
os::Value valueFromJSON(const std::uint8_t* json, std::size_t size, os::ErrorPtr* error = nullptr);

// The engine writes a string's lone surrogate as a "\uD800"-style escape,
// which no UTF-8 text can hold: each becomes U+FFFD, as the platform's bridge
// hands such a string over (in place: both escapes are six bytes). Escaped
// pairs stay.
void replaceLoneSurrogates(os::Data& json);
void replaceLoneSurrogates(std::uint8_t* json, std::size_t size);

// Keeps the script context a value from the engine lives in, where the build
// needs it (see PageJSON.cpp).
void keepScriptContext(JSCValue* value);

}  // namespace os::web::enginepage
