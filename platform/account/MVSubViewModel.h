// MVSubViewModel: one sub-account of the chooser's list, filled from a list
// entry by the model mapping (property names equal the reply keys):
// nickname (shown), username (identity, sent back on a pick and handed to
// the login caller), sign, login_time, lasttime (true for the one used
// last). Registered with os/runtime as "MVSubViewModel".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/base/Value.h"

class MVSubViewModel : public os::Object {
 public:
  os::Value nickname;
  os::Value username;
  os::Value sign;
  os::Value login_time;
  os::Value lasttime;

  // The entries of a list ("data" of a reply) a model can be made of: the
  // dictionaries whose "username" is a text or a number (the identity a
  // pick sends), each keeping only its five fields that are texts or
  // numbers (Booleans among them). An empty array for anything that is no
  // array.
  static os::Value usableEntries(const os::Value& list);
  // The models of the usable entries of a list, the first
  // MVBaseResponse::kShownRowCount of them.
  static std::vector<std::shared_ptr<MVSubViewModel>> modelsOfList(const os::Value& list);
  // lasttime read as a boolean (a text beginning with "Y", "y", "T", "t" or
  // a digit 1 to 9, or a non-zero number).
  bool isLast() const;

  std::string className() const override { return "MVSubViewModel"; }
};
