// ZERUZURIBugTrackMessageService: the error-log operation on the RPC
// client's default client: one text parameter (the packed log payload), a
// text result. Throws what the client throws (ZRRpcException).
#pragma once

#include <string>

#include "os/base/Value.h"

class ZERUZURIBugTrackMessageService {
 public:
  static constexpr const char* kLogCollectType = "vedize.security.errorLog.collect";
  os::Value logCollect(const std::string& payload);
};
