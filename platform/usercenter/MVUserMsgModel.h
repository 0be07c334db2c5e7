// MVUserMsgModel: one message of the message centre ("Mynews/listnews",
// an element of "c"), filled by the model mapping; msgId takes the reply
// key "id". status true ("1") means read. Registered with os/runtime as
// "MVUserMsgModel".
#pragma once

#include "os/base/Value.h"

class MVUserMsgModel : public os::Object {
 public:
  os::Value msgId;  // NSNumber
  os::Value status;
  os::Value title;
  os::Value content;
  os::Value addtime;
  os::Value url;

  // status read as a truth value ("1", a non-zero number).
  bool isRead() const;

  std::string className() const override { return "MVUserMsgModel"; }
};
