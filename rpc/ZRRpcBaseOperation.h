// ZRRpcBaseOperation: a URL request operation that reads the RPC reply
// envelope (ZRRpcReply), once: responseJSON is the parsed envelope and
// resultJSON its "result" on success; a failure sets the operation's error
// instead. Replacing responseJSON forgets resultJSON.
#pragma once

#include "os/base/Value.h"
#include "rpc/ZRURLRequestOperation.h"

class ZRRpcBaseOperation : public ZRURLRequestOperation {
 public:
  using ZRURLRequestOperation::ZRURLRequestOperation;

  os::Value responseJSON();
  void setResponseJSON(os::Value json);
  os::Value resultJSON();
  void setResultJSON(os::Value json);

 private:
  os::Value responseJSON_;
  os::Value resultJSON_;
};
