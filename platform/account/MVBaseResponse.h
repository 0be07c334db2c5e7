// MVBaseResponse: the base of the platform API's reply models. `code` and
// `mesage` (spelled so) hold what the reply gave, text or number, unchanged;
// nil where the reply had nothing. Each subclass builds itself from a reply
// dictionary with its own responseWithDic, reading its own keys; a reply
// that is no dictionary leaves every field nil.
#pragma once

#include <memory>
#include <string>

#include "os/base/Value.h"

class MVBaseResponse : public os::Object {
 public:
  os::Value code;
  os::Value mesage;

  // A new empty response: the base class reads nothing of the reply.
  static std::shared_ptr<MVBaseResponse> responseWithDic(const os::Value& dic);

  // A reply field compared as the platform compares status fields: a text
  // or a number converted to a 32-bit integer, 0 when missing (or when the
  // reply is no dictionary).
  static int intField(const os::Value& reply, std::string_view key);

  std::string className() const override { return "MVBaseResponse"; }
};
