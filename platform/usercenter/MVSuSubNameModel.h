// MVSuSubNameModel: one sub-account of the sub-account page
// ("Sdkhome/myxiaohao", an element of "c"), filled by the model mapping;
// isShow (the row is expanded) is local. Registered with os/runtime as
// "MVSuSubNameModel".
#pragma once

#include "os/base/Value.h"

class MVSuSubNameModel : public os::Object {
 public:
  os::Value rolename;
  os::Value zonename;
  os::Value rolelevel;
  os::Value lasttime;
  os::Value nickname;
  os::Value username;
  bool isShow = false;

  // lasttime read as a truth value.
  bool isLast() const;

  std::string className() const override { return "MVSuSubNameModel"; }
};
