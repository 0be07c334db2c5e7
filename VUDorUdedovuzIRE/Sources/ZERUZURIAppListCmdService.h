// ZERUZURIAppListCmdService: the app-list command operations (first and
// repeated request) on the RPC client's default client. Their result type
// (ZERUZURIAppListCmdResult) is not defined in this application, so both
// answer nil; both throw what the client throws (ZRRpcException).
#pragma once

#include <memory>

#include "VUDorUdedovuzIRE/Sources/ZERUZURIAppListCmdRequest.h"
#include "os/base/Value.h"

class ZERUZURIAppListCmdService {
 public:
  static constexpr const char* kGetType = "vedize.security.vkeyDFP.appListCmd.get";
  static constexpr const char* kReGetType = "vedize.security.vkeyDFP.appListCmd.reGet";
  os::Value getAppListCmd(const std::shared_ptr<ZERUZURIAppListCmdRequest>& request);
  os::Value reGetAppListCmd(const std::shared_ptr<ZERUZURIAppListCmdRequest>& request);
};
