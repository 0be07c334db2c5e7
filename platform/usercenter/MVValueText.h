// The user centre pages' readings of reply and store values: a request field
// sends nil as "", a shown text takes a text or a number and nothing else,
// cut to the platform's label length (MVBaseResponse::labelText).
#pragma once

#include <string>

#include "os/base/Describe.h"
#include "os/base/Value.h"
#include "platform/account/MVBaseResponse.h"

namespace mvuc {

inline os::Value orEmpty(const os::Value& value) { return value.isNil() ? os::Value("") : value; }

inline std::string textOf(const os::Value& value) { return MVBaseResponse::labelText(value); }

// What a page shows for a request that got no usable answer.
inline constexpr const char* kServerError = "服务器错误";

// Whether a reply of a request that changes the player's state (a claim)
// is an answer of the server at all: a dictionary whose status "a" reads as
// a number (MVBaseResponse::statusField, the rule the pay requests keep
// too). Anything else that came with a 2xx (an empty dictionary, a list, a
// status of another kind, a text such as "" or "abc") says nothing about
// the claim: its outcome is unknown, as a reply lost after the work, and
// the claim's state is loaded again instead of a refusal being made up.
inline bool isAnswer(const os::Value& reply) {
  return !MVBaseResponse::statusField(reply, "a").isNil();
}

// A refusal's toast: the reply's "b" as a server text is shown, or, when it
// has none that says anything (missing, empty, of another kind), the failure
// text: a refused request never ends without a word.
inline os::Value refusalText(const os::Value& reply) {
  return MVBaseResponse::failureText(reply, "b", kServerError);
}

// The toast of a reply whose "b" is shown either way: an accepted reply's
// own text (nothing when it has none), a refusal's as refusalText.
inline os::Value answerText(const os::Value& reply, bool accepted) {
  return accepted ? MVBaseResponse::shownText(MVBaseResponse::textField(reply, "b"))
                  : refusalText(reply);
}

}  // namespace mvuc
